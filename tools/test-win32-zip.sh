#!/usr/bin/env bash
# The Windows zip as users get it: the programs without debugging information, its README, the
# licence and the manual pages as text, with Windows line ends.
# Usage: test-win32-zip.sh WIN32_BUILD
set -eu
build=$1
zip=$(tools/make-win32-package.sh zip "$build" | tail -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
unzip -q "$zip" -d "$root"
folder=$(ls -d "$root"/zendro-create-*)
for f in zendro-create.exe zdr-dump.exe README.txt LICENSE.txt zendro-create.txt zdr-dump.txt; do
  [ -s "$folder/$f" ] || fail "the zip lacks $f"
done
if i686-w64-mingw32-objdump -h "$folder/zendro-create.exe" | grep -q '\.debug_'; then
  fail "the .exe in the zip carries debugging information"
fi
[ "$(stat -c %s "$folder/zendro-create.exe")" -lt "$(stat -c %s "$build/zendro-create.exe")" ] ||
  fail "the .exe in the zip is not smaller than the build's"
grep -q 'OPTIONS' "$folder/zendro-create.txt" || fail "the manual page is not text"
if grep -q $'\b' "$folder/zendro-create.txt"; then fail "the manual page holds overstrikes"; fi
head -n 1 "$folder/README.txt" | grep -q $'\r$' || fail "the README lacks Windows line ends"
echo "1 passed, 0 failed: $(basename "$zip") holds the stripped programs, its README, the licence and the manual pages"
