# Convenience targets over CMake. `make demo` shows the tool on a sample
# installation; `make check` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
SAMPLE_DIR = $(abspath $(BUILD))/sample

# Every recipe line runs in bash with pipefail: a pipeline fails when any of
# its commands does (a missing groff or col, say), not only when its last
# one does.
SHELL = /bin/bash
.SHELLFLAGS = -o pipefail -c

.PHONY: all build demo test check check-parts check-format check-sanitize fuzz-smoke bench clean windows \
        check-windows package package-arm64 package-armhf package-check

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Writes the sample installation under build/sample, runs `quibtrak 1 10`
# there and shows the console output and the report in colour. First
# installs what it lacks of tools/packages.list (as root on Debian; otherwise
# it says the command and stops).
demo:
	tools/install-packages demo
	$(MAKE) build
	rm -rf $(SAMPLE_DIR)
	$(BUILD)/src/sample/quibtrak-sample $(SAMPLE_DIR)
	cd $(SAMPLE_DIR) && SYSTEM=$(SAMPLE_DIR)/ $(abspath $(BUILD))/src/run/quibtrak 1 10 | iconv -f CP437 -t UTF-8
	$(BUILD)/src/view/quibtrak-view $(SAMPLE_DIR)/quibtrak.pcb

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Every test: the suite, the layout check of the sources, the suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer, a bounded run of
# every fuzz target, the suites of the arm64 and armhf builds under
# qemu-user, the Windows tests, the
# Debian packages built, checked by lintian, installed and removed, the
# amd64 package under a real systemd, and QUIBTRAK.EXE under DOSBox. First installs what it lacks of
# tools/packages.list (as root on Debian; otherwise it says the command and
# stops).
check:
	tools/install-packages check
	$(MAKE) check-parts

# Each part runs, whatever an earlier one gave; the end is one line per part
# (passed, failed or skipped, with its time and its tests), and the status
# is 1 when any part failed. Each part's output is kept in
# $(BUILD)/check-logs/PART.log.
CHECK_PARTS = test check-format check-sanitize fuzz-smoke check-arm64 check-armhf check-windows \
  package-check check-systemd check-dos

check-parts:
	MAKE="$(MAKE)" tests/run-parts.sh $(BUILD)/check-logs $(CHECK_PARTS)

# The C++ sources follow .clang-format.
check-format:
	tests/format-check.sh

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
# toolchain file in cmake/toolchains too (which names the emulator: the
# armhf suite runs on an emulated ARMv6).
define check_cross
	cmake -S . -B $(BUILD)-$(1) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$(2).cmake
	cmake --build $(BUILD)-$(1) -j $(JOBS)
	ctest --test-dir $(BUILD)-$(1) --output-on-failure --no-tests=error -j $(JOBS)
endef

# The suites for arm64 and armhf, run under qemu-user.
.PHONY: check-arm64 check-armhf

check-arm64:
	$(call check_cross,arm64,aarch64-linux-gnu)

# The armhf suite runs on an emulated ARMv6; then this machine's build runs
# the armhf programs on the sample installation against its own and scans
# their code for instructions newer than ARMv6 (tests/armhf_e2e_test.cpp).
check-armhf: build
	$(call check_cross,armhf,arm-linux-gnueabihf)
	QUIBTRAK_ARMHF_REQUIRED=1 ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) \
	  --no-tests=error -R 'Armhf(EndToEnd|Programs)\.'

# Debian packages, built by debhelper from debian/: $(BUILD)/quibtrak_<version>_amd64.deb,
# $(BUILD)/quibtrak_<version>_arm64.deb and $(BUILD)/quibtrak_<version>_armhf.deb
# (the arm ones with the cross compilers). Each is built in a copy of the
# sources under $(BUILD)/deb-<arch>, where dpkg-buildpackage leaves its
# .buildinfo and .changes too. -d: the build dependencies of a cross build
# would be the target's packages; the cross compilers stand in for them.
DEB_SOURCES = CMakeLists.txt README.md cmake debian doc src systemd
DEB_OPTIONS = nocheck noautodbgsym parallel=$(JOBS)

define package_deb
	rm -rf $(BUILD)/deb-$(1) $(BUILD)/quibtrak_*_$(1).deb
	mkdir -p $(BUILD)/deb-$(1)/quibtrak-$(VERSION)
	cp -a $(DEB_SOURCES) $(BUILD)/deb-$(1)/quibtrak-$(VERSION)/
	cd $(BUILD)/deb-$(1)/quibtrak-$(VERSION) && \
	  DEB_BUILD_OPTIONS="$(DEB_OPTIONS)" dpkg-buildpackage -a$(1) -b -uc -us -d
	cp $(BUILD)/deb-$(1)/quibtrak_$(VERSION)_$(1).deb $(BUILD)/
endef

package:
	$(call package_deb,amd64)

package-arm64:
	$(call package_deb,arm64)

package-armhf:
	$(call package_deb,armhf)

# lintian on the three packages (no error, no warning), the amd64 package
# installed into a scratch root and its programs run there, then removed
# and purged with nothing of it left; the arm packages hold the same files,
# built for their machines.
package-check: package package-arm64 package-armhf
	tests/package-check.sh $(BUILD) amd64 arm64 armhf

# The amd64 package under a real systemd: a minimal Debian 12 root (made
# once, kept as $(BUILD)/systemd-root, its mirror taken from this machine's
# apt sources) booted under systemd-nspawn, the package installed there and
# its units run as a sysop would (tests/systemd-check.sh). Skipped, saying
# why, where it cannot run (not root, no cgroup it may make).
.PHONY: check-systemd
check-systemd: package
	@tests/systemd-check.sh $(BUILD) $(BUILD)/quibtrak_$(VERSION)_amd64.deb | \
	  tee $(BUILD)/systemd-check.out; status=$${PIPESTATUS[0]}; \
	if [ $$status -eq 77 ]; then \
	  echo "check-systemd: $$(grep -m1 '^SKIPPED: ' $(BUILD)/systemd-check.out)"; status=0; fi; \
	exit $$status

bench:
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUIBTRAK_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	bench/run.sh $(BUILD)-bench

# Windows: the three programs for 64-bit and 32-bit Windows, statically
# linked, cross-built with mingw-w64 (cmake/toolchains), and one zip each:
# $(BUILD)/quibtrak-<version>-win64.zip and -win32.zip with the programs,
# README.TXT (the Windows sysop's own, doc/windows-readme.txt) and the man
# pages as plain text, CR LF text, in the zip's one folder
# QUIBTRAK (unpacked into C:\ it is C:\QUIBTRAK, as the README's commands
# say).
VERSION = $(shell grep -o 'QuibTrak VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
WINDOWS_ARCHS = win64 win32
TOOLCHAIN_win64 = x86_64-w64-mingw32
TOOLCHAIN_win32 = i686-w64-mingw32
# Wine's loaders: wine64 for 64-bit programs, wine32:i386 for 32-bit ones.
LOADER_win64 = /usr/lib/wine/wine64
LOADER_win32 = /usr/lib/wine/wine
WINDOWS_PROGRAMS = src/run/quibtrak.exe src/view/quibtrak-view.exe src/sample/quibtrak-sample.exe
WINDOWS_FOLDER = QUIBTRAK
# The Wine prefix of the Windows tests; the Linux build's Windows end-to-end
# tests use the same one. The unit tests keep Wine's own error messages,
# shown with a failed test's output (the end-to-end tests keep them apart
# from the program's standard error and show them for a failed test).
WINE_PREFIX = $(abspath $(BUILD))/wine-prefix
WINE_ENV = WINEPREFIX=$(WINE_PREFIX)
WINE_TEST_ENV = $(WINE_ENV) WINEDEBUG=err+all

windows: $(addprefix windows-,$(WINDOWS_ARCHS))

windows-%:
	cmake -S . -B $(BUILD)-$* -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$(TOOLCHAIN_$*).cmake
	cmake --build $(BUILD)-$* -j $(JOBS) --target quibtrak quibtrak-view quibtrak-sample
	rm -rf $(BUILD)-$*/zip && mkdir -p $(BUILD)-$*/zip/$(WINDOWS_FOLDER) $(BUILD)
	for exe in $(WINDOWS_PROGRAMS); do \
	  $(TOOLCHAIN_$*)-strip -o $(BUILD)-$*/zip/$(WINDOWS_FOLDER)/$$(basename $$exe) \
	    $(BUILD)-$*/$$exe || exit 1; done
	# Nothing but Windows' own DLLs: no runtime DLL has to lie beside them.
	for exe in $(BUILD)-$*/zip/$(WINDOWS_FOLDER)/*.exe; do \
	  dlls=$$($(TOOLCHAIN_$*)-objdump -p $$exe | sed -n 's/^\tDLL Name: //p') || exit 1; \
	  extra=$$(echo "$$dlls" | grep -viE '^(kernel32|msvcrt|advapi32|user32|ntdll)\.dll$$'); \
	  if [ -n "$$extra" ]; then echo "$$exe needs $$extra"; exit 1; fi; done
	sed -e 's/@VERSION@/$(VERSION)/g' -e 's/@ARCH@/$*/g' -e 's/$$/\r/' doc/windows-readme.txt \
	  > $(BUILD)-$*/zip/$(WINDOWS_FOLDER)/README.TXT
	for page in quibtrak quibtrak-view quibtrak-sample; do \
	  groff -man -Tascii -P-c doc/$$page.1 | col -bx | sed 's/$$/\r/' \
	    > $(BUILD)-$*/zip/$(WINDOWS_FOLDER)/$$page.txt || exit 1; done
	rm -f $(BUILD)/quibtrak-$(VERSION)-$*.zip
	cd $(BUILD)-$*/zip && zip -q -r $(abspath $(BUILD))/quibtrak-$(VERSION)-$*.zip $(WINDOWS_FOLDER)

# The Windows tests under Wine: both builds' unit tests through Wine (the
# toolchain files name its loaders as the emulator), then the Linux build's
# end-to-end tests of both quibtrak.exe. One persistent wineserver serves
# them all, the prefix booted before the first test. Without Wine (or
# without its 32-bit loader) the tests it would run are skipped, saying so.
check-windows: windows build
	cmake --build $(BUILD)-win64 -j $(JOBS)
	cmake --build $(BUILD)-win32 -j $(JOBS)
	@if [ ! -x $(LOADER_win64) ]; then \
	  echo "check-windows: SKIPPED the Windows tests: no $(LOADER_win64) (apt-get install wine wine64)"; \
	  exit 0; fi; \
	mkdir -p $(WINE_PREFIX) && \
	$(WINE_ENV) WINEDEBUG=-all wineserver -p </dev/null >/dev/null 2>&1 && \
	$(WINE_ENV) WINEDEBUG=-all $(LOADER_win64) wineboot </dev/null >/dev/null 2>&1; \
	status=0; \
	for arch in $(WINDOWS_ARCHS); do \
	  if [ "$$arch" = win64 ]; then loader=$(LOADER_win64); else loader=$(LOADER_win32); fi; \
	  if [ ! -x $$loader ]; then \
	    echo "check-windows: SKIPPED the $$arch unit tests: no $$loader (wine32:i386)"; continue; fi; \
	  $(WINE_TEST_ENV) ctest --test-dir $(BUILD)-$$arch --output-on-failure -j $(JOBS) || status=1; \
	done; \
	$(WINE_ENV) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) \
	  -R '^(Builds/WindowsEndToEnd|WindowsZip)\.' --no-tests=error || status=1; \
	$(WINE_ENV) wineserver -k; exit $$status

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz $(BUILD)-bench $(BUILD)-arm64 $(BUILD)-armhf \
	  $(BUILD)-win64 $(BUILD)-win32 $(BUILD)-dos

# ---- DOS -----------------------------------------------------------------
# QUIBTRAK.EXE for DOS on a 386 or later, built with Debian's g++ -m16 and
# binutils (cmake/toolchains/i386-dos.cmake, src/dos), and
# $(BUILD)-dos/quibtrak-<version>-dos.zip: the program, README.TXT (the DOS
# sysop's own, doc/dos-readme.txt) and the manual QUIBTRAK.TXT (the DOS
# program's page, doc/dos-manual.1), CR LF text under 8.3 names, and a
# small sample installation in SAMPLE\ with DOS names for C:\SAMPLE (30
# callers, written by the Linux build's quibtrak-sample --dos). The DOS
# host-layer test program DOSHOST.EXE is built beside it.
DOS_BUILD = $(BUILD)-dos
DOS_ZIP = $(DOS_BUILD)/zip
# The DOSBox tests: the host layer's (DosHost), QUIBTRAK.EXE's against the
# Linux build (DosEndToEnd), the critical-error numbers (DosErrors), and the
# zip's texts (DosZip).
DOS_TESTS = '^(DosHost|DosEndToEnd|DosErrors|DosZip)\.'

.PHONY: dos check-dos

dos:
	cmake -S . -B $(DOS_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i386-dos.cmake
	cmake --build $(DOS_BUILD) -j $(JOBS)
	rm -rf $(DOS_ZIP) && mkdir -p $(DOS_ZIP)
	cp $(DOS_BUILD)/QUIBTRAK.EXE $(DOS_ZIP)/QUIBTRAK.EXE
	# README.TXT from doc/dos-readme.txt, with the version and the program's
	# size from this build; the manual from the DOS program's own page.
	size=$$(stat -c %s $(DOS_ZIP)/QUIBTRAK.EXE | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta') && \
	  sed -e 's/@VERSION@/$(VERSION)/g' -e "s/@EXE_BYTES@/$$size/g" -e 's/$$/\r/' \
	    doc/dos-readme.txt > $(DOS_ZIP)/README.TXT && \
	  echo "$(DOS_BUILD)/QUIBTRAK.EXE: $$size bytes"
	groff -man -Tascii -P-c doc/dos-manual.1 > $(DOS_ZIP)/manual.tmp
	col -bx < $(DOS_ZIP)/manual.tmp > $(DOS_ZIP)/manual.col
	sed 's/$$/\r/' $(DOS_ZIP)/manual.col > $(DOS_ZIP)/QUIBTRAK.TXT
	rm -f $(DOS_ZIP)/manual.tmp $(DOS_ZIP)/manual.col $(DOS_BUILD)/quibtrak-$(VERSION)-dos.zip
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target quibtrak-sample
	$(BUILD)/src/sample/quibtrak-sample $(DOS_ZIP)/SAMPLE --dos 'C:\SAMPLE' --callers 30 >/dev/null
	cd $(DOS_ZIP) && zip -q -X ../quibtrak-$(VERSION)-dos.zip QUIBTRAK.EXE README.TXT QUIBTRAK.TXT \
	  SAMPLE/QUIBTRAK.HDR SAMPLE/CONFIG.1 SAMPLE/CONFIG.2 SAMPLE/CONFIG.3 SAMPLE/DATA/LASTCALL.DAT \
	  SAMPLE/DATA/BBS1.DAT SAMPLE/DATA/BBS2.DAT SAMPLE/DATA/BBS3.DAT

# The DOSBox tests, run from the Linux build on the DOS build's programs;
# here a missing dosbox or DOS program fails them instead of skipping them.
check-dos: dos build
	QUIBTRAK_DOS_REQUIRED=1 ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) \
	  --timeout 300 --no-tests=error -R $(DOS_TESTS)
