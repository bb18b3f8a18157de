#!/usr/bin/env bash
# Installs the release build under a prefix and keeps a record of what that install put where,
# and removes exactly that again.
#
#   install-tree.sh install BUILD PREFIX     cmake --install, then the record BUILD/installs/KEY
#   install-tree.sh uninstall BUILD PREFIX   the recorded files that are still what was installed,
#                                            then the recorded folders that are empty by then
#
# The record names each file by where it really is (every link in its folders followed) with its
# SHA-256, so that an uninstall removes a file only while it is still the one installed, keeps any
# other (a program of the user's put in its place) and names it, and never follows a prefix that
# is a link pointed elsewhere since. The prefix is used as it is written: never evaluated by a
# shell; one with a line break or another control character is refused, since a record is lines.
#
# Each prefix has its own record, written from a staged install of its own, so that nothing else
# that installs from the build (a package, another prefix) can change what an uninstall removes.
set -eu
tab=$'\t'
action=${1-} build=${2-} prefix=${3-}
case $action in install | uninstall) ;; *)
  echo "usage: install-tree.sh install|uninstall BUILD PREFIX" >&2
  exit 2
  ;;
esac
if [[ $prefix == *[[:cntrl:]]* ]]; then
  printf 'install-tree.sh: the prefix holds a line break, a tab or another control character: %q\n' "$prefix" >&2
  exit 2
fi
[ -n "$prefix" ] || { echo "install-tree.sh: no prefix given" >&2; exit 2; }
case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
while [ "${prefix%/}" != "$prefix" ] && [ "$prefix" != / ]; do prefix=${prefix%/}; done
[ "$prefix" != / ] || { echo "install-tree.sh: the prefix may not be /" >&2; exit 2; }
records=$build/installs
key=$(printf '%s' "$prefix" | cksum | tr ' ' '-')
record=$records/$key

# Where a path really is: its folder with every link followed, and its own name.
real_path() {
  local folder
  folder=$(cd -P -- "$(dirname -- "$1")" && pwd -P) || return 1
  printf '%s/%s\n' "${folder%/}" "$(basename -- "$1")"
}

# The folders from path up that are not there yet, deepest first.
missing_folders() {
  local up=$1
  while [ "$up" != / ] && [ ! -e "$up" ]; do
    printf '%s\n' "$up"
    up=$(dirname -- "$up")
  done
}

case $action in
install)
  stage=$(mktemp -d)
  trap 'rm -rf -- "$stage"' EXIT
  # What the install will put in place, relative to the prefix.
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" > /dev/null
  mapfile -t files < <(cd -- "$stage$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
  mapfile -t staged_folders < <(cd -- "$stage$prefix" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort)
  # The folders the install makes, the prefix's own and those above it included: the uninstall
  # may take them when they are empty again.
  made=()
  mapfile -t made < <(missing_folders "$prefix")
  for relative in "${staged_folders[@]}"; do
    [ -e "$prefix/$relative" ] || made+=("$prefix/$relative")
  done
  cmake --install "$build" --prefix "$prefix"
  mkdir -p -- "$records"
  {
    printf 'prefix%s%s\n' "$tab" "$prefix"
    for f in "${files[@]}"; do
      where=$(real_path "$prefix/$f")
      if [ -L "$prefix/$f" ]; then
        printf 'link%s%s%s%s\n' "$tab" "$(readlink -- "$prefix/$f")" "$tab" "$where"
      else
        printf 'file%s%s%s%s\n' "$tab" "$(sha256sum < "$prefix/$f" | cut -d' ' -f1)" "$tab" "$where"
      fi
    done
    # A second install into the same prefix keeps the folders the first one made.
    if [ -f "$record" ]; then grep "^folder$tab" "$record" || true; fi
    for d in "${made[@]}"; do
      [ -d "$d" ] && printf 'folder%s%s\n' "$tab" "$(real_path "$d")"
    done
  } | LC_ALL=C sort -u > "$record.new"
  mv -- "$record.new" "$record"
  # Where the shells look for completions only under their own prefix: say how to reach these.
  share=$prefix/share
  cat <<TOLD
Shell completion for zendro-create and zdr-dump:
  bash: $share/bash-completion/completions (found there when the prefix is /usr or /usr/local
        and bash-completion is installed; else add to ~/.bashrc:
        for f in '$share/bash-completion/completions/'*; do . "\$f"; done)
  zsh:  $share/zsh/site-functions (add to ~/.zshrc before compinit: fpath+=('$share/zsh/site-functions'))
  fish: $share/fish/vendor_completions.d (found there when the prefix is /usr or /usr/local;
        else: set -p fish_complete_path '$share/fish/vendor_completions.d')
TOLD
  ;;
uninstall)
  [ -f "$record" ] || { echo "nothing was installed under $prefix from $build" >&2; exit 1; }
  while IFS=$tab read -r kind first second; do
    case $kind in
    file)
      [ -e "$second" ] || [ -L "$second" ] || continue
      if [ -f "$second" ] && [ ! -L "$second" ] && [ "$(sha256sum < "$second" | cut -d' ' -f1)" = "$first" ]; then
        rm -f -- "$second" && printf -- '-- Removed: %s\n' "$second"
      else
        printf 'kept: %s (changed since it was installed)\n' "$second"
      fi
      ;;
    link)
      [ -e "$second" ] || [ -L "$second" ] || continue
      if [ -L "$second" ] && [ "$(readlink -- "$second")" = "$first" ]; then
        rm -f -- "$second" && printf -- '-- Removed: %s\n' "$second"
      else
        printf 'kept: %s (changed since it was installed)\n' "$second"
      fi
      ;;
    esac
  done < "$record"
  # Deepest first, and only when empty: a folder that holds anything else stays.
  grep "^folder$tab" "$record" | cut -f2- | awk '{ print length($0) "\t" $0 }' | LC_ALL=C sort -rn | cut -f2- |
    while IFS= read -r d; do rmdir -- "$d" 2> /dev/null || true; done
  rm -f -- "$record"
  ;;
esac
