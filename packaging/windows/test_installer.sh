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

  echo "== the installed program"
  wine "C:\\Program Files\\Vorn Shredder\\vorn-shredder.exe" serve >"$BUILD/installed_program.log" 2>&1 &
  local program=$! answer=""
  for _ in $(seq 1 30); do
    answer="$(wine "$BUILD/status_probe.exe" 2>&1 | tr -d '\r' || true)"
    [[ "$answer" == "200 "* ]] && break
    sleep 1
  done
  echo "GET /api/status from a Windows process: ${answer:0:200}"
  check "the installed program answers 200" test "${answer:0:4}" = "200 "
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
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
export -f round_trip
export BUILD SETUP VERSION
wineserver -k 2>/dev/null || true
status=0
# In a network namespace of its own when we are root, so the program never meets
# another on 127.0.0.1:8899 (Wine's sockets belong to its server: it starts in there).
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  unshare -n bash -c 'ip link set lo up && round_trip' || status=1
else
  round_trip || status=1
fi
wineserver -k 2>/dev/null || true
exit $status
