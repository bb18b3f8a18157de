#!/usr/bin/env bash
# The shell completion scripts: each shell reads its own without a syntax error, and bash's
# completes options, icon numbers and code pages. A shell that is not installed is passed over.
# Usage: completion_test.sh COMPLETION_FOLDER
set -u
folder=$(cd "$1" && pwd)
passed=0 failed=0 skipped=0
check() { if "$@"; then passed=$((passed + 1)); else echo "FAIL: $*"; failed=$((failed + 1)); fi; }
for program in zendro-create zdr-dump; do
  check bash -n "$folder/$program.bash"
  if command -v zsh > /dev/null; then check zsh -n "$folder/_$program"; else skipped=$((skipped + 1)); fi
  if command -v fish > /dev/null; then check fish -n "$folder/$program.fish"; else skipped=$((skipped + 1)); fi
done
# The words bash would offer for the command line given, its last word the one being completed.
complete_words() {
  local script=$folder/$1.bash function=_${1//-/_}
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); "$0"; echo "${COMPREPLY[*]}"' "$function" \
    "$script" "$@"
}
check test "$(complete_words zendro-create --ic)" = "--icon --icon-by-sym --icon-map"
check test "$(complete_words zendro-create --icon 1)" = "1 10 11 12 13 14 15 16 17 18"
check test "$(complete_words zendro-create --codepage 125)" = "1250 1251 1252 1253 1254 1255 1256 1257 1258"
check test "$(complete_words zendro-create --s)" = "--spacing --split --save"
check test "$(complete_words zendro-create --points wpt,r)" = "wpt,rtept"
check test "$(complete_words zendro-create --points t)" = "trkpt"
check test "$(complete_words zendro-create --points wpt,)" = "wpt,rtept wpt,trkpt"
check test "$(complete_words zendro-create --points trkpt,wpt,)" = "trkpt,wpt,rtept"
check test "$(complete_words zdr-dump --)" = "--json --gpx --codepage --help --version"
check test "$(complete_words zdr-dump --codepage 93)" = "932 936"
# GPX files in any case, and nothing else but folders.
files=$(mktemp -d)
touch "$files/TRIP.GPX" "$files/trip.gpx" "$files/trip.txt" "$files/trip.zdr"
mkdir "$files/tracks"
check test "$(cd "$files" && complete_words zendro-create t)" = "trip.gpx tracks"
check test "$(cd "$files" && complete_words zendro-create T)" = "TRIP.GPX"
check test "$(cd "$files" && complete_words zdr-dump t)" = "trip.zdr tracks"
rm -r "$files"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
