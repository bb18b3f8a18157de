#!/usr/bin/env bash
# The Windows program as users get it, from what stage-win32.sh gathers: in one zip, or in a
# per-user installer made with NSIS. Prints the package's path.
# Usage: make-win32-package.sh zip|installer WIN32_BUILD
set -eu
kind=$1 build=$2
version=$(sed -n 's/^project(zendro_create VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
tools/stage-win32.sh "$build" "$stage/zendro-create-$version" "$version"
case $kind in
  zip)
    out="$PWD/$build/zendro-create-$version-win32.zip"
    rm -f "$out"
    (cd "$stage" && cmake -E tar cf "$out" --format=zip "zendro-create-$version") ;;
  installer)
    out="$PWD/$build/zendro-create-$version-setup.exe"
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage/zendro-create-$version" -DOUTFILE="$out" \
      packaging/windows/zendro-create.nsi >&2 ;;
  *) echo "usage: $0 zip|installer WIN32_BUILD" >&2; exit 2 ;;
esac
echo "$out"
