# Settings shared by every target of the project.

option(TEQIP_WERROR "Treat compiler warnings as errors" OFF)

# Warnings for one of our targets (sources we write; not GoogleTest's).
function(teqip_warnings target)
  if(MSVC)
    # cl's command line (clang-cl's too, where -Wall would mean -Weverything).
    target_compile_options(${target} PRIVATE /W4 $<$<CXX_COMPILER_ID:Clang>:-Wpedantic>
                           $<$<BOOL:${TEQIP_WERROR}>:/WX>)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                           $<$<BOOL:${TEQIP_WERROR}>:-Werror>)
  endif()
endfunction()

# A C-ABI library with no C++ runtime needs: no exceptions, no RTTI, hidden
# symbols unless marked for export.
function(teqip_c_abi_library target)
  teqip_warnings(${target})
  target_compile_features(${target} PRIVATE cxx_std_17)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(MSVC)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:/EHs-c- /GR->)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  endif()
endfunction()

# Reads the names listed under EXPORTS in a .def file, in their order.  The
# file becomes an input of the configure step, so that the build configures
# again after an edit of it (the Linux version script is made from its list).
function(teqip_read_def_exports def_file out_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def_file}")
  file(STRINGS "${def_file}" lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]+([A-Za-z_][A-Za-z0-9_]*).*" "\\1" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()
