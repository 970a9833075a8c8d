# Convenience targets over CMake. `make demo` shows the tool on a sample
# installation; `make check` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
SAMPLE_DIR = $(abspath $(BUILD))/sample

.PHONY: all build demo test check check-sanitize fuzz-smoke bench clean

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
# UndefinedBehaviorSanitizer, and a bounded run of every fuzz target.
check: test check-sanitize fuzz-smoke

check-sanitize:
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUIBTRAK_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

fuzz-smoke:
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBTRAK_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_targets
	cmake --build $(BUILD)-fuzz --target fuzz-smoke

# The suite of a cross build, run under qemu-user: $(1) the build's name
# (Debian's architecture), $(2) the target's multiarch name, which names its
# toolchain file in cmake/toolchains too. The viewer's code page conversion
# needs the target's gconv modules (Debian's libc6 of that architecture).
define check_cross
	@test -e /usr/lib/$(2)/gconv/IBM437.so || { echo "check-$(1): no gconv modules for $(2);" \
	  "on Debian: dpkg --add-architecture $(1) && apt-get update && apt-get install libc6:$(1)"; exit 1; }
	cmake -S . -B $(BUILD)-$(1) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$(2).cmake
	cmake --build $(BUILD)-$(1) -j $(JOBS)
	ctest --test-dir $(BUILD)-$(1) --output-on-failure --no-tests=error -j $(JOBS)
endef

# `make check` runs the suite for arm64 and armhf too.
.PHONY: check-arm64 check-armhf
check: check-arm64 check-armhf

check-arm64:
	$(call check_cross,arm64,aarch64-linux-gnu)

check-armhf:
	$(call check_cross,armhf,arm-linux-gnueabihf)

bench:
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUIBTRAK_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	bench/run.sh $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz $(BUILD)-bench $(BUILD)-arm64 $(BUILD)-armhf
