#!/usr/bin/env bash
# The installer under Wine, in a prefix of its own on a virtual display: a silent install puts
# the program, its shortcuts, the Explorer verb and the "Apps" entry in place; the verb's own
# command line converts a file; a silent uninstall takes everything away again, the settings too.
# Usage: test-win32-installer.sh WIN32_BUILD (under xvfb-run)
set -eu
build=$1
setup=$(tools/make-win32-package.sh installer "$build" | tail -n 1)
root=$(mktemp -d)
export WINEPREFIX=$root/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
wineboot -i >/dev/null 2>&1 || true
wineserver -w
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
home="$WINEPREFIX/drive_c/users/$user"
folder="$home/AppData/Local/Programs/Zendro Create"
shortcuts=("$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Zendro Create.lnk"
           "$home/AppData/Roaming/Microsoft/Windows/SendTo/Zendro Create.lnk")
keys=('HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZendroCreate'
      'HKCU\Software\Classes\SystemFileAssociations\.gpx\shell\ZendroCreate'
      'HKCU\Software\Classes\Applications\zendro-create.exe'
      'HKCU\Software\Classes\.gpx'
      'HKCU\Software\QuorviaSoft')
value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z]* *//p"; }
default() { wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'; }

wine "$setup" /S
wineserver -w
for f in zendro-create.exe zdr-dump.exe README.txt LICENSE.txt uninstall.exe; do
  [ -s "$folder/$f" ] || fail "the install lacks $f"
done
for s in "${shortcuts[@]}"; do [ -s "$s" ] || fail "no shortcut $s"; done
uninstall=${keys[0]}
[ "$(value "$uninstall" DisplayName)" = "Zendro Create" ] || fail "no entry in Apps"
[ "$(value "$uninstall" Publisher)" = "Quorvia" ] || fail "the entry names no publisher"
version=$(sed -n 's/^project(zendro_create VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(value "$uninstall" DisplayVersion)" = "$version" ] || fail "the entry names no version"
[ "$(default "${keys[1]}")" = "Convert with Zendro Create" ] || fail "no verb on .gpx files"

# The verb as Explorer runs it: its command with %1 the file; the success box is answered.
command=$(default "${keys[1]}\\command")
case $command in *zendro-create.exe\"\ \"%1\") ;; *) fail "the verb's command is $command" ;; esac
mkdir -p "$home/My Trips"
cp examples/sample.gpx "$home/My Trips/sample trip.gpx"
program=${command%% \"%1\"}
program=${program//\"/}
wine "$program" "C:\\users\\$user\\My Trips\\sample trip.gpx" &
for _ in $(seq 1 300); do
  window=$(xdotool search --onlyvisible --name '^Zendro Create$' 2>/dev/null | tail -n 1 || true)
  [ -n "$window" ] && xdotool key --window "$window" Return 2>/dev/null || true
  kill -0 $! 2>/dev/null || break
  sleep 0.2
done
wait $! || true
[ -s "$home/My Trips/sample trip.zdr" ] || fail "the verb's command line converted nothing"

wine "$folder/uninstall.exe" /S
wineserver -w
[ ! -e "$folder" ] || fail "the uninstall left $(ls "$folder")"
for s in "${shortcuts[@]}"; do [ ! -e "$s" ] || fail "the uninstall left $s"; done
for k in "${keys[@]}"; do
  if wine reg query "$k" >/dev/null 2>&1; then fail "the uninstall left $k"; fi
done
# Asked to, the uninstall keeps the settings for a later install.
wine reg add 'HKCU\Software\QuorviaSoft\gpxtozendro' /v Icon /t REG_SZ /d 4 /f >/dev/null 2>&1
wine "$setup" /S
wineserver -w
wine "$folder/uninstall.exe" /S /KEEPSETTINGS
wineserver -w
[ ! -e "$folder" ] || fail "the second uninstall left $(ls "$folder")"
[ "$(value 'HKCU\Software\QuorviaSoft\gpxtozendro' Icon)" = 4 ] || fail "/KEEPSETTINGS did not keep the settings"
echo "1 passed, 0 failed: $(basename "$setup") installs for the user, converts through its verb and leaves nothing"
