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
# Without its debugging information, which users have no use for.
i686-w64-mingw32-strip -o "$folder/zendro-create.exe" "$build/zendro-create.exe"
# The manual pages as plain text, which any Windows editor shows.
for page in man/*.1; do
  name=$(basename "$page" .1)
  groff -t -man -Tascii -P-cbou "$page" | sed 's/$/\r/' > "$folder/$name.txt"
done
cat > "$folder/README.txt" <<TEXT
Zendro Create $version

Turns the waypoints of a GPX file into a .zdr file for the Zendro map application.

Drop a .gpx file on zendro-create.exe, or run it with the file's path: the .zdr file
is written next to the GPX file. Started without a file, it opens a small window to
choose the file and to change the five text templates and the icon number.

It runs on Windows 7 to 11 and needs nothing else installed. The templates, the icon
number and the last file are kept for each user in the registry, under
HKEY_CURRENT_USER\\Software\\QuorviaSoft\\gpxtozendro.

zendro-create.txt and zdr-dump.txt are the manual pages of the command-line programs
built from the same source for Linux and macOS.
TEXT
sed -i 's/$/\r/' "$folder/README.txt"
out="$PWD/$build/zendro-create-$version-win32.zip"
rm -f "$out"
(cd "$stage" && cmake -E tar cf "$out" --format=zip "zendro-create-$version")
echo "$out"
