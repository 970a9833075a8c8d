# Convenience targets over CMake. `make demo` shows the tool on a sample
# installation; `make check` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
SAMPLE_DIR = $(abspath $(BUILD))/sample

.PHONY: all build demo test check check-sanitize fuzz-smoke bench clean \
        package package-arm64 package-armhf package-check

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Writes the sample installation under build/sample, runs `quibtrak 1 10`
# there and shows the console output and the report in colour.
demo: build
	rm -rf $(SAMPLE_DIR)
	$(BUILD)/src/sample/quibtrak-sample $(SAMPLE_DIR)
	cd $(SAMPLE_DIR) && SYSTEM=$(SAMPLE_DIR)/ $(abspath $(BUILD))/src/run/quibtrak 1 10 | iconv -f CP437 -t UTF-8
	$(BUILD)/src/view/quibtrak-view $(SAMPLE_DIR)/quibtrak.pcb

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Every test: the suite, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, a bounded run of every fuzz target, and the
# Debian packages built, unpacked and checked.
check: test check-sanitize fuzz-smoke package-check

check-sanitize:
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUIBTRAK_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

fuzz-smoke:
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBTRAK_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_targets
	cmake --build $(BUILD)-fuzz --target fuzz-smoke

# Debian packages (CPack): $(BUILD)/quibtrak_<version>_amd64.deb, and from the
# cross builds $(BUILD)-arm64/quibtrak_<version>_arm64.deb and
# $(BUILD)-armhf/quibtrak_<version>_armhf.deb.
# A cross build directory made here leaves the tests out; one that exists
# keeps its configuration (the arm test runs may share it).
fresh_without_tests = $(if $(wildcard $(1)/CMakeCache.txt),,-DBUILD_TESTING=OFF)

package: build
	rm -f $(BUILD)/quibtrak_*.deb
	cmake --build $(BUILD) --target package

package-arm64:
	cmake -S . -B $(BUILD)-arm64 -DCMAKE_BUILD_TYPE=RelWithDebInfo $(call fresh_without_tests,$(BUILD)-arm64) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
	rm -f $(BUILD)-arm64/quibtrak_*.deb
	cmake --build $(BUILD)-arm64 -j $(JOBS) --target package

package-armhf:
	cmake -S . -B $(BUILD)-armhf -DCMAKE_BUILD_TYPE=RelWithDebInfo $(call fresh_without_tests,$(BUILD)-armhf) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
	rm -f $(BUILD)-armhf/quibtrak_*.deb
	cmake --build $(BUILD)-armhf -j $(JOBS) --target package

# The amd64 package unpacked into a scratch root runs its programs there;
# the arm packages hold the same files, built for their machines.
package-check: package package-arm64 package-armhf
	tests/package-check.sh $(BUILD) $(BUILD)-arm64 arm64 $(BUILD)-armhf armhf

bench:
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUIBTRAK_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	bench/run.sh $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz $(BUILD)-bench $(BUILD)-arm64 $(BUILD)-armhf
