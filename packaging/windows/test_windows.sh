#!/usr/bin/env bash
# Runs the Windows build (make windows) under Wine: the unit tests, then the program
# itself, checked from Linux with curl. Wine runs in a prefix of its own under the build
# folder, and the program in a network namespace of its own when we are root, so it
# never meets another program on 127.0.0.1:8899.
#
# Tests that Wine cannot honour, or whose platform part is not built on Windows yet,
# are listed with their reason in packaging/windows/unit_test_skips.txt: they are left
# out of the run and counted as skipped, each printed with its reason
# (packaging/windows/run_unit_tests_wine.py).
#
# Usage: test_windows.sh BUILD_DIR
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD="$(cd "${1:?usage: test_windows.sh BUILD_DIR}" && pwd)"
export WINEPREFIX="$BUILD/wine-prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: nothing here needs .NET or Wine's browser engine, and their
# installers would ask to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Tests that cannot run here skip under Wine as on a developer's machine: what they
# need (a loop-mounted ext4 volume, root) is Linux's, never a missing package.
unset VORN_CI
status=0

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== making the Wine prefix $WINEPREFIX"
  wine wineboot -i >/dev/null 2>&1
fi

# --- unit tests ---
echo "== unit tests under Wine"
python3 "$HERE/run_unit_tests_wine.py" "$BUILD/vorn_unit_tests.exe" "$HERE/unit_test_skips.txt" \
  "$BUILD/unit_tests_wine.log" || status=1

# --- the program under Wine, asked by Linux curl ---
echo "== vorn-shredder.exe under Wine"
# One shred job through the routes, asked by a Windows client (shred_probe.exe): a
# folder of the Wine prefix's C: drive with a few files (one with a name beyond ASCII)
# and a sub-folder. Linux checks
# that it is gone and its neighbour is not, and verifies the certificate's signature
# with openssl against the installation's public key.
shred_job() {
  local data="$1" job out answer
  job="$(mktemp -d "$WINEPREFIX/drive_c/vorn-shred-job.XXXXXX")"
  mkdir -p "$job/target/sub" "$data/certificate"
  head -c 70000 /dev/urandom >"$job/target/one.bin"
  printf 'a few words' >"$job/target/two.txt"
  printf 'summer notes' >"$job/target/été 日本.txt"
  head -c 5000 /dev/urandom >"$job/target/sub/three.bin"
  printf 'outside' >"$job/canary.txt"
  local windows_target="C:\\$(basename "$job")\\target"
  out="$(winepath -w "$data/certificate" 2>/dev/null | tr -d '\r')"
  answer="$(wine "$BUILD/shred_probe.exe" "$out" "$windows_target" 2>&1 | tr -d '\r' || true)"
  echo "shred job of $windows_target from a Windows process under Wine: $answer" | tee "$data/shred.out"
  local passed=1
  [[ "$answer" == "done "* ]] || { echo "FAIL the job through the routes did not end with a certificate"; passed=0; }
  if [ -e "$job/target" ]; then
    echo "FAIL left on disk:"; find "$job/target" | head; passed=0
  fi
  [ "$(cat "$job/canary.txt")" = outside ] || { echo "FAIL the folder beside the target was touched"; passed=0; }
  if [ "$passed" = 1 ]; then
    local c="$data/certificate"
    base64 -d "$c/certificate.sig" >"$c/certificate.sig.bin" 2>/dev/null || true
    if openssl pkeyutl -verify -pubin -inkey "$c/public.pem" -rawin -in "$c/certificate.json" \
         -sigfile "$c/certificate.sig.bin" 2>&1 | grep -q 'Signature Verified Successfully'; then
      echo "PASS openssl verifies the certificate's signature with the installation's public key"
    else
      echo "FAIL openssl does not verify the certificate's signature"; passed=0
    fi
    # Every item done: the four files, the sub-folder and the target folder.
    if python3 -c '
import json, sys
items = json.load(open(sys.argv[1], encoding="utf-8"))["items"]
print("certificate items:", [(item["path"], item["status"]) for item in items])
paths = [item["path"] for item in items]
named = any(path.endswith("/target/\u00e9t\u00e9 \u65e5\u672c.txt") for path in paths)
sys.exit(0 if len(items) == 6 and named and all(item["status"] == "SUCCESS" for item in items) else 1)
' "$c/certificate.json"
    then
      echo "PASS the certificate lists six items (one named beyond ASCII), each SUCCESS, and the folder is gone"
    else
      echo "FAIL the certificate's items are not six successes with the non-ASCII name"; passed=0
    fi
    # The page and the ledger of the same record, read by tools of their own.
    if python3 -c '
import csv, json, sys
record = json.load(open(sys.argv[1], encoding="utf-8"))
page = open(sys.argv[2], encoding="utf-8").read()
rows = list(csv.reader(open(sys.argv[3], encoding="utf-8-sig", newline="")))
assert record["operator"] == "Wine Operator", record["operator"]
assert record["certificate_id"] in page and "<html" in page.lower(), "the page does not name the record"
# What the volume may keep, as checked: Wine has neither the shadow-copy class nor the
# journal query, so each says "not checked" with the reason Wine gave (never "none"), and
# the page states those facts.
retained = record["retained_copies"]
print("retained copies:", retained)
assert record["filesystem"] in ("NTFS", "REFS"), record["filesystem"]
assert retained["volume"] == record["mount_point"] == "C:\\", (retained, record["mount_point"])
for name in ("shadow_copies", "change_journal"):
    text = retained[name]
    assert text.startswith("not checked: ") and len(text) > len("not checked: "), (name, text)
import html
assert ("Volume Shadow Copies: " + html.escape(retained["shadow_copies"])) in page, "the page does not state the shadow copies"
assert ("change journal (USN): " + html.escape(retained["change_journal"])) in page, "the page does not state the journal"
paths = [item["path"] for item in record["items"]]
listed = [path for path in paths if any(path in cell for row in rows for cell in row)]
assert listed == paths, (listed, paths)
print("page %d bytes, ledger %d rows" % (len(page), len(rows)))
' "$c/certificate.json" "$c/certificate.html" "$c/certificate.csv"
    then
      echo "PASS the page names the record and states what the volume retains, the ledger lists every item, the operator saved in the settings signs it"
    else
      echo "FAIL the page, the retained copies, the ledger or the operator's name"; passed=0
    fi
  fi
  rm -rf "$job"
  [ "$passed" = 1 ]
}
# A free-space wipe of a small ext4 volume given to Wine as drive V:, through the
# routes. A listed volume keeps its last 15 MiB free, as on Linux; a drive letter made
# after the program started is not in Wine's list, so there the fill goes to the end.
# Checked: it wrote at least all but 16 MiB of the free space, most of a deleted file's
# bytes are gone, no part file is left, the file kept is intact. Needs root (loop mount).
free_space_job() {
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP the free-space wipe under Wine: mounting its small volume needs root"
    return 0
  fi
  local image mount answer passed=1 marker="VORN-WINE-FREE-SPACE-$RANDOM$RANDOM"
  image="$(mktemp "$BUILD/free-space.XXXXXX.img")"
  mount="$(mktemp -d)"
  truncate -s 64M "$image"
  mkfs.ext4 -q -F "$image"
  mount -o loop "$image" "$mount"
  python3 -c 'import sys; sys.stdout.write((sys.argv[1] + "\n") * 1000000)' "$marker" >"$mount/deleted.txt"
  sync; rm "$mount/deleted.txt"; sync
  local before free
  before="$(grep -c -a "$marker" "$image" || true)"
  printf 'kept' >"$mount/kept.txt"
  sync
  free="$(python3 -c 'import os, sys; s = os.statvfs(sys.argv[1]); print(s.f_bfree * s.f_frsize)' "$mount")"
  ln -sfn "$mount" "$WINEPREFIX/dosdevices/v:"
  answer="$(wine "$BUILD/free_space_probe.exe" 'V:\' 2>&1 | tr -d '\r' || true)"
  echo "free-space wipe of V:\ ($free bytes free) from a Windows process under Wine: $answer"
  local outcome written
  read -r _ outcome written _ <<<"$answer"
  [ "$outcome" = complete ] || { echo "FAIL the wipe did not end complete"; passed=0; }
  if [ "${written:-0}" -lt $((free - (16 << 20))) ] 2>/dev/null; then
    echo "FAIL only ${written:-0} bytes written of $free free"; passed=0
  fi
  local left
  left="$(ls -A "$mount" | tr '\n' ' ')"
  [ "$left" = "kept.txt lost+found " ] || { echo "FAIL the volume holds: $left"; passed=0; }
  [ "$(cat "$mount/kept.txt")" = kept ] || { echo "FAIL a file on the volume was changed"; passed=0; }
  rm -f "$WINEPREFIX/dosdevices/v:"
  umount "$mount"
  local after
  after="$(grep -c -a "$marker" "$image" || true)"
  # The deleted file took about 30 MiB; the 15 MiB left free may keep part of it.
  if [ "$before" -gt 0 ] && [ "$after" -lt $((before * 6 / 10)) ]; then
    echo "PASS $written of $free free bytes written; $after of $before lines of the deleted file are left; no part file; the kept file intact"
  else
    echo "FAIL $after of $before lines of the deleted file are still on the volume's image"; passed=0
  fi
  rm -rf "$image" "$mount"
  [ "$passed" = 1 ]
}
# The privacy cleaner through the routes, asked by a Windows client (privacy_probe.exe):
# an old file and a fresh one in the prefix user's %TEMP%. Linux reads the scan's reply
# with Python's json module (the old file listed in the engine's C:/ form, with a pin
# that starts from its temp folder; the fresh one not listed) and checks that the job
# sent with the scan's pins took the old file and left the fresh one.
privacy_job() {
  local data="$1" windows_temp temp old fresh answer passed=1
  windows_temp="$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')"
  temp="$(winepath -u "$windows_temp" 2>/dev/null | tr -d '\r')"
  if [ ! -d "$temp" ]; then echo "FAIL the prefix's %TEMP% ($windows_temp) is no folder here"; return 1; fi
  old="vorn-privacy-old-$$.log"
  fresh="vorn-privacy-fresh-$$.log"
  printf 'old session notes' >"$temp/$old"
  touch -d '3 days ago' "$temp/$old"
  printf 'fresh' >"$temp/$fresh"
  answer="$(wine "$BUILD/privacy_probe.exe" "$(winepath -w "$data" 2>/dev/null | tr -d '\r')" "$old" 2>&1 | tr -d '\r' || true)"
  echo "privacy scan and shred of $old from a Windows process under Wine: $answer"
  [[ "$answer" == "done "* ]] || { echo "FAIL the scan did not list the old file or its job did not end"; passed=0; }
  if python3 "$HERE/check_privacy_scan.py" "$data/scan.json" "$old" "$fresh" "$windows_temp"; then
    echo "PASS the scan listed the old temp file in the engine's form with its pin, not the fresh one"
  else
    echo "FAIL the scan's reply ($data/scan.json) is not as expected"; passed=0
  fi
  if [ -e "$temp/$old" ]; then echo "FAIL the old temp file is still there"; passed=0; fi
  [ -e "$temp/$fresh" ] || { echo "FAIL the fresh temp file is gone"; passed=0; }
  rm -f "$temp/$old" "$temp/$fresh"
  [ "$passed" = 1 ] && echo "PASS the job sent with the scan's pins took the old temp file alone"
  [ "$passed" = 1 ]
}
export -f shred_job free_space_job privacy_job

probe() {
  set -u
  local data log code
  data="$(mktemp -d)"
  log="$data/program.log"
  wine "$BUILD/vorn-shredder.exe" serve >"$log" 2>&1 &
  local program=$!
  code=000
  for _ in $(seq 1 60); do
    code="$(curl -s -m 5 -o "$data/status.json" -w '%{http_code}' -H 'Host: 127.0.0.1:8899' \
              http://127.0.0.1:8899/api/status || true)"
    [ "$code" != 000 ] && break
    sleep 1
  done
  echo "GET /api/status from Linux curl: HTTP $code"
  cat "$data/status.json" 2>/dev/null | head -c 300; echo
  local ok=1
  # Linux curl is no Windows process: the host kernel's socket table names its Linux
  # user, who is the one Wine runs as. The console's page comes with it.
  if [ "$code" = 200 ] && grep -q '"is_running"' "$data/status.json"; then
    echo "PASS the server answers Linux curl of the user Wine runs as"
  else
    echo "FAIL expected 200 for Linux curl of the same user, got $code"; ok=0
  fi
  local page
  page="$(curl -s -m 5 -w ' HTTP %{http_code}' -H 'Host: 127.0.0.1:8899' http://127.0.0.1:8899/ || true)"
  if [[ "$page" == *"<title"*"Vorn Shredder"*"HTTP 200" ]]; then
    echo "PASS the console's page is served to Linux: $(grep -o '<title[^<]*' <<<"$page" | head -1)"
  else
    echo "FAIL the console's page: ${page: -200}"; ok=0
  fi
  # A real browser on Linux runs the console against the exe: the status bar then names
  # the system drive's file system and root, which only /api/info could have told it.
  if command -v chromium >/dev/null; then
    local dom
    dom="$(timeout 60 chromium --headless --no-sandbox --disable-gpu --user-data-dir="$data/chromium" \
             --virtual-time-budget=8000 --dump-dom http://127.0.0.1:8899/ 2>/dev/null || true)"
    if grep -q '(NTFS) on C:\\' <<<"$dom"; then
      echo "PASS Chromium on Linux runs the console against the exe: $(grep -o '[^"]*(NTFS) on C:[^"]*' <<<"$dom" | head -1)"
    else
      echo "FAIL Chromium on Linux did not get the system drive from the exe: $(head -c 300 <<<"$dom")"; ok=0
    fi
  else
    echo "SKIP the console in a real browser: chromium is not installed"
  fi
  # Another Linux user's curl is refused, as the Linux build refuses it.
  if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    local other
    other="$(setpriv --reuid=65534 --regid=65534 --clear-groups curl -s -m 5 -w ' HTTP %{http_code}' \
               -H 'Host: 127.0.0.1:8899' http://127.0.0.1:8899/api/status || true)"
    if [[ "$other" == *"another user"*"HTTP 403" ]]; then
      echo "PASS another Linux user's curl is refused: 403"
    else
      echo "FAIL another Linux user's curl: $other"; ok=0
    fi
  else
    echo "SKIP another Linux user's curl: needs root to run as nobody"
  fi
  # A second instance must fail to bind, not share the port (SO_EXCLUSIVEADDRUSE). It
  # then waits for a stop request as the first does: the time limit ends it.
  local second
  second="$(timeout 15 wine "$BUILD/vorn-shredder.exe" serve 2>&1 | tr -d '\r' | grep -m1 'Failed to bind' || true)"
  if [ -n "$second" ]; then
    echo "PASS a second instance is refused: $second"
  else
    echo "FAIL a second instance did not report a failed bind"; ok=0
  fi
  if [ -x "$BUILD/status_probe.exe" ]; then
    local answer
    answer="$(wine "$BUILD/status_probe.exe" 2>&1 | tr -d '\r' || true)"
    echo "GET /api/status from a Windows process under Wine: $answer" | head -c 400; echo
    if [[ "$answer" == "200 "* ]]; then echo "PASS"; else echo "FAIL expected 200"; ok=0; fi
  fi
  if [ -x "$BUILD/shred_probe.exe" ]; then
    shred_job "$data" || ok=0
  fi
  if [ -x "$BUILD/privacy_probe.exe" ]; then
    privacy_job "$data" || ok=0
  fi
  if [ -x "$BUILD/free_space_probe.exe" ]; then
    free_space_job || ok=0
  fi
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  # The vault after a restart: the records made above are listed again.
  wine "$BUILD/vorn-shredder.exe" serve >>"$log" 2>&1 &
  program=$!
  local listed=""
  for _ in $(seq 1 30); do
    listed="$(wine "$BUILD/status_probe.exe" /api/certificates 2>&1 | tr -d '\r' || true)"
    [[ "$listed" == "200 "* ]] && break
    sleep 1
  done
  local shredded
  shredded="$(sed -n 's/^shred job .*: done \(VS-[0-9A-Z-]*\)$/\1/p' "$data/shred.out" 2>/dev/null || true)"
  if [ -n "$shredded" ] && [[ "$listed" == "200 "*"$shredded"* ]]; then
    echo "PASS after a restart the vault lists the job's record $shredded"
  else
    echo "FAIL after a restart the vault does not list the job's record (${shredded:-none}): ${listed:0:200}"; ok=0
  fi
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  rm -rf "$data"
  [ "$ok" = 1 ]
}
export -f probe
export BUILD HERE
# Wine's sockets are the wineserver's: one left running by the unit tests would bind the
# program's port in this namespace, not in the probe's, where curl could never reach it.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  unshare -n bash -c 'ip link set lo up && probe' || status=1
else
  probe || status=1
fi
wineserver -k 2>/dev/null || true
exit $status
