// What kind of failure a failed DOS call met: a pure function, which the
// DOS host layer uses and the host build's unit tests check.
#ifndef QUIBTRAK_HOST_DOS_ERRORS_H_
#define QUIBTRAK_HOST_DOS_ERRORS_H_

#include "host/host.h"

namespace quibtrak::dos {

// The DOS error of a call failed by a critical-error handler.
inline constexpr int kFailOnCriticalError = 83;

// A failure's kind and its code (HostFailure::code).
struct DosErrorKind {
  HostErrorKind kind = HostErrorKind::kOther;
  int code = 0;
};

// The kind of a DOS call that failed with dos_error, after the critical-error
// handler saw device_code during the call (-1 when it was not called): a
// device failure with that code after a critical error; otherwise the kind
// of DOS's own code, or the code itself (kDosError) for one not named.
constexpr DosErrorKind KindOfDosError(int dos_error, int device_code) {
  if (device_code >= 0) return {HostErrorKind::kDevice, device_code};
  switch (dos_error) {
    case 2:
      return {HostErrorKind::kNotFound, 0};
    case 3:
      return {HostErrorKind::kPathNotFound, 0};
    case 4:
      return {HostErrorKind::kTooManyFiles, 0};
    case 5:
      return {HostErrorKind::kAccessDenied, 0};
    case 6:
      return {HostErrorKind::kBadHandle, 0};
    case 8:
      return {HostErrorKind::kNoMemory, 0};
    case kFailOnCriticalError:
      return {HostErrorKind::kGeneralFailure, 0};
    default:
      return {HostErrorKind::kDosError, dos_error};
  }
}

// The kind of a write (or the close of a written file) that failed or wrote
// less than asked: a device failure after a critical error, else a short
// write, whatever code DOS gave.
constexpr DosErrorKind KindOfDosWriteError(int device_code) {
  if (device_code >= 0) return {HostErrorKind::kDevice, device_code};
  return {HostErrorKind::kShortWrite, 0};
}

}  // namespace quibtrak::dos

#endif  // QUIBTRAK_HOST_DOS_ERRORS_H_
