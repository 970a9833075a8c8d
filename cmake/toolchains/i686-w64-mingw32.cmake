# Cross build for 32-bit Windows with Debian's g++-mingw-w64-i686-posix;
# the tests run under Wine (wine32:i386, from the i386 architecture).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Statically linked: the programs need no DLL beside them (without the C++
# and threads runtimes linked in, a missing libwinpthread-1.dll ends a run
# with status 53 and no word).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Wine's own 32-bit loader (/usr/bin/wine picks a loader by itself).
# tests/wine-run starts the tests through it, running again one that Wine
# kills on its way out (its exit deadlock; see there).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tests/wine-run /usr/lib/wine/wine)
# Test discovery runs the test programs when ctest starts, once the Wine
# prefix is up, rather than at build time, when a fresh prefix can take
# longer than discovery waits.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
