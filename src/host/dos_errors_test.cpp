// How a failed DOS call becomes a run-error number (the critical-error path
// cannot be raised under DOSBox: its numbers are checked here).
#include "host/dos_errors.h"

#include <gtest/gtest.h>

namespace quibtrak::dos {
namespace {

struct NumberCase {
  int dos_error;
  int device_code;  // -1: no critical error during the call
  int number;
};

TEST(DosErrors, RunErrorNumbers) {
  const NumberCase cases[] = {
      // DOS's own codes pass as they come.
      {2, -1, 2},
      {3, -1, 3},
      {4, -1, 4},
      {5, -1, 5},
      {6, -1, 6},
      {15, -1, 15},
      // After the handler failed the call: 150 plus the device error code,
      // whatever code DOS gave the call.
      {83, 0, 150},
      {83, 2, 152},
      {83, 4, 154},
      {83, 6, 156},
      {83, 8, 158},
      {83, 10, 160},
      {83, 11, 161},
      {83, 12, 162},
      {5, 0, 150},
      {21, 2, 152},
      // "Fail on INT 24" with no device code kept: a general failure.
      {83, -1, 162},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(RunErrorNumber(c.dos_error, c.device_code), c.number)
        << "DOS error " << c.dos_error << ", device code " << c.device_code;
  }
}

TEST(DosErrors, WriteErrorNumbers) {
  EXPECT_EQ(WriteErrorNumber(-1), 101);  // a full disk: fewer bytes written
  EXPECT_EQ(WriteErrorNumber(0), 150);   // write-protected disk
  EXPECT_EQ(WriteErrorNumber(2), 152);   // drive not ready
  EXPECT_EQ(WriteErrorNumber(10), 160);  // write fault
}

}  // namespace
}  // namespace quibtrak::dos
