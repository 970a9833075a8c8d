// Files and arguments at the edges of what their formats allow: length bytes
// of 255, flag bytes of 0xFF, the extreme sizes, 255 nodes, arguments of 255
// characters, enormous headers and display codes in every caller text. Each
// run of the built program is checked byte for byte.
#include <cstdint>
#include <cstdio>
#include <map>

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

// The console of a whole run without a header file and no node out of date.
const std::string kPlainConsole = kGetting + kDefaultHeaderNote + kCollecting + "Ok\r\n";

// A 170-byte caller record of 0 bytes with pieces laid over it at their
// offsets.
std::string RawRecord(const std::map<size_t, std::string>& pieces) {
  std::string record(170, '\0');
  for (const auto& [offset, bytes] : pieces) record.replace(offset, bytes.size(), bytes);
  return record;
}

TEST(HostileEndToEnd, CallerRecordsAtTheEdgesOfTheirFields) {
  struct Case {
    std::string name;
    std::string record;  // the raw 170 bytes
    std::string row;     // its report row
  };
  const std::string normal =
      CallerBytes(Caller(3, "Carol", "Edge", "01:02", "03:04", "9600", "", 0, 0));
  std::string all_flags = normal;
  all_flags.replace(142, 10, std::string(10, '\xFF'));
  std::string extremes = normal;
  extremes.replace(158, 4, "\xFF\xFF\xFF\x7F");                  // Down: the largest
  extremes.replace(162, 4, std::string("\x00\x00\x00\x80", 4));  // Up: the smallest

  const std::vector<Case> cases = {
      // Each text claims 255 characters and so runs on to the record's end,
      // over the fields after it; the columns show their first characters.
      {"length bytes of 255",
       RawRecord({{0, "\x07"},
                  {1,
                   "\xFF"
                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
                  {32,
                   "\xFF"
                   "Twenty-one characters, then the time fields"},
                  {72,
                   "\xFF"
                   "12:34:56"},
                  {81,
                   "\xFF"
                   "23:45:01 and on"},
                  {97,
                   "\xFF"
                   "28800/ARQ/V42bis"}}),
       "28800 07 ABCDEFGHIJKLMNO Twenty-one characters 12:34-23:45 (------)   -     -  "},
      {"every byte 0xFF", std::string(170, '\xFF'),
       std::string(5, '\xFF') + " 255 " + std::string(15, '\xFF') + " " +
           std::string(21, '\xFF') + " " + std::string(5, '\xFF') + "-" +
           std::string(5, '\xFF') + " (duprsc)   0kb   0kb"},
      {"every flag byte 0xFF", all_flags,
       "9600 03 Carol           Edge                  01:02-03:04 (duprsc)   -     -  "},
      {"extreme sizes", extremes,
       "9600 03 Carol           Edge                  01:02-03:04 (------) -2147483648 "
       "2147483647"},
  };
  Installation bbs;
  bbs.WriteConfig(0);
  std::string log;
  std::string rows;
  for (const Case& c : cases) {
    ASSERT_EQ(c.record.size(), 170u) << c.name;
    log += c.record;
    rows = c.row + "\r\n" + rows;  // the last caller first
  }
  WriteFile(bbs.DataDir() + "lastcall.dat", log);
  const auto before = Snapshot(bbs.dir.Path("BBS"));
  const RunResult run = bbs.Run({"1", "10"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(AfterBanner(run.out), kPlainConsole);
  EXPECT_EQ(bbs.Report(), kDefaultHeader + kTitles + rows + expect::ZeroBox() + kClosing);
  EXPECT_EQ(Snapshot(bbs.dir.Path("BBS")), before);
}

TEST(HostileEndToEnd, DisplayCodesInEveryCallerTextAreDisarmed) {
  Installation bbs;
  bbs.WriteConfig(0);
  bbs.WriteLog({
      Caller(1, "@CLS@Bob", "bob@home", "@X1F", "@x0a", "@X0F9", "", 0, 0),
      // Codes the columns cut short are no codes; the cut comes first.
      Caller(2, "Fourteen chars@X1F", "Nineteen characters@X1F", "@X1F:00", "10@X1F",
             "1@X1F", "", 0, 0),
      Caller(3, "@ABC@@", "a@b@c @:@", "@@", "@X7", "@XZZ", "", 0, 0),
  });
  const RunResult run = bbs.Run({"1", "10"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(AfterBanner(run.out), kPlainConsole);
  EXPECT_EQ(
      bbs.Report(),
      kDefaultHeader + kTitles +
          "@XZZ 03 ?ABC@@          a?b@c ?:@             @@-@X7 (------)   -     -  \r\n"
          "1?X1F 02 Fourteen chars@ Nineteen characters@X ?X1F:-10@X1 (------)   -     - "
          " \r\n"
          "?X0F9 01 ?CLS@Bob        bob@home              ?X1F-?x0a (------)   -     -  "
          "\r\n" +
          expect::ZeroBox() + kClosing);
}

TEST(HostileEndToEnd, TwoHundredFiftyFiveNodesAllDatedToday) {
  OnOneDate([](const std::string& today) {
    Installation bbs;
    bbs.WriteConfig(255);
    bbs.WriteLog({});
    for (unsigned n = 1; n <= 255; ++n) {
      bbs.WriteStats(
          n, Stats(today, static_cast<int16_t>(n), 2147483647,
                   static_cast<int32_t>(1000 * n),
                   static_cast<int16_t>(-static_cast<int>(n)), -2147483647 - 1, 7));
    }
    const RunResult run = bbs.Run({"1", "10"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(AfterBanner(run.out), kPlainConsole);
    EXPECT_EQ(bbs.Report(),
              kDefaultHeader + kTitles +
                  expect::TotalsBox("32,640,000", "547,608,329,985", "32,640", "1,785",
                                    "-547,608,330,240", "-32,640") +
                  kClosing);
  });
}

// DOS is handed at most 79 characters of a name: SYSTEM, "\Config." and as
// much of the node argument as still fits.
TEST(HostileEndToEnd, ArgumentsOf255Characters) {
  Installation bbs;
  bbs.WriteLog({Caller(1, "Bob", "Here", "10:00", "10:05", "28800", "", 0, 0)});
  std::string node;
  for (int i = 0; i < 255; ++i) node.push_back(static_cast<char>('0' + i % 10));
  const std::string kept_node = node.substr(0, 79 - bbs.SystemValue().size() - 8);

  const RunResult missing = bbs.Run({node, "10"});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(AfterBanner(missing.out), expect::RunErrorLine(2, "1000:0010"));
  // SYSTEM is a host path: the line names the host path the cut name maps to.
  EXPECT_EQ(missing.err.rfind("quibtrak: run error 002 at 1000:0010: " +
                                  bbs.SystemValue() + "Config." + kept_node + ": ",
                              0),
            0u)
      << missing.err;

  // Found under the cut name; a count of 254 spaces and "1" counts 1.
  WriteFile(bbs.SystemValue() + "Config." + kept_node, ConfigBytes(bbs.DataDir(), 0));
  const RunResult found = bbs.Run({node, std::string(254, ' ') + "1"});
  EXPECT_EQ(found.exit_status, 0) << found.err;
  EXPECT_EQ(AfterBanner(found.out), kPlainConsole);
  EXPECT_EQ(bbs.Report(), kDefaultHeader + kTitles +
                              "28800 01 Bob             Here                  "
                              "10:00-10:05 (------)   -     -  \r\n" +
                              expect::ZeroBox() + kClosing);
}

TEST(HostileEndToEnd, EnormousHeaders) {
  // One line of 100,000 characters: its first 255 are kept.
  std::string long_line;
  for (int i = 0; i < 100000; ++i) long_line.push_back(static_cast<char>('A' + i % 26));
  // 100,000 short lines after "Header": the CR of line 7281 is the last byte
  // of the reader's first 64 KiB block and its LF the first of the next.
  std::string short_lines = "Header\r\n";
  for (int i = 0; i < 100000; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "L%06d\r\n", i);
    short_lines += line;
  }
  ASSERT_EQ(short_lines.substr(65535, 2), "\r\n");

  struct Case {
    std::string name;
    std::string header;  // the file's bytes
    std::string copied;  // what the report starts with
  };
  const std::vector<Case> cases = {
      {"one long line", long_line + "\r\nSecond\r\n",
       long_line.substr(0, 255) + "\r\nSecond\r\n"},
      {"many short lines", short_lines, short_lines},
  };
  for (const Case& c : cases) {
    Installation bbs;
    bbs.WriteConfig(0);
    bbs.WriteLog({});
    bbs.WriteHeader(c.header);
    const RunResult run = bbs.Run({"1", "10"});
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(AfterBanner(run.out), kGetting + kUsingHeader + kCollecting + "Ok\r\n")
        << c.name;
    const std::string report = bbs.Report();
    const std::string expected = c.copied + kTitles + expect::ZeroBox() + kClosing;
    ASSERT_EQ(report.size(), expected.size()) << c.name;
    EXPECT_TRUE(report == expected) << c.name;
  }
}

}  // namespace
}  // namespace quibtrak::test
