# Two entry points that do all set-up on a fresh Debian machine:
#   make run   - install what is missing, build, run the demo on the built-in simulator
#   make test  - install what is missing, build, run the whole test suite
#   make package - the Debian package build/ostra_*.deb
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
OSTRA_WERROR ?= OFF

PACKAGES := cmake ninja-build g++ pkg-config git \
	libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libudev-dev \
	qt6-base-dev libgl-dev fonts-dejavu-core xvfb xauth xdotool srecord binutils-avr \
	umockdev libumockdev-dev
# Installing and packaging: man pages, icons, the .deb and its checks.
PACKAGES += help2man librsvg2-bin dpkg-dev file desktop-file-utils appstream

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# What the demo needs: the three programs and the demo catalog's files; not the tests.
DEMO_TARGETS := ostra ostra-cli ostra-sim ostra-demo

.PHONY: run test deps configure build bench package clean

run: configure
	cmake --build "$(BUILD_DIR)" -j2 --target $(DEMO_TARGETS)
	@bash scripts/run-demo.sh "$(BUILD_DIR)"

test: build
	cd "$(BUILD_DIR)" && ctest --output-on-failure -j2 --timeout 600

bench: build
	@for b in "$(BUILD_DIR)"/bench/ostra-bench-*; do echo "== $$b"; "$$b"; done

deps:
	@missing=$$(for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' "$$p" 2>/dev/null | grep -q '^install ok installed' || echo "$$p"; \
	done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		$(SUDO) apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

configure: deps
	@if [ ! -f "$(BUILD_DIR)/build.ninja" ] || [ "$(OSTRA_WERROR)" != "$$(sed -n 's/^OSTRA_WERROR:BOOL=//p' "$(BUILD_DIR)/CMakeCache.txt" 2>/dev/null)" ]; then \
		cmake -S . -B "$(BUILD_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOSTRA_WERROR=$(OSTRA_WERROR); \
	fi

build: configure
	cmake --build "$(BUILD_DIR)" -j2

package: configure
	cmake --build "$(BUILD_DIR)" -j2 --target $(DEMO_TARGETS) ostra-package-files
	cd "$(BUILD_DIR)" && cpack -G DEB

clean:
	rm -rf "$(BUILD_DIR)"
