/*
 * Runs CollectNodeStats over statistics files written to a scratch directory, in the same loop
 * over the nodes as the run uses, and checks the sums, the stale-node notices and the totals box
 * made from them. A last test calls it directly for a file that is missing.
 */
#include "run/node_totals.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/text_channel.h"
#include "report/report.h"
#include "run/messages.h"
#include "tests/support/bbs_records.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Statistics dated date with figures derived from seed.
NodeStatsFields Stats(const std::string& date, int seed) {
  // Each figure is a different multiple or offset of seed, so that two fields swapped on the way
  // show up in the sums: seed 3 gives 3 calls, 3000 down and 300 up today, and 4 calls, 6000 down
  // and 600 up yesterday.
  NodeStatsFields s;
  s.StatsDate = CountedString(date);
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
  // Nodes count from 1, so a node_count of 0 skips the loop and leaves the totals at their initial
  // values.
  for (unsigned n = 1; n <= node_count; ++n) {
    bool current = false;
    EXPECT_TRUE(CollectNodeStats(test::HostFiles(), CountedString(scratch.path() + "/"),
                                 n, CountedString(today_stamp), &collected.totals,
                                 &current, &failure))
        << failure;
    // The run writes this notice to the console at the same point; here the notices are joined so
    // that their order can be checked too.
    if (!current) collected.notices += StaleNodeNotice(n).View();
  }
  TextChannel report;
  EXPECT_TRUE(report.Create(test::HostFiles(), scratch.Path("report.pcb"),
                            FileSite::kReport, &failure))
      << failure;
  EXPECT_TRUE(WriteTotalsBox(report, collected.totals, &failure)) << failure;
  EXPECT_TRUE(report.Close(&failure)) << failure;
  collected.box = ReadFile(scratch.Path("report.pcb"));
  return collected;
}

// Nodes 1 and 4 carry today's stamp, so the sums come from seeds 1 and 3: 100 + 300 = 400 up and
// 1000 + 3000 = 4000 down today, 2 + 4 = 6 calls yesterday.
TEST(CollectNodeStatsTest, SumsTheNodesDatedTodayAndNamesTheOthers) {
  ScratchDir scratch;
  WriteFile(scratch.Path("bbs1.dat"), test::StatsBytes(Stats("03-09-97", 1)));
  // The stamp is compared as text, so a four-digit year, or slashes in the next file, makes the
  // node stale although the day is the same. Seed 1000 would swell the sums visibly if either were
  // added.
  WriteFile(scratch.Path("bbs2.dat"), test::StatsBytes(Stats("03-09-1997", 1000)));
  WriteFile(scratch.Path("bbs3.dat"), test::StatsBytes(Stats("03/09/97", 1000)));
  WriteFile(scratch.Path("bbs4.dat"), test::StatsBytes(Stats("03-09-97", 3)));

  const Collected collected = CollectTotalsOf(scratch, 4, "03-09-97");

  EXPECT_EQ(collected.notices, "Node#2 not up-to-date...Node#3 not up-to-date...");
  EXPECT_EQ(collected.totals.UpToday, 400);
  EXPECT_EQ(collected.totals.DownToday, 4000);
  EXPECT_EQ(collected.totals.CallsToday, 4);
  EXPECT_EQ(collected.totals.UpYesterday, 800);
  EXPECT_EQ(collected.totals.DownYesterday, 8000);
  EXPECT_EQ(collected.totals.CallsYesterday, 6);
  std::string expected;
  for (const std::string& line :
       test::TotalsBoxLines("400", "4,000", "4", "800", "8,000", "6")) {
    expected += line + "\r\n";
  }
  EXPECT_EQ(collected.box, expected);
}

// With no statistics file on disk, an attempt to read one would fail the EXPECT_TRUE in
// CollectTotalsOf.
TEST(CollectNodeStatsTest, NoNodesReadsNothing) {
  ScratchDir scratch;  // holds no statistics file at all
  const Collected collected = CollectTotalsOf(scratch, 0, "03-09-97");
  EXPECT_EQ(collected.notices, "");
  std::string expected;
  for (const std::string& line : test::TotalsBoxLines("0", "0", "0", "0", "0", "0")) {
    expected += line + "\r\n";
  }
  EXPECT_EQ(collected.box, expected);
}

TEST(CollectNodeStatsTest, AMissingStatisticsFileFailsAndAddsNothing) {
  ScratchDir scratch;  // no bbs3.dat
  DailyTotals totals;
  // A start value other than 0 tells totals left alone from totals that were cleared.
  totals.CallsToday = 7;
  bool current = true;
  RunFailure failure;
  EXPECT_FALSE(CollectNodeStats(test::HostFiles(), CountedString(scratch.path() + "/"), 3,
                                CountedString("03-09-97"), &totals, &current, &failure));
  // Number 2 is the missing file in a directory that exists; the reason has to name the file so
  // that the operator can find the node.
  EXPECT_EQ(failure.number, 2);
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "1200:0010");
  EXPECT_NE(failure.reason.View().find("bbs3.dat"), std::string_view::npos) << failure;
  EXPECT_EQ(totals.CallsToday, 7);
}

}  // namespace
}  // namespace quibtrak
