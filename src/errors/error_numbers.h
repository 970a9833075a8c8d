// The run-error numbers: the DOS error codes the BBS's own tools show, and
// the numbers of the program's own.
#ifndef QUIBTRAK_ERRORS_ERROR_NUMBERS_H_
#define QUIBTRAK_ERRORS_ERROR_NUMBERS_H_

namespace quibtrak {

// Run-error numbers of the program's own; the rest are DOS error codes.
enum ErrorNumber : int {
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorShortRead = 100,
  kErrorShortWrite = 101,
  kErrorWriteProtected = 150,  // also the first device failure: 150 + the
                               // device code (kErrorDeviceBase)
  kErrorDriveNotReady = 152,
  kErrorSeek = 156,
  kErrorReadFault = 161,
  kErrorGeneralFailure = 162,
  kErrorHeapOverflow = 203,
};

// The run-error number of device code 0; device code n is this plus n.
inline constexpr int kErrorDeviceBase = kErrorWriteProtected;

}  // namespace quibtrak

#endif  // QUIBTRAK_ERRORS_ERROR_NUMBERS_H_
