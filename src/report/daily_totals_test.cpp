/*
 * Checks the daily totals from the date stamp to the finished report file. The first tests call
 * the stamp, sum, box and notice functions directly with hand-made figures. The CollectNodeStats
 * tests write statistics files into a scratch directory and run the real reading code over them;
 * CollectTotalsOf drives the loop over the nodes and writes the box, so that sums, notices and
 * report bytes can be compared together.
 */
#include "report/daily_totals.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/text_channel.h"
#include "report/report.h"
#include "tests/support/bbs_records.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

TEST(DailyTotalsTest, TodayStampIsMonthDayTwoDigitYear) {
  // The years 2004 and 2000 would lose a zero if the last two digits were handled as a number
  // instead of as text.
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
  // The comparison is on exact text: missing zeros, a four-digit year, other separators, a
  // trailing space and an empty date each make a node stale, even where a person would read the
  // same day.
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
  // Adding the same node twice shows that the sums build on what is there: CallsToday goes 10, 9,
  // 8. UpToday reaches 4,000,000,000, past the largest signed 32-bit value of 2,147,483,647, so
  // the sums have to be 64-bit.
  AddNodeStats(totals, node);
  AddNodeStats(totals, node);
  EXPECT_EQ(totals.CallsToday, 8);
  EXPECT_EQ(totals.DownToday, 4);
  EXPECT_EQ(totals.UpToday, 4000000000);
  EXPECT_EQ(totals.CallsYesterday, 6);
  EXPECT_EQ(totals.DownYesterday, 8);
  EXPECT_EQ(totals.UpYesterday, 10);
  // Element 1 is the line for today. The figure has 13 characters in a column of width 15, which
  // is padded to 16, so three spaces follow the one that belongs to " UL: ".
  EXPECT_NE(
      std::string(FormatTotalsBox(totals)[1].View()).find(" UL:    4,000,000,000 @X01|"),
      std::string::npos);
}

// The four lines as strings.
std::array<std::string, 4> BoxText(const DailyTotals& totals) {
  const std::array<CountedString, 4> box = FormatTotalsBox(totals);
  std::array<std::string, 4> text;
  for (size_t i = 0; i < 4; ++i) text[i] = std::string(box[i].View());
  return text;
}

// line without its "@Xhh" colour codes.
std::string WithoutColourCodes(const std::string& line) {
  std::string plain;
  for (size_t i = 0; i < line.size(); ++i) {
    // A code is skipped only when all four of its characters are there; the bound still admits one
    // at the very end of the line, such as the closing "@X07".
    if (line.compare(i, 2, "@X") == 0 && i + 3 < line.size()) {
      // The loop's own increment skips the fourth character.
      i += 3;
    } else {
      plain.push_back(line[i]);
    }
  }
  return plain;
}

TEST(DailyTotalsTest, BoxOfZeros) {
  // A lone zero gets as many spaces as the width asked for (15, 17 and 9), so each column is one
  // character wider than its width.
  const std::array<std::string, 4> expected = {
      "@X01.---------v----------------------v------------------------v------"
      "-------------.",
      "@X01|@X06  today  @X01|@X06 UL: " + std::string(15, ' ') + "0 @X01|@X06 DL: " +
          std::string(17, ' ') + "0 @X01|@X06 calls: " + std::string(9, ' ') + "0 @X01|",
      "@X01|@X06yesterday@X01|@X06 UL: " + std::string(15, ' ') + "0 @X01|@X06 DL: " +
          std::string(17, ' ') + "0 @X01|@X06 calls: " + std::string(9, ' ') + "0 @X01|",
      "@X01`---------^----------------------^------------------------^------"
      "-------------'@X07",
  };
  EXPECT_EQ(BoxText(DailyTotals{}), expected);
}

TEST(DailyTotalsTest, FiguresAreGroupedAndRightAligned) {
  DailyTotals totals;
  // The figures cover two commas, three commas with a value too large for 32 bits, one comma, a
  // minus sign, and two numbers too short for any comma.
  totals.UpToday = 1234567;
  totals.DownToday = 4000000000;
  totals.CallsToday = 1234;
  totals.UpYesterday = -1;
  totals.DownYesterday = 999;
  totals.CallsYesterday = 12;
  const std::array<std::string, 4> box = BoxText(totals);
  EXPECT_EQ(box, test::TotalsBoxLines("1,234,567", "4,000,000,000", "1,234", "-1", "999",
                                      "12"));
  for (const std::string& line : box) {
    // Colour codes take no room on the screen, so the lines are measured without them. All four
    // must be 79 characters wide, or the right border would be ragged.
    EXPECT_EQ(WithoutColourCodes(line).size(), 79u) << line;
  }
}

TEST(DailyTotalsTest, StaleNodeNotice) {
  EXPECT_EQ(StaleNodeNotice(2).View(), "Node#2 not up-to-date...");
  EXPECT_EQ(StaleNodeNotice(255).View(), "Node#255 not up-to-date...");
}

// Statistics dated date with figures derived from seed.
NodeStatsFields Stats(const std::string& date, int seed) {
  NodeStatsFields s;
  s.StatsDate = CountedString(date);
  // Each figure is derived differently from the seed, so swapped fields show up in the sums. Seed
  // 3 gives 3 calls, 3000 down and 300 up for today, and 4, 6000 and 600 for yesterday.
  s.CallsToday = static_cast<int16_t>(seed);
  s.DownToday = seed * 1000;
  s.UpToday = seed * 100;
  s.CallsYesterday = static_cast<int16_t>(seed + 1);
  s.DownYesterday = seed * 2000;
  s.UpYesterday = seed * 200;
  return s;
}

// What CollectNodeStats found over the statistics files in scratch for
// nodes 1 to node_count, as the run collects them, and the box WriteTotalsBox
// wrote of it to scratch/report.pcb.
struct Collected {
  DailyTotals totals;
  std::string notices;  // the stale nodes' notices, one after the other
  std::string box;      // the report's bytes
};

Collected CollectTotalsOf(const ScratchDir& scratch, uint8_t node_count,
                          const char* today_stamp) {
  Collected collected;
  RunFailure failure;
  // The counter is wider than node_count on purpose: a uint8_t would wrap from 255 to 0 and the
  // loop would never end for 255 nodes.
  for (unsigned n = 1; n <= node_count; ++n) {
    bool current = false;
    // The data path is given with its closing slash. A failed read is reported here, but the loop
    // goes on to the next node.
    EXPECT_TRUE(CollectNodeStats(CountedString(scratch.path() + "/"), n,
                                 CountedString(today_stamp), test::HostFiles(),
                                 &collected.totals, &current, &failure))
        << failure;
    if (!current) collected.notices += StaleNodeNotice(n).View();
  }
  TextChannel report;
  EXPECT_TRUE(report.Create(test::HostFiles(), scratch.Path("report.pcb"),
                            FileSite::kReport, &failure))
      << failure;
  EXPECT_TRUE(WriteTotalsBox(report, collected.totals, &failure)) << failure;
  // The report is closed before it is read back, so the comparison sees the finished file.
  EXPECT_TRUE(report.Close(&failure)) << failure;
  collected.box = ReadFile(scratch.Path("report.pcb"));
  return collected;
}

TEST(CollectNodeStatsTest, SumsTheNodesDatedTodayAndNamesTheOthers) {
  ScratchDir scratch;
  WriteFile(scratch.Path("bbs1.dat"), test::StatsBytes(Stats("03-09-97", 1)));
  // The stale nodes carry the large seed 1000, so counting either of them by mistake would swamp
  // the expected sums.
  WriteFile(scratch.Path("bbs2.dat"), test::StatsBytes(Stats("03-09-1997", 1000)));
  WriteFile(scratch.Path("bbs3.dat"), test::StatsBytes(Stats("03/09/97", 1000)));
  WriteFile(scratch.Path("bbs4.dat"), test::StatsBytes(Stats("03-09-97", 3)));

  const Collected collected = CollectTotalsOf(scratch, 4, "03-09-97");

  EXPECT_EQ(collected.notices, "Node#2 not up-to-date...Node#3 not up-to-date...");
  // Only seeds 1 and 3 count: 100 + 300 up and 1000 + 3000 down. Yesterday's calls are (1 + 1) +
  // (3 + 1) = 6.
  EXPECT_EQ(collected.totals.UpToday, 400);
  EXPECT_EQ(collected.totals.DownToday, 4000);
  EXPECT_EQ(collected.totals.CallsToday, 4);
  EXPECT_EQ(collected.totals.UpYesterday, 800);
  EXPECT_EQ(collected.totals.DownYesterday, 8000);
  EXPECT_EQ(collected.totals.CallsYesterday, 6);
  std::string expected;
  for (const std::string& line :
       test::TotalsBoxLines("400", "4,000", "4", "800", "8,000", "6")) {
    // Each line of the box ends in CR LF in the report, the last one included.
    expected += line + "\r\n";
  }
  EXPECT_EQ(collected.box, expected);
}

TEST(CollectNodeStatsTest, NoNodesReadsNothing) {
  ScratchDir scratch;  // holds no statistics file at all
  // With a count of 0 the loop body never runs, so the empty directory causes no failure and a box
  // of zeros is still written.
  const Collected collected = CollectTotalsOf(scratch, 0, "03-09-97");
  EXPECT_EQ(collected.notices, "");
  std::string expected;
  for (const std::string& line : BoxText(DailyTotals{})) expected += line + "\r\n";
  EXPECT_EQ(collected.box, expected);
}

TEST(CollectNodeStatsTest, AMissingStatisticsFileFailsAndAddsNothing) {
  ScratchDir scratch;  // no bbs3.dat
  DailyTotals totals;
  // A starting value other than 0 shows that the failed read neither adds to the totals nor resets
  // them.
  totals.CallsToday = 7;
  bool current = true;
  RunFailure failure;
  EXPECT_FALSE(CollectNodeStats(CountedString(scratch.path() + "/"), 3,
                                CountedString("03-09-97"), test::HostFiles(), &totals,
                                &current, &failure));
  EXPECT_EQ(failure.number, 2);
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "1200:0010");
  // The reason must name the file, so that the user can tell which node's statistics are missing.
  EXPECT_NE(failure.reason.View().find("bbs3.dat"), std::string_view::npos) << failure;
  EXPECT_EQ(totals.CallsToday, 7);
}

}  // namespace
}  // namespace quibtrak
