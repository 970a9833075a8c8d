#include "errors/error_mapping.h"

#include <gtest/gtest.h>

namespace quibtrak {
namespace {

using K = HostErrorKind;
using Op = HostOperation;

struct MappingCase {
  K kind;
  int code;
  int open;        // kOpen
  int create;      // kCreate
  int read;        // kRead, kSeek and kClose alike
  int write;       // kWrite
  int completing;  // kCloseWritten
};

TEST(ErrorMapping, EveryKindInEveryOperation) {
  const MappingCase cases[] = {
      {K::kNotFound, 0, 2, 2, 2, 101, 162},
      {K::kPathNotFound, 0, 3, 3, 3, 101, 162},
      {K::kTooManyFiles, 0, 4, 4, 4, 101, 162},
      {K::kAccessDenied, 0, 5, 5, 5, 5, 162},
      {K::kBadHandle, 0, 6, 6, 6, 101, 6},
      {K::kNoMemory, 0, 8, 8, 8, 101, 8},
      {K::kWriteProtected, 0, 150, 150, 150, 101, 162},
      {K::kNotReady, 0, 152, 152, 152, 101, 162},
      {K::kNoSpace, 0, 101, 101, 162, 101, 101},
      {K::kShortWrite, 0, 101, 101, 101, 101, 101},
      {K::kIo, 0, 161, 161, 161, 101, 101},
      {K::kWriteFault, 0, 161, 101, 161, 101, 101},
      {K::kBadSeek, 0, 156, 156, 156, 101, 156},
      {K::kInvalidArgument, 0, 162, 162, 156, 101, 156},
      // A link is no file to open (3), and a report is never created
      // through one (5).
      {K::kLinkInTheWay, 0, 3, 5, 162, 101, 162},
      // A device failure: 150 plus its device code, a write's too.
      {K::kDevice, 0, 150, 150, 150, 150, 150},
      {K::kDevice, 2, 152, 152, 152, 152, 152},
      {K::kDevice, 12, 162, 162, 162, 162, 162},
      {K::kGeneralFailure, 0, 162, 162, 162, 101, 162},
      // A DOS code that is none of the kinds passes as it comes.
      {K::kDosError, 15, 15, 15, 15, 101, 15},
      // A name taken and a reader gone are told as any other failure.
      {K::kNameTaken, 0, 162, 162, 162, 101, 162},
      {K::kReaderGone, 0, 162, 162, 162, 101, 162},
      {K::kOther, 0, 162, 162, 162, 101, 162},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << static_cast<int>(c.kind) << ", code " << c.code);
    EXPECT_EQ(RunErrorNumber(c.kind, Op::kOpen, c.code), c.open);
    EXPECT_EQ(RunErrorNumber(c.kind, Op::kCreate, c.code), c.create);
    EXPECT_EQ(RunErrorNumber(c.kind, Op::kRead, c.code), c.read);
    EXPECT_EQ(RunErrorNumber(c.kind, Op::kSeek, c.code), c.read);
    EXPECT_EQ(RunErrorNumber(c.kind, Op::kClose, c.code), c.read);
    EXPECT_EQ(RunErrorNumber(c.kind, Op::kWrite, c.code), c.write);
    EXPECT_EQ(RunErrorNumber(c.kind, Op::kCloseWritten, c.code), c.completing);
  }
}

TEST(ErrorMapping, AFailureIsMappedByItsKindOperationAndCode) {
  HostFailure failure;
  failure.kind = K::kDevice;
  failure.operation = Op::kWrite;
  failure.code = 10;
  EXPECT_EQ(RunErrorNumber(failure), 160);
  failure.kind = K::kNotFound;
  failure.operation = Op::kOpen;
  EXPECT_EQ(RunErrorNumber(failure), 2);
}

}  // namespace
}  // namespace quibtrak
