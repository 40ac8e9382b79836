# The build of the release archives (scripts/release.sh): the same sources
# give the same bytes in any build folder, on any day, and the DLL comes with
# debug information for the symbol file shipped beside it (the PDB of the
# MSVC-style build; the MinGW build's, split off by the script into
# teqip_pelfunc.dll.debug).
#
#   cmake --preset windows -DCMAKE_BUILD_TYPE=Release -DTEQIP_RELEASE_BUILD=ON
#
# What would differ between two builds of one commit otherwise:
# - the link time, in the PE header and the export directory: lld-link
#   /Brepro puts a hash of the image there, GNU ld --no-insert-timestamp 0
#   whatever the environment (release.sh's objcopy, which stamps what it
#   writes, takes the commit's time from SOURCE_DATE_EPOCH); clang-cl's
#   /Brepro does the same for the objects' COFF headers;
# - the source and build folders, in the debug information (file names, the
#   compilation folder): GCC maps them to the source archive's top folder
#   teqip_pelfunc-<version>/ under /usr/src/.  clang-cl 14 also records its
#   whole command line, maps included, in every object, and lld-link its own
#   in the PDB: both are handed relative paths instead
#   (cmake/relative_paths.sh), the same for any build folder at the same
#   place inside the sources, as scripts/release.sh lays them out;
# - the PDB's absolute path, which lld-link writes into the DLL and the PDB:
#   the DLL names its PDB by file name only (/pdbaltpath:%_PDB%), and the PDB
#   makes relative names absolute under C:/teqip_pelfunc-<version>/
#   (/pdbsourcepath) rather than under the folder the link ran in.
# Archives and import libraries are already deterministic: Debian's ar and
# llvm-lib write no time stamps or owners, and both linkers write import
# libraries without them.

option(TEQIP_RELEASE_BUILD
       "Reproducible build with debug information for separate symbol files (the release archives)"
       OFF)
if(NOT TEQIP_RELEASE_BUILD)
  return()
endif()
# A release is linked by lld-link 19 only (TeqipClangCl.cmake says why); the
# toolchain falls back to lld-link 14 with a warning, which would make other
# bytes here.
if(MSVC AND NOT CMAKE_LINKER MATCHES "/llvm-19/")
  message(FATAL_ERROR "a release build links with lld-link 19 (Debian package lld-19), "
                      "not ${CMAKE_LINKER}")
endif()

set(teqip_release_root "teqip_pelfunc-${PROJECT_VERSION}")
# The build folder as the source archive's top folder would hold it.
file(RELATIVE_PATH teqip_release_build "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
if(teqip_release_build MATCHES "^\\.\\.")
  set(teqip_release_build build)
endif()
set(teqip_release_build "${teqip_release_root}/${teqip_release_build}")

if(MSVC)
  # Paths made relative (cmake/relative_paths.sh says why), and the
  # compilation folder recorded as ".".
  foreach(lang IN ITEMS C CXX)
    set(CMAKE_${lang}_COMPILER_LAUNCHER
        "${CMAKE_CURRENT_LIST_DIR}/relative_paths.sh;${PROJECT_SOURCE_DIR}")
    set(CMAKE_${lang}_LINKER_LAUNCHER "${CMAKE_${lang}_COMPILER_LAUNCHER}")
  endforeach()
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:/Brepro;/Z7;-ffile-compilation-dir=.>")
  # /DEBUG would turn unreferenced-code removal and folding off: back on.
  add_link_options(/Brepro /DEBUG /OPT:REF /OPT:ICF /pdbaltpath:%_PDB%
                   "/pdbsourcepath:C:/${teqip_release_build}")
else()
  # Under /usr/src/, as Debian's debug packages name their sources: an
  # absolute name, which debuggers do not put behind the compilation folder,
  # and which gdb's "set substitute-path" points at the unpacked sources.
  # The build folder's map comes after the source folder's: GCC takes the
  # last that matches, so a build folder inside the sources gets its own.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-g>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/usr/src/${teqip_release_root}>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=/usr/src/${teqip_release_build}>")
  if(WIN32)
    add_link_options("LINKER:--no-insert-timestamp")
  endif()
endif()
