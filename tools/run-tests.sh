#!/usr/bin/env bash
# Runs every test: ctest on the native build, then the Windows build under Wine
# on a virtual display. As root, a 1 MiB file system is mounted for the tests
# that need a really full disk (ZENDRO_SMALL_DISK), and a read-only view of a
# folder for those that need one; elsewhere those tests skip.
set -u
native=$1 win32=$2 jobs=${3:-2}
top=$(pwd)
disk=$top/build/small-disk
if [ "$(id -u)" = 0 ] && mkdir -p "$disk" && { mountpoint -q "$disk" || mount -t tmpfs -o size=1m tmpfs "$disk" 2>/dev/null; }; then
  export ZENDRO_SMALL_DISK=$disk
  trap 'umount "$disk" 2>/dev/null' EXIT
fi
# The same for a read-only folder: a read-only view (ZENDRO_READONLY_FOLDER) of a folder the
# tests fill through its writable path (ZENDRO_READONLY_SOURCE); root is not stopped by permissions.
source=$top/build/read-only-source view=$top/build/read-only
if [ "$(id -u)" = 0 ] && mkdir -p "$source" "$view" &&
   { mountpoint -q "$view" || { mount --bind "$source" "$view" && mount -o remount,bind,ro "$view"; } 2>/dev/null; }; then
  export ZENDRO_READONLY_FOLDER=$view ZENDRO_READONLY_SOURCE=$source
  trap 'umount "$disk" 2>/dev/null; umount "$view" 2>/dev/null' EXIT
fi

status=0
(cd "$native" && ctest --output-on-failure -j "$jobs") || status=1
(cd "$win32" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs") || status=1
exit $status
