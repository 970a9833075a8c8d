/*
 * Opens files under their DOS names on a POSIX system, writes whole texts to descriptors and keeps
 * the three standard descriptors occupied. OpenDosFile maps the name, opens the path and then
 * looks at what was opened; its result carries either the descriptor with the file's details or an
 * error number with a reason. System calls report through errno, so its value is copied before
 * another call can change it.
 */
#include "common/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/run_error.h"

namespace quibtrak {

std::string FailureReason(const HostName& name, std::string_view what) {
  std::string text = DescribeHostName(name);
  text += ": ";
  text.append(what);
  return text;
}

namespace {

// True when the directory that would hold path exists.
bool ParentExists(const std::string& path) {
  // With no slash the parent is the current directory, taken to exist. "/a" has its slash at 0 and
  // gives "/", as an empty path would not name the root; "d/a" gives "d".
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
  return O_WRONLY | O_CREAT | O_TRUNC;
}

}  // namespace

OpenedFile OpenDosFile(std::string_view name, OpenMode mode) {
  OpenedFile file;
  file.name = MapDosName(name);
  // No system call has been made yet, so there is no errno to describe and the reason is the
  // name's description alone.
  if (file.name.unmapped_drive != 0) {
    file.error_number = kErrorPathNotFound;
    file.reason = DescribeHostName(file.name);
    return file;
  }
  int fd;
  // A signal can interrupt open before it finishes, which is no failure of the file, so the call
  // is repeated.
  do {
    fd = open(file.name.host_path.c_str(),
              OpenFlags(mode) | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  int err = errno;
  if (fd >= 0) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
      err = errno;
      close(fd);
      file.error_number = IoErrorNumber(err);
      file.reason = FailureReason(file.name, HostReason(err));
      return file;
    }
    if (!S_ISDIR(info.st_mode)) {
      file.fd = fd;
      file.regular = S_ISREG(info.st_mode);
      // The size is taken after opening, so a file emptied by O_TRUNC has length 0. For a pipe or
      // device st_size is no usable length.
      file.length = file.regular ? static_cast<uint64_t>(info.st_size) : 0;
      return file;
    }
    // A directory opens read-only on the host; DOS refuses it as a file.
    close(fd);
    // Gives the read-only case the same error that open itself reports for a directory asked for
    // with write access.
    err = EISDIR;
  }
  file.error_number = OpenErrorNumber(err);
  // ENOENT is reported for a missing file and for a missing directory alike. If "d/a" fails and
  // "d" does not exist, the number becomes path not found.
  if (err == ENOENT && !ParentExists(file.name.host_path)) {
    file.error_number = kErrorPathNotFound;
  }
  file.reason = FailureReason(file.name, HostReason(err));
  return file;
}

// write may take only part of the text: if it takes 4 of 10 bytes, the next round starts at the
// fifth. On false, errno holds the reason and earlier parts may already be written.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write of 0 bytes sets no errno and would repeat forever, so it is reported as a full disk.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Must run before other files are opened, since open gives the lowest free number: a data file
// could otherwise become descriptor 1 or 2 and receive the program's messages. Going upwards from
// 0 makes the null device normally land on fd itself; dup2 moves it there when it does not.
void GuardStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace quibtrak
