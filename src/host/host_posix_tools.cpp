// The POSIX host's services for the host tools (host_tools.h): the standard
// streams as files, terminals, making directories, full paths and the
// program's own file. The program itself calls none of them.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/host_tools.h"
#include "host/posix_internal.h"

namespace quibtrak {

using posix::FailFromErrno;

HostFile HostStandardInput() {
  HostFile file;
  file.handle = STDIN_FILENO;
  return file;
}

HostFile HostStandardOutput() {
  HostFile file;
  file.handle = STDOUT_FILENO;
  file.written = true;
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
    // Something other than a directory has the name.
    return posix::FailAs(HostOperation::kCreate, HostErrorKind::kPathNotFound,
                         "Not a directory", failure);
  }
  return FailFromErrno(HostOperation::kCreate, err, failure);
}

bool HostFullPath(std::string_view path, std::string* full, HostFailure* failure) {
  char* resolved = realpath(std::string(path).c_str(), nullptr);
  if (resolved == nullptr) return FailFromErrno(HostOperation::kOpen, errno, failure);
  full->assign(resolved);
  std::free(resolved);
  return true;
}

bool HostProgramFile(std::string* path, HostFailure* failure) {
  // Linux names the file the process runs in /proc.
  std::string name(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", name.data(), name.size());
    if (length < 0) return FailFromErrno(HostOperation::kOpen, errno, failure);
    if (static_cast<size_t>(length) < name.size()) {
      name.resize(static_cast<size_t>(length));
      break;
    }
    name.resize(2 * name.size());
  }
  *path = name;
  return true;
}

}  // namespace quibtrak
