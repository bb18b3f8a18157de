#!/usr/bin/env bash
# Installs the release build under a prefix and keeps a record of what that install put where,
# and removes exactly that again.
#
#   install-tree.sh install BUILD PREFIX     cmake --install, then the record BUILD/installs/KEY
#   install-tree.sh uninstall BUILD PREFIX   the recorded files, then the recorded folders that
#                                            are empty by then; the record goes last
#
# Each prefix has its own record, written from a staged install of its own, so that nothing else
# that installs from the build (a package, another prefix) can change what an uninstall removes.
set -eu
# Lists below are one path a line, so that a prefix may hold blanks.
IFS=$'\n'
nl=$'\n'
action=$1 build=$2 prefix=$3
case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
prefix=${prefix%/}
[ -n "$prefix" ] || { echo "install-tree.sh: the prefix may not be /" >&2; exit 2; }
records=$build/installs
key=$(printf '%s' "$prefix" | cksum | tr ' ' '-')
record=$records/$key

case $action in
install)
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  # What the install will put in place, relative to the prefix.
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" > /dev/null
  files=$(cd "$stage$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
  # The folders that are not there yet: the install makes them, the uninstall may take them.
  folders="" above=""
  [ -d "$prefix" ] || folders=.
  # And the folders above the prefix that it makes, deepest first.
  up=$(dirname "$prefix")
  while [ "$up" != / ] && [ ! -d "$up" ]; do above="$above$nl$up"; up=$(dirname "$up"); done
  for relative in $(cd "$stage$prefix" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort); do
    [ -d "$prefix/$relative" ] || folders="$folders$nl$relative"
  done
  cmake --install "$build" --prefix "$prefix"
  mkdir -p "$records"
  # A second install into the same prefix keeps the folders the first one made.
  old_folders="" old_above=""
  if [ -f "$record" ]; then
    old_folders=$(sed -n 's/^folder //p' "$record")
    old_above=$(sed -n 's/^above //p' "$record")
  fi
  {
    echo "prefix $prefix"
    for f in $files; do echo "file $f"; done
    for d in $(printf '%s\n' $old_folders $folders | LC_ALL=C sort -u); do [ -n "$d" ] && echo "folder $d"; done
    for d in $old_above $above; do [ -n "$d" ] && echo "above $d"; done
  } > "$record.new"
  mv "$record.new" "$record"
  ;;
uninstall)
  [ -f "$record" ] || { echo "nothing was installed under $prefix from $build" >&2; exit 1; }
  sed -n 's/^file //p' "$record" | while IFS= read -r f; do
    rm -f "$prefix/$f" && echo "-- Removed: $prefix/$f"
  done
  # Deepest first, and only when empty: a folder that holds anything else stays.
  sed -n 's/^folder //p' "$record" | awk '{ print length($0) "\t" $0 }' | LC_ALL=C sort -rn | cut -f2- |
    while IFS= read -r d; do
      if [ "$d" = . ]; then rmdir "$prefix" 2>/dev/null || true; else rmdir "$prefix/$d" 2>/dev/null || true; fi
    done
  sed -n 's/^above //p' "$record" | while IFS= read -r d; do rmdir "$d" 2>/dev/null || true; done
  rm -f "$record"
  ;;
*)
  echo "usage: install-tree.sh install|uninstall BUILD PREFIX" >&2
  exit 2
  ;;
esac
