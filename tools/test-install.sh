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

make -s install PREFIX="$kept" > /dev/null
make -s install PREFIX="$new" > /dev/null
for p in "$kept" "$new"; do
  for f in bin/zendro-create bin/zdr-dump share/man/man1/zendro-create.1.gz share/man/man1/zdr-dump.1.gz \
           share/bash-completion/completions/zendro-create share/zsh/site-functions/_zendro-create \
           share/fish/vendor_completions.d/zendro-create.fish; do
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
echo "1 passed, 0 failed: install and uninstall keep to their own prefixes"
