// The host layer on POSIX hosts (Linux first): files through open(2) and
// friends, errno turned into the BBS's run-error numbers here and nowhere
// else.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/error_numbers.h"
#include "common/host.h"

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
    failure->what = "a symbolic link stands where the file would be written";
  } else {
    failure->what = std::strerror(err);
  }
  return false;
}

// True when the directory that would hold path exists.
bool ParentExists(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info;
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
// wrote, as if it had been created empty; 0, or the errno of the failure.
// Safe in a signal handler.
int CutAtWritePosition(int fd) {
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (end < 0) return errno;
  int result;
  do {
    result = ftruncate(fd, end);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// Ends the process with status, cutting a file being written over first.
[[noreturn]] void EndProcess(int status) {
  if (written_over >= 0) CutAtWritePosition(written_over);
  _exit(status);
}

// Ctrl-C ends the run at once with status 255, saying nothing.
void OnInterrupt(int) { EndProcess(255); }

}  // namespace

bool HostOpen(const std::string& path, OpenMode mode, HostFile* file,
              HostFailure* failure) {
  const HostCall call =
      mode == OpenMode::kCreate ? HostCall::kCreate : HostCall::kOpen;
  int fd;
  do {
    fd = open(path.c_str(), OpenFlags(mode) | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  int err = errno;
  if (fd >= 0) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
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
  if (lseek(static_cast<int>(file.handle), static_cast<off_t>(position),
            SEEK_SET) < 0) {
    return Fail(HostCall::kSeek, errno, failure);
  }
  return true;
}

bool HostClose(HostFile& file, HostFailure* failure) {
  const int fd = static_cast<int>(file.handle);
  file.handle = -1;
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
    return Fail(file.written ? HostCall::kCloseWritten : HostCall::kClose,
                errno, failure);
  }
  return true;
}

EntryKind HostEntryKind(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return EntryKind::kNone;
  return S_ISDIR(info.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
}

std::vector<std::string> HostListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return names;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(stream);
  return names;
}

std::string HostNativeDriveRoot(char) { return std::string(); }

char HostSeparator() { return '/'; }

bool HostEnvironment(const std::string& name, std::string* value) {
  const char* found = std::getenv(name.c_str());
  if (found == nullptr) return false;
  value->assign(found);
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

bool HostMakeDirectory(const std::string& path, HostFailure* failure) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  const int err = errno;
  if (err == EEXIST) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    return Fail(HostCall::kCreate, ENOTDIR, failure);
  }
  return Fail(HostCall::kCreate, err, failure);
}

bool HostFullPath(const std::string& path, std::string* full, HostFailure* failure) {
  char* resolved = realpath(path.c_str(), nullptr);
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
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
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
