# The verbs people type; CMake presets do the building.
#   make demo   build natively and lay out the bundled example with tamrix
#   make test   check the formatting of our sources, build natively and for 32-bit Windows, run
#               every test natively, under Wine and under AddressSanitizer with
#               UndefinedBehaviorSanitizer, and the concurrent-call tests under ThreadSanitizer;
#               natively and under the sanitizers TEST_JOBS test programs at a time (one a core)
#   make lint   the formatting check (clang-format --dry-run --Werror over every C and C++ source of
#               ours), then clang-tidy with the checks of .clang-tidy over every source of ours in the
#               native build's compile_commands.json; fails on any finding
#   make dist   build for 32-bit Windows and pack the plug-ins and tamrix.exe into a ZIP
#   make bench  build natively and for 32-bit Windows, measure both plug-ins against memcpy and
#               peers, natively and as 32-bit DLLs under Wine, draw the picture
#   make web    build the plug-ins as WebAssembly modules with emscripten, with the playground page,
#               into build/web
#   make test-web  the modules against the native plug-ins in node, and the page in headless
#               Chromium (part of `make test`)
#   make test-arm64  cross-build for Linux on AArch64 and run every test under qemu-aarch64 (slow, so
#               not part of `make test`)
#   make bench-web  the WebAssembly modules' speed in node and in Chromium beside the native plug-ins'
#   make fuzz   build the libFuzzer targets with clang and run each, plainly and in its quadratic
#               hunt, for FUZZ_SECONDS (60) each in FUZZ_JOBS (1) processes; fails on any finding

SHELL := /bin/sh
DEPS := cmake/ensure-deps.sh
# Wine starts in about 2.5 s; one persistent server shared by every test program saves most of it.
WINE_SERVER := WINEDEBUG=-all wineserver -p 60

# Test programs that CTest runs side by side: one a core.
TEST_JOBS ?= $(shell nproc 2>/dev/null || echo 2)

FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

.PHONY: all demo test lint format-check dist bench fuzz native win32 web arm64 test-native test-win32 test-asan test-tsan \
	test-win32-and-asan test-web test-arm64 bench-web wine-up clean

all: native

native:
	@$(DEPS) build
	cmake --preset native
	cmake --build --preset native

win32:
	@$(DEPS) build win32
	cmake --preset win32
	cmake --build --preset win32

web:
	@$(DEPS) build web
	cmake --preset web
	cmake --build --preset web

arm64:
	@$(DEPS) build arm64
	cmake --preset arm64
	cmake --build --preset arm64

demo: native
	@printf '\n--- examples/query.sql ---\n'
	@cat examples/query.sql
	@printf '\n--- build/native/bin/tamrix sql < examples/query.sql ---\n'
	@build/native/bin/tamrix sql < examples/query.sql
	@printf '\n\n--- examples/greeting.txt ---\n'
	@cat examples/greeting.txt
	@printf '\n--- build/native/bin/tamrix vornish < examples/greeting.txt ---\n'
	@build/native/bin/tamrix vornish < examples/greeting.txt
	@printf '\n'

# Ends with a line that names the kernels each run tested natively and those it tested only over
# the portable twins of their primitives (tests/kernel_summary.py).
test: format-check test-native test-win32-and-asan test-tsan test-web
	@python3 tests/kernel_summary.py native=build/native/ctest-results.xml win32=build/win32/ctest-results.xml \
		asan=build/asan/ctest-results.xml

# Our own C and C++ sources: everything under these folders but the build tree.
SOURCE_DIRS := bench cli contract examples fuzz host leet simd sqlformat tests
SOURCE_REGEX := $(shell echo '$(SOURCE_DIRS)' | tr ' ' '|')
SOURCES = $(shell find $(SOURCE_DIRS) -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort)

format-check:
	@$(DEPS) format
	clang-format --dry-run --Werror $(SOURCES)

lint: format-check native
	@$(DEPS) lint
	run-clang-tidy -quiet -p build/native '$(CURDIR)/($(SOURCE_REGEX))/'

dist: win32
	rm -f build/win32/dist/*.zip
	cpack --preset win32
	@printf '\n--- the ZIP holds ---\n'
	@cmake -E tar tf build/win32/dist/tamrix-*-win32.zip

test-native: native
	@$(DEPS) test
	ctest --preset native --parallel $(TEST_JOBS) --output-junit $(CURDIR)/build/native/ctest-results.xml

# One program at a time: Wine programs side by side were seen to stall until their time limits.
test-win32: win32 wine-up
	ctest --preset win32 --output-junit $(CURDIR)/build/win32/ctest-results.xml

# With cores to spare (TEST_JOBS of 8 or more) the Wine tests, which take one program at a time,
# run beside the sanitizer build and its tests, which leave them two cores; with fewer, one after
# the other. Side by side, each one's output comes whole when it ends.
SIDE_BY_SIDE := $(shell [ "$(TEST_JOBS)" -ge 8 ] 2>/dev/null && echo yes)
test-win32-and-asan: win32 wine-up
ifeq ($(SIDE_BY_SIDE),yes)
	@$(DEPS) build test
	$(MAKE) --no-print-directory -j2 --output-sync=target test-win32 test-asan TEST_JOBS=$$(($(TEST_JOBS) - 2))
else
	$(MAKE) --no-print-directory test-win32 test-asan
endif

# Every test: the formatter reads and writes whole blocks around its texts, the allocation-failure
# tests check for leaks, and any stray byte shows up here.
test-asan:
	@$(DEPS) build test
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan --parallel $(TEST_JOBS) --output-junit $(CURDIR)/build/asan/ctest-results.xml

test-tsan:
	@$(DEPS) build
	cmake --preset tsan
	cmake --build --preset tsan --target leet_tests
	ctest --preset tsan -R leet_tests

# The browser test's driver, from package-lock.json, installed again only when the lock changes.
NPM_DIR := build/npm
$(NPM_DIR)/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	@mkdir -p $(NPM_DIR)
	cp tests/web/package.json tests/web/package-lock.json $(NPM_DIR)/
	cd $(NPM_DIR) && npm ci --no-audit --no-fund

# The native build is what the modules are compared with.
test-web: native web $(NPM_DIR)/node_modules/.package-lock.json
	@$(DEPS) --optional browser
	ctest --preset web

# Every test program under qemu, side by side; the programs they start run through qemu as well, by
# a registration of the kernel's that only they see.
test-arm64: arm64
	@$(DEPS) test
	cmake/aarch64-binfmt.sh ctest --preset arm64 --parallel $(TEST_JOBS)

# Slow (a few minutes), so not part of `make test`; the corpus and results go to build/bench.
bench:
	@$(DEPS) build win32 bench
	cmake --preset native
	cmake --build --preset native --target tamrix_bench tamrix TamrixPluginSQL TamrixPluginVornish \
		TamrixPluginSharedResult
	cmake --preset win32
	cmake --build --preset win32 --target tamrix_dll_bench tamrix TamrixPluginSQL TamrixPluginVornish \
		TamrixPluginSharedResult
	@$(MAKE) --no-print-directory wine-up
	python3 bench/run_bench.py

# A minute or two, on the corpus of make bench.
bench-web: native web $(NPM_DIR)/node_modules/.package-lock.json
	@$(DEPS) bench browser
	bench/make_corpus.sh build/bench/corpus.sql
	node bench/web_bench.mjs build/bench/corpus.sql build/web $(NPM_DIR) build/native/bin

fuzz:
	@$(DEPS) build fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Starts the shared Wine server and makes the Wine prefix before the first test needs it.
wine-up:
	@$(WINE_SERVER) </dev/null >/dev/null 2>&1 || true
	@WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wineboot -i </dev/null >build/wineboot.log 2>&1 || \
		{ cat build/wineboot.log; exit 1; }

clean:
	rm -rf build
