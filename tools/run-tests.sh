#!/usr/bin/env bash
# Runs every test: ctest on the native build, then the Windows build under Wine
# on a virtual display. As root, a 1 MiB file system is mounted for the tests
# that need a really full disk (ZENDRO_SMALL_DISK); elsewhere those tests skip.
set -u
native=$1 win32=$2 jobs=${3:-2}
top=$(pwd)
disk=$top/build/small-disk
if [ "$(id -u)" = 0 ] && mkdir -p "$disk" && { mountpoint -q "$disk" || mount -t tmpfs -o size=1m tmpfs "$disk" 2>/dev/null; }; then
  export ZENDRO_SMALL_DISK=$disk
  trap 'umount "$disk" 2>/dev/null' EXIT
fi

status=0
(cd "$native" && ctest --output-on-failure -j "$jobs") || status=1
(cd "$win32" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs") || status=1
exit $status
