#!/usr/bin/env bash
# Installs the Debian package into a scratch root with dpkg -x and runs the installed program
# on the sample: the package holds both programs and their manual pages, and they work from there.
# Usage: test-package.sh RELEASE_BUILD SAMPLE.gpx
set -eu
build=$1 sample=$2
deb=$(ls -t "$build"/zendro-create_*.deb | head -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb --info "$deb" | grep -q 'Package: zendro-create'
dpkg -x "$deb" "$root"
for f in usr/bin/zendro-create usr/bin/zdr-dump usr/share/man/man1/zendro-create.1.gz usr/share/man/man1/zdr-dump.1.gz; do
  [ -e "$root/$f" ] || { echo "FAIL: the package lacks $f"; exit 1; }
done
cp "$sample" "$root/trip.gpx"
(cd "$root" && XDG_CONFIG_HOME="$root/config" "$root/usr/bin/zendro-create" --yes trip.gpx) | grep -q '^Created File (trip.zdr - '
"$root/usr/bin/zdr-dump" "$root/trip.zdr" > /dev/null
"$root/usr/bin/zendro-create" --version | grep -qx '[0-9]*\.[0-9]*\.[0-9]*'
echo "1 passed, 0 failed: $(basename "$deb") installs and converts the sample"
