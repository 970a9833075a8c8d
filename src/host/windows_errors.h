// What kind of failure a Windows error code is: a pure function, which the
// Windows host layer uses and its unit tests check.
#ifndef QUIBTRAK_HOST_WINDOWS_ERRORS_H_
#define QUIBTRAK_HOST_WINDOWS_ERRORS_H_

#include <windows.h>

#include "host/host.h"

namespace quibtrak::windows {

// The kind of the Windows error code err; kOther for one not told apart.
constexpr HostErrorKind KindOfWindowsError(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return HostErrorKind::kNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return HostErrorKind::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostErrorKind::kTooManyFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE:
      return HostErrorKind::kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return HostErrorKind::kNameTaken;
    case ERROR_INVALID_HANDLE:
      return HostErrorKind::kBadHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return HostErrorKind::kNoMemory;
    case ERROR_WRITE_PROTECT:
      return HostErrorKind::kWriteProtected;
    case ERROR_NOT_READY:
      return HostErrorKind::kNotReady;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return HostErrorKind::kNoSpace;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
      return HostErrorKind::kBadSeek;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return HostErrorKind::kReaderGone;
    case ERROR_READ_FAULT:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
      return HostErrorKind::kIo;
    case ERROR_WRITE_FAULT:
      return HostErrorKind::kWriteFault;
    default:
      return HostErrorKind::kOther;
  }
}

}  // namespace quibtrak::windows

#endif  // QUIBTRAK_HOST_WINDOWS_ERRORS_H_
