// The fault shim of the POSIX test host. The program quibtrak-faulty links
// the host layer's own objects, linked into one first (ld -r) with the
// linker's --wrap for each call below (tests/CMakeLists.txt), so that the
// host layer's calls reach the functions __wrap_NAME here; each fails, or
// comes back short, as the plan of QUIBTRAK_FAULT says (fault_plan.h), and
// is otherwise made as it is. Only the host layer's objects are wrapped:
// this file's own calls, the C library's and the rest of the program's are
// the system's. Faults are matched by file: the last part of the path a
// call names, or of the path the descriptor was opened under.
//
// A call has several names in the C library: the headers name open(2)
// open64 where file offsets are 64-bit, fstat(2) __fstat64_time64 on a
// 32-bit host whose clock is 64-bit, read(2) __read_chk where
// _FORTIFY_SOURCE checks its buffer. Each name the headers give a call
// with the project's flags, on any of its hosts, has its __wrap_ function
// below (and its --wrap in tests/CMakeLists.txt), which makes the call as
// this file's own headers name it: compiled with the same flags as the
// host layer, that is the same function.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tests/support/fault_plan.h"

namespace {

using quibtrak::fault::Fault;
using quibtrak::fault::Outcome;

// The errno values a plan may name.
struct ErrorName {
  const char* name;
  int code;
};
constexpr ErrorName kErrorNames[] = {
    {"EPERM", EPERM},
    {"ENOENT", ENOENT},
    {"EINTR", EINTR},
    {"EIO", EIO},
    {"ENXIO", ENXIO},
    {"EBADF", EBADF},
    {"EAGAIN", EAGAIN},
    {"ENOMEM", ENOMEM},
    {"EACCES", EACCES},
    {"EBUSY", EBUSY},
    {"EEXIST", EEXIST},
    {"EXDEV", EXDEV},
    {"ENODEV", ENODEV},
    {"ENOTDIR", ENOTDIR},
    {"EISDIR", EISDIR},
    {"EINVAL", EINVAL},
    {"ENFILE", ENFILE},
    {"EMFILE", EMFILE},
    {"ETXTBSY", ETXTBSY},
    {"EFBIG", EFBIG},
    {"ENOSPC", ENOSPC},
    {"ESPIPE", ESPIPE},
    {"EROFS", EROFS},
    {"EPIPE", EPIPE},
    {"ENAMETOOLONG", ENAMETOOLONG},
    {"ELOOP", ELOOP},
    {"EOVERFLOW", EOVERFLOW},
    {"EDQUOT", EDQUOT},
    {"ESTALE", ESTALE},
};

bool LookUpError(std::string_view name, Outcome* outcome, long* code) {
  for (const ErrorName& known : kErrorNames) {
    if (name == known.name) {
      *outcome = Outcome::kError;
      *code = known.code;
      return true;
    }
  }
  return false;
}

// The plan, read once before the program starts.
quibtrak::fault::Plan plan;

// The file each open descriptor was opened under.
constexpr int kMaxDescriptors = 64;
char descriptor_files[kMaxDescriptors][64];

// Reads the plan; a plan that cannot be read ends the program at once.
struct PlanReader {
  PlanReader() {
    const char* text = std::getenv("QUIBTRAK_FAULT");
    const char* why = nullptr;
    if (text != nullptr && !quibtrak::fault::ParsePlan(text, LookUpError, &plan, &why)) {
      std::fprintf(stderr, "quibtrak-faulty: QUIBTRAK_FAULT: %s\n", why);
      _exit(125);
    }
  }
} plan_reader;

// The file descriptor fd was opened under ("" when not known).
std::string_view DescriptorFile(int fd) {
  if (fd < 0 || fd >= kMaxDescriptors) return std::string_view();
  return descriptor_files[fd];
}

// Keeps the file an open descriptor fd names.
void Remember(int fd, const char* path) {
  if (fd < 0 || fd >= kMaxDescriptors) return;
  const std::string_view base = quibtrak::fault::BaseName(path);
  const size_t length = base.size() < 63 ? base.size() : 63;
  std::memcpy(descriptor_files[fd], base.data(), length);
  descriptor_files[fd][length] = '\0';
}

void Forget(int fd) {
  if (fd >= 0 && fd < kMaxDescriptors) descriptor_files[fd][0] = '\0';
}

// The fault that hits this call of file, told on standard error; nullptr
// when none does.
const Fault* Hit(std::string_view call, std::string_view file) {
  const Fault* fault = quibtrak::fault::Hit(plan, call, file);
  if (fault != nullptr) {
    char line[160];
    const size_t length = quibtrak::fault::Announcement(*fault, line, sizeof line);
    ssize_t ignored = write(STDERR_FILENO, line, length);
    static_cast<void>(ignored);
  }
  return fault;
}

// A failed call: errno set to the fault's code, `failed` returned.
template <typename Result>
Result InjectFault(const Fault& fault, Result failed) {
  errno = static_cast<int>(fault.code);
  return failed;
}

// The fault of a call of a path, or of either of two paths.
const Fault* HitPaths(std::string_view call, const char* from, const char* to) {
  const Fault* fault = Hit(call, from);
  return fault != nullptr || to == nullptr ? fault : Hit(call, to);
}

// A call on descriptor fd with no bytes to move: fails as the fault says,
// or is made by `make`.
template <typename Make>
auto OnDescriptor(std::string_view call, int fd, Make make) -> decltype(make()) {
  if (const Fault* fault = Hit(call, DescriptorFile(fd))) {
    return InjectFault(*fault, static_cast<decltype(make())>(-1));
  }
  return make();
}

// True when an open(2) with flags may create a file, and so is given a mode.
bool HasMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The buffer check of _FORTIFY_SOURCE: a call that would move more bytes
// than its buffer holds ends the program, as the C library's check does.
void CheckBuffer(size_t count, size_t room) {
  if (count > room) std::abort();
}

// open(2) and openat(2) of path: fails as the plan says, or is made and the
// descriptor's file kept.
int Open(const char* path, int flags, mode_t mode) {
  if (const Fault* fault = Hit("open", path)) return InjectFault(*fault, -1);
  const int fd = open(path, flags, mode);
  Remember(fd, path);
  return fd;
}

int Openat(int dir, const char* path, int flags, mode_t mode) {
  if (const Fault* fault = Hit("open", path)) return InjectFault(*fault, -1);
  const int fd = openat(dir, path, flags, mode);
  Remember(fd, path);
  return fd;
}

// read(2): fails, moves half the bytes or none, or is made.
ssize_t Read(int fd, void* buffer, size_t count) {
  if (const Fault* fault = Hit("read", DescriptorFile(fd))) {
    const long long moved = quibtrak::fault::BytesMoved(*fault, count);
    if (moved < 0) return InjectFault(*fault, ssize_t{-1});
    return moved == 0 ? 0 : read(fd, buffer, static_cast<size_t>(moved));
  }
  return read(fd, buffer, count);
}

// readlinkat(2): the link is named by its descriptor (dir) and an empty path.
ssize_t Readlinkat(int dir, const char* path, char* target, size_t room) {
  if (const Fault* fault =
          Hit("readlink", *path != '\0' ? std::string_view(path) : DescriptorFile(dir))) {
    return InjectFault(*fault, static_cast<ssize_t>(-1));
  }
  return readlinkat(dir, path, target, room);
}

// fstat(2), stat(2), lstat(2).
int Fstat(int fd, struct stat* info) {
  return OnDescriptor("fstat", fd, [&] { return fstat(fd, info); });
}

int Stat(const char* path, struct stat* info) {
  if (const Fault* fault = Hit("stat", path)) return InjectFault(*fault, -1);
  return stat(path, info);
}

int Lstat(const char* path, struct stat* info) {
  if (const Fault* fault = Hit("lstat", path)) return InjectFault(*fault, -1);
  return lstat(path, info);
}

// fcntl(2) with its one argument, an integer or a pointer as the command
// takes. Only the taking of a lease can fail ("lease"): a file system or a
// sandbox may refuse it. Every other command is made as it is.
int Fcntl(int fd, int command, void* argument) {
  const int value = static_cast<int>(reinterpret_cast<intptr_t>(argument));
  if (command == F_SETLEASE && value != F_UNLCK) {
    return OnDescriptor("lease", fd, [&] { return fcntl(fd, command, value); });
  }
  return fcntl(fd, command, argument);
}

}  // namespace

// The wrapped names, each made by the function above for its call.
extern "C" {

int __wrap_open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = HasMode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  va_end(arguments);
  return Open(path, flags, mode);
}

int __wrap___open64_2(const char* path, int flags) { return Open(path, flags, 0); }

int __wrap_openat64(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = HasMode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  va_end(arguments);
  return Openat(dir, path, flags, mode);
}

int __wrap___openat64_2(int dir, const char* path, int flags) {
  return Openat(dir, path, flags, 0);
}

ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  return Read(fd, buffer, count);
}

ssize_t __wrap___read_chk(int fd, void* buffer, size_t count, size_t room) {
  CheckBuffer(count, room);
  return Read(fd, buffer, count);
}

ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
  if (const Fault* fault = Hit("write", DescriptorFile(fd))) {
    const long long moved = quibtrak::fault::BytesMoved(*fault, count);
    if (moved < 0) return InjectFault(*fault, ssize_t{-1});
    return moved == 0 ? 0 : write(fd, bytes, static_cast<size_t>(moved));
  }
  return write(fd, bytes, count);
}

off_t __wrap_lseek64(int fd, off_t offset, int whence) {
  return OnDescriptor("seek", fd, [&] { return lseek(fd, offset, whence); });
}

int __wrap_close(int fd) {
  // A close that fails has closed the descriptor all the same.
  const Fault* fault = Hit("close", DescriptorFile(fd));
  Forget(fd);
  const int result = close(fd);
  return fault != nullptr ? InjectFault(*fault, -1) : result;
}

int __wrap_fstat64(int fd, struct stat* info) { return Fstat(fd, info); }
int __wrap___fstat64_time64(int fd, struct stat* info) { return Fstat(fd, info); }
int __wrap_stat64(const char* path, struct stat* info) { return Stat(path, info); }
int __wrap___stat64_time64(const char* path, struct stat* info) {
  return Stat(path, info);
}
int __wrap_lstat64(const char* path, struct stat* info) { return Lstat(path, info); }
int __wrap___lstat64_time64(const char* path, struct stat* info) {
  return Lstat(path, info);
}

int __wrap_ftruncate64(int fd, off_t length) {
  return OnDescriptor("truncate", fd, [&] { return ftruncate(fd, length); });
}

int __wrap_fsync(int fd) {
  return OnDescriptor("sync", fd, [&] { return fsync(fd); });
}

int __wrap_fdatasync(int fd) {
  return OnDescriptor("sync", fd, [&] { return fdatasync(fd); });
}

int __wrap_rename(const char* from, const char* to) {
  if (const Fault* fault = HitPaths("rename", from, to)) return InjectFault(*fault, -1);
  return rename(from, to);
}

int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (const Fault* fault = HitPaths("rename", from, to)) return InjectFault(*fault, -1);
  return renameat(from_dir, from, to_dir, to);
}

int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to,
                     unsigned flags) {
  if (const Fault* fault = HitPaths("rename", from, to)) return InjectFault(*fault, -1);
  return renameat2(from_dir, from, to_dir, to, flags);
}

int __wrap_link(const char* from, const char* to) {
  if (const Fault* fault = HitPaths("link", from, to)) return InjectFault(*fault, -1);
  return link(from, to);
}

int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (const Fault* fault = HitPaths("link", from, to)) return InjectFault(*fault, -1);
  return linkat(from_dir, from, to_dir, to, flags);
}

int __wrap_unlink(const char* path) {
  if (const Fault* fault = Hit("unlink", path)) return InjectFault(*fault, -1);
  return unlink(path);
}

int __wrap_unlinkat(int dir, const char* path, int flags) {
  if (const Fault* fault = Hit("unlink", path)) return InjectFault(*fault, -1);
  return unlinkat(dir, path, flags);
}

ssize_t __wrap_readlinkat(int dir, const char* path, char* target, size_t room) {
  return Readlinkat(dir, path, target, room);
}

ssize_t __wrap___readlinkat_chk(int dir, const char* path, char* target, size_t room,
                                size_t buffer_room) {
  CheckBuffer(room, buffer_room);
  return Readlinkat(dir, path, target, room);
}

int __wrap_flock(int fd, int operation) {
  return OnDescriptor("lock", fd, [&] { return flock(fd, operation); });
}

ssize_t __wrap_getrandom(void* bytes, size_t count, unsigned flags) {
  if (const Fault* fault = Hit("random", "-")) {
    return InjectFault(*fault, static_cast<ssize_t>(-1));
  }
  return getrandom(bytes, count, flags);
}

void* __wrap_mmap64(void* address, size_t length, int protection, int flags, int fd,
                    off_t offset) {
  if (const Fault* fault =
          Hit("mmap", fd < 0 ? std::string_view("-") : DescriptorFile(fd))) {
    return InjectFault(*fault, MAP_FAILED);
  }
  return mmap(address, length, protection, flags, fd, offset);
}

// fcntl(2)'s argument is read as the C library reads it, as a pointer
// whether the command takes an integer, a pointer or nothing.
int __wrap_fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* const argument = va_arg(arguments, void*);
  va_end(arguments);
  return Fcntl(fd, command, argument);
}

int __wrap___fcntl_time64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* const argument = va_arg(arguments, void*);
  va_end(arguments);
  return Fcntl(fd, command, argument);
}

int __wrap_fchown(int fd, uid_t owner, gid_t group) {
  return OnDescriptor("chown", fd, [&] { return fchown(fd, owner, group); });
}

int __wrap_fchmod(int fd, mode_t mode) {
  return OnDescriptor("chmod", fd, [&] { return fchmod(fd, mode); });
}

}  // extern "C"
