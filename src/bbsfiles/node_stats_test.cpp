/*
 * Checks the statistics code in three steps: naming a node's file and laying out its record,
 * reading that record from real files in a scratch directory, and matching dates and adding
 * figures for the daily totals. One sample with distinct figures serves both the layout and the
 * file tests, so a swapped field shows up in either.
 */
#include "bbsfiles/node_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/coding.h"
#include "tests/support/bbs_records.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ScratchDir;
using test::WriteFile;

TEST(NodeStatsTest, NameIsDataPathBbsNumberDat) {
  EXPECT_EQ(NodeStatsName(CountedString("C:\\BBS\\DATA\\"), 12).View(),
            "C:\\BBS\\DATA\\bbs12.dat");
  // Without a trailing backslash the directory's last part runs into the file name, since the name
  // is joined as it stands.
  EXPECT_EQ(NodeStatsName(CountedString("C:\\BBS\\DATA"), 1).View(),
            "C:\\BBS\\DATAbbs1.dat");
  EXPECT_EQ(NodeStatsName(CountedString(""), 255).View(), "bbs255.dat");
}

// Statistics whose every figure is a value of its own.
NodeStatsFields SampleStats() {
  // Negative, largest and mixed-byte values are included, so a wrong sign, width or byte order
  // changes at least one figure.
  return test::Stats("01-05-96", -1, 0x11223344, 1000, 0x0102, -1000, 0x7FFFFFFF);
}

// The six figures of a node's statistics or of the totals, in record order:
// calls, down and up today, then yesterday.
template <typename Figures>
std::vector<int64_t> SixFigures(const Figures& f) {
  // Widening to 64 bits lets the record's narrower figures and the totals be compared with the
  // same kind of list.
  return {f.CallsToday,     f.DownToday,     f.UpToday,
          f.CallsYesterday, f.DownYesterday, f.UpYesterday};
}

TEST(NodeStatsTest, FieldsSitAtTheirOwnOffsets) {
  NodeStatsRecord record;
  // A fill that is neither 0 nor a stored value shows which bytes the encoder left alone.
  record.fill(0xAA);
  EncodeNodeStats(SampleStats(), record);
  const uint8_t* bytes = record.data();
  EXPECT_EQ(bytes[0], 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 1, 8), "01-05-96");
  EXPECT_EQ(bytes[10], 0xFF);
  EXPECT_EQ(bytes[11], 0xFF);
  EXPECT_EQ(bytes[18], 0x44);
  EXPECT_EQ(bytes[21], 0x11);
  EXPECT_EQ(DecodeI32(bytes + 22), 1000);
  EXPECT_EQ(bytes[104], 0x02);
  EXPECT_EQ(bytes[105], 0x01);
  EXPECT_EQ(DecodeI32(bytes + 114), -1000);
  EXPECT_EQ(DecodeI32(bytes + 118), 0x7FFFFFFF);
  // These lie right beside the fields, plus the record's last byte. Byte 9 follows the length byte
  // and eight characters of the date, so a longer write would overwrite the fill.
  for (size_t unused : {9u, 12u, 26u, 103u, 106u, 113u, 122u, 349u}) {
    EXPECT_EQ(bytes[unused], 0xAA) << unused;
  }

  const NodeStatsFields back = DecodeNodeStats(record);
  EXPECT_EQ(back.StatsDate.View(), "01-05-96");
  EXPECT_EQ(SixFigures(back),
            (std::vector<int64_t>{-1, 0x11223344, 1000, 0x0102, -1000, 0x7FFFFFFF}));
}

class ReadNodeStatsTest : public ::testing::Test {
 protected:
  // The slash is needed because the name is built without adding a separator.
  CountedString DataPath() const { return CountedString(scratch_.path() + "/"); }

  ScratchDir scratch_;
};

TEST_F(ReadNodeStatsTest, ReadsTheFirst350Bytes) {
  const std::string first = test::StatsBytes(SampleStats());
  // With 400 bytes more the file is longer than one record, and the read must still succeed and
  // take the first 350 only.
  WriteFile(scratch_.Path("bbs2.dat"), first + std::string(400, '\x33'));
  NodeStatsRecord record;
  RunFailure failure;
  ASSERT_TRUE(ReadNodeStats(test::HostFiles(), DataPath(), 2, record, &failure))
      << failure;
  EXPECT_EQ(std::string(record.begin(), record.end()), first);
}

struct ReadFailureCase {
  unsigned node;
  int number;
  const char* site;
  const char* name;  // what the reason names
};

TEST_F(ReadNodeStatsTest, ShortOrMissingFileFails) {
  // One byte short of a record, so node 1's file opens but cannot fill the buffer, while node 2
  // has no file at all. The two failures must differ in number and site.
  WriteFile(scratch_.Path("bbs1.dat"), std::string(349, '\0'));
  const ReadFailureCase cases[] = {
      {1, 100, "1200:0040", "bbs1.dat"},
      {2, 2, "1200:0010", "bbs2.dat"},
  };
  for (const ReadFailureCase& c : cases) {
    SCOPED_TRACE(c.node);
    NodeStatsRecord record;
    RunFailure failure;
    EXPECT_FALSE(ReadNodeStats(test::HostFiles(), DataPath(), c.node, record, &failure));
    EXPECT_EQ(failure.number, c.number);
    EXPECT_EQ(FormatErrorSite(failure.site).View(), c.site);
    EXPECT_NE(failure.reason.View().find(c.name), std::string_view::npos) << failure;
  }
}

TEST(DailyTotalsTest, TodayStampIsMonthDayTwoDigitYear) {
  const std::pair<CalendarDate, const char*> cases[] = {
      {{1996, 1, 5}, "01-05-96"},
      {{2004, 12, 31}, "12-31-04"},
      {{2000, 10, 1}, "10-01-00"},
  };
  for (const auto& [date, expected] : cases) {
    EXPECT_EQ(MakeTodayStamp(date).View(), expected) << expected;
  }
}

TEST(DailyTotalsTest, OnlyTheExactStampCountsAsToday) {
  const CountedString today = MakeTodayStamp({1996, 1, 5});
  EXPECT_TRUE(CountedString("01-05-96") == today);
  // Equality compares length and bytes, so a missing zero, a four-digit year, other separators or
  // one trailing space is enough to differ.
  for (const char* other : {"1-5-96", "01-05-1996", "01/05/96", "01-05-96 ", ""}) {
    EXPECT_FALSE(CountedString(other) == today) << other;
  }
}

TEST(DailyTotalsTest, AddNodeStatsSumsEachFigureWithoutWrapping) {
  NodeStatsFields node;
  node.CallsToday = -1;
  node.DownToday = 2;
  node.UpToday = 2000000000;
  node.CallsYesterday = 3;
  node.DownYesterday = 4;
  node.UpYesterday = 5;
  DailyTotals totals;
  totals.CallsToday = 10;
  AddNodeStats(totals, node);
  AddNodeStats(totals, node);
  // Adding the node twice gives 10 - 1 - 1 = 8 calls and 4000000000 for UpToday, which is past the
  // signed 32-bit limit of 2147483647 and needs the 64-bit sums.
  EXPECT_EQ(SixFigures(totals), (std::vector<int64_t>{8, 4, 4000000000, 6, 8, 10}));
}

}  // namespace
}  // namespace quibtrak
