# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Debian packages: toolchain, libraries, and the real tools the tests check outputs with.
# npm is checked by command, not by package: a nodejs build that bundles npm conflicts
# with Debian's npm package.
PACKAGES := cmake g++ make pkg-config python3 curl \
	libssl-dev nlohmann-json3-dev libcpp-httplib-dev libqrencode-dev \
	libgtk-3-dev libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev \
	chromium fonts-noto-color-emoji nodejs xvfb xdotool x11-utils imagemagick desktop-file-utils zbar-tools librsvg2-bin \
	dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0 \
	e2fsprogs util-linux iproute2

.PHONY: all deps build run test install clean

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

clean:
	rm -rf $(BUILD_DIR)
