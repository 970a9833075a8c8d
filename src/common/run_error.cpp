#include "common/run_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "common/host_file.h"

namespace quibtrak {

std::string FormatRunErrorMessage(int number, ErrorSite site) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n",
                number, static_cast<unsigned>(site.file),
                static_cast<unsigned>(site.op));
  return text;
}

void WriteReasonLine(std::string_view reason) {
  if (reason.empty()) return;
  std::string line = "quibtrak: ";
  line.append(reason);
  line.push_back('\n');
  // A failure here has nowhere left to be reported.
  WriteAll(STDERR_FILENO, line);
}

void RunError(int number, ErrorSite site, std::string_view reason) {
  // Nothing is left to report a failed message to.
  WriteAll(STDOUT_FILENO, FormatRunErrorMessage(number, site));
  WriteReasonLine(reason);
  _exit(number);
}

int OpenErrorNumber(int err) {
  switch (err) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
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
}

int IoErrorNumber(int err) {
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

std::string HostReason(int err) { return std::strerror(err); }

}  // namespace quibtrak
