// The host layer on POSIX hosts (Linux first): files through open(2) and
// friends, errno sorted into the host's kinds of failure (posix_errors.h),
// which the core tells as run-error numbers. This file holds opening,
// reading, writing, seeking, describing and closing files, directory look-ups, the
// standard streams, the environment, the date, and the process's start and
// exit; host_posix_replace.cpp what the report's replacement asks of the
// host, host_posix_users.cpp the facts for the sysop, host_posix_tools.cpp
// what only the host tools use.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "host/host.h"
#include "host/posix_errors.h"
#include "host/posix_internal.h"

namespace quibtrak {

namespace posix {

bool FailFromErrno(HostOperation call, int err, HostFailure* failure) {
  failure->kind = KindOfErrno(err);
  failure->operation = call;
  failure->code = 0;
  if (call == HostOperation::kCreate && err == ELOOP) {
    failure->what =
        HostFailureText("a symbolic link stands where the file would be written");
  } else {
    failure->what = HostFailureText(std::strerror(err));
  }
  return false;
}

bool FailAs(HostOperation call, HostErrorKind kind, const char* text,
            HostFailure* failure) {
  *failure = {.kind = kind, .operation = call, .what = HostFailureText(text)};
  return false;
}

bool ToCPath(std::string_view path, HostPath* c_path) {
  if (path.size() > HostPath::kCapacity) return false;
  c_path->Append(path);
  return true;
}

bool ToCPath(std::string_view path, HostPath* c_path, HostOperation call,
             HostFailure* failure) {
  if (ToCPath(path, c_path)) return true;
  return FailAs(call, HostErrorKind::kPathNotFound, kNameTooLong, failure);
}

bool ParentExists(std::string_view path) {
  const size_t slash = path.rfind('/');
  HostPath parent(slash == std::string_view::npos ? std::string_view(".")
                  : slash == 0                    ? std::string_view("/")
                                                  : std::string_view(path.data(), slash));
  struct stat info;
  return stat(parent.CString(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_nlink > 0;
}

uid_t EffectiveUser() {
  static const uid_t user = geteuid();
  return user;
}

mode_t CreationMask() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

int CutAtWritePosition(int fd, off_t* length) {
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

}  // namespace posix

namespace {

using posix::FailAs;
using posix::FailFromErrno;
using posix::ToCPath;

// The open(2) flags for mode.
int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kReadOnly:
      return O_RDONLY;
    case OpenMode::kCreate:
    case OpenMode::kCreateNew:        // posix::CreateNew's
    case OpenMode::kReadWriteLocked:  // posix::OpenLocked's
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

// Ends the process with status, cutting a file being written over first.
[[noreturn]] void EndProcess(int status) {
  if (written_over >= 0) posix::CutAtWritePosition(written_over);
  _exit(status);
}

// The signals that end a run, each cleaned up after the same way: Ctrl-C
// (SIGINT), a stop of the service (SIGTERM), a closed terminal (SIGHUP) and
// SIGQUIT.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// An ending signal ends the run at once, saying nothing: the files this run
// created beside the report are removed and a file being written over is
// cut at what was written. Ctrl-C ends it with status 255; the others take
// their own course then, so that whoever sent them sees the signal.
void OnEndingSignal(int signal_number) {
  posix::RemoveInterimsInHandler();
  if (signal_number == SIGINT) EndProcess(255);
  if (written_over >= 0) posix::CutAtWritePosition(written_over);
  signal(signal_number, SIG_DFL);
  // Delivered, with its default action, once this handler returns.
  raise(signal_number);
}

// The links a name may lead through before it is given up.
constexpr int kMostLinksFollowed = 8;

// Opens path with flags for call, following a final symbolic link only when
// it belongs to the user running or to root (a link another user may have
// put in a shared directory leads nowhere of theirs choosing); each link is
// held while its target is read, so it cannot be swapped for another
// meanwhile. The descriptor, or -1 with *failure filled: the system's
// refusal, or the host's own for a link of another user's (kAccessDenied),
// too many links (kLinkInTheWay) or a name too long (kPathNotFound).
int OpenFollowingOwnLinks(const char* path, int flags, HostOperation call,
                          HostFailure* failure) {
  char name[kMaxHostPath + 1];
  const size_t length = std::strlen(path);
  if (length >= sizeof name) {
    FailAs(call, HostErrorKind::kPathNotFound, posix::kNameTooLong, failure);
    return -1;
  }
  std::memcpy(name, path, length + 1);
  for (int links = 0; links <= kMostLinksFollowed; ++links) {
    int fd;
    do {
      fd = open(name, flags | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    const int err = errno;
    if (err != ELOOP || (flags & O_CREAT) != 0) {
      FailFromErrno(call, err, failure);
      return -1;
    }
    const int link = open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) {
      FailFromErrno(call, errno, failure);
      return -1;
    }
    struct stat info;
    if (fstat(link, &info) != 0 || !S_ISLNK(info.st_mode)) {
      // Not the name's own link but one on the way to it: the system's
      // refusal stands.
      close(link);
      FailFromErrno(call, err, failure);
      return -1;
    }
    if (info.st_uid != posix::EffectiveUser() && info.st_uid != 0) {
      close(link);
      FailAs(call, HostErrorKind::kAccessDenied,
             "a symbolic link of another user's stands at the name", failure);
      return -1;
    }
    char target[kMaxHostPath + 1];
    const ssize_t got = readlinkat(link, "", target, sizeof target);
    const int read_err = errno;
    close(link);
    if (got < 0) {
      FailFromErrno(call, read_err, failure);
      return -1;
    }
    if (got == 0 || static_cast<size_t>(got) >= sizeof target) {
      FailAs(call, HostErrorKind::kPathNotFound, posix::kNameTooLong, failure);
      return -1;
    }
    // A relative target is read from the link's own directory.
    const char* slash = std::strrchr(name, '/');
    const size_t dir =
        target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - name) + 1;
    if (dir + static_cast<size_t>(got) >= sizeof name) {
      FailAs(call, HostErrorKind::kPathNotFound, posix::kNameTooLong, failure);
      return -1;
    }
    std::memcpy(name + dir, target, static_cast<size_t>(got));
    name[dir + static_cast<size_t>(got)] = '\0';
  }
  FailAs(call, HostErrorKind::kLinkInTheWay, "Too many levels of symbolic links",
         failure);
  return -1;
}

}  // namespace

bool HostOpen(std::string_view path, OpenMode mode, HostFile* file,
              HostFailure* failure) {
  if (mode == OpenMode::kCreateNew) return posix::CreateNew(path, file, failure);
  if (mode == OpenMode::kReadWriteLocked) return posix::OpenLocked(path, file, failure);
  const HostOperation call =
      mode == OpenMode::kCreate ? HostOperation::kCreate : HostOperation::kOpen;
  HostPath c_path;
  if (!ToCPath(path, &c_path, call, failure)) return false;
  // Nothing at a name waits for another process: a FIFO opens at once, and
  // is read and written without O_NONBLOCK from then on.
  const int fd = OpenFollowingOwnLinks(
      c_path.CString(), OpenFlags(mode) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, call,
      failure);
  if (fd < 0) {
    if (failure->kind == HostErrorKind::kNotFound && !posix::ParentExists(path)) {
      failure->kind = HostErrorKind::kPathNotFound;
    }
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int err = errno;
    close(fd);
    return FailFromErrno(call, err, failure);
  }
  // O_NONBLOCK means nothing to a regular file; anything else (a FIFO, a
  // device) is read and written blocking from here on.
  if (!S_ISREG(info.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const int err = errno;
      close(fd);
      return FailFromErrno(call, err, failure);
    }
  }
  if (S_ISDIR(info.st_mode)) {
    // A directory opens read-only on the host; DOS refuses it as a file.
    close(fd);
    return FailAs(call, HostErrorKind::kAccessDenied, "Is a directory", failure);
  }
  file->handle = fd;
  file->regular = S_ISREG(info.st_mode);
  file->written = mode == OpenMode::kCreate;
  file->length = file->regular ? static_cast<uint64_t>(info.st_size) : 0;
  file->owner_known = true;
  file->owner = static_cast<uint32_t>(info.st_uid);
  if (file->written && file->length > 0) written_over = fd;
  return true;
}

bool HostRead(HostFile& file, uint8_t* buffer, size_t count, size_t* got,
              HostFailure* failure) {
  ssize_t n;
  do {
    n = read(static_cast<int>(file.handle), buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailFromErrno(HostOperation::kRead, errno, failure);
  *got = static_cast<size_t>(n);
  return true;
}

bool HostWrite(HostFile& file, std::string_view bytes, HostFailure* failure) {
  while (!bytes.empty()) {
    const ssize_t n = write(static_cast<int>(file.handle), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailFromErrno(HostOperation::kWrite, errno, failure);
    if (n == 0) {
      // A write that moved nothing and gave no errno: short, in the words of
      // a full disk.
      return FailAs(HostOperation::kWrite, HostErrorKind::kShortWrite,
                    "No space left on device", failure);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure) {
  static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");
  if (lseek(static_cast<int>(file.handle), static_cast<off_t>(position), SEEK_SET) < 0) {
    return FailFromErrno(HostOperation::kSeek, errno, failure);
  }
  return true;
}

bool HostClose(HostFile& file, HostFailure* failure) {
  const int fd = static_cast<int>(file.handle);
  file.handle = -1;
  posix::ForgetInterim(fd, nullptr);
  if (fd >= 0 && fd == written_over) {
    const int err = posix::CutAtWritePosition(fd);
    written_over = -1;
    if (err != 0) {
      close(fd);
      return FailFromErrno(HostOperation::kCloseWritten, err, failure);
    }
  }
  // An interrupted close has still closed the descriptor.
  if (close(fd) != 0 && errno != EINTR) {
    return FailFromErrno(
        file.written ? HostOperation::kCloseWritten : HostOperation::kClose, errno,
        failure);
  }
  return true;
}

namespace {

// The description of a file of info; read_only is the caller's.
HostFileInfo InfoOf(const struct stat& info) {
  HostFileInfo described;
  described.kind = S_ISREG(info.st_mode)   ? FileKind::kRegular
                   : S_ISDIR(info.st_mode) ? FileKind::kDirectory
                   : S_ISLNK(info.st_mode) ? FileKind::kLink
                                           : FileKind::kOther;
  described.identity.known = true;
  described.identity.volume = static_cast<uint64_t>(info.st_dev);
  described.identity.index = static_cast<uint64_t>(info.st_ino);
  described.links = static_cast<uint32_t>(info.st_nlink);
  described.has_owner = true;
  described.mine = info.st_uid == posix::EffectiveUser();
  described.owner = static_cast<uint32_t>(info.st_uid);
  described.group = static_cast<uint32_t>(info.st_gid);
  described.mode = static_cast<uint32_t>(info.st_mode & 07777);
  return described;
}

}  // namespace

bool HostStat(std::string_view path, StatOf of, HostFileInfo* info) {
  *info = HostFileInfo();
  HostPath c_path;
  if (!ToCPath(path, &c_path)) return false;
  struct stat named;
  const int result = of == StatOf::kLinkTarget ? stat(c_path.CString(), &named)
                                               : lstat(c_path.CString(), &named);
  if (result != 0) return false;
  *info = InfoOf(named);
  if (of == StatOf::kNameForWriting &&
      (info->kind == FileKind::kRegular || info->kind == FileKind::kDirectory)) {
    // Writing a directory is making and removing names in it.
    info->read_only = faccessat(AT_FDCWD, c_path.CString(),
                                info->kind == FileKind::kDirectory ? W_OK | X_OK : W_OK,
                                AT_EACCESS) != 0 &&
                      errno == EACCES;
  }
  return true;
}

bool HostStatOpen(const HostFile& file, HostFileInfo* info) {
  *info = HostFileInfo();
  struct stat held;
  if (file.handle < 0 || fstat(static_cast<int>(file.handle), &held) != 0) return false;
  *info = InfoOf(held);
  return true;
}

namespace {

// The listing open: its entries as the kernel hands them out (getdents64),
// a block at a time. One listing is open at a time.
struct Entries {
  // Where each entry's length and name lie in its record.
  static constexpr size_t kLengthOffset = 16;
  static constexpr size_t kNameOffset = 19;
  alignas(8) uint8_t block[32 * 1024];
  size_t filled = 0;  // bytes of block the kernel wrote
  size_t next = 0;    // where the next entry begins
};
Entries entries;

// True when none of the eight bytes at `bytes` is 0.
inline bool NoZeroIn8(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return ((word - 0x0101010101010101) & ~word & 0x8080808080808080) == 0;
}

// True when the first `length` bytes at `name` hold no 0 and the next one is
// 0: the name is `length` bytes long.
inline bool NameIsOfLength(const uint8_t* name, size_t length) {
  if (name[length] != 0) return false;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    if (!NoZeroIn8(name + i)) return false;
  }
  if (i == length) return true;
  // The last bytes, read as the eight that end with them when the name
  // is that long.
  if (length >= 8) return NoZeroIn8(name + length - 8);
  for (; i < length; ++i) {
    if (name[i] == 0) return false;
  }
  return true;
}

}  // namespace

bool HostOpenDirectory(std::string_view dir, HostDirectory* directory) {
  HostPath c_path;
  if (!ToCPath(dir.empty() ? std::string_view(".") : dir, &c_path)) return false;
  // Opened by the C library (whose descriptor is no file the run reads),
  // read with getdents64 into the block here.
  DIR* stream = opendir(c_path.CString());
  if (stream == nullptr) return false;
  directory->handle = reinterpret_cast<intptr_t>(stream);
  entries.filled = 0;
  entries.next = 0;
  return true;
}

bool HostNextEntry(HostDirectory& directory, size_t length, std::string_view* name) {
  // An entry's record is its fixed part, the name, its 0 and padding to a
  // multiple of 8 bytes: a record of another size holds a name of another
  // length, passed over on its size alone.
  const size_t wanted = (Entries::kNameOffset + length + 1 + 7) & ~size_t{7};
  for (;;) {
    while (entries.next < entries.filled) {
      const uint8_t* const record = entries.block + entries.next;
      uint16_t size;
      std::memcpy(&size, record + Entries::kLengthOffset, 2);
      entries.next += size;
      if (size != wanted) continue;
      const uint8_t* const found = record + Entries::kNameOffset;
      if (!NameIsOfLength(found, length)) continue;
      const std::string_view text(reinterpret_cast<const char*>(found), length);
      if (text == "." || text == "..") continue;
      *name = text;
      return true;
    }
    ssize_t got;
    do {
      got = getdents64(dirfd(reinterpret_cast<DIR*>(directory.handle)), entries.block,
                       sizeof entries.block);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    entries.filled = static_cast<size_t>(got);
    entries.next = 0;
  }
}

void HostCloseDirectory(HostDirectory& directory) {
  if (directory.handle == -1) return;
  closedir(reinterpret_cast<DIR*>(directory.handle));
  directory.handle = -1;
}

std::string_view HostNativeDriveRoot(char) { return std::string_view(); }

bool HostCurrentDirectory(HostPath* dir) {
  char buffer[kMaxHostPath + 1];
  if (getcwd(buffer, sizeof buffer) == nullptr) return false;
  *dir = HostPath(std::string_view(buffer));
  return true;
}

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
  // A signal that the process was started to ignore (Ctrl-C in a
  // background job of a script, SIGHUP under nohup) stays ignored, as it
  // does for the shell's own commands. While one is handled the others wait.
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (const int ending : kEndingSignals) sigaddset(&action.sa_mask, ending);
  for (const int ending : kEndingSignals) {
    struct sigaction inherited {};
    if (sigaction(ending, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(ending, &action, nullptr);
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

}  // namespace quibtrak
