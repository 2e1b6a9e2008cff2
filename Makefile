# Front door: installs what is missing, fetches the imagery, builds with CMake.
BUILD ?= build
# Work trees side by side share one compiler cache.
export CCACHE_BASEDIR := $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR := 1
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps data configure build run test bench check-sanitize fuzz clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

data: build
	@scripts/fetch-data.sh $(BUILD)

run: data
	$(BUILD)/bin/orbiscape render --output earth.png
	@echo "Wrote earth.png"

test: data
	@scripts/run-tests.sh $(BUILD)

bench: data
	@scripts/install-deps.sh --bench
	@scripts/run-bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
