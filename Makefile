# Two entry points that do all set-up on a fresh Debian machine:
#   make run   - install what is missing, build, run the demo on the built-in simulator
#   make test  - install what is missing, build, run the whole test suite
# and two for Windows, cross-built with MinGW-w64 and tested under Wine:
#   make windows       - build-windows/ostra-windows-x86_64.zip
#   make test-windows  - the Windows build's tests under Wine
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
OSTRA_WERROR ?= OFF

PACKAGES := cmake ninja-build g++ pkg-config git \
	libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libudev-dev \
	qt6-base-dev libgl-dev fonts-dejavu-core xvfb xauth xdotool srecord binutils-avr \
	umockdev libumockdev-dev

# Only the Windows targets need these.
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix googletest wine wine64

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test deps configure build bench clean windows-deps windows-configure windows test-windows

run: build
	@bash scripts/run-demo.sh "$(BUILD_DIR)"

test: build
	cd "$(BUILD_DIR)" && ctest --output-on-failure -j2 --timeout 600

bench: build
	@for b in "$(BUILD_DIR)"/bench/ostra-bench-*; do echo "== $$b"; "$$b"; done

deps windows-deps: PACKAGE_LIST = $(if $(filter windows-deps,$@),$(WINDOWS_PACKAGES),$(PACKAGES))
deps windows-deps:
	@missing=$$(for p in $(PACKAGE_LIST); do \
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

# The demo catalog's files are made by Linux tools and the tests need the Linux ostra-sim,
# so the Linux build comes first (only those targets).
windows-configure: windows-deps configure
	cmake --build "$(BUILD_DIR)" -j2 --target ostra-demo ostra-sim ostra-cli
	@if [ ! -f "$(WINDOWS_BUILD_DIR)/build.ninja" ] || [ "$(OSTRA_WERROR)" != "$$(sed -n 's/^OSTRA_WERROR:BOOL=//p' "$(WINDOWS_BUILD_DIR)/CMakeCache.txt" 2>/dev/null)" ]; then \
		cmake -S . -B "$(WINDOWS_BUILD_DIR)" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
			-DCMAKE_BUILD_TYPE=Release -DOSTRA_WERROR=$(OSTRA_WERROR) \
			-DOSTRA_LINUX_BUILD_DIR="$(abspath $(BUILD_DIR))"; \
	fi

windows: windows-configure
	cmake --build "$(WINDOWS_BUILD_DIR)" -j2 --target ostra-windows-zip
	@echo "packed $(WINDOWS_BUILD_DIR)/ostra-windows-x86_64.zip"

test-windows: windows
	cmake --build "$(WINDOWS_BUILD_DIR)" -j2
	cd "$(WINDOWS_BUILD_DIR)" && ctest --output-on-failure -j2 --timeout 600

clean:
	rm -rf "$(BUILD_DIR)" "$(WINDOWS_BUILD_DIR)"
