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
if dpkg-deb --info "$deb" | grep -q 'Maintainer:.*localhost'; then echo "FAIL: the maintainer is no address"; exit 1; fi
dpkg-deb --info "$deb" | grep -q 'Recommends: bash-completion' || { echo "FAIL: the package does not recommend bash-completion"; exit 1; }
dpkg -x "$deb" "$root"
for f in usr/bin/zendro-create usr/bin/zdr-dump usr/share/man/man1/zendro-create.1.gz usr/share/man/man1/zdr-dump.1.gz \
         usr/share/bash-completion/completions/zendro-create usr/share/fish/vendor_completions.d/zendro-create.fish \
         usr/share/zsh/site-functions/_zendro-create usr/share/bash-completion/completions/zdr-dump \
         usr/share/zsh/site-functions/_zdr-dump usr/share/fish/vendor_completions.d/zdr-dump.fish \
         usr/share/doc/zendro-create/copyright usr/share/doc/zendro-create/changelog.Debian.gz; do
  [ -e "$root/$f" ] || { echo "FAIL: the package lacks $f"; exit 1; }
done
cp "$sample" "$root/trip.gpx"
(cd "$root" && XDG_CONFIG_HOME="$root/config" "$root/usr/bin/zendro-create" --yes trip.gpx) | grep -q '^Created File (trip.zdr - '
"$root/usr/bin/zdr-dump" "$root/trip.zdr" > /dev/null
"$root/usr/bin/zendro-create" --version | grep -qx 'zendro-create [0-9]*\.[0-9]*\.[0-9]*'
echo "1 passed, 0 failed: $(basename "$deb") installs and converts the sample"
