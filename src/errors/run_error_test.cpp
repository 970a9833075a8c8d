/*
 * Pins the exact text of run-error messages, then the number and site formatters on their own, and
 * last how FailRun fills a RunFailure. The expected strings spell out the FileSite and FileOp
 * values, so changing one of those enumerators breaks these tests.
 */
#include "errors/run_error.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

TEST(RunErrorTest, MessageHasThreeDigitsAndAnUpperCaseHexLocation) {
  EXPECT_EQ(FormatRunErrorMessage(2, {FileSite::kNodeConfig, FileOp::kOpen}).View(),
            "Runtime error 002 at 1000:0010.\r\n");
  EXPECT_EQ(FormatRunErrorMessage(203, {FileSite::kCallerLog, FileOp::kAllocate}).View(),
            "Runtime error 203 at 1100:0090.\r\n");
  EXPECT_EQ(FormatRunErrorMessage(101, {FileSite::kHeader, FileOp::kWrite}).View(),
            "Runtime error 101 at 2100:0080.\r\n");
  // 36 has no name in ErrorNumber; the formatter takes a plain int and needs none.
  EXPECT_EQ(FormatRunErrorMessage(36, {FileSite::kReport, FileOp::kCreate}).View(),
            "Runtime error 036 at 2000:0070.\r\n");
}

TEST(RunErrorTest, NumberHasThreeDigitsAtLeastAndSiteFourHexDigitsEach) {
  EXPECT_EQ(FormatErrorNumber(0).View(), "000");
  EXPECT_EQ(FormatErrorNumber(5).View(), "005");
  EXPECT_EQ(FormatErrorNumber(36).View(), "036");
  EXPECT_EQ(FormatErrorNumber(255).View(), "255");
  // Three digits are a minimum, not a fixed width: a longer number is neither cut nor padded.
  EXPECT_EQ(FormatErrorNumber(1000).View(), "1000");
  EXPECT_EQ(FormatErrorSite({FileSite::kHeader, FileOp::kAllocate}).View(), "2100:0090");
}

TEST(RunErrorTest, AFailureCarriesItsNumberSiteAndReason) {
  RunFailure failure;
  // The false result is what lets a failing call return FailRun directly.
  EXPECT_FALSE(FailRun(&failure, 156, {FileSite::kNodeStats, FileOp::kSeek},
                       "C:\\BBS\\DATA\\bbs1.dat: it moved"));
  EXPECT_EQ(failure.number, 156);
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "1200:0030");
  EXPECT_EQ(failure.reason.View(), "C:\\BBS\\DATA\\bbs1.dat: it moved");
  // A second failure replaces the first one's reason whole.
  EXPECT_FALSE(FailRun(&failure, 5, {FileSite::kReport, FileOp::kCreate}, ""));
  EXPECT_EQ(failure.number, 5);
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "2000:0070");
  // Fails if FailRun only appended, since an empty reason would leave the first text standing.
  EXPECT_EQ(failure.reason.View(), "");
}

}  // namespace
}  // namespace quibtrak
