// How a failed DOS call is sorted into the host's kinds, and the run-error
// numbers they then give (the critical-error path cannot be raised under
// DOSBox: its numbers are checked here).
#include "host/dos_errors.h"

#include <gtest/gtest.h>

#include "common/error_mapping.h"

namespace quibtrak::dos {
namespace {

using K = HostErrorKind;

struct KindCase {
  int dos_error;
  int device_code;  // -1: no critical error during the call
  K kind;
  int code;
  int number;  // the run-error number of a read that failed so
};

TEST(DosErrors, KindsAndRunErrorNumbers) {
  const KindCase cases[] = {
      // DOS's own codes, which pass as they come.
      {2, -1, K::kNotFound, 0, 2},
      {3, -1, K::kPathNotFound, 0, 3},
      {4, -1, K::kTooManyFiles, 0, 4},
      {5, -1, K::kAccessDenied, 0, 5},
      {6, -1, K::kBadHandle, 0, 6},
      {8, -1, K::kNoMemory, 0, 8},
      {15, -1, K::kDosError, 15, 15},
      // After the handler failed the call: 150 plus the device error code,
      // whatever code DOS gave the call.
      {83, 0, K::kDevice, 0, 150},
      {83, 2, K::kDevice, 2, 152},
      {83, 4, K::kDevice, 4, 154},
      {83, 6, K::kDevice, 6, 156},
      {83, 8, K::kDevice, 8, 158},
      {83, 10, K::kDevice, 10, 160},
      {83, 11, K::kDevice, 11, 161},
      {83, 12, K::kDevice, 12, 162},
      {5, 0, K::kDevice, 0, 150},
      {21, 2, K::kDevice, 2, 152},
      // "Fail on INT 24" with no device code kept: a general failure.
      {83, -1, K::kGeneralFailure, 0, 162},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "DOS error " << c.dos_error << ", device code " << c.device_code);
    const DosErrorKind error = KindOfDosError(c.dos_error, c.device_code);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(RunErrorNumber(error.kind, HostOperation::kRead, error.code), c.number);
    EXPECT_EQ(RunErrorNumber(error.kind, HostOperation::kOpen, error.code), c.number);
  }
}

TEST(DosErrors, WriteKindsAndRunErrorNumbers) {
  const struct {
    int device_code;
    K kind;
    int number;
  } cases[] = {
      {-1, K::kShortWrite, 101},  // a full disk: fewer bytes written
      {0, K::kDevice, 150},       // write-protected disk
      {2, K::kDevice, 152},       // drive not ready
      {10, K::kDevice, 160},      // write fault
  };
  for (const auto& c : cases) {
    const DosErrorKind error = KindOfDosWriteError(c.device_code);
    EXPECT_EQ(error.kind, c.kind) << c.device_code;
    EXPECT_EQ(RunErrorNumber(error.kind, HostOperation::kWrite, error.code), c.number);
    EXPECT_EQ(RunErrorNumber(error.kind, HostOperation::kCloseWritten, error.code),
              c.number);
  }
}

}  // namespace
}  // namespace quibtrak::dos
