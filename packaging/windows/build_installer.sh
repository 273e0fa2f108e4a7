#!/usr/bin/env bash
# Builds VornShredder-Setup-<version>.exe with Debian's NSIS from a finished Windows
# build (make windows): the program, and the licence texts of everything linked into it,
# taken from the very sources the libraries were built from.
#
# Usage: build_installer.sh BUILD_DIR
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="$(cd "${1:?usage: build_installer.sh BUILD_DIR}" && pwd)"
SOURCES="$BUILD/deps/src"
VERSION="$(sed -n 's/.*kProductVersion = "\([0-9.]*\)".*/\1/p' "$ROOT/src/app/program_constants.hpp")"
[ -n "$VERSION" ] || { echo "no product version in src/app/program_constants.hpp" >&2; exit 1; }
[ -f "$BUILD/vorn-shredder.exe" ] || { echo "no $BUILD/vorn-shredder.exe: run make windows first" >&2; exit 1; }

STAGE="$BUILD/installer-stage"
rm -rf "$STAGE"
mkdir -p "$STAGE/licenses"
cp "$BUILD/vorn-shredder.exe" "$STAGE/"

# name, licence, licence file: every library the program is linked with statically.
licence() {
  local name="$1" kind="$2" file="$3"
  [ -f "$file" ] || { echo "missing the licence text of $name: $file" >&2; exit 1; }
  tr -d '\r' <"$file" | sed 's/$/\r/' >"$STAGE/licenses/$name.txt"
  printf '%-22s %-40s licenses\\%s.txt\r\n' "$name" "$kind" "$name" >>"$STAGE/licenses/list.part"
}
licence openssl "Apache License 2.0" "$SOURCES/openssl/tree/LICENSE.txt"
licence libsodium "ISC License" "$SOURCES/libsodium/tree/LICENSE"
licence libqrencode "GNU LGPL 2.1 or later" "$SOURCES/qrencode/tree/COPYING"
licence cpp-httplib "MIT License" "$SOURCES/cpp-httplib/tree/LICENSE"
licence nlohmann-json "MIT License" /usr/share/doc/nlohmann-json3-dev/copyright
licence mingw-w64-runtime "permissive licences, listed in the text" /usr/share/doc/mingw-w64-x86-64-dev/copyright
licence gcc-runtime "GPL 3 with the Runtime Library Exception" /usr/share/doc/gcc-mingw-w64-base/copyright

{
  printf 'Vorn Shredder %s for 64-bit Windows\r\n\r\n' "$VERSION"
  printf 'Vorn Shredder is linked with the libraries below; each is used under its own\r\n'
  printf 'licence, whose full text is installed beside the program:\r\n\r\n'
  cat "$STAGE/licenses/list.part"
  printf '\r\nUninstalling removes the program and these texts. Your certificates, settings\r\n'
  printf 'and signing key in %%LOCALAPPDATA%%\\VornShredder are kept.\r\n'
} >"$STAGE/licenses/README.txt"
rm "$STAGE/licenses/list.part"

OUTFILE="$BUILD/VornShredder-Setup-$VERSION.exe"
makensis -V2 -NOCD "-DVERSION=$VERSION" "-DSTAGE=$STAGE" "-DOUTFILE=$OUTFILE" "$HERE/installer.nsi"
echo "built $OUTFILE"
