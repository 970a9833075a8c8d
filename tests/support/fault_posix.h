// The test host on POSIX hosts: included before everything else when the
// host layer (host_posix.cpp, host_memory.cpp) is compiled once more for the
// test program quibtrak-faulty. It turns the layer's system calls into calls
// of the fault shim (fault_posix.cpp), which makes the call fail or come
// back short as the plan of fault_plan.h says, and otherwise makes it as it
// is. The layer's own code, its errno mapping included, is unchanged.
#ifndef QUIBTRAK_TESTS_SUPPORT_FAULT_POSIX_H_
#define QUIBTRAK_TESTS_SUPPORT_FAULT_POSIX_H_

// Every system header the host layer may include, first, so that the names
// below are declared as they are before they are turned into the shim's.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

int QuibtrakFaultOpen(const char* path, int flags, mode_t mode = 0);
int QuibtrakFaultOpenat(int dir, const char* path, int flags, mode_t mode = 0);
ssize_t QuibtrakFaultRead(int fd, void* buffer, size_t count);
ssize_t QuibtrakFaultWrite(int fd, const void* bytes, size_t count);
off_t QuibtrakFaultLseek(int fd, off_t offset, int whence);
int QuibtrakFaultClose(int fd);
int QuibtrakFaultFstat(int fd, struct stat* info);
int QuibtrakFaultStat(const char* path, struct stat* info);
int QuibtrakFaultLstat(const char* path, struct stat* info);
int QuibtrakFaultFtruncate(int fd, off_t length);
int QuibtrakFaultFsync(int fd);
int QuibtrakFaultFdatasync(int fd);
int QuibtrakFaultRename(const char* from, const char* to);
int QuibtrakFaultRenameat(int from_dir, const char* from, int to_dir, const char* to);
int QuibtrakFaultRenameat2(int from_dir, const char* from, int to_dir, const char* to,
                           unsigned flags);
int QuibtrakFaultLink(const char* from, const char* to);
int QuibtrakFaultLinkat(int from_dir, const char* from, int to_dir, const char* to,
                        int flags);
int QuibtrakFaultUnlink(const char* path);
int QuibtrakFaultUnlinkat(int dir, const char* path, int flags);
ssize_t QuibtrakFaultReadlinkat(int dir, const char* path, char* target, size_t room);
int QuibtrakFaultFlock(int fd, int operation);
ssize_t QuibtrakFaultGetrandom(void* bytes, size_t count, unsigned flags);
void* QuibtrakFaultMmap(void* address, size_t length, int protection, int flags, int fd,
                        off_t offset);
int QuibtrakFaultFcntl(int fd, int command, long argument = 0);
int QuibtrakFaultFchown(int fd, uid_t owner, gid_t group);
int QuibtrakFaultFchmod(int fd, mode_t mode);

#define open(...) QuibtrakFaultOpen(__VA_ARGS__)
#define openat(...) QuibtrakFaultOpenat(__VA_ARGS__)
#define read(...) QuibtrakFaultRead(__VA_ARGS__)
#define write(...) QuibtrakFaultWrite(__VA_ARGS__)
#define lseek(...) QuibtrakFaultLseek(__VA_ARGS__)
#define close(...) QuibtrakFaultClose(__VA_ARGS__)
#define fstat(...) QuibtrakFaultFstat(__VA_ARGS__)
#define stat(...) QuibtrakFaultStat(__VA_ARGS__)
#define lstat(...) QuibtrakFaultLstat(__VA_ARGS__)
#define ftruncate(...) QuibtrakFaultFtruncate(__VA_ARGS__)
#define fsync(...) QuibtrakFaultFsync(__VA_ARGS__)
#define fdatasync(...) QuibtrakFaultFdatasync(__VA_ARGS__)
#define rename(...) QuibtrakFaultRename(__VA_ARGS__)
#define renameat(...) QuibtrakFaultRenameat(__VA_ARGS__)
#define renameat2(...) QuibtrakFaultRenameat2(__VA_ARGS__)
#define link(...) QuibtrakFaultLink(__VA_ARGS__)
#define linkat(...) QuibtrakFaultLinkat(__VA_ARGS__)
#define unlink(...) QuibtrakFaultUnlink(__VA_ARGS__)
#define unlinkat(...) QuibtrakFaultUnlinkat(__VA_ARGS__)
#define readlinkat(...) QuibtrakFaultReadlinkat(__VA_ARGS__)
#define flock(...) QuibtrakFaultFlock(__VA_ARGS__)
#define getrandom(...) QuibtrakFaultGetrandom(__VA_ARGS__)
#define mmap(...) QuibtrakFaultMmap(__VA_ARGS__)
#define fcntl(...) QuibtrakFaultFcntl(__VA_ARGS__)
#define fchown(...) QuibtrakFaultFchown(__VA_ARGS__)
#define fchmod(...) QuibtrakFaultFchmod(__VA_ARGS__)

#endif  // QUIBTRAK_TESTS_SUPPORT_FAULT_POSIX_H_
