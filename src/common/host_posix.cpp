// The host layer on POSIX hosts (Linux first): files through open(2) and
// friends, errno turned into the BBS's run-error numbers here and nowhere
// else.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "common/error_numbers.h"
#include "common/host.h"
#include "common/host_tools.h"

namespace quibtrak {

namespace {

// The kinds of host call whose failures are told apart.
enum class HostCall { kOpen, kCreate, kRead, kWrite, kSeek, kClose, kCloseWritten };

// The run-error number for the host error err of call: the one place where
// errno becomes a number of the BBS's tools.
int RunErrorNumber(HostCall call, int err) {
  switch (call) {
    case HostCall::kOpen:
    case HostCall::kCreate:
      switch (err) {
        case ENOENT:
          return kErrorFileNotFound;
        case ELOOP:
          // A report is never written through a symbolic link.
          if (call == HostCall::kCreate) return kErrorAccessDenied;
          return kErrorPathNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
          return kErrorPathNotFound;
        case EMFILE:
        case ENFILE:
          return kErrorTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
          return kErrorAccessDenied;
        case ENOMEM:
          return kErrorNotEnoughMemory;
        case EROFS:
          return kErrorWriteProtected;
        case ENXIO:
        case ENODEV:
          return kErrorDriveNotReady;
        case EIO:
          return kErrorReadFault;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
          return kErrorShortWrite;
        default:
          return kErrorGeneralFailure;
      }
    case HostCall::kWrite:
      return kErrorShortWrite;
    case HostCall::kCloseWritten:
      if (err == ENOSPC || err == EDQUOT || err == EIO || err == EFBIG) {
        return kErrorShortWrite;
      }
      break;
    case HostCall::kRead:
    case HostCall::kSeek:
    case HostCall::kClose:
      break;
  }
  switch (err) {
    case EBADF:
      return kErrorInvalidHandle;
    case EISDIR:
      return kErrorAccessDenied;
    case ESPIPE:
    case EINVAL:
      return kErrorSeek;
    case EIO:
      return kErrorReadFault;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    default:
      return kErrorGeneralFailure;
  }
}

// Fills *failure for the host error err of call; returns false.
bool Fail(HostCall call, int err, HostFailure* failure) {
  failure->number = RunErrorNumber(call, err);
  failure->reader_gone = call == HostCall::kWrite && err == EPIPE;
  if (call == HostCall::kCreate && err == ELOOP) {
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
// The report appears whole or not at all. A report that is a regular file
// (or not there yet) is written into a file of its own beside it, and that
// file is put in the report's place in one step when the run ends with the
// report written (HostClose), or with a run error after the report was
// created (HostExit: what was written is published). A reader of the report
// opens either the earlier report whole or the new one whole; Ctrl-C, any
// other signal, a kill or a power loss during the run leave the earlier
// report as it was.
//
// The file written is, where it can be had, the one kept beside the report
// ("qtreport.tmp"): the run takes it with an exclusive flock(2), once nobody
// has it open (an earlier report that a reader may still be reading is not
// written over), writes over it from its start, cuts it at what was written
// and swaps it with the report (renameat2 RENAME_EXCHANGE); the kept name then
// holds the earlier report, to be written over by the next run. Writing over a file and
// swapping names costs what writing over the report did; a new file renamed
// over the report costs some 2 ms more on ext4, which flushes a file renamed
// over another (auto_da_alloc). Where the kept file is taken by another run
// at the same time, the run writes a file named after its process,
// "qt" + its pid in hex + ".tmp", and removes the name after the swap. A run
// that is ended before it publishes leaves the kept file, which the next run
// simply writes over, or its own file, which the next run removes once the
// process named in it is gone and no run holds the file's lock.
//
// Where the file system refuses the exchange (EINVAL, ENOSYS), the file is
// renamed over the report instead; where no rename into the report's place
// is allowed (a sticky directory, say), its bytes are copied over the report
// in place. Where the run may not create a file beside the report but may
// write the report itself, the report is written over in place as before.

// The name of the file kept beside the report.
constexpr char kKeptName[] = "qtreport.tmp";

// Room for a path the host layer keeps for itself (and may need in a signal
// handler, so it cannot be a heap string).
constexpr size_t kPathRoom = 4096;

// A report being written into a file of its own, until it is published.
struct Staging {
  volatile sig_atomic_t active = 0;  // set once the names below are filled in
  int fd = -1;                       // the file written
  bool kept = false;                 // the kept file; else the run's own one
  char staged[kPathRoom] = {};       // the file written
  char report[kPathRoom] = {};       // the report's name
  bool report_there = false;         // a regular file stood in the report's place
  struct stat report_info {};        // what it was when the report was created
};

// Few reports are ever written at once; the run writes one.
constexpr int kStagingSlots = 4;
Staging stagings[kStagingSlots];

// The staging of fd, or nullptr when fd is written in place.
Staging* StagingOf(int fd) {
  for (Staging& staging : stagings) {
    if (staging.active && staging.fd == fd) return &staging;
  }
  return nullptr;
}

// Stores dir + name in room; false when it does not fit.
bool JoinName(std::string_view dir, std::string_view name, char (&room)[kPathRoom]) {
  if (dir.size() + name.size() + 1 > kPathRoom) return false;
  // An empty view may have no bytes at all to copy from.
  if (!dir.empty()) std::memcpy(room, dir.data(), dir.size());
  if (!name.empty()) std::memcpy(room + dir.size(), name.data(), name.size());
  room[dir.size() + name.size()] = '\0';
  return true;
}

// The name of the file a process writes its report into when the kept one
// is taken: "qt" + pid in lower-case hex (at least six digits) + ".tmp".
std::string_view OwnFileName(pid_t pid, char (&room)[24]) {
  std::snprintf(room, sizeof room, "qt%06lx.tmp", static_cast<unsigned long>(pid));
  return room;
}

// The pid a leftover's name carries, or 0 when name is not such a name.
pid_t PidOfOwnFileName(std::string_view name) {
  if (name.size() < 12 || name.size() > 18 || name.substr(0, 2) != "qt" ||
      name.substr(name.size() - 4) != ".tmp") {
    return 0;
  }
  unsigned long pid = 0;
  for (const char c : name.substr(2, name.size() - 6)) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return 0;
    }
    pid = pid * 16 + static_cast<unsigned long>(digit);
  }
  return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

// True when fd is an unshared regular file (one name only).
bool IsUnsharedRegular(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// Removes the files of runs that were ended before they published their
// report: "qt<pid>.tmp" in dir ("" the current directory) whose process is
// gone and whose lock nobody holds. Two runs at once never remove each
// other's file: a live run's pid answers kill(pid, 0), and it holds its
// file's lock until it ends.
void RemoveLeftovers(std::string_view dir) {
  char dir_name[kPathRoom];
  if (!JoinName(dir.empty() ? std::string_view(".") : dir, "", dir_name)) return;
  DIR* stream = opendir(dir_name);
  if (stream == nullptr) return;
  const int dir_fd = dirfd(stream);
  while (const dirent* entry = readdir(stream)) {
    const pid_t pid = PidOfOwnFileName(entry->d_name);
    if (pid == 0 || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    const int fd = openat(dir_fd, entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && IsUnsharedRegular(fd)) {
      unlinkat(dir_fd, entry->d_name, 0);
    }
    close(fd);
  }
  closedir(stream);
}

// Makes the process ignore SIGIO, the signal a broken lease sends, from
// the first call on.
void IgnoreLeaseBreaks() {
  static bool ignored = false;
  if (ignored) return;
  signal(SIGIO, SIG_IGN);
  ignored = true;
}

// Opens and locks the kept file beside the report, making it when it is not
// there; -1 when another run holds it or it cannot be had.
int TakeKeptFile(const char* kept) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd;
    do {
      fd = open(kept, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      // Something else by that name (a link, a FIFO with no reader, a file
      // of another user's): it goes, and the next attempt makes a file.
      if (errno == ELOOP || errno == ENXIO || errno == EACCES || errno == EPERM) {
        if (unlink(kept) == 0) continue;
      }
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return -1;
    }
    // The name must still be this file once it is locked: a run that had
    // it may have swapped it into the report's place meanwhile.
    struct stat held;
    struct stat named;
    if (fstat(fd, &held) != 0 || lstat(kept, &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      close(fd);
      continue;
    }
    // A file with other names (a hard link to it) or of another owner is
    // no file of this run's to write over; nor is one that anybody else
    // has open: a reader that opened it while it was the report, and reads
    // it still, must go on reading that report whole. A write lease is
    // granted only on a file nobody else has open (fcntl(2)); a file
    // system that grants none gets a new file every time.
    // Another process that opens the file while the lease is held breaks
    // it, and the kernel tells the holder with SIGIO, whose default action
    // ends the process: a reader or a second run opening the file at that
    // moment would kill this run. The lease is given up at once anyway, so
    // the signal is ignored.
    IgnoreLeaseBreaks();
    if (!S_ISREG(held.st_mode) || held.st_nlink != 1 || held.st_uid != geteuid() ||
        fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
      unlink(kept);
      close(fd);
      continue;
    }
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return fd;
  }
  return -1;
}

// Makes and locks this process's own file; -1 and errno when it cannot.
int MakeOwnFile(const char* own) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd;
    do {
      fd = open(own, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    // A file of this name is a leftover of an ended process that had this
    // pid before (this one writes one report at a time).
    if (errno != EEXIST || unlink(own) != 0) return -1;
  }
  errno = EEXIST;
  return -1;
}

// The mode a file created now gets: 0666 less the process's umask.
mode_t CreatedFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Starts writing the report path into a file of its own; report_info is what
// lstat found in its place (report_there). True with *fd set, or false with
// errno set when no such file can be made beside it.
bool StartStaging(const char* path, bool report_there, const struct stat& report_info,
                  int* fd) {
  Staging* staging = nullptr;
  for (Staging& slot : stagings) {
    if (!slot.active) {
      staging = &slot;
      break;
    }
  }
  const std::string_view name = path;
  const size_t slash = name.rfind('/');
  const std::string_view dir =
      slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
  char own_name_room[24];
  const std::string_view own_name = OwnFileName(getpid(), own_name_room);
  char kept[kPathRoom];
  if (staging == nullptr || !JoinName(dir, name.substr(dir.size()), staging->report) ||
      !JoinName(dir, kKeptName, kept) || !JoinName(dir, own_name, staging->staged)) {
    errno = ENAMETOOLONG;
    return false;
  }
  RemoveLeftovers(dir);
  int staged = TakeKeptFile(kept);
  staging->kept = staged >= 0;
  if (staged >= 0) {
    std::memcpy(staging->staged, kept, sizeof kept);
  } else {
    staged = MakeOwnFile(staging->staged);
    if (staged < 0) return false;
  }
  staging->fd = staged;
  staging->report_there = report_there;
  staging->report_info = report_info;
  staging->active = 1;
  *fd = staged;
  return true;
}

// Gives the staged file the report's mode, and its owner and group where
// this process may set them; a new report gets what a file created now gets.
void TakeOverReportAttributes(const Staging& staging) {
  struct stat info;
  if (fstat(staging.fd, &info) != 0) return;
  mode_t mode = CreatedFileMode();
  if (staging.report_there) {
    const struct stat& report = staging.report_info;
    // Never a set-user-id, set-group-id or sticky bit: the file in the
    // report's place may be another user's.
    mode = report.st_mode & 0777;
    if (info.st_uid != report.st_uid || info.st_gid != report.st_gid) {
      if (fchown(staging.fd, report.st_uid, report.st_gid) != 0 &&
          info.st_gid != report.st_gid) {
        // A process that may not give the file away may still give it a
        // group of its own.
        [[maybe_unused]] const int ignored =
            fchown(staging.fd, static_cast<uid_t>(-1), report.st_gid);
      }
      info.st_mode = static_cast<mode_t>(~0);  // fchown may clear set-id bits
    }
  }
  if ((info.st_mode & 07777) != mode) fchmod(staging.fd, mode);
}

// Copies the staged file's bytes over the report in place, for a directory
// that lets this process write the report but not rename into its place.
int CopyOverReport(const Staging& staging, off_t length) {
  int report;
  do {
    report = open(staging.report, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  } while (report < 0 && errno == EINTR);
  if (report < 0) return errno;
  uint8_t block[65536];
  int err = 0;
  for (off_t done = 0; done < length && err == 0;) {
    const ssize_t got = pread(staging.fd, block, sizeof block, done);
    if (got <= 0) {
      err = got < 0 ? errno : EIO;
      break;
    }
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = write(report, block + put, static_cast<size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n < 0 ? errno : ENOSPC;
        break;
      }
      put += n;
    }
    done += got;
  }
  if (err == 0 && ftruncate(report, length) != 0) err = errno;
  close(report);
  unlink(staging.staged);
  return err;
}

// Puts the staged file in the report's place: cut at what was written, with
// the report's attributes, swapped with the report or renamed into its
// place. Leaves the file open; 0, or the errno of the failure.
int Publish(Staging& staging) {
  off_t end = 0;
  if (const int cut = CutAtWritePosition(staging.fd, &end); cut != 0) return cut;
  TakeOverReportAttributes(staging);
  int err = 0;
#ifdef RENAME_EXCHANGE
  if (renameat2(AT_FDCWD, staging.staged, AT_FDCWD, staging.report, RENAME_EXCHANGE) ==
      0) {
    // The staged name now holds the earlier report. The kept file keeps it
    // for the next run to write over, unless it has names elsewhere (a
    // report that was a hard link to another file): that name keeps it.
    if (!staging.kept) {
      unlink(staging.staged);
    } else {
      struct stat earlier;
      if (lstat(staging.staged, &earlier) == 0 &&
          (!S_ISREG(earlier.st_mode) || earlier.st_nlink != 1)) {
        unlink(staging.staged);
      }
    }
    return 0;
  }
  err = errno;
#else
  err = ENOSYS;
#endif
  // No report to swap with (ENOENT), or a file system without the exchange.
  if (err == ENOENT || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
    if (rename(staging.staged, staging.report) == 0) return 0;
    err = errno;
  }
  if (err == EPERM || err == EACCES || err == EBUSY) return CopyOverReport(staging, end);
  unlink(staging.staged);
  return err;
}

// Publishes every report still being written (the process ends with a run
// error); failures are ignored, there is nothing left to do about them.
void PublishAll() {
  for (Staging& staging : stagings) {
    if (!staging.active) continue;
    Publish(staging);
    staging.active = 0;
  }
}

// In a signal handler: removes the run's own files, so that an interrupted
// run leaves nothing behind; the kept file stays for the next run.
void AbandonAllInHandler() {
  for (Staging& staging : stagings) {
    if (staging.active && !staging.kept) unlink(staging.staged);
  }
}
// ---------------------------------------------------------------------------
// Ctrl-C ends the run at once with status 255, saying nothing.
void OnInterrupt(int) {
  AbandonAllInHandler();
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
  const HostCall call = mode == OpenMode::kCreate ? HostCall::kCreate : HostCall::kOpen;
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
  if (err == ENOENT && !ParentExists(path)) failure->number = kErrorPathNotFound;
  return false;
}

// Opens path for writing in place, as the report was before it got a file
// of its own: a device, a FIFO, or a report the run may write but not
// replace. A regular file is written over and cut at what was written.
bool OpenInPlace(std::string_view path, HostFile* file, HostFailure* failure) {
  return OpenFile(path, OpenMode::kCreate, file, failure);
}

// Creates the report path: into a file of its own beside it, published at
// HostClose or HostExit, unless it is written in place (OpenInPlace).
bool CreateReport(std::string_view path, HostFile* file, HostFailure* failure) {
  HostPath c_path;
  if (!ToCPath(path, &c_path)) return Fail(HostCall::kCreate, errno, failure);
  struct stat info {};
  bool there = false;
  if (lstat(c_path.CString(), &info) == 0) {
    // A report is never written through a symbolic link, nor over a
    // directory; a device or a FIFO is written to as it is.
    if (S_ISLNK(info.st_mode)) return Fail(HostCall::kCreate, ELOOP, failure);
    if (S_ISDIR(info.st_mode)) return Fail(HostCall::kCreate, EISDIR, failure);
    if (!S_ISREG(info.st_mode)) return OpenInPlace(path, file, failure);
    // A report this process may not write is refused, as opening it for
    // writing would be, and stays as it is.
    if (faccessat(AT_FDCWD, c_path.CString(), W_OK, AT_EACCESS) != 0) {
      return Fail(HostCall::kCreate, errno, failure);
    }
    there = true;
  }
  int fd = -1;
  if (StartStaging(c_path.CString(), there, info, &fd)) {
    file->handle = fd;
    file->regular = true;
    file->written = true;
    file->length = 0;
    return true;
  }
  const int err = errno;
  if (there) return OpenInPlace(path, file, failure);
  Fail(HostCall::kCreate, err, failure);
  if (err == ENOENT && !ParentExists(path)) failure->number = kErrorPathNotFound;
  return false;
}

}  // namespace

bool HostOpen(std::string_view path, OpenMode mode, HostFile* file,
              HostFailure* failure) {
  if (mode == OpenMode::kCreate) return CreateReport(path, file, failure);
  return OpenFile(path, mode, file, failure);
}

bool HostRead(HostFile& file, uint8_t* buffer, size_t count, size_t* got,
              HostFailure* failure) {
  ssize_t n;
  do {
    n = read(static_cast<int>(file.handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(HostCall::kRead, errno, failure);
  *got = static_cast<size_t>(n);
  return true;
}

bool HostWrite(HostFile& file, std::string_view bytes, HostFailure* failure) {
  while (!bytes.empty()) {
    const ssize_t n = write(static_cast<int>(file.handle), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(HostCall::kWrite, errno, failure);
    if (n == 0) return Fail(HostCall::kWrite, ENOSPC, failure);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure) {
  static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");
  if (lseek(static_cast<int>(file.handle), static_cast<off_t>(position), SEEK_SET) < 0) {
    return Fail(HostCall::kSeek, errno, failure);
  }
  return true;
}

bool HostClose(HostFile& file, HostFailure* failure) {
  const int fd = static_cast<int>(file.handle);
  file.handle = -1;
  if (Staging* staging = fd >= 0 ? StagingOf(fd) : nullptr) {
    // The file is closed once it is in its place: its lock keeps another run
    // from taking it until then. A close that fails (a write the file system
    // could not complete) fails the run, the report in its place or not.
    int err = Publish(*staging);
    staging->active = 0;
    if (close(fd) != 0 && errno != EINTR && err == 0) err = errno;
    if (err != 0) return Fail(HostCall::kCloseWritten, err, failure);
    return true;
  }
  if (fd >= 0 && fd == written_over) {
    const int err = CutAtWritePosition(fd);
    written_over = -1;
    if (err != 0) {
      close(fd);
      return Fail(HostCall::kCloseWritten, err, failure);
    }
  }
  // An interrupted close has still closed the descriptor.
  if (close(fd) != 0 && errno != EINTR) {
    return Fail(file.written ? HostCall::kCloseWritten : HostCall::kClose, errno,
                failure);
  }
  return true;
}

bool HostIsSameFile(const HostFile& file, std::string_view path) {
  HostPath c_path;
  struct stat open_info;
  if (!ToCPath(path, &c_path) || file.handle < 0 ||
      fstat(static_cast<int>(file.handle), &open_info) != 0) {
    return false;
  }
  const auto same = [&open_info](const struct stat& info) {
    return open_info.st_dev == info.st_dev && open_info.st_ino == info.st_ino;
  };
  // The file path names now: for a report being written into a file of its
  // own, the earlier report, which the new one replaces.
  struct stat named_info;
  if (stat(c_path.CString(), &named_info) == 0 && same(named_info)) return true;
  // And for such a report, the file it is being written into.
  for (const Staging& staging : stagings) {
    struct stat staged_info;
    if (staging.active && path == staging.report &&
        fstat(staging.fd, &staged_info) == 0 && same(staged_info)) {
      return true;
    }
  }
  return false;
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
    return Fail(HostCall::kCreate, ENOTDIR, failure);
  }
  return Fail(HostCall::kCreate, err, failure);
}

bool HostFullPath(std::string_view path, std::string* full, HostFailure* failure) {
  char* resolved = realpath(std::string(path).c_str(), nullptr);
  if (resolved == nullptr) return Fail(HostCall::kOpen, errno, failure);
  full->assign(resolved);
  std::free(resolved);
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

void HostExit(int status) {
  PublishAll();
  EndProcess(status);
}

}  // namespace quibtrak
