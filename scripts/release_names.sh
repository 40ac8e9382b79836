# shellcheck shell=bash
# The release's version and the names of its archives, for scripts/release.sh
# and scripts/check_release.sh; sourced at the top of the source tree.
# <version> is project(VERSION) of the top CMakeLists.txt (empty if none).
version=$(sed -n '/^project(teqip_pelfunc/,/)/s/^ *VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
name=teqip_pelfunc-$version
msvc=$name-windows-x64-msvc
mingw=$name-windows-x64-mingw
arm64=$name-windows-arm64-msvc
standins=$name-standins-windows-x64
standins_arm64=$name-standins-windows-arm64
source_archive=$name-source.tar.gz
# Each zip by its key, the variable above that holds its folder's name, in the
# order SHA256SUMS lists them; the zips' folders; every archive.  A new zip is
# a name and a key here, and the step of release.sh that fills its folder.
release_keys=(msvc mingw arm64 standins standins_arm64)
release_zips=()
for key in "${release_keys[@]}"; do release_zips+=("${!key}"); done
release_archives=("${release_zips[@]/%/.zip}" "$source_archive")
