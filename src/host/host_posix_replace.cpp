// The POSIX host's part of the report's replacement (report_replace.h): the
// policy is there; here are the calls it is made of.
//
// A file created exclusively is held with an exclusive flock(2) lock until
// it is closed, and so is a kept file written over (kReadWriteLocked), which
// is taken only once nobody else has it open: a write lease is granted only
// on a file no other process has open (fcntl(2)), so an earlier report a
// reader may still be reading is never written over; a file system that
// grants no lease never lets a kept file be written over. The swap is
// renameat2(RENAME_EXCHANGE), or a rename where the file system refuses the
// exchange (EINVAL, ENOSYS); a directory that allows no rename into the
// report's place (EPERM, EACCES, EBUSY: a sticky directory and another
// user's report) has the bytes copied over the report in place.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "host/host.h"
#include "host/posix_internal.h"

namespace quibtrak {

namespace {

using posix::FailAs;
using posix::FailFromErrno;
using posix::ToCPath;

// Room for a path the host layer keeps for itself (and may need in a signal
// handler, so it cannot be a heap string).
constexpr size_t kPathRoom = kMaxHostPath + 1;

// A file created exclusively and not yet put in its place: removed should
// the process be interrupted (Ctrl-C) before then.
struct Interim {
  volatile sig_atomic_t active = 0;  // set once path is filled in
  int fd = -1;
  char path[kPathRoom] = {};
};

// Few files are ever written beside a report at once; the run writes one.
constexpr int kInterimSlots = 4;
Interim interims[kInterimSlots];

// Makes the process ignore SIGIO, the signal a broken lease sends, from
// the first call on.
void IgnoreLeaseBreaks() {
  static bool ignored = false;
  if (ignored) return;
  signal(SIGIO, SIG_IGN);
  ignored = true;
}

// Copies length bytes of the file from over the open file to, from their
// starts, and cuts it there. False, with *failure filled (a completing
// failure), when a call fails, or when the copy comes short: the file from
// ends before length, or a write moves nothing (kShortWrite).
bool CopyBytes(int from, int to, off_t length, HostFailure* failure) {
  constexpr HostOperation kCall = HostOperation::kCloseWritten;
  uint8_t block[65536];
  for (off_t done = 0; done < length;) {
    const ssize_t got = pread(from, block, sizeof block, done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailFromErrno(kCall, errno, failure);
    if (got == 0) {
      return FailAs(kCall, HostErrorKind::kShortWrite, "Input/output error", failure);
    }
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = write(to, block + put, static_cast<size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return FailFromErrno(kCall, errno, failure);
      if (n == 0) {
        return FailAs(kCall, HostErrorKind::kShortWrite, "No space left on device",
                      failure);
      }
      put += n;
    }
    done += got;
  }
  if (ftruncate(to, length) != 0) return FailFromErrno(kCall, errno, failure);
  return true;
}

}  // namespace

namespace posix {

void KeepInterim(int fd, const char* path) {
  for (Interim& interim : interims) {
    if (interim.active) continue;
    interim.fd = fd;
    std::memcpy(interim.path, path, std::strlen(path) + 1);
    interim.active = 1;
    return;
  }
}

void ForgetInterim(int fd, const char* path) {
  for (Interim& interim : interims) {
    if (interim.active &&
        (interim.fd == fd || (path != nullptr && std::strcmp(interim.path, path) == 0))) {
      interim.active = 0;
    }
  }
}

void RemoveInterimsInHandler() {
  for (Interim& interim : interims) {
    if (interim.active) unlink(interim.path);
  }
}

}  // namespace posix

bool HostMayWrite(std::string_view path, HostFailure* failure) {
  HostPath c_path;
  if (!ToCPath(path, &c_path, HostOperation::kCreate, failure)) return false;
  if (faccessat(AT_FDCWD, c_path.CString(), W_OK, AT_EACCESS) != 0) {
    return FailFromErrno(HostOperation::kCreate, errno, failure);
  }
  return true;
}

namespace posix {

bool CreateNew(std::string_view path, HostFile* file, HostFailure* failure) {
  HostPath c_path;
  if (!ToCPath(path, &c_path, HostOperation::kCreate, failure)) return false;
  int fd;
  do {
    fd = open(c_path.CString(),
              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    FailFromErrno(HostOperation::kCreate, err, failure);
    if (err == ENOENT && !posix::ParentExists(path)) {
      failure->kind = HostErrorKind::kPathNotFound;
    }
    return false;
  }
  // A new file: nobody else can hold its lock yet.
  flock(fd, LOCK_EX | LOCK_NB);
  posix::KeepInterim(fd, c_path.CString());
  file->handle = fd;
  file->regular = true;
  file->written = true;
  file->length = 0;
  file->owner_known = true;
  file->owner = static_cast<uint32_t>(posix::EffectiveUser());
  return true;
}

bool OpenLocked(std::string_view path, HostFile* file, HostFailure* failure) {
  constexpr HostOperation kCall = HostOperation::kOpen;
  HostPath c_path;
  if (!ToCPath(path, &c_path, kCall, failure)) return false;
  int fd;
  do {
    fd = open(c_path.CString(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FailFromErrno(kCall, errno, failure);
  struct stat info;
  // Another process that opens the file while the lease is held breaks it,
  // and the kernel tells the holder with SIGIO, whose default action ends
  // the process: a reader or a second run opening the file at that moment
  // would kill this run. The lease is given up at once anyway, so the
  // signal is ignored.
  IgnoreLeaseBreaks();
  if (fstat(fd, &info) != 0) {
    const int err = errno;
    close(fd);
    return FailFromErrno(kCall, err, failure);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return FailAs(kCall, HostErrorKind::kAccessDenied,
                  "not a regular file; left as it is", failure);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
    close(fd);
    return FailAs(kCall, HostErrorKind::kAccessDenied,
                  "the file is locked or open in another process", failure);
  }
  fcntl(fd, F_SETLEASE, F_UNLCK);
  file->handle = fd;
  file->regular = true;
  file->written = true;
  file->length = static_cast<uint64_t>(info.st_size);
  file->owner_known = true;
  file->owner = static_cast<uint32_t>(info.st_uid);
  return true;
}

}  // namespace posix

bool HostFlushToDisk(HostFile& file, HostFailure* failure) {
  if (fsync(static_cast<int>(file.handle)) != 0 && errno != EINVAL) {
    return FailFromErrno(HostOperation::kCloseWritten, errno, failure);
  }
  return true;
}

bool HostTruncateAtWritePosition(HostFile& file, uint64_t* length, HostFailure* failure) {
  off_t end = 0;
  if (const int err = posix::CutAtWritePosition(static_cast<int>(file.handle), &end);
      err != 0) {
    return FailFromErrno(HostOperation::kCloseWritten, err, failure);
  }
  *length = static_cast<uint64_t>(end);
  return true;
}

void HostSetAttributes(HostFile& file, const HostAttributes& attributes) {
  const int fd = static_cast<int>(file.handle);
  struct stat info;
  if (fstat(fd, &info) != 0) return;
  // Never a set-user-id, set-group-id or sticky bit: the file in the
  // report's place may be another user's.
  mode_t mode = static_cast<mode_t>(attributes.permissions & 0777);
  if (attributes.less_creation_mask) mode &= ~posix::CreationMask();
  if (attributes.give_owner) {
    const uid_t uid = static_cast<uid_t>(attributes.owner);
    const gid_t gid = static_cast<gid_t>(attributes.group);
    if (info.st_uid != uid || info.st_gid != gid) {
      if (fchown(fd, uid, gid) != 0 && info.st_gid != gid) {
        // A process that may not give the file away may still give it a
        // group of its own.
        [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), gid);
      }
      info.st_mode = static_cast<mode_t>(~0);  // fchown may clear set-id bits
    }
  }
  if ((info.st_mode & 07777) != mode) fchmod(fd, mode);
}

PutOutcome HostPutInPlace(HostFile& file, std::string_view staged,
                          std::string_view target, HostFailure* failure) {
  HostPath c_staged;
  HostPath c_target;
  if (!ToCPath(staged, &c_staged, HostOperation::kCloseWritten, failure) ||
      !ToCPath(target, &c_target, HostOperation::kCloseWritten, failure)) {
    return PutOutcome::kFailed;
  }
  // Once the file is in its place, an interrupt must not remove its name.
  posix::ForgetInterim(static_cast<int>(file.handle), nullptr);
  int err = 0;
  bool rename_instead = true;  // where the system has no exchange
#ifdef RENAME_EXCHANGE
  if (renameat2(AT_FDCWD, c_staged.CString(), AT_FDCWD, c_target.CString(),
                RENAME_EXCHANGE) == 0) {
    return PutOutcome::kExchanged;
  }
  err = errno;
  // No report to swap with (ENOENT), or a file system without the exchange.
  rename_instead = err == ENOENT || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
#endif
  if (rename_instead) {
    if (rename(c_staged.CString(), c_target.CString()) == 0) return PutOutcome::kRenamed;
    err = errno;
  }
  if (err == EPERM || err == EACCES || err == EBUSY) return PutOutcome::kRefused;
  FailFromErrno(HostOperation::kCloseWritten, err, failure);
  return PutOutcome::kFailed;
}

bool HostCopyInPlace(HostFile& file, uint64_t length, std::string_view target,
                     HostFailure* failure) {
  HostPath c_target;
  if (!ToCPath(target, &c_target, HostOperation::kCloseWritten, failure)) return false;
  // What is not a regular file is not opened at all (a FIFO another user
  // holds open would take every byte and wait for more), and checked again
  // once open.
  struct stat named;
  if (lstat(c_target.CString(), &named) == 0 && !S_ISREG(named.st_mode)) {
    return FailAs(HostOperation::kCreate, HostErrorKind::kAccessDenied,
                  "not a regular file; left as it is", failure);
  }
  int report;
  do {
    report = open(c_target.CString(),
                  O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (report < 0 && errno == EINTR);
  if (report < 0) return FailFromErrno(HostOperation::kCloseWritten, errno, failure);
  struct stat info;
  const int flags = fcntl(report, F_GETFL);
  bool copied;
  if (fstat(report, &info) != 0 || flags < 0) {
    copied = FailFromErrno(HostOperation::kCloseWritten, errno, failure);
  } else if (!S_ISREG(info.st_mode)) {
    // A FIFO or a device that took the report's place is never written.
    copied = FailAs(HostOperation::kCreate, HostErrorKind::kAccessDenied,
                    "not a regular file; left as it is", failure);
  } else if (fcntl(report, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    copied = FailFromErrno(HostOperation::kCloseWritten, errno, failure);
  } else {
    copied = CopyBytes(static_cast<int>(file.handle), report, static_cast<off_t>(length),
                       failure);
  }
  close(report);
  return copied;
}

bool HostRemove(std::string_view path) {
  HostPath c_path;
  if (!ToCPath(path, &c_path)) return false;
  posix::ForgetInterim(-1, c_path.CString());
  return unlink(c_path.CString()) == 0;
}

void HostRandomBytes(uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t got = getrandom(bytes, count, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes += got;
    count -= static_cast<size_t>(got);
  }
  if (count == 0) return;
  // No random source at all (a kernel older than getrandom): the clock and
  // the pid, which is still no name anybody can reserve ahead for sure.
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                 static_cast<uint64_t>(getpid()) << 32;
  for (; count > 0; --count, ++bytes, mix = mix * 6364136223846793005u + 1) {
    *bytes = static_cast<uint8_t>(mix >> 56);
  }
}

}  // namespace quibtrak
