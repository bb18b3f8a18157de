#!/usr/bin/env bash
# The Windows program as users get it: the .exe and a short README in one zip.
# Usage: make-win32-zip.sh WIN32_BUILD
set -eu
build=$1
version=$(sed -n 's/^project(zendro_create VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/zendro-create-$version"
mkdir -p "$folder"
cp "$build/zendro-create.exe" "$folder/"
cat > "$folder/README.txt" <<TEXT
Zendro Create $version

Turns the waypoints of a GPX file into a .zdr file for the Zendro map application.

Drop a .gpx file on zendro-create.exe, or run it with the file's path: the .zdr file
is written next to the GPX file. Started without a file, it opens a small window to
choose the file and to change the five text templates and the icon number.

It runs on Windows 7 to 11 and needs nothing else installed. The templates, the icon
number and the last file are kept for each user in the registry, under
HKEY_CURRENT_USER\\Software\\QuorviaSoft\\gpxtozendro.
TEXT
sed -i 's/$/\r/' "$folder/README.txt"
out="$PWD/$build/zendro-create-$version-win32.zip"
rm -f "$out"
(cd "$stage" && cmake -E tar cf "$out" --format=zip "zendro-create-$version")
echo "$out"
