// The report as the BBS's callers will see it: whole "quibtrak.pcb" files
// compared byte for byte after runs of the built program.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/fixture.h"

namespace quibtrak::test {
namespace {

using expect::kClosing;
using expect::kCollecting;
using expect::kDefaultHeader;
using expect::kDefaultHeaderNote;
using expect::kGetting;
using expect::kTitles;
using expect::kUsingHeader;

// The four box lines with the given figure texts.
const auto Box = expect::TotalsBox;

// The box of an installation with no node dated today.
const std::string kZeroBox = expect::ZeroBox();

// Bob is logged first but listed last, since the report runs from the newest record back. The
// count of 10 exceeds the five records, so the whole log is listed.
TEST(ReportEndToEnd, DefaultHeaderAndEveryColumn) {
  OnOneDate([](const std::string& today) {
    Installation bbs;
    bbs.WriteConfig(2);
    // The records cover the limits of each column. Seconds are dropped, "115200" is cut to
    // "11520", the 20-letter handle to 15 characters and the location to 21. A size of 0 shows
    // "-", 999 and -5 show "0kb", 1000 "1kb", 1234567 "1.2mb", 12345678 "12mb", and 1234567890 is
    // written out in full. An "@" that begins "@X8F" or "@CLS@" becomes "?", while the one in
    // "bob@home" stays. The flags w and c share the last place, and c shows when both are given.
    bbs.WriteLog({
        Caller(1, "Bob", "Somewhere, XX", "20:01:33", "20:15:02", "14400", "ds", 0,
               2048000),
        Caller(2, "TheQuickBrownFoxJmp!", "A Very Long Location Name Here", "09:05:00",
               "09:45:10", "2400", "dupxswCc", 999, 1234567890),
        Caller(12, "Alice", "bob@home @CLS@", "23:59:59", "00:10:00", "115200", "w",
               654321, 12345678),
        Caller(100, "@X8FBlinker", "Nowhere", "7:05", "7:10", "Local", "wc", 123456789,
               -5),
        Caller(3, "Zed", "Z", "", "", "", "p", 1000, 1234567),
    });
    // The box takes these figures in another order: the third (1,234,567), the second (2,048,000),
    // the calls (12), then the last three from back to front (700, 500, 30).
    bbs.WriteStats(1, Stats(today, 12, 2048000, 1234567, 30, 500, 700));
    // Node 2 has an old date. If its 99s were added, the calls would read 111 instead of 12.
    bbs.WriteStats(2, Stats("01-01-80", 99, 99, 99, 99, 99, 99));
    const auto before = Snapshot(bbs.dir.path() + "/BBS");

    const RunResult run = bbs.Run({"1", "10"});

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(AfterBanner(run.out), kGetting + kDefaultHeaderNote + kCollecting +
                                        "Node#2 not up-to-date...Ok\r\n");
    // The stale node is reported twice in different words: as a notice on the console and as a
    // full line on standard error that names the file.
    EXPECT_EQ(run.err,
              "quibtrak: node 2's statistics (bbs2.dat) are not dated today: left out "
              "of the totals\n");
    EXPECT_EQ(bbs.Report(),
              kDefaultHeader + kTitles +
                  " 03 Zed             Z                     - (--p---)   1kb 1.2mb\r\n"
                  "Local 100 ?X8FBlinker     Nowhere               7:05-7:10 (-----c) "
                  "123mb   0kb\r\n"
                  "11520 12 Alice           bob@home ?CLS@        23:59-00:10 (-----w) "
                  "654kb  12mb\r\n"
                  "2400 02 TheQuickBrownFo A Very Long Location  09:05-09:45 (duprsc)   "
                  "0kb 1234567890\r\n"
                  "14400 01 Bob" +
                  std::string(12, ' ') + " Somewhere, XX" + std::string(8, ' ') +
                  " 20:01-20:15 (d---s-)   -   2.0mb\r\n" +
                  Box("1,234,567", "2,048,000", "12", "700", "500", "30") + kClosing);
    // The BBS's files are read, never written.
    EXPECT_EQ(Snapshot(bbs.dir.path() + "/BBS"), before);
  });
}

// A header file replaces the default header even when it is empty: that report starts straight
// with the titles, and the console still says a header is in use.
TEST(ReportEndToEnd, OperatorHeaderIsCopiedLineByLine) {
  struct Case {
    std::string name;
    std::string header;  // the file's bytes
    std::string copied;  // what the report starts with
  };
  // Only CR LF ends a line, so a lone line feed is copied as an ordinary byte, and a last line
  // without an end is given one. A line of 300 bytes keeps its first 255, and the other 45 are
  // dropped rather than carried to a new line. The 0x1A literal is split in two because "\x1AB"
  // would be read as one longer hex escape.
  const std::vector<Case> cases = {
      {"two lines", "@X0FLine one\r\nLine two\r\n", "@X0FLine one\r\nLine two\r\n"},
      {"no final line end", "A\r\nB", "A\r\nB\r\n"},
      {"empty", "", ""},
      {"lone line feed", "A\nB\r\n", "A\nB\r\n"},
      {"ends at 0x1A",
       "A\r\n\x1A"
       "B\r\n",
       "A\r\n"},
      {"code page 437", "\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n",
       "\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n"},
      {"a line over 255", std::string(300, 'h') + "\r\nX\r\n",
       std::string(255, 'h') + "\r\nX\r\n"},
  };
  for (const Case& c : cases) {
    Installation bbs;
    // With no nodes there are no statistics files to lay out, so "Ok" follows the collecting text
    // at once and the box holds zeros.
    bbs.WriteConfig(0);
    bbs.WriteLog({});
    bbs.WriteHeader(c.header);
    const RunResult run = bbs.Run({"1", "10"});
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(AfterBanner(run.out), kGetting + kUsingHeader + kCollecting + "Ok\r\n")
        << c.name;
    EXPECT_EQ(bbs.Report(), c.copied + kTitles + kZeroBox + kClosing) << c.name;
  }
}

TEST(ReportEndToEnd, StaleNodesAreNamedAndLeftOutOfTheSums) {
  struct Case {
    std::string name;
    int node_count;
    std::vector<bool> current;  // per node 1, 2, ...
    std::string notices;
    std::string box;
  };
  // In the last case nodes 1 and 3 count, each with the same figures, so the box shows doubles:
  // 1000 gives "2,000", 2000 gives "4,000" and -1 calls gives "-2". Notices follow one another on
  // one console line, in node order.
  const std::vector<Case> cases = {
      {"no nodes", 0, {}, "", kZeroBox},
      {"all stale",
       3,
       {false, false, false},
       "Node#1 not up-to-date...Node#2 not up-to-date...Node#3 not up-to-date...",
       kZeroBox},
      {"some stale",
       3,
       {true, false, true},
       "Node#2 not up-to-date...",
       Box("2,000", "4,000", "-2", "20", "40", "60")},
  };
  for (const Case& c : cases) {
    OnOneDate([&c](const std::string& today) {
      Installation bbs;
      bbs.WriteConfig(static_cast<uint8_t>(c.node_count));
      bbs.WriteLog({});
      for (int n = 1; n <= c.node_count; ++n) {
        // A calls figure of -1 subtracts one.
        bbs.WriteStats(
            n, Stats(c.current[n - 1] ? today : "1-5-96", -1, 2000, 1000, 30, 20, 10));
      }
      const RunResult run = bbs.Run({"1", "10"});
      EXPECT_EQ(run.exit_status, 0) << c.name;
      EXPECT_EQ(AfterBanner(run.out),
                kGetting + kDefaultHeaderNote + kCollecting + c.notices + "Ok\r\n")
          << c.name;
      EXPECT_EQ(bbs.Report(), kDefaultHeader + kTitles + c.box + kClosing) << c.name;
    });
  }
}

// The date is compared as text, so the same day spelled another way counts as stale.
TEST(ReportEndToEnd, DatesInOtherFormsDoNotMatchToday) {
  OnOneDate([](const std::string& today) {
    // The same day written as M-D-YY and as MM-DD-YYYY.
    std::string short_form = std::to_string(std::stoi(today.substr(0, 2))) + "-" +
                             std::to_string(std::stoi(today.substr(3, 2))) + "-" +
                             today.substr(6, 2);
    // The slices rely on today being MM-DD-YY: "03-07-25" gives "3-7-25" as the short form and
    // "03-07-2025" as the long one.
    std::string long_form = today.substr(0, 6) + "20" + today.substr(6, 2);
    Installation bbs;
    bbs.WriteConfig(2);
    bbs.WriteLog({});
    bbs.WriteStats(1, Stats(long_form, 1, 1, 1, 1, 1, 1));
    // On a day such as 10-12 the short form has no zeros to lose and equals today, which would
    // make node 2 current. "x" then stands in to keep it stale.
    bbs.WriteStats(2, Stats(short_form == today ? "x" : short_form, 1, 1, 1, 1, 1, 1));
    const RunResult run = bbs.Run({"1", "10"});
    EXPECT_EQ(AfterBanner(run.out), kGetting + kDefaultHeaderNote + kCollecting +
                                        "Node#1 not up-to-date...Node#2 not "
                                        "up-to-date...Ok\r\n");
  });
}

TEST(ReportEndToEnd, TotalsBeyondThirtyTwoBitsDoNotWrap) {
  OnOneDate([](const std::string& today) {
    Installation bbs;
    bbs.WriteConfig(3);
    bbs.WriteLog({});
    for (unsigned n = 1; n <= 3; ++n) {
      // Three equal nodes triple each figure: 2000000000 becomes 6,000,000,000 and 2147483647
      // becomes 6,442,450,941, both past 32 bits. The lowest 32-bit value is written as a
      // subtraction because 2147483648 does not fit an int.
      bbs.WriteStats(n, Stats(today, 32767, 2147483647, 2000000000, -32768,
                              -2147483647 - 1, -123456));
    }
    ASSERT_EQ(bbs.Run({"1", "10"}).exit_status, 0);
    EXPECT_EQ(bbs.Report(), kDefaultHeader + kTitles +
                                Box("6,000,000,000", "6,442,450,941", "98,301",
                                    "-370,368", "-6,442,450,944", "-98,304") +
                                kClosing);
  });
}

TEST(ReportEndToEnd, MissingStatisticsAfterAStaleNodeLeavesAPartialReport) {
  Installation bbs;
  bbs.WriteConfig(3);
  bbs.WriteLog({Caller(1, "Bob", "Here", "10:00", "10:05", "28800", "", 0, 0)});
  // Only node 1 of the three gets a file. Its notice is printed before node 2's file is found
  // missing, which fixes the order of the expected console text.
  bbs.WriteStats(1, Stats("01-01-80", 1, 1, 1, 1, 1, 1));
  const RunResult run = bbs.Run({"1", "10"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(AfterBanner(run.out), kGetting + kDefaultHeaderNote + kCollecting +
                                      "Node#1 not up-to-date..."
                                      "Runtime error 002 at 1200:0010.\r\n");
  EXPECT_NE(run.err.find("bbs2.dat"), std::string::npos) << run.err;
  // The rows were written before the statistics were read, so they stay in the report, without box
  // or closing.
  EXPECT_EQ(bbs.Report(), kDefaultHeader + kTitles +
                              "28800 01 Bob             Here                  "
                              "10:00-10:05 (------)   -     -  \r\n");
}

TEST(ReportEndToEnd, ShortStatisticsFileEndsWithError100) {
  Installation bbs;
  bbs.WriteConfig(1);
  bbs.WriteLog({});
  // The date "x" would make the node stale, but the read fails before the date matters, so no
  // notice is expected.
  WriteFile(bbs.DataDir() + "bbs1.dat",
            StatsBytes(Stats("x", 1, 1, 1, 1, 1, 1)).substr(0, 349));
  const RunResult run = bbs.Run({"1", "10"});
  EXPECT_EQ(run.exit_status, 100);
  EXPECT_EQ(AfterBanner(run.out), kGetting + kDefaultHeaderNote + kCollecting +
                                      "Runtime error 100 at 1200:0040.\r\n");
  EXPECT_EQ(bbs.Report(), kDefaultHeader + kTitles);
}

TEST(ReportEndToEnd, StatisticsBeyondTheFirstRecordAreIgnored) {
  OnOneDate([](const std::string& today) {
    Installation bbs;
    bbs.WriteConfig(1);
    bbs.WriteLog({});
    // The 0x7F bytes after the record would swell the totals if they were read as more statistics.
    WriteFile(bbs.DataDir() + "bbs1.dat",
              StatsBytes(Stats(today, 5, 6, 7, 8, 9, 10)) + std::string(1000, '\x7F'));
    ASSERT_EQ(bbs.Run({"1", "10"}).exit_status, 0);
    EXPECT_EQ(bbs.Report(),
              kDefaultHeader + kTitles + Box("7", "6", "5", "10", "9", "8") + kClosing);
  });
}

TEST(ReportEndToEnd, DataPathIsAPlainPrefix) {
  Installation bbs;
  // "DATA" without a separator: the files are "DATAlastcall.dat" and so on.
  bbs.WriteConfig(1, "1", bbs.dir.Path("BBS/DATA"));
  // The empty log gives no rows. The test puts no log inside "BBS/DATA/", so a run that added a
  // separator would not find one there and would not exit with 0.
  WriteFile(bbs.dir.Path("BBS/DATAlastcall.dat"), "");
  WriteFile(bbs.dir.Path("BBS/DATAbbs1.dat"), StatsBytes(Stats("x", 0, 0, 0, 0, 0, 0)));
  const RunResult run = bbs.Run({"1", "10"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(bbs.Report(), kDefaultHeader + kTitles + kZeroBox + kClosing);
}

}  // namespace
}  // namespace quibtrak::test
