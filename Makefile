# Thin wrapper around CMake. `make` builds, `make test` runs every test,
# `make demo` prints the sample family's report.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DZOR_WERROR=ON
endif

FUZZ_SECONDS ?= 60

.PHONY: all build deps test test-sanitize fuzz bench demo clean

all: build

deps:
	scripts/install-deps

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole test suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (every report ends the test: -fno-sanitize-recover). Lean: no benchmarks,
# -O1 with line tables only. The sanitizers' instrumentation makes GCC's
# maybe-uninitialized analysis report library code that the normal build,
# with warnings as errors, finds clean; it is left to that build.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/hardening/lsan.supp

test-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DZOR_SANITIZE=ON -DZOR_BUILD_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1 -Wno-maybe-uninitialized" $(CMAKE_FLAGS)
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS seconds (clang++ builds them).
fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -DZOR_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	scripts/run-fuzz $(BUILD)-fuzz $(FUZZ_SECONDS)

# The micro benchmarks and the whole-run measurement.
bench: deps build
	bench/run-all $(BUILD)

demo: deps build
	scripts/demo $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz
