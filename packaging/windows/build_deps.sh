#!/usr/bin/env bash
# Builds what Debian's mingw-w64 lacks for the Windows build, from Debian's own source
# packages: OpenSSL (libssl, libcrypto), libsodium, libqrencode, cpp-httplib's full header and
# googletest, static, for x86_64-w64-mingw32 (posix threads), into PREFIX.
# Sources come through `apt-get source` with an apt configuration of our own under the
# build folder: the machine's sources, lists and caches are never touched. Nothing
# prebuilt is downloaded. A library already in PREFIX is kept (delete its stamp to redo).
#
# Usage: build_deps.sh DEPS_DIR      (PREFIX is DEPS_DIR/x86_64-w64-mingw32)
set -euo pipefail

DEPS_DIR="$(mkdir -p "${1:?usage: build_deps.sh DEPS_DIR}" && cd "$1" && pwd)"
HOST=x86_64-w64-mingw32
PREFIX="$DEPS_DIR/$HOST"
APT_DIR="$DEPS_DIR/apt"
SRC_DIR="$DEPS_DIR/src"
JOBS="${JOBS:-2}"
export CC="$HOST-gcc-posix" CXX="$HOST-g++-posix" AR="$HOST-ar" RANLIB="$HOST-ranlib"
mkdir -p "$PREFIX/include" "$PREFIX/lib" "$SRC_DIR" "$DEPS_DIR/stamps" "$DEPS_DIR/logs"

log() { printf '== %s\n' "$*" >&2; }
# Runs a build step with its output in logs/NAME.log; on failure shows the end of it.
quietly() {
  local name="$1"; shift
  if ! "$@" >>"$DEPS_DIR/logs/$name.log" 2>&1; then
    tail -30 "$DEPS_DIR/logs/$name.log" >&2
    echo "building $name failed: see $DEPS_DIR/logs/$name.log" >&2
    exit 1
  fi
}
stamp() { echo "$DEPS_DIR/stamps/$1"; }
done_already() { [ -f "$(stamp "$1")" ]; }

# A private apt: the machine's Debian sources turned into deb-src, lists and caches here.
apt_ready=
private_apt() {
  if [ -z "$apt_ready" ]; then
    mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
    local src
    for src in /etc/apt/sources.list.d/*.sources; do
      [ -f "$src" ] || continue
      sed 's/^Types:.*/Types: deb-src/' "$src" > "$APT_DIR/sources.list.d/$(basename "$src")"
    done
    cat > "$APT_DIR/apt.conf" <<CONF
Dir::Etc::sourcelist "/dev/null";
Dir::Etc::sourceparts "$APT_DIR/sources.list.d";
Dir::State::Lists "$APT_DIR/lists";
Dir::Cache "$APT_DIR/cache";
APT::Sandbox::User "root";
CONF
    if ! ls "$APT_DIR/lists/"*Sources* >/dev/null 2>&1; then
      log "apt-get update (private source lists)"
      APT_CONFIG="$APT_DIR/apt.conf" apt-get update -qq
    fi
    apt_ready=1
  fi
  APT_CONFIG="$APT_DIR/apt.conf" apt-get "$@"
}

# Fetches source package $1 into SRC_DIR/$1 (once) and prints its unpacked folder, with
# Debian's patches applied (they carry security fixes). Where the Debian part of a source
# package is gone from the mirror (qrencode's is), the upstream tarball alone is unpacked.
fetch_source() {
  local name="$1" dir="$SRC_DIR/$1"
  if [ ! -d "$dir/tree" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    log "apt-get source $name"
    # It fails when one file of the package is missing: what did arrive is judged below.
    (cd "$dir" && private_apt source --download-only -qq "$name" >&2) || true
    local dsc orig
    dsc="$(ls "$dir"/*.dsc 2>/dev/null | head -1)"
    orig="$(ls "$dir"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1)"
    if [ -n "$dsc" ] && ls "$dir"/*.debian.tar.* >/dev/null 2>&1; then
      dpkg-source --no-check -x "$dsc" "$dir/tree" >/dev/null
    elif [ -n "$orig" ]; then
      log "$name: Debian's part is missing, building the upstream tarball"
      mkdir -p "$dir/tree"
      tar -xf "$orig" -C "$dir/tree" --strip-components=1
    else
      echo "apt-get source $name fetched no source" >&2
      exit 1
    fi
  fi
  echo "$dir/tree"
}

build_openssl() {
  done_already openssl && return
  local tree; tree="$(fetch_source openssl)"
  log "OpenSSL libssl and libcrypto"
  quietly openssl bash -c "cd '$tree' && ./Configure mingw64 no-shared no-tests no-ui-console \
       --prefix='$PREFIX' --libdir=lib RC='$HOST-windres' && make -j '$JOBS' build_libs && make install_dev"
  touch "$(stamp openssl)"
}

build_sodium() {
  done_already libsodium && return
  local tree; tree="$(fetch_source libsodium)"
  log "libsodium"
  quietly libsodium bash -c "cd '$tree' && { [ -x configure ] || ./autogen.sh -s; } &&
       ./configure --host='$HOST' --prefix='$PREFIX' --disable-shared --enable-static \
         --disable-dependency-tracking && make -j '$JOBS' && make install"
  touch "$(stamp libsodium)"
}

build_qrencode() {
  done_already qrencode && return
  local tree; tree="$(fetch_source qrencode)"
  log "libqrencode"
  quietly qrencode cmake -S "$tree" -B "$tree/build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
        -DWITH_TOOLS=OFF -DWITH_TESTS=OFF -DWITHOUT_PNG=ON -Wno-dev
  quietly qrencode cmake --build "$tree/build" -j "$JOBS"
  quietly qrencode cmake --install "$tree/build"
  touch "$(stamp qrencode)"
}

build_httplib() {
  done_already cpp-httplib && return
  local tree; tree="$(fetch_source cpp-httplib)"
  log "cpp-httplib header"
  install -m 644 "$tree/httplib.h" "$PREFIX/include/httplib.h"
  touch "$(stamp cpp-httplib)"
}

# nlohmann-json is header-only: the machine's copy serves as it is, set apart from the
# rest of /usr/include, which holds glibc's headers.
copy_nlohmann_json() {
  done_already nlohmann-json && return
  [ -f /usr/include/nlohmann/json.hpp ] || { echo "nlohmann-json3-dev is not installed" >&2; exit 1; }
  cp -r /usr/include/nlohmann "$PREFIX/include/"
  touch "$(stamp nlohmann-json)"
}

build_googletest() {
  done_already googletest && return
  # libgtest-dev ships googletest's source under /usr/src; otherwise fetch it.
  local tree=/usr/src/googletest
  [ -f "$tree/CMakeLists.txt" ] || tree="$(fetch_source googletest)"
  log "googletest"
  quietly googletest cmake -S "$tree" -B "$SRC_DIR/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
        -Dgtest_disable_pthreads=OFF
  quietly googletest cmake --build "$SRC_DIR/googletest-build" -j "$JOBS"
  quietly googletest cmake --install "$SRC_DIR/googletest-build"
  touch "$(stamp googletest)"
}

TOOLCHAIN="$(cd "$(dirname "$0")/../.." && pwd)/cmake/mingw64_toolchain.cmake"
start=$SECONDS
build_httplib
copy_nlohmann_json
build_qrencode
build_sodium
build_openssl
build_googletest
log "dependencies ready in $PREFIX ($((SECONDS - start)) s)"
