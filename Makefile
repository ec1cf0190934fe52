# Two entry points that do all set-up on a fresh Debian machine:
#   make run   - install what is missing, build, run the demo on the built-in simulator
#   make test  - install what is missing, build, run the whole test suite
#   make test-sanitize - the whole suite again under clang's sanitizers, then make test-tsan
#   make test-tsan - the tests of runs side by side (several ports, the station) under ThreadSanitizer
#   make fuzz  - runs every fuzz target for FUZZ_SECONDS, keeping new corpus entries
# and two for Windows, cross-built with MinGW-w64 and tested under Wine:
#   make windows       - build-windows/ostra-windows-x86_64.zip
#   make test-windows  - the Windows build's tests under Wine
#   make package - the Debian package build/ostra_*.deb
#   make pictures - the pictures of the windows in docs/images, from the built program
BUILD_DIR ?= build
BUILD_TYPE ?= Release
# The suites mostly wait (on lines, child programs, a database, time-outs): four tests at a
# time keep two cores busy.
TEST_JOBS ?= 4
OSTRA_WERROR ?= OFF

PACKAGES := cmake ninja-build g++ pkg-config git \
	libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libudev-dev \
	nlohmann-json3-dev nettle-dev libsqlite3-dev \
	qt6-base-dev libgl-dev fonts-dejavu-core xvfb xauth xdotool srecord binutils-avr \
	umockdev libumockdev-dev \
	clang libclang-rt-dev llvm
# Installing and packaging: man pages, icons, the .deb and its checks.
PACKAGES += help2man librsvg2-bin dpkg-dev file desktop-file-utils appstream
# The pictures of docs/images (scripts/make-pictures.sh): ImageMagick's import.
PACKAGES += imagemagick
# The demo's firmware (avr-gcc, avr-libc) and the board that runs it in ostra-sim (simavr).
PACKAGES += gcc-avr avr-libc libsimavr-dev libelf-dev
# The shared database: libpq for the programs, a PostgreSQL server for the tests' throw-away
# clusters. postgresql-common comes first, told to make no cluster of its own.
PACKAGES += libpq-dev postgresql-common postgresql-15
POSTGRES_NO_MAIN_CLUSTER := /etc/postgresql-common/createcluster.d/ostra-no-main-cluster.conf

# Only the Windows targets need these.
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix googletest wine wine64

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# What the demo needs: the three programs and the demo catalog's files; not the tests.
DEMO_TARGETS := ostra ostra-cli ostra-sim ostra-demo

.PHONY: run test check deps ledger-folder configure build bench package pictures clean test-sanitize test-tsan fuzz configure-sanitize \
	sanitizer-build sanitizer-check windows-deps windows-configure windows windows-build test-windows

# The sanitizer build: clang with AddressSanitizer and UndefinedBehaviorSanitizer everywhere,
# and libFuzzer's coverage instrumentation, so that the same build runs the fuzz targets.
SANITIZE_DIR ?= build-sanitize
FUZZ_SECONDS ?= 300
# How long the sanitizer run's tests fuzz each target (make fuzz is the long run).
FUZZ_TEST_SECONDS ?= 10
FUZZ_TARGETS := $(basename $(notdir $(wildcard fuzz/*_fuzz.cpp)))
# The sanitizers' builds at -O1, as their makers advise: reports keep their lines and the build
# takes less time than at -O2.
SANITIZER_OPTIMISATION := -O1 -DNDEBUG
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0



run: configure
	cmake --build "$(BUILD_DIR)" -j2 --target $(DEMO_TARGETS)
	@bash scripts/run-demo.sh "$(BUILD_DIR)"

test: build
	$(MAKE) check

# The suite of a build made before, without building (CI runs it beside the Windows build).
check:
	cd "$(BUILD_DIR)" && ctest --output-on-failure -j$(TEST_JOBS) --timeout 600

bench: build
	@for b in "$(BUILD_DIR)"/bench/ostra-bench-*; do echo "== $$b"; "$$b"; done

deps windows-deps: PACKAGE_LIST = $(if $(filter windows-deps,$@),$(WINDOWS_PACKAGES),$(PACKAGES))
deps windows-deps:
	@missing=$$(for p in $(PACKAGE_LIST); do \
		dpkg-query -W -f='$${Status}\n' "$$p" 2>/dev/null | grep -q '^install ok installed' || echo "$$p"; \
	done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		$(SUDO) apt-get update -qq || exit 1; \
		if echo "$$missing" | grep -qw postgresql-15; then \
			DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends \
				postgresql-common || exit 1; \
			echo "create_main_cluster = false" | $(SUDO) tee $(POSTGRES_NO_MAIN_CLUSTER) >/dev/null; \
		fi; \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# The machine's serial ledger lives in LEDGER_DIR for the users of group ostra, as the package
# makes it. As root this makes the folder; anyone else is shown the commands to run as root.
LEDGER_DIR ?= /var/lib/ostra
ledger-folder: deps
	@if [ -d "$(LEDGER_DIR)" ] && [ "$$(stat -c %a:%G "$(LEDGER_DIR)")" = 2770:ostra ]; then :; \
	elif [ "$$(id -u)" = 0 ]; then \
		getent group ostra >/dev/null || groupadd --system ostra; \
		install -d -m 2770 -o root -g ostra "$(LEDGER_DIR)"; \
		echo "made $(LEDGER_DIR) for the serial ledger (group ostra)"; \
	else \
		echo "The serial ledger needs the folder $(LEDGER_DIR), mode 2770, group ostra; as root, run:"; \
		echo "  getent group ostra >/dev/null || groupadd --system ostra"; \
		echo "  install -d -m 2770 -o root -g ostra $(LEDGER_DIR)"; \
		echo "  usermod -a -G ostra $$(id -un)    # then log in again"; \
	fi

configure: ledger-folder
	@if [ ! -f "$(BUILD_DIR)/build.ninja" ] || [ "$(OSTRA_WERROR)" != "$$(sed -n 's/^OSTRA_WERROR:BOOL=//p' "$(BUILD_DIR)/CMakeCache.txt" 2>/dev/null)" ]; then \
		cmake -S . -B "$(BUILD_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOSTRA_WERROR=$(OSTRA_WERROR); \
	fi

build: configure
	cmake --build "$(BUILD_DIR)" -j2

configure-sanitize: deps
	@if [ ! -f "$(SANITIZE_DIR)/build.ninja" ] || [ "$(OSTRA_WERROR)" != "$$(sed -n 's/^OSTRA_WERROR:BOOL=//p' "$(SANITIZE_DIR)/CMakeCache.txt" 2>/dev/null)" ]; then \
		cmake -S . -B "$(SANITIZE_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
			-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SANITIZER_OPTIMISATION)" \
			-DCMAKE_CXX_COMPILER=clang++ -DOSTRA_FUZZ=ON -DOSTRA_BUILD_BENCH=OFF -DOSTRA_BUILD_GUI=OFF \
			-DOSTRA_FUZZ_TEST_SECONDS=$(FUZZ_TEST_SECONDS) \
			-DOSTRA_WERROR=$(OSTRA_WERROR); \
	fi

test-sanitize: sanitizer-check
	$(MAKE) test-tsan

# The two halves of test-sanitize, so that CI can build ThreadSanitizer's tests while this
# suite mostly waits on lines and child programs.
sanitizer-build: configure-sanitize
	cmake --build "$(SANITIZE_DIR)" -j2

# The suites of programs on an emulated AVR and on a real database server run in the plain build
# only: under the sanitizers they would check simavr and PostgreSQL, not Ostra. So does the
# ledger's sweep of processes killed at every step; the ledger's other tests run here too.
sanitizer-check: sanitizer-build
	cd "$(SANITIZE_DIR)" && $(SANITIZER_ENV) ctest --output-on-failure -j$(TEST_JOBS) --timeout 900 \
		--label-exclude '^(emulator|database)$$' --exclude-regex '^ledger\.KillPointsTest\.'

# ThreadSanitizer cannot share a build with AddressSanitizer: a build of its own, with only the
# two tools and the tests of runs side by side.
TSAN_DIR ?= build-tsan
test-tsan: deps
	@if [ ! -f "$(TSAN_DIR)/build.ninja" ] || [ "$(OSTRA_WERROR)" != "$$(sed -n 's/^OSTRA_WERROR:BOOL=//p' "$(TSAN_DIR)/CMakeCache.txt" 2>/dev/null)" ]; then \
		cmake -S . -B "$(TSAN_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
			-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SANITIZER_OPTIMISATION)" \
			-DCMAKE_CXX_COMPILER=clang++ -DOSTRA_TSAN=ON -DOSTRA_BUILD_GUI=OFF \
			-DOSTRA_BUILD_BENCH=OFF -DOSTRA_WERROR=$(OSTRA_WERROR); \
	fi
	cmake --build "$(TSAN_DIR)" -j2 --target ostra-tests-tsan
	cd "$(TSAN_DIR)" && ctest --output-on-failure -j2 --timeout 900 -R '^tsan\.'

fuzz: configure-sanitize
	cmake --build "$(SANITIZE_DIR)" -j2 --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
		echo "== $$t for $(FUZZ_SECONDS) s"; \
		$(SANITIZER_ENV) bash fuzz/run-target.sh "$(SANITIZE_DIR)/fuzz/$$t" "fuzz/corpus/$$t" \
			"$(FUZZ_SECONDS)" "$(SANITIZE_DIR)/fuzz-crashes/$$t" keep || exit 1; \
	done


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

# The zip and the tests that run under Wine (CI builds them beside the Linux suite).
windows-build: windows
	cmake --build "$(WINDOWS_BUILD_DIR)" -j2

test-windows: windows-build
	cd "$(WINDOWS_BUILD_DIR)" && ctest --output-on-failure -j$(TEST_JOBS) --timeout 600

package: configure
	cmake --build "$(BUILD_DIR)" -j2 --target $(DEMO_TARGETS) ostra-package-files
	cd "$(BUILD_DIR)" && cpack -G DEB

pictures: configure
	cmake --build "$(BUILD_DIR)" -j2 --target $(DEMO_TARGETS)
	bash scripts/make-pictures.sh "$(BUILD_DIR)"

clean:
	rm -rf "$(BUILD_DIR)" "$(SANITIZE_DIR)" "$(TSAN_DIR)" "$(WINDOWS_BUILD_DIR)"
