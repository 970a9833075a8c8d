# Cross build for 32-bit ARM Linux (Raspberry Pi OS 32-bit, Debian armhf),
# every ARM from ARMv6 on: the Pi 1, Zero and Zero W as well as the ARMv7
# and ARMv8 boards. Debian's armhf compiler and libraries are ARMv7 (Thumb-2,
# VFPv3), whose instructions an ARMv6 does not have; its armel toolchain
# (g++-arm-linux-gnueabi: ARMv5TE, floating point in software) builds code
# that every one of them runs. The programs are linked statically
# (QUIBTRAK_STATIC_PROGRAMS), so that they need neither armel's dynamic
# loader nor its libraries, which an armhf system does not have; the armhf
# package holds them. ARMv5TE code reads its thread pointer and makes its
# atomic operations through the kernel's helper page (CONFIG_KUSER_HELPERS,
# which 32-bit and 64-bit ARM kernels keep by default). The tests run under
# qemu-user on an ARMv6 (the ARM1176 of the Pi 1 and the Zero).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(QUIBTRAK_STATIC_PROGRAMS ON)
# ARMv5TE has no 64-bit atomic instructions: the compiler calls libatomic's
# functions instead (a test counts in a std::atomic<uint64_t>).
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT -latomic)
# The test programs are linked against armel's shared libraries (linked
# statically, GoogleTest's streaming of results would make the linker warn):
# the emulator loads them from its sysroot, loader and all, even where the
# host holds armel libraries of another version too (multiarch packages
# listed in the host's ld.so.cache).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm1176 -L /usr/arm-linux-gnueabi
    -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabi/lib)
