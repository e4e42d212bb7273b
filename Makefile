# Thin wrapper around CMake. `make` builds, `make test` runs every test,
# `make demo` prints the sample family's report.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DZOR_WERROR=ON
endif

.PHONY: all build deps test demo clean

all: build

deps:
	scripts/install-deps

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: deps build
	scripts/demo $(BUILD)

clean:
	rm -rf $(BUILD)
