#!/usr/bin/env bash
# The shell completion scripts: each shell reads its own without a syntax error, and bash's
# completes options, icon numbers and code pages. A shell that is not installed is passed over.
# Usage: completion_test.sh COMPLETION_FOLDER
set -u
folder=$1
passed=0 failed=0 skipped=0
check() { if "$@"; then passed=$((passed + 1)); else echo "FAIL: $*"; failed=$((failed + 1)); fi; }
check bash -n "$folder/zendro-create.bash"
if command -v zsh > /dev/null; then check zsh -n "$folder/_zendro-create"; else skipped=$((skipped + 1)); fi
if command -v fish > /dev/null; then check fish -n "$folder/zendro-create.fish"; else skipped=$((skipped + 1)); fi
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _zendro_create; echo "${COMPREPLY[*]}"' _ \
    "$folder/zendro-create.bash" "$@"
}
check test "$(complete_words zendro-create --ic)" = "--icon --icon-by-sym --icon-map"
check test "$(complete_words zendro-create --icon 1)" = "1 10 11 12 13 14 15 16 17 18"
check test "$(complete_words zendro-create --codepage 125)" = "1250 1251 1252 1253 1254 1255 1256 1257 1258"
check test "$(complete_words zendro-create --s)" = "--spacing --split --save"
check test "$(complete_words zendro-create --points wpt,r)" = "wpt,rtept"
check test "$(complete_words zendro-create --points t)" = "trkpt"
# GPX files in any case, and nothing else but folders.
files=$(mktemp -d)
touch "$files/TRIP.GPX" "$files/trip.gpx" "$files/trip.txt"
mkdir "$files/tracks"
check test "$(cd "$files" && complete_words zendro-create t)" = "trip.gpx tracks"
check test "$(cd "$files" && complete_words zendro-create T)" = "TRIP.GPX"
rm -r "$files"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
