# Two entry points that do all set-up on a fresh Debian machine:
#   make run   - install what is missing, build, run the demo on the built-in simulator
#   make test  - install what is missing, build, run the whole test suite
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
OSTRA_WERROR ?= OFF

PACKAGES := cmake ninja-build g++ pkg-config git \
	libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libudev-dev \
	nlohmann-json3-dev \
	qt6-base-dev libgl-dev fonts-dejavu-core xvfb xauth xdotool srecord binutils-avr

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test deps configure build bench clean

run: build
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

clean:
	rm -rf "$(BUILD_DIR)"
