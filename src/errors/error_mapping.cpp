#include "errors/error_mapping.h"

#include "errors/error_numbers.h"

namespace quibtrak {

namespace {

// The run-error number of kind in opening or creating a file, in reading,
// seeking or closing a read file, and in completing a written file (closing,
// cutting or putting it in place); a kind not here is 162 (a name taken, a
// reader gone, any other failure), a write's 101.
struct KindNumbers {
  HostErrorKind kind;
  int open;
  int other;
  int completing;
};

constexpr KindNumbers kKindNumbers[] = {
    {HostErrorKind::kNotFound, kErrorFileNotFound, kErrorFileNotFound,
     kErrorGeneralFailure},
    {HostErrorKind::kPathNotFound, kErrorPathNotFound, kErrorPathNotFound,
     kErrorGeneralFailure},
    {HostErrorKind::kTooManyFiles, kErrorTooManyOpenFiles, kErrorTooManyOpenFiles,
     kErrorGeneralFailure},
    {HostErrorKind::kAccessDenied, kErrorAccessDenied, kErrorAccessDenied,
     kErrorGeneralFailure},
    {HostErrorKind::kBadHandle, kErrorInvalidHandle, kErrorInvalidHandle,
     kErrorInvalidHandle},
    {HostErrorKind::kNoMemory, kErrorNotEnoughMemory, kErrorNotEnoughMemory,
     kErrorNotEnoughMemory},
    {HostErrorKind::kWriteProtected, kErrorWriteProtected, kErrorWriteProtected,
     kErrorGeneralFailure},
    {HostErrorKind::kNotReady, kErrorDriveNotReady, kErrorDriveNotReady,
     kErrorGeneralFailure},
    {HostErrorKind::kNoSpace, kErrorShortWrite, kErrorGeneralFailure, kErrorShortWrite},
    {HostErrorKind::kShortWrite, kErrorShortWrite, kErrorShortWrite, kErrorShortWrite},
    {HostErrorKind::kIo, kErrorReadFault, kErrorReadFault, kErrorShortWrite},
    {HostErrorKind::kWriteFault, kErrorReadFault, kErrorReadFault, kErrorShortWrite},
    {HostErrorKind::kBadSeek, kErrorSeek, kErrorSeek, kErrorSeek},
    {HostErrorKind::kInvalidArgument, kErrorGeneralFailure, kErrorSeek, kErrorSeek},
    {HostErrorKind::kLinkInTheWay, kErrorPathNotFound, kErrorGeneralFailure,
     kErrorGeneralFailure},
};

}  // namespace

int RunErrorNumber(HostErrorKind kind, HostOperation operation, int code) {
  if (kind == HostErrorKind::kDevice) return kErrorDeviceBase + code;
  if (operation == HostOperation::kWrite) {
    return kind == HostErrorKind::kAccessDenied ? kErrorAccessDenied : kErrorShortWrite;
  }
  // A report is never created through a symbolic link, nor over a file the
  // system's write fault keeps from being made.
  if (operation == HostOperation::kCreate && kind == HostErrorKind::kLinkInTheWay) {
    return kErrorAccessDenied;
  }
  if (operation == HostOperation::kCreate && kind == HostErrorKind::kWriteFault) {
    return kErrorShortWrite;
  }
  if (kind == HostErrorKind::kDosError) return code;
  for (const KindNumbers& entry : kKindNumbers) {
    if (entry.kind != kind) continue;
    switch (operation) {
      case HostOperation::kOpen:
      case HostOperation::kCreate:
        return entry.open;
      case HostOperation::kCloseWritten:
        return entry.completing;
      default:
        return entry.other;
    }
  }
  return kErrorGeneralFailure;
}

}  // namespace quibtrak
