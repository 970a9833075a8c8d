// How a failed DOS call is sorted into the host's kinds, MS-DOS's words for
// it, and the run-error numbers they then give (the critical-error path
// cannot be raised under DOSBox: its numbers and words are checked here).
#include "host/dos_errors.h"

#include <gtest/gtest.h>

#include "errors/error_mapping.h"

namespace quibtrak::dos {
namespace {

using K = HostErrorKind;

struct KindCase {
  int dos_error;
  int device_code;  // -1: no critical error during the call
  K kind;
  int code;
  int number;         // the run-error number of a read that failed so
  const char* words;  // MS-DOS's words; nullptr: none
};

TEST(DosErrors, KindsAndRunErrorNumbers) {
  const KindCase cases[] = {
      // DOS's own codes, which pass as they come.
      {2, -1, K::kNotFound, 0, 2, "File not found"},
      {3, -1, K::kPathNotFound, 0, 3, "Path not found"},
      {4, -1, K::kTooManyFiles, 0, 4, "Too many open files"},
      {5, -1, K::kAccessDenied, 0, 5, "Access denied"},
      {6, -1, K::kBadHandle, 0, 6, "Invalid handle"},
      {8, -1, K::kNoMemory, 0, 8, "Insufficient memory"},
      {15, -1, K::kDosError, 15, 15, "Invalid drive"},
      {21, -1, K::kDosError, 21, 21, nullptr},
      // After the handler failed the call: 150 plus the device error code,
      // whatever code DOS gave the call.
      {83, 0, K::kDevice, 0, 150, "Write protect error"},
      {83, 2, K::kDevice, 2, 152, "Drive not ready"},
      {83, 4, K::kDevice, 4, 154, "Data error"},
      {83, 6, K::kDevice, 6, 156, "Seek error"},
      {83, 8, K::kDevice, 8, 158, "Sector not found"},
      {83, 10, K::kDevice, 10, 160, "Write fault"},
      {83, 11, K::kDevice, 11, 161, "Read fault"},
      {83, 12, K::kDevice, 12, 162, "General failure"},
      {83, 13, K::kDevice, 13, 163, nullptr},
      {5, 0, K::kDevice, 0, 150, "Write protect error"},
      {21, 2, K::kDevice, 2, 152, "Drive not ready"},
      // "Fail on INT 24" with no device code kept: a general failure.
      {83, -1, K::kGeneralFailure, 0, 162, "General failure"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "DOS error " << c.dos_error << ", device code " << c.device_code);
    const DosErrorKind error = KindOfDosError(c.dos_error, c.device_code);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(RunErrorNumber(error.kind, HostOperation::kRead, error.code), c.number);
    EXPECT_EQ(RunErrorNumber(error.kind, HostOperation::kOpen, error.code), c.number);
    EXPECT_STREQ(DosFailureWords(error), c.words);
  }
}

TEST(DosErrors, WriteKindsAndRunErrorNumbers) {
  const struct {
    int device_code;
    K kind;
    int number;
    const char* words;
  } cases[] = {
      {-1, K::kShortWrite, 101, "Write failed"},    // a full disk: fewer bytes written
      {0, K::kDevice, 150, "Write protect error"},  // write-protected disk
      {2, K::kDevice, 152, "Drive not ready"},
      {10, K::kDevice, 160, "Write fault"},
  };
  for (const auto& c : cases) {
    const DosErrorKind error = KindOfDosWriteError(c.device_code);
    EXPECT_EQ(error.kind, c.kind) << c.device_code;
    EXPECT_EQ(RunErrorNumber(error.kind, HostOperation::kWrite, error.code), c.number);
    EXPECT_EQ(RunErrorNumber(error.kind, HostOperation::kCloseWritten, error.code),
              c.number);
    EXPECT_STREQ(DosFailureWords(error), c.words) << c.device_code;
  }
}

TEST(DosErrors, WordsOfTheKindsTheHostDecides) {
  // A create refused before it would cut a read-only file, a directory
  // opened as a file, and a position past DOS's 32 bits.
  EXPECT_STREQ(DosFailureWords({K::kAccessDenied, 0}), "Access denied");
  EXPECT_STREQ(DosFailureWords({K::kBadSeek, 0}), "Seek error");
  EXPECT_STREQ(DosFailureWords({K::kNoSpace, 0}), nullptr);
}

}  // namespace
}  // namespace quibtrak::dos
