# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PYTHON ?= /usr/bin/python3
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Debian packages: toolchain, libraries, and the real tools the tests check outputs with.
# npm is checked by command, not by package: a nodejs build that bundles npm conflicts
# with Debian's npm package.
PACKAGES := cmake g++ make pkg-config python3 curl coreutils jq \
	libssl-dev openssl nlohmann-json3-dev libcpp-httplib-dev libqrencode-dev libsodium-dev \
	libgtk-3-dev libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev \
	chromium fonts-noto-color-emoji nodejs xvfb xdotool x11-utils imagemagick desktop-file-utils zbar-tools librsvg2-bin \
	dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0 \
	e2fsprogs btrfs-progs xfsprogs util-linux iproute2 clang-14 libclang-rt-14-dev passwd \
	dpkg-dev lintian debootstrap man-db groff-base bash-completion appstream gzip binutils \
	libpq-dev postgresql-15 rsyslog rsyslog-openssl \
	mingw-w64 wine64 wine nsis autoconf automake libtool

.PHONY: all deps build run test install deb windows windows-installer test-windows bench bench-scale bench-names bench-central test-asan test-tsan fuzz load clean

all: build

deps:
	@missing="$$(for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	done; command -v npm >/dev/null 2>&1 || echo npm)"; \
	if [ -n "$$missing" ]; then \
		echo "Installing missing packages:" $$missing; \
		$(SUDO) apt-get update -qq && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/vorn-shredder

test: build
	@[ -d tests/e2e/node_modules ] || npm ci --prefix tests/e2e --silent --no-audit --no-fund
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The binary, the .desktop entry and the hicolor icons, under $(PREFIX) (DESTDIR works too).
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package, build-deb/vorn-shredder_<version>_amd64.deb. The program is built in a
# folder of its own (build-deb/obj) with the flags Debian builds its packages with
# (dpkg-buildflags, all hardening on), then packed by packaging/build_deb.sh: dpkg-shlibdeps,
# dpkg-gencontrol, dpkg-deb, then lintian. Install it with:
#   sudo apt-get install ./build-deb/vorn-shredder_<version>_amd64.deb
DEB_DIR ?= build-deb
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deps
	cmake -S . -B $(DEB_DIR)/obj -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		"-DCMAKE_CXX_FLAGS=$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
		"-DCMAKE_EXE_LINKER_FLAGS=$$($(DEB_FLAGS) LDFLAGS)" \
		"-DCMAKE_MODULE_LINKER_FLAGS=$$($(DEB_FLAGS) LDFLAGS)" \
		"-DCMAKE_SHARED_LINKER_FLAGS=$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(DEB_DIR)/obj -j $(JOBS) --target vorn-shredder vorn_gui man_page desktop_icons
	packaging/build_deb.sh $(DEB_DIR)/obj $(DEB_DIR)

# The Windows build, cross-compiled with Debian's mingw-w64 into $(WINDOWS_DIR):
# vorn-shredder.exe and vorn_unit_tests.exe, linked statically. The libraries mingw lacks
# are built first from Debian's source packages into $(WINDOWS_DIR)/deps (about three
# minutes the first time, kept after). test-windows runs the unit tests under Wine, then
# the program itself, asked for /api/status by curl (packaging/windows/test_windows.sh).
WINDOWS_DIR ?= build-windows
WINDOWS_DEPS = $(CURDIR)/$(WINDOWS_DIR)/deps/x86_64-w64-mingw32
windows: deps
	JOBS=$(JOBS) packaging/windows/build_deps.sh $(WINDOWS_DIR)/deps
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw64_toolchain.cmake \
		-DVORN_WINDOWS_DEPS=$(WINDOWS_DEPS) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

test-windows: windows-installer
	packaging/windows/test_windows.sh $(WINDOWS_DIR)
	packaging/windows/test_installer.sh $(WINDOWS_DIR)

# build-windows/VornShredder-Setup-<version>.exe, made with Debian's NSIS.
windows-installer: windows
	packaging/windows/build_installer.sh $(WINDOWS_DIR)

# Times the program against GNU shred and dd on this machine (about ten minutes; see
# PERFORMANCE.md). Not part of `test`: its figures depend on the machine and its load.
bench: build
	tests/run_isolated.sh /usr/bin/python3 bench/run_bench.py

# How the program scales (not part of `test`; needs root for its tmpfs): jobs of 10k,
# 100k and 1M files, a vault of 1,000 certificates, a 50,000-item page in Chromium.
# About two minutes on 2 cores; BENCH_SCALE_ARGS=--quick for under a minute.
bench-scale: build
	cmake --build $(BUILD_DIR) --target vault_fixture -j $(JOBS)
	tests/run_isolated.sh /usr/bin/python3 bench/bench_scale.py $(BENCH_SCALE_ARGS)

# How many of a job's removed names ext4 and btrfs images still hold, against rm -rf, and
# the seconds of a 10,000-file job (not part of `test`; needs root for its loop images;
# about two minutes). BENCH_NAMES_ARGS=--before=OTHER_BINARY adds a build to compare.
bench-names: build
	tests/run_isolated.sh /usr/bin/python3 bench/names_left.py $(BENCH_NAMES_ARGS)

# The central record's figures against a real PostgreSQL and rsyslogd (root; not part of
# `test`): records per second into PostgreSQL, and the outbox over an outage of jobs.
# BENCH_CENTRAL_ARGS=--outage-seconds=600 for the full ten-minute outage.
bench-central: build
	tests/run_isolated.sh /usr/bin/python3 bench/central_record.py $(BENCH_CENTRAL_ARGS)

# Sanitizer builds, each in a build folder of its own. test-asan runs the unit and API
# tests under AddressSanitizer + UndefinedBehaviorSanitizer; test-tsan runs the tests
# in which jobs run while the server answers under ThreadSanitizer. The API harness
# fails a test whose program wrote a sanitizer report. The window and browser tests
# are left out: WebKit under ASan is too slow to show its window in time.
ASAN_FLAGS := -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
TSAN_FLAGS := -O1 -g -fno-omit-frame-pointer -fsanitize=thread
TSAN_TESTS := '^(api\.test_jobs|api\.test_certificates|api\.test_load|(JobState|JobRunner|FreeSpace|ShredRun|ItemProcessing|SettingsStore|CertificateVault|ControlServer).*)'

test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=$(ASAN_FLAGS)" \
		"-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) -E '^(e2e|gui)\.'

test-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=$(TSAN_FLAGS)" \
		"-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread"
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest --output-on-failure -j $(JOBS) -R $(TSAN_TESTS)

# libFuzzer targets (fuzz/*.cpp) built with clang, ASan and UBSan; each runs for
# FUZZ_SECONDS from its seed corpus (fuzz/corpus/<target>), new inputs kept in
# build-fuzz/corpus. A crash leaves its input in build-fuzz/crashes and fails the run.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := $(basename $(notdir $(wildcard fuzz/fuzz_*.cpp)))

fuzz: deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@mkdir -p build-fuzz/crashes
	@set -e; for t in $(FUZZ_TARGETS); do \
		mkdir -p build-fuzz/corpus/$$t; \
		echo "== $$t for $(FUZZ_SECONDS) s"; \
		./build-fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
			-artifact_prefix=build-fuzz/crashes/$$t- build-fuzz/corpus/$$t fuzz/corpus/$$t 2>build-fuzz/$$t.log \
			|| { tail -40 build-fuzz/$$t.log; exit 1; }; \
		grep -E 'stat::number_of_executed_units|Done' build-fuzz/$$t.log | tail -2; \
	done

# Long load runs (not part of make test): 50 pollers during a 1 GiB job, then 200 small jobs.
load: build
	tests/run_isolated.sh $(PYTHON) tests/load/load_run.py --binary $(BUILD_DIR)/vorn-shredder

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz $(DEB_DIR) $(WINDOWS_DIR)
