/*
 * Pins the exact text of the run-error message, then runs RunError in a death test to check its
 * exit status and what lands on each output stream.
 */
#include "common/run_error.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ExitLikeChild;

TEST(RunErrorTest, MessageHasThreeDigitsAndAnUpperCaseHexLocation) {
  EXPECT_EQ(FormatRunErrorMessage(2, {FileSite::kNodeConfig, FileOp::kOpen}),
            "Runtime error 002 at 1000:0010.\r\n");
  EXPECT_EQ(FormatRunErrorMessage(203, {FileSite::kCallerLog, FileOp::kAllocate}),
            "Runtime error 203 at 1100:0090.\r\n");
  // The location is the FileSite value, a colon and the FileOp value: kHeader 0x2100 and kWrite
  // 0x0080 give 2100:0080.
  EXPECT_EQ(FormatRunErrorMessage(101, {FileSite::kHeader, FileOp::kWrite}),
            "Runtime error 101 at 2100:0080.\r\n");
}

TEST(RunErrorDeathTest, ExitsWithTheNumberAndGivesTheReason) {
  QUIBTRAK_SKIP_WITHOUT_FORK();
  // One pattern covers both streams: the reason line comes first, then the caught standard output
  // behind "stdout: ", with ^ and $ ruling out extra text.
  EXPECT_EXIT(ExitLikeChild([] {
                RunError(156, {FileSite::kNodeStats, FileOp::kSeek},
                         "C:\\BBS\\DATA\\bbs1.dat: it moved");
              }),
              ::testing::ExitedWithCode(156),
              "^quibtrak: C:\\\\BBS\\\\DATA\\\\bbs1\\.dat: it moved\n"
              "stdout: Runtime error 156 at 1200:0030\\.\r\n$");
  // Without a reason standard error stays silent.
  EXPECT_EXIT(ExitLikeChild([] {
                RunError(5, {FileSite::kReport, FileOp::kCreate}, "");
              }),
              ::testing::ExitedWithCode(5),
              "^stdout: Runtime error 005 at 2000:0070\\.\r\n$");
}

}  // namespace
}  // namespace quibtrak
