// What kind of failure a failed DOS call met, and MS-DOS's words for it:
// pure functions, which the DOS host layer uses and the host build's unit
// tests check.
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

// MS-DOS's words for a device failure, by device code.
inline constexpr const char* kDeviceWords[] = {
    "Write protect error",  "Unknown unit",       "Drive not ready",
    "Unknown command",      "Data error",         "Bad request structure length",
    "Seek error",           "Unknown media type", "Sector not found",
    "Printer out of paper", "Write fault",        "Read fault",
    "General failure",
};

// MS-DOS's words for a failure of each kind the DOS host gives by name.
struct KindWords {
  HostErrorKind kind;
  const char* words;
};
inline constexpr KindWords kKindWords[] = {
    {HostErrorKind::kNotFound, "File not found"},
    {HostErrorKind::kPathNotFound, "Path not found"},
    {HostErrorKind::kTooManyFiles, "Too many open files"},
    {HostErrorKind::kAccessDenied, "Access denied"},
    {HostErrorKind::kBadHandle, "Invalid handle"},
    {HostErrorKind::kNoMemory, "Insufficient memory"},
    {HostErrorKind::kShortWrite, "Write failed"},
    {HostErrorKind::kBadSeek, "Seek error"},
    {HostErrorKind::kGeneralFailure, "General failure"},
};

// MS-DOS's words for the DOS error codes that pass as they come (kDosError).
struct CodeWords {
  int dos_error;
  const char* words;
};
inline constexpr CodeWords kCodeWords[] = {
    {15, "Invalid drive"},
};

// MS-DOS's words for `error` (a device failure by its device code, a
// kDosError by DOS's code, any other by its kind); nullptr when MS-DOS has
// none for it.
constexpr const char* DosFailureWords(DosErrorKind error) {
  if (error.kind == HostErrorKind::kDevice) {
    if (error.code < 0 ||
        error.code >= static_cast<int>(sizeof kDeviceWords / sizeof kDeviceWords[0])) {
      return nullptr;
    }
    return kDeviceWords[error.code];
  }
  if (error.kind == HostErrorKind::kDosError) {
    for (const CodeWords& entry : kCodeWords) {
      if (entry.dos_error == error.code) return entry.words;
    }
    return nullptr;
  }
  for (const KindWords& entry : kKindWords) {
    if (entry.kind == error.kind) return entry.words;
  }
  return nullptr;
}

}  // namespace quibtrak::dos

#endif  // QUIBTRAK_HOST_DOS_ERRORS_H_
