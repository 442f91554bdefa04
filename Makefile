# A thin layer over CMake: `make run` shows the library at work, `make test`
# builds and runs every test: the Linux suite built by GCC (in the Debian
# packages' build where it can be made) and by Clang, under the
# sanitizers, the fuzzers, and the Windows suite under Wine where the cross
# compiler and Wine are installed.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Tests run twice as many at once as there are processors: many of them
# wait on other programs (a database, a browser, logrotate) rather than
# compute, and every test holds on a loaded machine.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
TOOL := $(BUILD_DIR)/tools/errorlog

# The Windows suite needs the MinGW-w64 cross compiler and Wine.
MINGW_CXX := x86_64-w64-mingw32-g++-posix
WINE := $(shell command -v wine64 2>/dev/null || command -v wine 2>/dev/null)
WINDOWS_READY := $(shell command -v $(MINGW_CXX) >/dev/null 2>&1 && test -n "$(WINE)" && echo yes)
# Wine's prefix lives in the Windows build's folder, as the windows preset
# sets it, never in ~/.wine.
export WINEPREFIX := $(CURDIR)/build-windows/wineprefix
export WINEDEBUG ?= -all

FUZZERS := status_fuzz sense_fuzz lines_fuzz hexdump_fuzz parse_fuzz
FUZZ_SECONDS ?= 15
# Fuzzing needs clang with its libFuzzer runtime.
FUZZ_READY := $(shell printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' | \
  clang++ -x c++ -fsanitize=fuzzer - -o /dev/null >/dev/null 2>&1 && echo yes)

# The Debian packages need dpkg-buildpackage and debhelper.
DEBIAN_READY := $(shell command -v dpkg-buildpackage >/dev/null 2>&1 && command -v dh >/dev/null 2>&1 && echo yes)

.PHONY: all build run test test-linux test-release test-debian test-release-clang test-asan test-tsan \
	test-windows fuzz bench abi-baseline clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DERRORLOG_WARNINGS_AS_ERRORS=ON

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The typical event: a controller command fails with status 0x02 and sense
# key 5, ASC 0x88, ASCQ 0x52. The example logs it to the console and to a
# log file; the tool folds and describes it.
run: build
	rm -f $(BUILD_DIR)/typical_event.log
	$(BUILD_DIR)/examples/typical_event $(BUILD_DIR)/typical_event.log
	cat $(BUILD_DIR)/typical_event.log
	$(TOOL) sense 0x02 '70 00 05 00 00 00 00 0a 00 00 00 00 88 52'
	$(TOOL) describe 0x45885202
	$(TOOL) sense 0x02 < $(BUILD_DIR)/typical_event.log
	$(TOOL) parse $(BUILD_DIR)/typical_event.log

# The GCC suite runs once: in the Debian packages' build (Debian's flags,
# -O2 with debug information) where dpkg-buildpackage and debhelper are
# installed, in $(BUILD_DIR) otherwise.
ifeq ($(DEBIAN_READY),yes)
TEST_GCC := test-debian
else
TEST_GCC := test-linux
endif

test: $(TEST_GCC) test-release-clang test-asan test-tsan
ifeq ($(FUZZ_READY),yes)
	$(MAKE) fuzz
else
	@echo "SKIPPED fuzzing: it needs clang++ with libFuzzer (Debian: clang libclang-rt-14-dev)"
endif
ifeq ($(WINDOWS_READY),yes)
	$(MAKE) test-windows
else
	@echo "SKIPPED the Windows suite: it needs $(MINGW_CXX) (Debian: g++-mingw-w64-x86-64) and Wine (Debian: wine wine64)"
endif

test-linux: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(TEST_JOBS)

# Optimised builds, as users ship them: the Debian packages, built by
# dpkg-buildpackage with Debian's flags (GCC, every hardening feature) with
# the suite run as they are built, then checked and built a second time in
# another folder to prove them reproducible; and Clang with link-time
# optimisation.
test-release: test-debian test-release-clang

test-debian:
ifeq ($(DEBIAN_READY),yes)
	bash tests/packaging/debian_build.sh . build-debian $(TEST_JOBS)
else
	@echo "SKIPPED the Debian packages: they need dpkg-buildpackage and debhelper (Debian: dpkg-dev debhelper devscripts lintian)"
endif

test-release-clang:
	cmake -S . -B build-release-clang -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
	  -DERRORLOG_WARNINGS_AS_ERRORS=ON
	cmake --build build-release-clang --parallel $(JOBS)
	ctest --test-dir build-release-clang --output-on-failure --parallel $(TEST_JOBS)

# AddressSanitizer with UndefinedBehaviorSanitizer, then ThreadSanitizer:
# any report fails its test.
test-asan:
	cmake --workflow --preset asan

test-tsan:
	cmake --workflow --preset tsan

# Each fuzzer runs FUZZ_SECONDS from the seeds in fuzz/corpus (kept as they
# are; what the run finds goes to build-fuzz/corpus). A crash, a sanitizer
# report or a broken invariant stops it with the input that did it.
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz
	@for fuzzer in $(FUZZERS); do \
	  mkdir -p build-fuzz/corpus/$$fuzzer build-fuzz/artifacts; \
	  echo "fuzzing $$fuzzer for $(FUZZ_SECONDS) s"; \
	  build-fuzz/fuzz/$$fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/artifacts/$$fuzzer- \
	    build-fuzz/corpus/$$fuzzer fuzz/corpus/$$fuzzer 2>build-fuzz/$$fuzzer.log \
	    || { tail -n 40 build-fuzz/$$fuzzer.log; echo "fuzz: $$fuzzer failed"; exit 1; }; \
	  grep -E '^stat::number_of_executed_units' build-fuzz/$$fuzzer.log; \
	done
	@echo "fuzz: $(words $(FUZZERS)) passed, 0 failed"

# Wine makes its prefix on first use; test programs started at once on a new
# prefix race to make it ("could not load kernel32.dll"), so it is made
# first, and Wine waited for.
# The workflow runs with a scratch HOME and no WINEPREFIX of the caller's,
# as someone running the preset by hand would, and must leave no ~/.wine.
test-windows:
	mkdir -p "$(WINEPREFIX)" build-windows/home
	wineboot --init >/dev/null 2>&1
	wineserver --wait
	env -u WINEPREFIX HOME=$(CURDIR)/build-windows/home cmake --workflow --preset windows
	@if test -e build-windows/home/.wine; then echo "the windows preset made a Wine prefix in HOME"; exit 1; fi

# The benchmarks, five repetitions each, and the goals as ratios of their
# medians; then the tool beside awk, /bin/true and grep (hyperfine). Log
# files and the tool's inputs go to ERRORLOG_BENCH_DIR (default /tmp).
bench: build
	$(BUILD_DIR)/bench/errorlog_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	  --benchmark_color=false $(BENCH_ARGS)
	bash bench/tool_speed.sh $(TOOL) $(BUILD_DIR)/bench/errorlog_mixed_log_writer

# Rewrites abi/liberrorlog.abi from the default build's library, for a change
# of the ABI that is meant; the abi test holds every build to that file.
abi-baseline: build
	cmake --build $(BUILD_DIR) --target errorlog_abi_baseline

clean:
	rm -rf $(BUILD_DIR) build-windows build-asan build-tsan build-fuzz build-debian build-release-clang
