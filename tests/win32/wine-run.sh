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
      wineserver -w || true  # wineboot's own registry set-up must be done before ours
      # Without a window manager on the virtual display, a managed window waits 2 s for one
      # each time it closes; unmanaged windows close at once.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
      # A relay trace (WINEDEBUG=+relay) shows only the calls the end-to-end tests read.
      wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
        /d 'user32.MessageBoxA;shell32.ShellExecuteA;comdlg32.GetOpenFileNameA' /f >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
