#!/usr/bin/env bash
# What the Windows zip and the installer hold, in one folder: the programs without debugging
# information, the README for Windows, the licence and the manual pages as text, with Windows
# line ends. Usage: stage-win32.sh WIN32_BUILD FOLDER VERSION
set -eu
build=$1 folder=$2 version=$3
mkdir -p "$folder"
for program in zendro-create zdr-dump; do
  i686-w64-mingw32-strip -o "$folder/$program.exe" "$build/$program.exe"
done
# The manual pages as plain text, which any Windows editor shows.
for page in man/*.1; do
  name=$(basename "$page" .1)
  groff -t -man -Tascii -P-cbou "$page" | sed 's/$/\r/' > "$folder/$name.txt"
done
sed 's/$/\r/' LICENSE > "$folder/LICENSE.txt"
cat > "$folder/README.txt" <<TEXT
Zendro Create $version

Turns the waypoints of a GPX file into a .zdr file for the Zendro map application.

Drop a .gpx file on zendro-create.exe, choose "Convert with Zendro Create" on a .gpx
file in Explorer (after the installer), or run it with the file's path: the .zdr file
is written next to the GPX file. Started without a file, it opens a small window to
choose the file and to change the five text templates, the icon number and the other
choices. It runs on Windows 10 (version 1903 or later) and Windows 11, 32-bit and
64-bit, and needs nothing else installed.

Options
  zendro-create.exe takes every option of the command-line program, with the same
  meaning, for instance in a shortcut's target: "zendro-create.exe --help" lists them
  in a box. Among them: --name TEXT, --category TEXT, --info1 TEXT to --info3 TEXT and
  --icon N for one run (--save stores them), --points wpt,rtept,trkpt, --split,
  --merge -o FILE, --within S,W,N,E, --near LAT,LON,KM, --every N, --dedupe,
  --title TEXT, --icon-by-sym, --device-text, --codepage N, --threads N, -n (dry run),
  -y (replace without asking) and -q (failures only). zendro-create.txt is the full
  manual; zdr-dump.exe shows what a .zdr file holds (zdr-dump.txt), in a Command Prompt.

Where the settings are
  The templates, the icon number, the other choices of the parameters window and the
  last file are kept for each user in the registry, under
  HKEY_CURRENT_USER\\Software\\QuorviaSoft\\gpxtozendro. To start afresh, delete that
  key (regedit, or: reg delete HKCU\\Software\\QuorviaSoft\\gpxtozendro /f). The
  uninstaller asks whether to keep them.
TEXT
sed -i 's/$/\r/' "$folder/README.txt"
