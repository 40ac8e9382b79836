# The one reader of the export list, geometry/teqip_pelfunc.def, for the
# build and for the scripts alike.  Included by TeqipTargets.cmake; run as a
# script,
#
#   cmake -P cmake/TeqipExports.cmake
#
# it prints "ordinal name" for each export, in the order of the ordinals
# (scripts/check_artifacts.sh, scripts/subproject.sh and fuzz/make_corpus.sh
# read it so).

# Reads the names listed under EXPORTS in a .def file, in their order, and,
# with a third argument, their ordinals into the variable it names.  A change
# of the file configures the tree again, so that nothing made from it at
# configure time (the version script, the registry's list) goes stale.
function(teqip_read_def_exports def_file out_var)
  file(STRINGS "${def_file}" lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def_file}")
  endif()
  set(names "")
  set(ordinals "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+).*" "\\1;\\2" fields "${line}")
    list(GET fields 0 name)
    list(GET fields 1 ordinal)
    list(APPEND names "${name}")
    list(APPEND ordinals "${ordinal}")
  endforeach()
  set(${out_var} "${names}" PARENT_SCOPE)
  if(ARGC GREATER 2)
    set(${ARGV2} "${ordinals}" PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  teqip_read_def_exports("${CMAKE_CURRENT_LIST_DIR}/../geometry/teqip_pelfunc.def" names ordinals)
  if(NOT names)
    message(FATAL_ERROR "no exports in geometry/teqip_pelfunc.def")
  endif()
  set(rows "")
  foreach(name ordinal IN ZIP_LISTS names ordinals)
    list(APPEND rows "${ordinal} ${name}")
  endforeach()
  list(SORT rows COMPARE NATURAL)
  list(JOIN rows "\n" text)
  # message() writes to the standard error; the list goes to the output.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${text}")
endif()
