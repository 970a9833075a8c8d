# DOS, real mode, a 386 or later: Debian's own g++ and binutils with -m16
# (the mode the Linux kernel's real-mode set-up code is built in). The
# program is a small-model MZ .EXE that src/dos/exe.ld lays out; the
# start-up code and the run-time functions the compiler calls are the
# project's own (src/dos). The 32-bit C++ headers g++ -m16 reads come from
# Debian's lib32stdc++-12-dev and libc6-dev-i386; nothing of their
# libraries is linked.
#
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i386-dos.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)

# The DOS build: host_dos.cpp and host_dos_memory.cpp, small path and I/O
# buffers, QUIBTRAK.EXE.
set(QUIBTRAK_HOST_DOS ON)

# No C++ run-time: no exceptions, no RTTI, no guarded statics, no unwind
# tables; the code is 386 code for real mode at fixed addresses.
# For size alone (everything linked is built with them, the run-time
# functions the compiler calls included; start.S and exec.S take their
# arguments from the stack, the caller popping them, which the declarations
# of the functions they share say with cdecl and regparm(0)): up to three
# arguments in registers (-mregparm=3), the rest popped by the function
# called (-mrtd), memory copies and fills of a length not known small calls
# of memcpy and memset (-mstringop-strategy=libcall), the stack kept
# 4-byte aligned, not 16
# (-mpreferred-stack-boundary=2), calls at the end of a function not turned
# into jumps (-fno-optimize-sibling-calls: measured, the program is 256 bytes
# smaller so), no jump tables for switches.
set(QUIBTRAK_DOS_FLAGS
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics -ffunction-sections -fdata-sections -Os -mregparm=3 -mpreferred-stack-boundary=2 -fno-optimize-sibling-calls -fno-jump-tables -mrtd -mstringop-strategy=libcall")
set(CMAKE_CXX_FLAGS_INIT "${QUIBTRAK_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16")
# No build ID: exe.ld discards the notes, and the .EXE has no place for one.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--gc-sections -Wl,--build-id=none")

# g++ -m16 does not look in the 32-bit C++ headers of its own accord; the
# empty glibc stub list (src/dos/include) takes the place of libc6-dev-i386.
execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE QUIBTRAK_GXX_VERSION
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^[0-9]+" QUIBTRAK_GXX_MAJOR "${QUIBTRAK_GXX_VERSION}")
set(QUIBTRAK_DOS_INCLUDES
    /usr/include/x86_64-linux-gnu/c++/${QUIBTRAK_GXX_MAJOR}/32
    ${CMAKE_CURRENT_LIST_DIR}/../../src/dos/include)
foreach(dir IN LISTS QUIBTRAK_DOS_INCLUDES)
  if(NOT EXISTS ${dir})
    message(FATAL_ERROR "${dir} is missing (Debian: apt-get install lib32stdc++-${QUIBTRAK_GXX_MAJOR}-dev)")
  endif()
  string(APPEND CMAKE_CXX_FLAGS_INIT " -isystem ${dir}")
endforeach()

# Compile checks build a library: a DOS program cannot run here.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
