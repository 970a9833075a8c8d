// What kind of failure an errno value is: a pure function, which the POSIX
// host layer uses and its unit tests check.
#ifndef QUIBTRAK_HOST_POSIX_ERRORS_H_
#define QUIBTRAK_HOST_POSIX_ERRORS_H_

#include <cerrno>

#include "host/host.h"

namespace quibtrak::posix {

// The kind of the errno value err; kOther for one not told apart.
constexpr HostErrorKind KindOfErrno(int err) {
  switch (err) {
    case ENOENT:
      return HostErrorKind::kNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return HostErrorKind::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return HostErrorKind::kTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
      return HostErrorKind::kAccessDenied;
    case EBADF:
      return HostErrorKind::kBadHandle;
    case ENOMEM:
      return HostErrorKind::kNoMemory;
    case EROFS:
      return HostErrorKind::kWriteProtected;
    case ENXIO:
    case ENODEV:
      return HostErrorKind::kNotReady;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return HostErrorKind::kNoSpace;
    case EIO:
      return HostErrorKind::kIo;
    case ESPIPE:
      return HostErrorKind::kBadSeek;
    case EINVAL:
      return HostErrorKind::kInvalidArgument;
    case ELOOP:
      return HostErrorKind::kLinkInTheWay;
    case EEXIST:
      return HostErrorKind::kNameTaken;
    case EPIPE:
      return HostErrorKind::kReaderGone;
    default:
      return HostErrorKind::kOther;
  }
}

}  // namespace quibtrak::posix

#endif  // QUIBTRAK_HOST_POSIX_ERRORS_H_
