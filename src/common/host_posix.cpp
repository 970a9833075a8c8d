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
#include <string>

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
    failure->what = HostFailureText("a symbolic link stands where the file would be written");
  } else {
    failure->what = HostFailureText(std::strerror(err));
  }
  return false;
}

// True when the directory that would hold path exists.
bool ParentExists(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return true;
  HostPath parent(slash == 0 ? std::string_view("/") : std::string_view(path.data(), slash));
  struct stat info;
  return stat(parent.CString(), &info) == 0 && S_ISDIR(info.st_mode);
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

bool HostOpen(std::string_view path, OpenMode mode, HostFile* file,
              HostFailure* failure) {
  const HostCall call =
      mode == OpenMode::kCreate ? HostCall::kCreate : HostCall::kOpen;
  HostPath c_path;
  if (!ToCPath(path, &c_path)) return Fail(call, errno, failure);
  int fd;
  do {
    fd = open(c_path.CString(), OpenFlags(mode) | O_CLOEXEC | O_NOCTTY, 0666);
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

bool HostIsSameFile(const HostFile& file, std::string_view path) {
  HostPath c_path;
  struct stat open_info;
  struct stat named_info;
  return ToCPath(path, &c_path) && file.handle >= 0 &&
         fstat(static_cast<int>(file.handle), &open_info) == 0 &&
         stat(c_path.CString(), &named_info) == 0 && open_info.st_dev == named_info.st_dev &&
         open_info.st_ino == named_info.st_ino;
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
