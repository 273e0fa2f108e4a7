#!/usr/bin/env bash
# The installer's round trip under Wine: a silent install (/S), the installed program
# started and asked for /api/status by a Windows client, a silent uninstall, and what
# stays afterwards (the user's data folder) and what does not (the program, its
# Start-menu entry, its uninstall key).
#
# Usage: test_installer.sh BUILD_DIR   (after build_installer.sh BUILD_DIR)
set -euo pipefail
BUILD="$(cd "${1:?usage: test_installer.sh BUILD_DIR}" && pwd)"
export WINEPREFIX="$BUILD/wine-prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
SETUP="$(ls "$BUILD"/VornShredder-Setup-*.exe | head -1)"
VERSION="${SETUP##*Setup-}"; VERSION="${VERSION%.exe}"

round_trip() {
  set -euo pipefail
  local failures=0 drive_c="$WINEPREFIX/drive_c"
  local folder="$drive_c/Program Files/Vorn Shredder"
  local menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vorn Shredder"
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VornShredder'
  check() {  # check WHAT COMMAND...
    local what="$1"; shift
    if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
  }
  [ -f "$WINEPREFIX/system.reg" ] || wine wineboot -i >/dev/null 2>&1

  echo "== silent install of $(basename "$SETUP")"
  wine "$SETUP" /S
  check "the program is installed as built" cmp -s "$folder/vorn-shredder.exe" "$BUILD/vorn-shredder.exe"
  check "the licence texts are installed" test -s "$folder/licenses/README.txt" -a -s "$folder/licenses/openssl.txt"
  check "an uninstaller is installed" test -s "$folder/uninstall.exe"
  check "a Start-menu entry is made" test -s "$menu/Vorn Shredder.lnk"
  check "the uninstall key names the version" \
    bash -c "wine reg query '$key' /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q 'REG_SZ *$VERSION\$'"

  echo "== the installed program, started as its Start-menu entry starts it"
  # The default browser is a recorder here: the address it is asked to open lands in a file.
  local browser='HKLM\Software\Classes\http\shell\open\command' opened="$drive_c/users/Public/opened.txt"
  wine reg add "$browser" /ve /d 'C:\windows\system32\cmd.exe /c echo %1> C:\users\Public\opened.txt' /f >/dev/null 2>&1
  rm -f "$opened"
  wine "C:\\Program Files\\Vorn Shredder\\vorn-shredder.exe" >"$BUILD/installed_program.log" 2>&1 &
  local program=$! answer=""
  for _ in $(seq 1 30); do
    answer="$(wine "$BUILD/status_probe.exe" 2>&1 | tr -d '\r' || true)"
    [[ "$answer" == "200 "* ]] && break
    sleep 1
  done
  echo "GET /api/status from a Windows process: ${answer:0:200}"
  check "the installed program answers 200" test "${answer:0:4}" = "200 "
  wait_for_file() { for _ in $(seq 1 20); do [ -s "$1" ] && return 0; sleep 0.5; done; return 1; }
  check "the console was opened in the default browser" \
    bash -c "$(declare -f wait_for_file); wait_for_file '$opened' && tr -d '\r' <'$opened' | grep -qx 'http://127.0.0.1:8899 *'"
  rm -f "$opened"
  echo "notification area, Open console: $(wine "$BUILD/notification_probe.exe" open 2>&1 | tr -d '\r')"
  check "Open console opens it again" bash -c "$(declare -f wait_for_file); wait_for_file '$opened'"
  echo "notification area, Quit: $(wine "$BUILD/notification_probe.exe" quit 2>&1 | tr -d '\r')"
  local ended=1
  for _ in $(seq 1 30); do kill -0 "$program" 2>/dev/null || { ended=0; break; }; sleep 0.5; done
  check "Quit ends the program" test "$ended" = 0
  local code=0
  if [ "$ended" = 0 ]; then
    wait "$program" || code=$?
    check "it ends with status 0" test "$code" = 0
  else
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
  fi
  wine reg add "$browser" /ve /d '"C:\windows\system32\winebrowser.exe" "%1"' /f >/dev/null 2>&1
  local data
  data="$(find "$drive_c/users" -maxdepth 5 -type d -path '*/AppData/Local/VornShredder' | head -1)"
  check "the program made its data folder" test -n "$data"

  echo "== silent uninstall"
  # The uninstaller copies itself to the temp folder and runs from there, so it returns
  # at once: wait for the folder to go.
  wine "C:\\Program Files\\Vorn Shredder\\uninstall.exe" /S
  for _ in $(seq 1 60); do
    [ -e "$folder" ] || break
    sleep 1
  done
  check "the program folder is gone" test ! -e "$folder"
  check "the Start-menu entry is gone" test ! -e "$menu"
  check "the uninstall key is gone" bash -c "! wine reg query '$key' >/dev/null 2>&1"
  check "the user's data folder is kept" test -n "$data" -a -d "$data"
  [ "$failures" = 0 ]
}
if [ "${2:-}" = --round-trip ]; then
  round_trip
  exit
fi
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
status=0
# In a network namespace of its own when we are root, so the program never meets
# another on 127.0.0.1:8899 (Wine's sockets belong to its server: it starts in there),
# and on a display of its own (Xvfb): a Windows desktop always has one, and Wine's
# notification area needs it.
SELF="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  unshare -n bash -c 'ip link set lo up && exec xvfb-run -a "$0" "$1" --round-trip' "$SELF" "$BUILD" || status=1
else
  xvfb-run -a "$SELF" "$BUILD" --round-trip || status=1
fi
wineserver -k 2>/dev/null || true
exit $status
