# Front door: installs what is missing, fetches the imagery, builds with CMake.
BUILD ?= build
# Work trees side by side share one compiler cache.
export CCACHE_BASEDIR := $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR := 1
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The sanitizer build lives apart so that it never slows the everyday one.
SANITIZE_BUILD ?= build-sanitize
# The ThreadSanitizer build of the renderer's and the service's tests, apart too.
TSAN_BUILD ?= build-tsan
# libFuzzer targets, built with clang; each runs FUZZ_SECONDS.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# The Debian package is built apart, for /usr and without the update checker
# (apt brings the updates).
PACKAGE_BUILD ?= build-deb

.PHONY: all deps data configure build run test bench lint check-shaders check-sanitize check-tsan fuzz package check-package check-desktops clean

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
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@scripts/run-bench.sh $(BUILD)

# Formatting check and the clang-tidy set over the whole tree (after a build:
# the tests include the moc files it generates).
lint: build
	@scripts/lint.sh $(BUILD)

# Every GLSL text the programs compile, each Earth variant too, through
# glslangValidator (make test runs it as well).
check-shaders: build
	@scripts/check-shaders.sh $(BUILD)

# The whole suite under AddressSanitizer, LeakSanitizer and UBSan.
check-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBISCAPE_SANITIZE=ON -DORBISCAPE_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@ORBISCAPE_DATA_FROM=$(BUILD) scripts/fetch-data.sh $(SANITIZE_BUILD)
	@scripts/run-sanitized-tests.sh $(SANITIZE_BUILD)

# The renderer's and the service's tests under ThreadSanitizer: the render
# worker and its callers, the service's loop and its children. Long; not part
# of make test.
check-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBISCAPE_TSAN=ON -DORBISCAPE_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_renderer test_service orbiscape-imageprep
	@ORBISCAPE_DATA_FROM=$(BUILD) scripts/fetch-data.sh $(TSAN_BUILD)
	@scripts/run-tsan-tests.sh $(TSAN_BUILD)

fuzz:
	@scripts/install-deps.sh --fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBISCAPE_FUZZ=ON -DORBISCAPE_TESTS=OFF -DORBISCAPE_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	@scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# orbiscape_<version>_<arch>.deb in $(PACKAGE_BUILD), checked by lintian.
package: deps
	@scripts/install-deps.sh --package
	@cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DORBISCAPE_UPDATE_CHECK=OFF -DORBISCAPE_TESTS=OFF -DORBISCAPE_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	@scripts/fetch-data.sh $(PACKAGE_BUILD)
	@scripts/build-package.sh $(PACKAGE_BUILD)

# Installs the package on this machine with apt, renders from it and removes it
# again (root or sudo; not for CI).
check-package: package
	@scripts/check-package.sh $(PACKAGE_BUILD)

# Real desktops (GNOME, GNOME with fractional scaling, KDE Plasma on X11 and
# Wayland, XFCE, MATE, Cinnamon, sway) one after another, each with two
# monitors: every monitor's screenshot against its part of the picture.
# Installs the desktops (root or sudo); heavy; not for CI. DESKTOPS="xfce sway"
# runs only those.
check-desktops: data
	@scripts/check-desktops.sh $(BUILD) $(DESKTOPS)

clean:
	rm -rf $(BUILD)
