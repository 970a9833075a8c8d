// The host layer on POSIX hosts (Linux first): files through open(2) and
// friends, errno sorted into the host's kinds of failure (posix_errors.h),
// which the core tells as run-error numbers.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/host_tools.h"
#include "host/posix_errors.h"

namespace quibtrak {

namespace {

// Fills *failure for the host error err of call; returns false.
bool Fail(HostOperation call, int err, HostFailure* failure) {
  failure->kind = posix::KindOfErrno(err);
  failure->operation = call;
  failure->code = 0;
  failure->reader_gone = call == HostOperation::kWrite && err == EPIPE;
  failure->name_taken = call == HostOperation::kCreate && err == EEXIST;
  if (call == HostOperation::kCreate && err == ELOOP) {
    failure->what =
        HostFailureText("a symbolic link stands where the file would be written");
  } else {
    failure->what = HostFailureText(std::strerror(err));
  }
  return false;
}

// True when the directory that would hold path exists: a current directory
// that was removed is still there to stat(2), with no link left to it.
bool ParentExists(std::string_view path) {
  const size_t slash = path.rfind('/');
  HostPath parent(slash == std::string_view::npos ? std::string_view(".")
                  : slash == 0                    ? std::string_view("/")
                                                  : std::string_view(path.data(), slash));
  struct stat info;
  return stat(parent.CString(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_nlink > 0;
}

// path as a C string in *c_path; false (ENAMETOOLONG) when it does not fit.
bool ToCPath(std::string_view path, HostPath* c_path) {
  if (path.size() > HostPath::kCapacity) {
    errno = ENAMETOOLONG;
    return false;
  }
  c_path->Append(path);
  return true;
}

// The open(2) flags for mode.
int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kReadOnly:
      return O_RDONLY;
    case OpenMode::kCreate:
      break;
  }
  // A file created over an earlier one is not truncated here but cut at
  // its end (CutAtWritePosition): truncating a file whose pages the kernel
  // is still writing back waits for that write-back, and a report rewritten
  // every few minutes nearly always meets its previous one there.
  return O_WRONLY | O_CREAT | O_NOFOLLOW;
}

// The descriptor of the file being written over an earlier one that was
// not empty, or -1: whichever way the process ends, it is cut at what was
// written.
volatile sig_atomic_t written_over = -1;

// Cuts fd at its write position, so that it holds only what this process
// wrote, as if it had been created empty, and gives that length in *length
// when asked; 0, or the errno of the failure. Safe in a signal handler.
int CutAtWritePosition(int fd, off_t* length = nullptr) {
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (end < 0) return errno;
  int result;
  do {
    result = ftruncate(fd, end);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return errno;
  if (length != nullptr) *length = end;
  return 0;
}

// Ends the process with status, cutting a file being written over first.
[[noreturn]] void EndProcess(int status) {
  if (written_over >= 0) CutAtWritePosition(written_over);
  _exit(status);
}

// ---------------------------------------------------------------------------
// What the report's replacement (report_replace.h) asks of the host: the
// policy is there; here are the calls it is made of.
//
// A file created exclusively is held with an exclusive flock(2) lock until
// it is closed, and so is a kept file written over (HostOpenLocked), which
// is taken only once nobody else has it open: a write lease is granted only
// on a file no other process has open (fcntl(2)), so an earlier report a
// reader may still be reading is never written over; a file system that
// grants no lease never lets a kept file be written over. The swap is
// renameat2(RENAME_EXCHANGE), or a rename where the file system refuses the
// exchange (EINVAL, ENOSYS); a directory that allows no rename into the
// report's place (EPERM, EACCES, EBUSY: a sticky directory and another
// user's report) has the bytes copied over the report in place.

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

// Keeps path (of fd) to be removed should the process be interrupted.
void KeepInterim(int fd, const char* path) {
  for (Interim& interim : interims) {
    if (interim.active) continue;
    interim.fd = fd;
    std::memcpy(interim.path, path, std::strlen(path) + 1);
    interim.active = 1;
    return;
  }
}

// Forgets the interim file of fd, or of path, once it is in its place,
// removed or closed.
void ForgetInterim(int fd, const char* path) {
  for (Interim& interim : interims) {
    if (interim.active &&
        (interim.fd == fd || (path != nullptr && std::strcmp(interim.path, path) == 0))) {
      interim.active = 0;
    }
  }
}

// In a signal handler: removes the interim files, so that an interrupted run
// leaves none of them behind.
void RemoveInterimsInHandler() {
  for (Interim& interim : interims) {
    if (interim.active) unlink(interim.path);
  }
}

// Makes the process ignore SIGIO, the signal a broken lease sends, from
// the first call on.
void IgnoreLeaseBreaks() {
  static bool ignored = false;
  if (ignored) return;
  signal(SIGIO, SIG_IGN);
  ignored = true;
}

// The mode a file created now gets: 0666 less the process's umask.
mode_t CreatedFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The facts of info.
HostFileFacts FactsOf(const struct stat& info) {
  HostFileFacts facts;
  facts.kind = S_ISREG(info.st_mode)   ? FileKind::kRegular
               : S_ISDIR(info.st_mode) ? FileKind::kDirectory
               : S_ISLNK(info.st_mode) ? FileKind::kLink
                                       : FileKind::kOther;
  facts.mine = info.st_uid == geteuid();
  facts.links = static_cast<uint32_t>(info.st_nlink);
  facts.permissions = static_cast<uint32_t>(info.st_mode & 0777);
  facts.owner = static_cast<uint32_t>(info.st_uid);
  facts.group = static_cast<uint32_t>(info.st_gid);
  return facts;
}

// Copies length bytes of the file from over the open file to, from their
// starts, and cuts it there; 0, or the errno of the failure.
int CopyBytes(int from, int to, off_t length) {
  uint8_t block[65536];
  for (off_t done = 0; done < length;) {
    const ssize_t got = pread(from, block, sizeof block, done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = write(to, block + put, static_cast<size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : ENOSPC;
      put += n;
    }
    done += got;
  }
  return ftruncate(to, length) == 0 ? 0 : errno;
}

// ---------------------------------------------------------------------------
// Ctrl-C ends the run at once with status 255, saying nothing.
void OnInterrupt(int) {
  RemoveInterimsInHandler();
  EndProcess(255);
}

// The links a name may lead through before it is given up (ELOOP).
constexpr int kMostLinksFollowed = 8;

// Opens path with flags, following a final symbolic link only when it
// belongs to the user running or to root (a link another user may have put
// in a shared directory leads nowhere of theirs choosing); each link is held
// while its target is read, so it cannot be swapped for another meanwhile.
// The descriptor, or -1 with errno, and *foreign set when a link of another
// user's stood in the way.
int OpenFollowingOwnLinks(const char* path, int flags, bool* foreign) {
  *foreign = false;
  char name[kMaxHostPath + 1];
  const size_t length = std::strlen(path);
  if (length >= sizeof name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(name, path, length + 1);
  for (int links = 0; links <= kMostLinksFollowed; ++links) {
    int fd;
    do {
      fd = open(name, flags | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != ELOOP || (flags & O_CREAT) != 0) return fd;
    const int link = open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return -1;
    struct stat info;
    if (fstat(link, &info) != 0 || !S_ISLNK(info.st_mode)) {
      // Not the name's own link: one on the way to it.
      close(link);
      errno = ELOOP;
      return -1;
    }
    if (info.st_uid != geteuid() && info.st_uid != 0) {
      close(link);
      *foreign = true;
      errno = EACCES;
      return -1;
    }
    char target[kMaxHostPath + 1];
    const ssize_t got = readlinkat(link, "", target, sizeof target);
    close(link);
    if (got <= 0 || static_cast<size_t>(got) >= sizeof target) {
      errno = got < 0 ? errno : ENAMETOOLONG;
      return -1;
    }
    // A relative target is read from the link's own directory.
    const char* slash = std::strrchr(name, '/');
    const size_t dir =
        target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - name) + 1;
    if (dir + static_cast<size_t>(got) >= sizeof name) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(name + dir, target, static_cast<size_t>(got));
    name[dir + static_cast<size_t>(got)] = '\0';
  }
  errno = ELOOP;
  return -1;
}

// Opens path as mode says, on the file of that name itself.
bool OpenFile(std::string_view path, OpenMode mode, HostFile* file,
              HostFailure* failure) {
  const HostOperation call =
      mode == OpenMode::kCreate ? HostOperation::kCreate : HostOperation::kOpen;
  HostPath c_path;
  if (!ToCPath(path, &c_path)) return Fail(call, errno, failure);
  // Nothing at a name waits for another process: a FIFO opens at once, and
  // is read and written without O_NONBLOCK from then on.
  bool foreign = false;
  const int fd = OpenFollowingOwnLinks(
      c_path.CString(), OpenFlags(mode) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, &foreign);
  int err = errno;
  if (foreign) {
    Fail(call, err, failure);
    failure->what =
        HostFailureText("a symbolic link of another user's stands at the name");
    return false;
  }
  if (fd >= 0) {
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      err = errno;
      close(fd);
      return Fail(call, err, failure);
    }
    if (!S_ISDIR(info.st_mode)) {
      file->handle = fd;
      file->regular = S_ISREG(info.st_mode);
      file->written = mode == OpenMode::kCreate;
      file->length = file->regular ? static_cast<uint64_t>(info.st_size) : 0;
      if (file->written && file->length > 0) written_over = fd;
      return true;
    }
    // A directory opens read-only on the host; DOS refuses it as a file.
    close(fd);
    err = EISDIR;
  }
  Fail(call, err, failure);
  if (err == ENOENT && !ParentExists(path)) failure->kind = HostErrorKind::kPathNotFound;
  return false;
}

}  // namespace

bool HostOpen(std::string_view path, OpenMode mode, HostFile* file,
              HostFailure* failure) {
  return OpenFile(path, mode, file, failure);
}

bool HostRead(HostFile& file, uint8_t* buffer, size_t count, size_t* got,
              HostFailure* failure) {
  ssize_t n;
  do {
    n = read(static_cast<int>(file.handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(HostOperation::kRead, errno, failure);
  *got = static_cast<size_t>(n);
  return true;
}

bool HostWrite(HostFile& file, std::string_view bytes, HostFailure* failure) {
  while (!bytes.empty()) {
    const ssize_t n = write(static_cast<int>(file.handle), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(HostOperation::kWrite, errno, failure);
    if (n == 0) return Fail(HostOperation::kWrite, ENOSPC, failure);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure) {
  static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");
  if (lseek(static_cast<int>(file.handle), static_cast<off_t>(position), SEEK_SET) < 0) {
    return Fail(HostOperation::kSeek, errno, failure);
  }
  return true;
}

bool HostClose(HostFile& file, HostFailure* failure) {
  const int fd = static_cast<int>(file.handle);
  file.handle = -1;
  ForgetInterim(fd, nullptr);
  if (fd >= 0 && fd == written_over) {
    const int err = CutAtWritePosition(fd);
    written_over = -1;
    if (err != 0) {
      close(fd);
      return Fail(HostOperation::kCloseWritten, err, failure);
    }
  }
  // An interrupted close has still closed the descriptor.
  if (close(fd) != 0 && errno != EINTR) {
    return Fail(file.written ? HostOperation::kCloseWritten : HostOperation::kClose,
                errno, failure);
  }
  return true;
}

bool HostIsSameFile(const HostFile& file, std::string_view path) {
  HostPath c_path;
  struct stat open_info;
  struct stat named_info;
  return ToCPath(path, &c_path) && file.handle >= 0 &&
         fstat(static_cast<int>(file.handle), &open_info) == 0 &&
         stat(c_path.CString(), &named_info) == 0 &&
         open_info.st_dev == named_info.st_dev && open_info.st_ino == named_info.st_ino;
}

bool HostReplacesByName() { return true; }

bool HostDescribe(std::string_view path, HostFileFacts* facts) {
  *facts = HostFileFacts();
  HostPath c_path;
  struct stat info;
  if (!ToCPath(path, &c_path) || lstat(c_path.CString(), &info) != 0) return false;
  *facts = FactsOf(info);
  return true;
}

bool HostDescribeOpen(const HostFile& file, HostFileFacts* facts) {
  *facts = HostFileFacts();
  struct stat info;
  if (file.handle < 0 || fstat(static_cast<int>(file.handle), &info) != 0) return false;
  *facts = FactsOf(info);
  return true;
}

bool HostMayWrite(std::string_view path, HostFailure* failure) {
  HostPath c_path;
  if (!ToCPath(path, &c_path)) return Fail(HostOperation::kCreate, errno, failure);
  if (faccessat(AT_FDCWD, c_path.CString(), W_OK, AT_EACCESS) != 0) {
    return Fail(HostOperation::kCreate, errno, failure);
  }
  return true;
}

bool HostCreateExclusive(std::string_view path, HostFile* file, HostFailure* failure) {
  HostPath c_path;
  if (!ToCPath(path, &c_path)) return Fail(HostOperation::kCreate, errno, failure);
  int fd;
  do {
    fd = open(c_path.CString(),
              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    Fail(HostOperation::kCreate, err, failure);
    if (err == ENOENT && !ParentExists(path))
      failure->kind = HostErrorKind::kPathNotFound;
    return false;
  }
  // A new file: nobody else can hold its lock yet.
  flock(fd, LOCK_EX | LOCK_NB);
  KeepInterim(fd, c_path.CString());
  file->handle = fd;
  file->regular = true;
  file->written = true;
  file->length = 0;
  return true;
}

bool HostOpenLocked(std::string_view path, HostFile* file) {
  HostPath c_path;
  if (!ToCPath(path, &c_path)) return false;
  int fd;
  do {
    fd = open(c_path.CString(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info;
  // Another process that opens the file while the lease is held breaks it,
  // and the kernel tells the holder with SIGIO, whose default action ends
  // the process: a reader or a second run opening the file at that moment
  // would kill this run. The lease is given up at once anyway, so the
  // signal is ignored.
  IgnoreLeaseBreaks();
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      flock(fd, LOCK_EX | LOCK_NB) != 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
    close(fd);
    return false;
  }
  fcntl(fd, F_SETLEASE, F_UNLCK);
  // Readable by the user running alone until it is in its place.
  if ((info.st_mode & 07777) != 0600) fchmod(fd, 0600);
  file->handle = fd;
  file->regular = true;
  file->written = true;
  file->length = static_cast<uint64_t>(info.st_size);
  return true;
}

bool HostNamesFile(std::string_view path, const HostFile& file) {
  HostPath c_path;
  struct stat named;
  struct stat held;
  return ToCPath(path, &c_path) && lstat(c_path.CString(), &named) == 0 &&
         fstat(static_cast<int>(file.handle), &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool HostIsSameOpenFile(const HostFile& file, const HostFile& other) {
  struct stat one;
  struct stat two;
  return file.handle >= 0 && other.handle >= 0 &&
         fstat(static_cast<int>(file.handle), &one) == 0 &&
         fstat(static_cast<int>(other.handle), &two) == 0 && one.st_dev == two.st_dev &&
         one.st_ino == two.st_ino;
}

bool HostEndAtWritePosition(HostFile& file, uint64_t* length, HostFailure* failure) {
  off_t end = 0;
  if (const int err = CutAtWritePosition(static_cast<int>(file.handle), &end); err != 0) {
    return Fail(HostOperation::kCloseWritten, err, failure);
  }
  *length = static_cast<uint64_t>(end);
  return true;
}

void HostGiveAttributes(HostFile& file, const HostFileFacts* earlier) {
  const int fd = static_cast<int>(file.handle);
  struct stat info;
  if (fstat(fd, &info) != 0) return;
  mode_t mode = CreatedFileMode();
  if (earlier != nullptr) {
    // Never a set-user-id, set-group-id or sticky bit: the file in the
    // report's place may be another user's.
    mode = static_cast<mode_t>(earlier->permissions & 0777);
    const uid_t uid = static_cast<uid_t>(earlier->owner);
    const gid_t gid = static_cast<gid_t>(earlier->group);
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
  if (!ToCPath(staged, &c_staged) || !ToCPath(target, &c_target)) {
    Fail(HostOperation::kCloseWritten, errno, failure);
    return PutOutcome::kFailed;
  }
  // Once the file is in its place, an interrupt must not remove its name.
  ForgetInterim(static_cast<int>(file.handle), nullptr);
  int err = 0;
#ifdef RENAME_EXCHANGE
  if (renameat2(AT_FDCWD, c_staged.CString(), AT_FDCWD, c_target.CString(),
                RENAME_EXCHANGE) == 0) {
    return PutOutcome::kExchanged;
  }
  err = errno;
#else
  err = ENOSYS;
#endif
  // No report to swap with (ENOENT), or a file system without the exchange.
  if (err == ENOENT || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
    if (rename(c_staged.CString(), c_target.CString()) == 0) return PutOutcome::kRenamed;
    err = errno;
  }
  if (err == EPERM || err == EACCES || err == EBUSY) return PutOutcome::kRefused;
  Fail(HostOperation::kCloseWritten, err, failure);
  return PutOutcome::kFailed;
}

bool HostCopyInPlace(HostFile& file, uint64_t length, std::string_view target,
                     HostFailure* failure) {
  HostPath c_target;
  if (!ToCPath(target, &c_target))
    return Fail(HostOperation::kCloseWritten, errno, failure);
  int report;
  do {
    report = open(c_target.CString(),
                  O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (report < 0 && errno == EINTR);
  if (report < 0) return Fail(HostOperation::kCloseWritten, errno, failure);
  const int flags = fcntl(report, F_GETFL);
  int err = flags < 0 || fcntl(report, F_SETFL, flags & ~O_NONBLOCK) != 0 ? errno : 0;
  if (err == 0)
    err = CopyBytes(static_cast<int>(file.handle), report, static_cast<off_t>(length));
  close(report);
  if (err != 0) return Fail(HostOperation::kCloseWritten, err, failure);
  return true;
}

bool HostRemove(std::string_view path) {
  HostPath c_path;
  if (!ToCPath(path, &c_path)) return false;
  ForgetInterim(-1, c_path.CString());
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

bool HostNamesAreDos() { return false; }

EntryKind HostEntryKind(std::string_view path) {
  HostPath c_path;
  struct stat info;
  if (!ToCPath(path, &c_path) || lstat(c_path.CString(), &info) != 0) {
    return EntryKind::kNone;
  }
  return S_ISDIR(info.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
}

bool HostOpenDirectory(std::string_view dir, HostDirectory* directory) {
  HostPath c_path;
  if (!ToCPath(dir.empty() ? std::string_view(".") : dir, &c_path)) return false;
  DIR* stream = opendir(c_path.CString());
  if (stream == nullptr) return false;
  directory->handle = reinterpret_cast<intptr_t>(stream);
  return true;
}

bool HostNextEntry(HostDirectory& directory, std::string_view* name) {
  DIR* stream = reinterpret_cast<DIR*>(directory.handle);
  while (const dirent* entry = readdir(stream)) {
    const std::string_view found = entry->d_name;
    if (found == "." || found == "..") continue;
    directory.entry.Clear();
    directory.entry.Append(found);
    *name = directory.entry.View();
    return true;
  }
  return false;
}

void HostCloseDirectory(HostDirectory& directory) {
  if (directory.handle == -1) return;
  closedir(reinterpret_cast<DIR*>(directory.handle));
  directory.handle = -1;
}

std::string_view HostNativeDriveRoot(char) { return std::string_view(); }

char HostSeparator() { return '/'; }

bool HostEnvironment(std::string_view name, std::string_view* value) {
  FixedText<64> c_name(name);
  if (c_name.Length() != name.size()) return false;
  const char* found = std::getenv(c_name.CString());
  if (found == nullptr) return false;
  *value = found;
  return true;
}

CalendarDate HostLocalDate() {
  static_assert(sizeof(std::time_t) == 8, "the clock must run past 2038");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

HostFile HostStandardInput() {
  HostFile file;
  file.handle = STDIN_FILENO;
  return file;
}

bool HostIsTerminal(const HostFile& file) {
  return isatty(static_cast<int>(file.handle)) == 1;
}

bool HostEnableEscapeSequences(const HostFile&) { return true; }

void HostShowUtf8OnTerminal(const HostFile&) {}

bool HostMakeDirectory(std::string_view path, HostFailure* failure) {
  const std::string c_path(path);
  if (mkdir(c_path.c_str(), 0777) == 0) return true;
  const int err = errno;
  if (err == EEXIST) {
    struct stat info;
    if (stat(c_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    return Fail(HostOperation::kCreate, ENOTDIR, failure);
  }
  return Fail(HostOperation::kCreate, err, failure);
}

bool HostFullPath(std::string_view path, std::string* full, HostFailure* failure) {
  char* resolved = realpath(std::string(path).c_str(), nullptr);
  if (resolved == nullptr) return Fail(HostOperation::kOpen, errno, failure);
  full->assign(resolved);
  std::free(resolved);
  return true;
}

bool HostProgramFile(std::string* path, HostFailure* failure) {
  // Linux names the file the process runs in /proc.
  std::string name(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", name.data(), name.size());
    if (length < 0) return Fail(HostOperation::kOpen, errno, failure);
    if (static_cast<size_t>(length) < name.size()) {
      name.resize(static_cast<size_t>(length));
      break;
    }
    name.resize(2 * name.size());
  }
  *path = name;
  return true;
}

HostFile HostStandardOutput() {
  HostFile file;
  file.handle = STDOUT_FILENO;
  file.written = true;
  return file;
}

namespace {

// Hands all of bytes to fd, ignoring failures.
void WriteAllIgnoringFailure(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void HostWriteStandardOutput(std::string_view bytes) {
  WriteAllIgnoringFailure(STDOUT_FILENO, bytes);
}

void HostWriteStandardError(std::string_view bytes) {
  WriteAllIgnoringFailure(STDERR_FILENO, bytes);
}

void HostStartProcess() {
  // Ctrl-C that the process was started to ignore (a background job of a
  // script) stays ignored, as it does for the shell's own commands.
  struct sigaction inherited {};
  if (sigaction(SIGINT, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_IGN) {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
  }
  // A reader that went away, or a file-size limit, makes the write fail
  // (EPIPE, EFBIG) rather than end the process without a word.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void HostExit(int status) { EndProcess(status); }

// ---------------------------------------------------------------------------
// Descriptions for the sysop: a file's owner and mode, the user running.

namespace {

// The user database the name of a user id is looked up in.
constexpr char kUserDatabase[] = "/etc/passwd";

// True when line, an entry of the user database ("name:password:uid:..."),
// is user id uid's; its name in *name.
bool EntryOfUser(std::string_view line, uid_t uid, std::string_view* name) {
  const size_t first = line.find(':');
  if (first == 0 || first == std::string_view::npos) return false;
  const size_t second = line.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  const size_t third = line.find(':', second + 1);
  if (third == std::string_view::npos || third == second + 1) return false;
  unsigned long long id = 0;
  for (size_t i = second + 1; i < third; ++i) {
    if (line[i] < '0' || line[i] > '9' || id > 0xFFFFFFFFull) return false;
    id = id * 10 + static_cast<unsigned>(line[i] - '0');
  }
  if (id != uid) return false;
  *name = line.substr(0, first);
  return true;
}

// Appends the name the user database gives user id uid to words; false when
// it names none or cannot be read. The database is read here: the program
// is linked statically, and the C library's look-up (getpwuid_r) would need
// its shared modules at run time.
bool AppendUserName(uid_t uid, HostDescription* words) {
  int fd;
  do {
    fd = open(kUserDatabase, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  // Lines are gathered in line; a longer one is no entry of interest.
  char line[512];
  size_t used = 0;
  bool overlong = false;
  bool found = false;
  char block[4096];
  size_t total = 0;
  constexpr size_t kMostRead = size_t{4} << 20;
  while (!found && total < kMostRead) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    const bool at_end = n <= 0;
    const size_t got = at_end ? 0 : static_cast<size_t>(n);
    total += got;
    for (size_t i = 0; i <= got && !found; ++i) {
      // The end of the file ends its last line.
      if (i == got && !at_end) break;
      const bool line_end = i == got || block[i] == '\n';
      if (!line_end) {
        if (used < sizeof line) {
          line[used++] = block[i];
        } else {
          overlong = true;
        }
        continue;
      }
      std::string_view name;
      if (!overlong && EntryOfUser(std::string_view(line, used), uid, &name)) {
        words->Append(name);
        found = true;
      }
      used = 0;
      overlong = false;
    }
    if (at_end) break;
  }
  close(fd);
  return found;
}

}  // namespace

bool HostDescribeFile(std::string_view path, HostFileNotice* facts) {
  *facts = HostFileNotice();
  HostPath c_path;
  struct stat info;
  if (!ToCPath(path, &c_path) || lstat(c_path.CString(), &info) != 0 ||
      (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
    return false;
  }
  HostDescription& words = facts->words;
  words.Append("belongs to ");
  if (!AppendUserName(info.st_uid, &words)) {
    words.Append("uid ");
    words.AppendNumber(static_cast<long long>(info.st_uid));
  }
  // The mode as chmod(1) takes it: four octal digits.
  const unsigned mode = info.st_mode & 07777;
  words.Append(" (mode ");
  for (int shift = 9; shift >= 0; shift -= 3) {
    words.Push(static_cast<char>('0' + ((mode >> shift) & 7)));
  }
  words.Push(')');
  // Writing a directory is making and removing names in it.
  facts->writing_refused =
      faccessat(AT_FDCWD, c_path.CString(), S_ISDIR(info.st_mode) ? W_OK | X_OK : W_OK,
                AT_EACCESS) != 0 &&
      errno == EACCES;
  return true;
}

bool HostDescribeUser(HostDescription* words) {
  words->Clear();
  const uid_t uid = geteuid();
  words->Append("uid ");
  words->AppendNumber(static_cast<long long>(uid));
  HostDescription name;
  if (AppendUserName(uid, &name)) {
    words->Append(", ");
    words->Append(name.View());
  }
  return true;
}

}  // namespace quibtrak
