#!/usr/bin/env bash
# Runs a Windows test executable under Wine in the build's own prefix.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
set -eu
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialog may block a run.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
export WINEARCH=win32
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  # Tests may start in parallel: one of them makes the prefix, the others wait for it.
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
