#!/usr/bin/env bash
# Installs what the build and the tests need, on Debian when run as root.
# Elsewhere it names what is missing and fails.
set -eu

native_packages="cmake g++ make libgtest-dev googletest python3 clang libclang-rt-14-dev dpkg-dev libedit-dev zsh fish gpsbabel"
windows_packages="g++-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686 wine wine32:i386 xvfb xauth xdotool imagemagick groff-base unzip"
need_windows=${1:-all}

missing=()
have_command() { command -v "$1" >/dev/null 2>&1; }
have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=$native_packages
[ "$need_windows" = native ] || packages="$packages $windows_packages"
if have_command dpkg-query; then
  for p in $packages; do have_package "$p" || missing+=("$p"); done
else
  for c in cmake g++ i686-w64-mingw32-g++-posix wine xvfb-run xdotool; do have_command "$c" || missing+=("$c"); done
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" != 0 ] || ! have_command apt-get; then
  echo "Missing: ${missing[*]}" >&2
  echo "Install them (on Debian: dpkg --add-architecture i386; apt-get install ${missing[*]}) and run again." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
case " ${missing[*]} " in
  *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
esac
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
