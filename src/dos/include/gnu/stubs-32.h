/* glibc's list of the functions it lacks on i386, which its features.h
   reads (through libstdc++'s c++config.h) when g++ compiles with -m16.
   The DOS program calls nothing of glibc's, so this empty list stands in
   for Debian's libc6-dev-i386, which cannot be installed beside the arm
   cross compilers. */
