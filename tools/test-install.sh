#!/usr/bin/env bash
# make install and make uninstall with two prefixes and a package built in between: each
# uninstall removes exactly what its own install put in place, and leaves its prefix as it was.
# Usage: test-install.sh (from the top of the tree)
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
kept=$scratch/kept new="$scratch/new one/deeper"
mkdir -p "$kept/bin" "$kept/share"
echo mine > "$kept/bin/other-tool"
before=$(cd "$kept" && find . | LC_ALL=C sort)
fail() { echo "FAIL: $*"; exit 1; }

told=$(make -s install PREFIX="$kept")
grep -qF "zsh:  $kept/share/zsh/site-functions" <<< "$told" || fail "the install does not say where the completions are: $told"
make -s install PREFIX="$new" > /dev/null
for p in "$kept" "$new"; do
  for f in bin/zendro-create bin/zdr-dump share/man/man1/zendro-create.1.gz share/man/man1/zdr-dump.1.gz \
           share/bash-completion/completions/zendro-create share/zsh/site-functions/_zendro-create \
           share/fish/vendor_completions.d/zendro-create.fish share/bash-completion/completions/zdr-dump \
           share/zsh/site-functions/_zdr-dump share/fish/vendor_completions.d/zdr-dump.fish; do
    [ -e "$p/$f" ] || fail "make install put no $f under $p"
  done
done
# A package in between: it installs the same build elsewhere, and must not change either record.
make -s deb > /dev/null
make -s uninstall PREFIX="$kept" > /dev/null
after=$(cd "$kept" && find . | LC_ALL=C sort)
[ "$before" = "$after" ] || fail "uninstall did not leave $kept as it was: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"
[ -x "$new/bin/zendro-create" ] || fail "uninstalling one prefix touched another"
make -s uninstall PREFIX="$new" > /dev/null
[ ! -e "$scratch/new one" ] || fail "uninstall left the folders its install made: $(find "$scratch/new one" | tr '\n' ' ')"
if make -s uninstall PREFIX="$new" > /dev/null 2>&1; then fail "a second uninstall found something to remove"; fi

# A file the user put in place of an installed one is kept, and named.
mine=$scratch/mine
make -s install PREFIX="$mine" > /dev/null
printf '#!/bin/sh\necho mine\n' > "$mine/bin/zdr-dump"
said=$(make -s uninstall PREFIX="$mine")
[ "$(cat "$mine/bin/zdr-dump")" = "$(printf '#!/bin/sh\necho mine')" ] || fail "uninstall removed a file the user put in place"
grep -qx "kept: $mine/bin/zdr-dump (changed since it was installed)" <<< "$said" || fail "the kept file is not named: $said"
! grep -q "Removed: $mine/bin/zdr-dump" <<< "$said" || fail "a kept file is said to be removed"
[ ! -e "$mine/bin/zendro-create" ] || fail "uninstall left an unchanged file"

# A prefix that is a link, pointed elsewhere after the install: only what was installed goes.
mkdir -p "$scratch/first" "$scratch/second/bin"
ln -s first "$scratch/linked"
make -s install PREFIX="$scratch/linked" > /dev/null
[ -x "$scratch/first/bin/zendro-create" ] || fail "the install did not go through the link"
echo theirs > "$scratch/second/bin/zendro-create"
rm "$scratch/linked" && ln -s second "$scratch/linked"
make -s uninstall PREFIX="$scratch/linked" > /dev/null
[ "$(cat "$scratch/second/bin/zendro-create")" = theirs ] || fail "uninstall followed the link to files it never installed"
[ ! -e "$scratch/first/bin/zendro-create" ] || fail "uninstall did not remove what it installed"

# A prefix with blanks, quotes, a dollar sign and backquotes is used as written, never run.
odd="$scratch/it's \"\$HOME\" \`touch $scratch/ran\` \$(touch $scratch/ran)"
make -s install PREFIX="$odd" > /dev/null
[ -x "$odd/bin/zendro-create" ] || fail "no install under a prefix with quotes: $(ls "$scratch")"
[ ! -e "$scratch/ran" ] || fail "a prefix ran a command"
make -s uninstall PREFIX="$odd" > /dev/null
[ ! -e "$odd" ] || fail "uninstall left the odd prefix"
[ ! -e "$scratch/ran" ] || fail "a prefix ran a command"
# One with a line break is refused before anything is installed.
if make -s install PREFIX="$scratch/line
break" > /dev/null 2> "$scratch/said"; then fail "a prefix with a line break was taken"; fi
grep -q "the prefix holds a line break" "$scratch/said" || fail "no clear refusal: $(cat "$scratch/said")"
[ "$(ls "$scratch" | grep -c line)" = 0 ] || fail "something was made for a refused prefix"
echo "1 passed, 0 failed: install and uninstall keep to their own prefixes and their own files"
