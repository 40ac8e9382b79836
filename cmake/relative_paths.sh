#!/usr/bin/env bash
# Compiler and linker launcher of the release build with the MSVC-style
# toolchain (cmake/TeqipRelease.cmake):
#
#   cmake/relative_paths.sh SOURCE_DIR COMMAND [ARGUMENTS...]
#
# runs COMMAND with every absolute path into the build folder (the current
# folder, where Ninja runs every command) or into SOURCE_DIR written relative
# to the build folder.  clang-cl 14 writes its whole command line into the
# debug information of every object, and lld-link its own into the PDB, with
# no option to leave them out; CMake hands both absolute paths.  Relative,
# they are the same for every build whose build folder lies in the same place
# relative to the sources, wherever that is.
set -euo pipefail
source_dir=${1:?usage: relative_paths.sh SOURCE_DIR COMMAND [ARGUMENTS...]}
shift
build_dir=$PWD
to_source=$(realpath -m --relative-to="$build_dir" "$source_dir")
args=()
for arg in "$@"; do
  arg=${arg//"$build_dir/"/}
  arg=${arg//"$source_dir/"/"$to_source/"}
  args+=("$arg")
done
exec "${args[@]}"
