/*
 * Checks KindOfWindowsError, a pure function, against a table of error codes and the kinds they
 * must give. No file is opened and no system call has to fail for it.
 */
#include "host/windows_errors.h"

#include <gtest/gtest.h>

namespace quibtrak::windows {
namespace {

using K = HostErrorKind;

TEST(WindowsErrors, EveryCodeToldApartHasItsKind) {
  // The codes stand as plain numbers, so a row checks the value behind a case label and not just
  // its name. Each label of the switch has a row here; one added there goes unchecked until it
  // gets its own. Near neighbours may differ: 30, a read fault, gives kIo, while 29, a write
  // fault, gives kWriteFault. The rows 31, 50 and 0 have no label and must reach the default,
  // kOther.
  const struct {
    DWORD err;
    K kind;
  } cases[] = {
      {2, K::kNotFound},         // ERROR_FILE_NOT_FOUND
      {3, K::kPathNotFound},     // ERROR_PATH_NOT_FOUND
      {15, K::kPathNotFound},    // ERROR_INVALID_DRIVE
      {123, K::kPathNotFound},   // ERROR_INVALID_NAME
      {161, K::kPathNotFound},   // ERROR_BAD_PATHNAME
      {206, K::kPathNotFound},   // ERROR_FILENAME_EXCED_RANGE
      {267, K::kPathNotFound},   // ERROR_DIRECTORY
      {53, K::kPathNotFound},    // ERROR_BAD_NETPATH
      {67, K::kPathNotFound},    // ERROR_BAD_NET_NAME
      {4, K::kTooManyFiles},     // ERROR_TOO_MANY_OPEN_FILES
      {5, K::kAccessDenied},     // ERROR_ACCESS_DENIED
      {32, K::kAccessDenied},    // ERROR_SHARING_VIOLATION
      {33, K::kAccessDenied},    // ERROR_LOCK_VIOLATION
      {82, K::kAccessDenied},    // ERROR_CANNOT_MAKE
      {6, K::kBadHandle},        // ERROR_INVALID_HANDLE
      {8, K::kNoMemory},         // ERROR_NOT_ENOUGH_MEMORY
      {14, K::kNoMemory},        // ERROR_OUTOFMEMORY
      {19, K::kWriteProtected},  // ERROR_WRITE_PROTECT
      {21, K::kNotReady},        // ERROR_NOT_READY
      {112, K::kNoSpace},        // ERROR_DISK_FULL
      {39, K::kNoSpace},         // ERROR_HANDLE_DISK_FULL
      {25, K::kBadSeek},         // ERROR_SEEK
      {131, K::kBadSeek},        // ERROR_NEGATIVE_SEEK
      {132, K::kBadSeek},        // ERROR_SEEK_ON_DEVICE
      {30, K::kIo},              // ERROR_READ_FAULT
      {23, K::kIo},              // ERROR_CRC
      {27, K::kIo},              // ERROR_SECTOR_NOT_FOUND
      {29, K::kWriteFault},      // ERROR_WRITE_FAULT
      {80, K::kNameTaken},       // ERROR_FILE_EXISTS
      {183, K::kNameTaken},      // ERROR_ALREADY_EXISTS
      {109, K::kReaderGone},     // ERROR_BROKEN_PIPE
      {232, K::kReaderGone},     // ERROR_NO_DATA
      {31, K::kOther},           // ERROR_GEN_FAILURE
      {50, K::kOther},           // ERROR_NOT_SUPPORTED
      {0, K::kOther},
  };
  for (const auto& c : cases) {
    // The code is printed because all rows share this one check.
    EXPECT_EQ(KindOfWindowsError(c.err), c.kind) << "Windows error " << c.err;
  }
}

}  // namespace
}  // namespace quibtrak::windows
