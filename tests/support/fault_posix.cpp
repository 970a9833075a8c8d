// The fault shim of the POSIX test host: the system calls of the host layer
// come here (fault_posix.h), fail or come back short as the plan of
// QUIBTRAK_FAULT says (fault_plan.h), and otherwise are made as they are.
// Faults are matched by file: the last part of the path a call names, or of
// the path the descriptor was opened under.
#include "tests/support/fault_posix.h"

#undef open
#undef openat
#undef read
#undef write
#undef lseek
#undef close
#undef fstat
#undef stat
#undef lstat
#undef ftruncate
#undef fsync
#undef fdatasync
#undef rename
#undef renameat
#undef renameat2
#undef link
#undef linkat
#undef unlink
#undef unlinkat
#undef readlinkat
#undef flock
#undef getrandom
#undef mmap
#undef fcntl
#undef flock
#undef fchown
#undef fchmod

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
    ssize_t ignored = ::write(STDERR_FILENO, line, length);
    static_cast<void>(ignored);
  }
  return fault;
}

// A failed call: errno set to the fault's code, `failed` returned.
template <typename Result>
Result Fail(const Fault& fault, Result failed) {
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
    return Fail(*fault, static_cast<decltype(make())>(-1));
  }
  return make();
}

}  // namespace

int QuibtrakFaultOpen(const char* path, int flags, mode_t mode) {
  if (const Fault* fault = Hit("open", path)) return Fail(*fault, -1);
  const int fd = ::open(path, flags, mode);
  Remember(fd, path);
  return fd;
}

int QuibtrakFaultOpenat(int dir, const char* path, int flags, mode_t mode) {
  if (const Fault* fault = Hit("open", path)) return Fail(*fault, -1);
  const int fd = ::openat(dir, path, flags, mode);
  Remember(fd, path);
  return fd;
}

ssize_t QuibtrakFaultRead(int fd, void* buffer, size_t count) {
  if (const Fault* fault = Hit("read", DescriptorFile(fd))) {
    const long long moved = quibtrak::fault::BytesMoved(*fault, count);
    if (moved < 0) return Fail(*fault, ssize_t{-1});
    return moved == 0 ? 0 : ::read(fd, buffer, static_cast<size_t>(moved));
  }
  return ::read(fd, buffer, count);
}

ssize_t QuibtrakFaultWrite(int fd, const void* bytes, size_t count) {
  if (const Fault* fault = Hit("write", DescriptorFile(fd))) {
    const long long moved = quibtrak::fault::BytesMoved(*fault, count);
    if (moved < 0) return Fail(*fault, ssize_t{-1});
    return moved == 0 ? 0 : ::write(fd, bytes, static_cast<size_t>(moved));
  }
  return ::write(fd, bytes, count);
}

off_t QuibtrakFaultLseek(int fd, off_t offset, int whence) {
  return OnDescriptor("seek", fd, [&] { return ::lseek(fd, offset, whence); });
}

int QuibtrakFaultClose(int fd) {
  // A close that fails has closed the descriptor all the same.
  const Fault* fault = Hit("close", DescriptorFile(fd));
  Forget(fd);
  const int result = ::close(fd);
  return fault != nullptr ? Fail(*fault, -1) : result;
}

int QuibtrakFaultFstat(int fd, struct stat* info) {
  return OnDescriptor("fstat", fd, [&] { return ::fstat(fd, info); });
}

int QuibtrakFaultStat(const char* path, struct stat* info) {
  if (const Fault* fault = Hit("stat", path)) return Fail(*fault, -1);
  return ::stat(path, info);
}

int QuibtrakFaultLstat(const char* path, struct stat* info) {
  if (const Fault* fault = Hit("lstat", path)) return Fail(*fault, -1);
  return ::lstat(path, info);
}

int QuibtrakFaultFtruncate(int fd, off_t length) {
  return OnDescriptor("truncate", fd, [&] { return ::ftruncate(fd, length); });
}

int QuibtrakFaultFsync(int fd) {
  return OnDescriptor("sync", fd, [&] { return ::fsync(fd); });
}

int QuibtrakFaultFdatasync(int fd) {
  return OnDescriptor("sync", fd, [&] { return ::fdatasync(fd); });
}

int QuibtrakFaultRename(const char* from, const char* to) {
  if (const Fault* fault = HitPaths("rename", from, to)) return Fail(*fault, -1);
  return ::rename(from, to);
}

int QuibtrakFaultRenameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (const Fault* fault = HitPaths("rename", from, to)) return Fail(*fault, -1);
  return ::renameat(from_dir, from, to_dir, to);
}

int QuibtrakFaultRenameat2(int from_dir, const char* from, int to_dir, const char* to,
                           unsigned flags) {
  if (const Fault* fault = HitPaths("rename", from, to)) return Fail(*fault, -1);
  return ::renameat2(from_dir, from, to_dir, to, flags);
}

int QuibtrakFaultLink(const char* from, const char* to) {
  if (const Fault* fault = HitPaths("link", from, to)) return Fail(*fault, -1);
  return ::link(from, to);
}

int QuibtrakFaultLinkat(int from_dir, const char* from, int to_dir, const char* to,
                        int flags) {
  if (const Fault* fault = HitPaths("link", from, to)) return Fail(*fault, -1);
  return ::linkat(from_dir, from, to_dir, to, flags);
}

int QuibtrakFaultUnlink(const char* path) {
  if (const Fault* fault = Hit("unlink", path)) return Fail(*fault, -1);
  return ::unlink(path);
}

int QuibtrakFaultUnlinkat(int dir, const char* path, int flags) {
  if (const Fault* fault = Hit("unlink", path)) return Fail(*fault, -1);
  return ::unlinkat(dir, path, flags);
}

ssize_t QuibtrakFaultReadlinkat(int dir, const char* path, char* target, size_t room) {
  // The link is named by its descriptor (dir) and an empty path.
  if (const Fault* fault =
          Hit("readlink", *path != '\0' ? std::string_view(path) : DescriptorFile(dir))) {
    return Fail(*fault, static_cast<ssize_t>(-1));
  }
  return ::readlinkat(dir, path, target, room);
}

int QuibtrakFaultFlock(int fd, int operation) {
  return OnDescriptor("lock", fd, [&] { return ::flock(fd, operation); });
}

ssize_t QuibtrakFaultGetrandom(void* bytes, size_t count, unsigned flags) {
  if (const Fault* fault = Hit("random", "-"))
    return Fail(*fault, static_cast<ssize_t>(-1));
  return ::getrandom(bytes, count, flags);
}

void* QuibtrakFaultMmap(void* address, size_t length, int protection, int flags, int fd,
                        off_t offset) {
  if (const Fault* fault =
          Hit("mmap", fd < 0 ? std::string_view("-") : DescriptorFile(fd))) {
    return Fail(*fault, MAP_FAILED);
  }
  return ::mmap(address, length, protection, flags, fd, offset);
}

// Only the taking of a lease can fail ("lease"): a file system or a
// sandbox may refuse it. Every other command is made as it is.
int QuibtrakFaultFcntl(int fd, int command, long argument) {
  if (command == F_SETLEASE && argument != F_UNLCK) {
    return OnDescriptor("lease", fd, [&] { return ::fcntl(fd, command, argument); });
  }
  return ::fcntl(fd, command, argument);
}

int QuibtrakFaultFchown(int fd, uid_t owner, gid_t group) {
  return OnDescriptor("chown", fd, [&] { return ::fchown(fd, owner, group); });
}

int QuibtrakFaultFchmod(int fd, mode_t mode) {
  return OnDescriptor("chmod", fd, [&] { return ::fchmod(fd, mode); });
}
