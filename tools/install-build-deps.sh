#!/usr/bin/env bash
# Installs what a make target needs, on Debian when run as root; elsewhere it names what is
# missing and fails. Usage: install-build-deps.sh build|native|all
#   build   the programs alone (make run, make install, make deb)
#   native  the native build with its tests and fuzzers (make native, make check)
#   all     the Windows build and its tests under Wine too (make win32, make test)
set -eu

build_packages="cmake g++ make libedit-dev"
native_packages="$build_packages libgtest-dev googletest python3 clang libclang-rt-14-dev clang-format clang-tidy cppcheck dpkg-dev zsh fish gpsbabel man-db"
windows_packages="g++-mingw-w64-i686 mingw-w64-i686-dev binutils-mingw-w64-i686 wine wine32:i386 xvfb xauth xdotool imagemagick groff-base unzip nsis"
build_commands="cmake c++ make"
native_commands="$build_commands python3 clang++ clang-format clang-tidy cppcheck man"
windows_commands="i686-w64-mingw32-g++-posix wine xvfb-run xdotool makensis"
target=${1:-all}

case $target in
  build) packages=$build_packages commands=$build_commands ;;
  native) packages=$native_packages commands=$native_commands ;;
  all) packages="$native_packages $windows_packages" commands="$native_commands $windows_commands" ;;
  *) echo "usage: $0 build|native|all" >&2; exit 2 ;;
esac

missing=()
have_command() { command -v "$1" >/dev/null 2>&1; }
have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

if have_command dpkg-query; then
  for p in $packages; do have_package "$p" || missing+=("$p"); done
else
  for c in $commands; do have_command "$c" || missing+=("$c"); done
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
