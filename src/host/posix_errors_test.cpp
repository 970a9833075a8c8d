/*
 * Runs KindOfErrno over a table of errno values, each paired with the kind it must give, in a
 * single test.
 */
#include "host/posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quibtrak::posix {
namespace {

using K = HostErrorKind;

TEST(PosixErrors, EveryErrnoToldApartHasItsKind) {
  // Errnos that share a kind have a row each, as EMFILE and ENFILE do for kTooManyFiles. The
  // closing rows, from EAGAIN to 0, pin values that must fall to kOther.
  const struct {
    int err;
    K kind;
  } cases[] = {
      {ENOENT, K::kNotFound},
      {ENOTDIR, K::kPathNotFound},
      {ENAMETOOLONG, K::kPathNotFound},
      {EMFILE, K::kTooManyFiles},
      {ENFILE, K::kTooManyFiles},
      {EACCES, K::kAccessDenied},
      {EPERM, K::kAccessDenied},
      {EISDIR, K::kAccessDenied},
      {ETXTBSY, K::kAccessDenied},
      {EBUSY, K::kAccessDenied},
      {EBADF, K::kBadHandle},
      {ENOMEM, K::kNoMemory},
      {EROFS, K::kWriteProtected},
      {ENXIO, K::kNotReady},
      {ENODEV, K::kNotReady},
      {ENOSPC, K::kNoSpace},
      {EDQUOT, K::kNoSpace},
      {EFBIG, K::kNoSpace},
      {EIO, K::kIo},
      {ESPIPE, K::kBadSeek},
      {EINVAL, K::kInvalidArgument},
      {ELOOP, K::kLinkInTheWay},
      {EEXIST, K::kNameTaken},
      {EPIPE, K::kReaderGone},
      {EAGAIN, K::kOther},
      {EOVERFLOW, K::kOther},
      {EXDEV, K::kOther},
      {0, K::kOther},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, and the printed errno tells which row
    // failed.
    EXPECT_EQ(KindOfErrno(c.err), c.kind) << "errno " << c.err;
  }
}

}  // namespace
}  // namespace quibtrak::posix
