// How a failed DOS call becomes a run-error number. Pure functions: the DOS
// host layer uses them, the host build's unit tests check them.
#ifndef QUIBTRAK_HOST_DOS_ERRORS_H_
#define QUIBTRAK_HOST_DOS_ERRORS_H_

namespace quibtrak::dos {

// The DOS error of a call failed by a critical-error handler.
inline constexpr int kFailOnCriticalError = 83;

// The run-error number of a general failure.
inline constexpr int kGeneralFailure = 162;

// The run-error number of a DOS call that failed with dos_error, after the
// critical-error handler saw device_code during the call (-1 when it was
// not called): 150 plus the device error code after a critical error, the
// DOS error code as it comes otherwise.
constexpr int RunErrorNumber(int dos_error, int device_code) {
  if (device_code >= 0) return 150 + device_code;
  return dos_error == kFailOnCriticalError ? kGeneralFailure : dos_error;
}

// The run-error number of a write that failed or wrote less than asked:
// 150 plus the device error code after a critical error, else 101.
constexpr int WriteErrorNumber(int device_code) {
  return device_code >= 0 ? 150 + device_code : 101;
}

}  // namespace quibtrak::dos

#endif  // QUIBTRAK_HOST_DOS_ERRORS_H_
