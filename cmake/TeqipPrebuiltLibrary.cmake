# Runs the tests and the example against a teqip_pelfunc.dll built elsewhere,
# by another toolchain (the clang-cl build: preset windows-clangcl), instead
# of building the library here:
#
#   cmake --preset windows -B <tree> -DTEQIP_PELFUNC_PREBUILT=build/windows-clangcl
#
# TEQIP_PELFUNC_PREBUILT is a build tree or install prefix of that build,
# holding bin/teqip_pelfunc.dll and its MSVC import library
# lib/teqip_pelfunc.lib.  The programs, built here, link against that import
# library and bind to the DLL by name at load time, as the programs of a
# toolkit built with another toolchain would.  The stand-ins are built here.

if(NOT WIN32)
  message(FATAL_ERROR "TEQIP_PELFUNC_PREBUILT is for Windows builds: a DLL built elsewhere")
endif()
get_filename_component(TEQIP_PELFUNC_PREBUILT "${TEQIP_PELFUNC_PREBUILT}" ABSOLUTE)
set(TEQIP_PELFUNC_PREBUILT_DLL "${TEQIP_PELFUNC_PREBUILT}/bin/teqip_pelfunc.dll")
set(TEQIP_PELFUNC_PREBUILT_IMPLIB "${TEQIP_PELFUNC_PREBUILT}/lib/teqip_pelfunc.lib")
foreach(file IN ITEMS "${TEQIP_PELFUNC_PREBUILT_DLL}" "${TEQIP_PELFUNC_PREBUILT_IMPLIB}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "TEQIP_PELFUNC_PREBUILT: ${file} is missing (build it first)")
  endif()
endforeach()

# Programs load it from their own folder: bin/ here, the fake's folder for
# the tests that run on the fake (which copy TARGET_FILE there themselves).
set(TEQIP_PELFUNC_RUNTIME_COPY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/teqip_pelfunc.dll")
add_custom_command(OUTPUT "${TEQIP_PELFUNC_RUNTIME_COPY}"
  COMMAND ${CMAKE_COMMAND} -E copy "${TEQIP_PELFUNC_PREBUILT_DLL}" "${TEQIP_PELFUNC_RUNTIME_COPY}"
  DEPENDS "${TEQIP_PELFUNC_PREBUILT_DLL}"
  COMMENT "Copying the prebuilt teqip_pelfunc.dll beside the programs")
add_custom_target(teqip_pelfunc_prebuilt_copy ALL DEPENDS "${TEQIP_PELFUNC_RUNTIME_COPY}")

add_library(teqip_pelfunc SHARED IMPORTED GLOBAL)
set_target_properties(teqip_pelfunc PROPERTIES
  IMPORTED_LOCATION "${TEQIP_PELFUNC_PREBUILT_DLL}"
  IMPORTED_IMPLIB "${TEQIP_PELFUNC_PREBUILT_IMPLIB}"
  INTERFACE_INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/geometry"
  INTERFACE_LINK_LIBRARIES teqip_records)
add_dependencies(teqip_pelfunc teqip_pelfunc_prebuilt_copy)

# Nothing of this tree's own to install.
set(TEQIP_INSTALL OFF)
