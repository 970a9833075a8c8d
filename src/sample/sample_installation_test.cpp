/*
 * Tests the sample board from single records up to whole program runs. The generator tests call
 * SampleCaller directly, and the log, date and statistics tests hold the writers to it and to
 * fixed dates. The fixture then writes a complete installation into a scratch directory and reads
 * it back with the program's own readers. The last group starts the built quibtrak and
 * quibtrak-sample as processes and runs the command lines that the sample prints. Seeds are fixed,
 * so the generated figures repeat from run to run, while tests that use the current day must read
 * it from the same clock as the program.
 */
#include "sample/sample_installation.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bbsfiles/caller_log.h"
#include "bbsfiles/install_writer.h"
#include "bbsfiles/node_config.h"
#include "bbsfiles/node_stats.h"
#include "errors/run_error.h"
#include "host/host.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"
#include "tests/target_command.h"

namespace quibtrak {
namespace {

using test::ReadFile;
using test::ScratchDir;

// MM-DD-YY of date, by the C library.
std::string StrftimeStamp(const CalendarDate& date) {
  // The expected stamp comes from the test helper and not from MakeTodayStamp, which
  // SampleNodeStats uses itself, so a mistake there can't cancel itself out.
  return test::DateStamp(date.year, date.month, date.day);
}

// The record at index of a caller log's bytes.
std::string RecordAt(const std::string& log, uint64_t index) {
  // The log has no file header, so record i starts at byte i * kCallerRecordSize. substr throws
  // when that start lies past the end of the log and returns a short piece when the record is cut
  // off, so callers check the log's size first.
  return log.substr(static_cast<size_t>(index) * kCallerRecordSize, kCallerRecordSize);
}

// The bytes of a record as a string.
std::string RecordText(const CallerRecord& record) {
  // The size is passed along because a record may contain zero bytes, at which a plain C string
  // would end.
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

// True when text is a clock reading "HH:MM:SS".
bool IsClockText(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  // Both places are known to be digits by now, so comparing text gives the numeric order: "23"
  // passes and "24" doesn't. For minutes and seconds only the tens digit needs a limit.
  return text.substr(0, 2) < "24" && text[3] < '6' && text[6] < '6';
}

// The sample callers of indexes first to first + count - 1.
std::vector<CallerFields> Callers(uint64_t first, uint64_t count, uint32_t seed) {
  std::vector<CallerFields> callers;
  for (uint64_t i = first; i < first + count; ++i) {
    callers.push_back(SampleCaller(i, seed));
  }
  return callers;
}

// ---------------------------------------------------------------------------
// The caller generator.

TEST(SampleCallerTest, FieldsSurviveTheRecordLayout) {
  // The seeds include the largest 32-bit value. Two days of indexes bring each awkward caller
  // round twice per seed, so the longest handle and the shortest baud text go through the record
  // too.
  for (uint32_t seed : {1u, 77u, 0xFFFFFFFFu}) {
    for (uint64_t index = 0; index < 2 * kSampleCallsPerDay; ++index) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " index " + std::to_string(index));
      const CallerFields caller = SampleCaller(index, seed);
      // Each text within its room: nothing stored after it overwrites it.
      EXPECT_LE(caller.Handle.Length(), 30u);
      EXPECT_LE(caller.Location.Length(), 39u);
      EXPECT_LE(caller.TimeOn.Length(), 8u);
      EXPECT_LE(caller.TimeOff.Length(), 15u);
      EXPECT_LE(caller.Baud.Length(), 44u);
      CallerRecord record{};
      EncodeCallerRecord(caller, record);
      // Decoding what was just encoded shows a text that was cut short or run over by its
      // neighbour, which the length limits above can't show by themselves.
      const CallerFields read = DecodeCallerRecord(record);
      EXPECT_EQ(read.Handle, caller.Handle);
      EXPECT_EQ(read.Location, caller.Location);
      EXPECT_EQ(read.TimeOn, caller.TimeOn);
      EXPECT_EQ(read.TimeOff, caller.TimeOff);
      EXPECT_EQ(read.Baud, caller.Baud);
      EXPECT_GT(caller.Handle.Length(), 0u);
      EXPECT_GE(caller.NodeNumber, 1);
      EXPECT_LE(caller.NodeNumber, kSampleNodeCount);
      EXPECT_TRUE(IsClockText(caller.TimeOn.View())) << caller.TimeOn.View();
      // A call may end after midnight, so the log-off time is taken modulo a day: a log-on at
      // second 86300 with a call of 1000 seconds gives 87300 - 86400 = 900, or "00:15:00", and not
      // an hour of 24.
      EXPECT_TRUE(IsClockText(caller.TimeOff.View())) << caller.TimeOff.View();
      // Only whether each flag is set is compared, since a flag says that something was
      // transferred and not how much.
      EXPECT_EQ(caller.FlagD != 0, caller.Down != 0);
      EXPECT_EQ(caller.FlagU != 0, caller.Up != 0);
    }
  }
}

TEST(SampleCallerTest, LogOnTimesRiseThroughEachDay) {
  for (uint32_t seed : {1u, 2024u}) {
    // Three days hold two changes of day, at indexes 300 and 600, besides the rise within each
    // day.
    const std::vector<CallerFields> callers = Callers(0, 3 * kSampleCallsPerDay, seed);
    for (size_t i = 1; i < callers.size(); ++i) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " index " + std::to_string(i));
      const std::string_view before = callers[i - 1].TimeOn.View();
      const std::string_view now = callers[i].TimeOn.View();
      if (i % kSampleCallsPerDay == 0) {
        // Each slot is 86400 / 300 = 288 seconds long. The first log-on of a day therefore falls
        // before 00:04:48 and the last at 23:55:12 or later, well inside both limits. Times of
        // fixed width compare as text in clock order.
        EXPECT_LT(now, "01:00:00");  // a new day begins
        EXPECT_GT(before, "23:00:00");
      } else {
        // The order is strict because slots don't overlap: slot k covers seconds 288k to 288k +
        // 287, so even the latest time of one slot comes before the earliest of the next.
        EXPECT_LT(before, now);
      }
    }
  }
}

TEST(SampleCallerTest, ADayCoversEveryKindOfTransferSizeAndConnection) {
  // Which of 0, hundreds of bytes, kilobytes, megabytes and tens of
  // megabytes (up to what a size column shows as "NNmb") occur.
  auto kind = [](int32_t size) {
    if (size == 0) return 0;
    if (size < 1000) return 1;
    if (size < 1000000) return 2;
    if (size < 10000000) return 3;
    return size < 100000000 ? 4 : 5;
  };
  // With the seed fixed these counts are the same on every run. A change to the order or number of
  // random draws in the generator changes them all, and may leave a rare kind without a caller.
  const std::vector<CallerFields> day = Callers(0, kSampleCallsPerDay, 1);
  std::vector<int> down_kinds(6), up_kinds(6);
  // Nodes count from 1, so the vector has one place more than there are nodes and place 0 stays
  // unused.
  std::vector<int> nodes(kSampleNodeCount + 1);
  bool local = false, fast = false, slow = false;
  for (const CallerFields& caller : day) {
    ++down_kinds[kind(caller.Down)];
    ++up_kinds[kind(caller.Up)];
    ++nodes[caller.NodeNumber];
    local = local || caller.Baud.View() == "Local";
    fast = fast || caller.Baud.View() == "115200";
    slow = slow || caller.Baud.View() == "2400";
  }
  for (int k = 0; k < 5; ++k) {
    EXPECT_GT(down_kinds[k], 0) << "no download of kind " << k;
    EXPECT_GT(up_kinds[k], 0) << "no upload of kind " << k;
  }
  // Kind 5 would start at 100000000 bytes, but TransferSize stops at 64000000, so this place has
  // to stay empty.
  EXPECT_EQ(down_kinds[5], 0);
  EXPECT_EQ(up_kinds[5], 0);
  // About 45 percent of callers download nothing, while tens of megabytes come up for a tenth of
  // the rest, about 5.5 percent, which leaves a wide margin.
  EXPECT_GT(down_kinds[0], down_kinds[4]);  // most callers take nothing big
  for (unsigned n = 1; n <= kSampleNodeCount; ++n) EXPECT_GT(nodes[n], 0);
  EXPECT_TRUE(local);
  EXPECT_TRUE(fast);
  EXPECT_TRUE(slow);
}

TEST(SampleCallerTest, TheLastTenOfADayIncludeTheAwkwardCallers) {
  // Later days are checked as well because PickUser goes by the index within the day, so the same
  // four callers must return in every day. For day 5 the indexes are 1790 to 1799, which are slots
  // 290 to 299.
  for (uint64_t day : {0u, 1u, 5u}) {
    SCOPED_TRACE("day " + std::to_string(day));
    bool long_handle = false, short_baud = false, at_sign = false, display_code = false;
    for (const CallerFields& caller :
         Callers(day * kSampleCallsPerDay + kSampleCallsPerDay - 10, 10, 1)) {
      long_handle = long_handle || caller.Handle.Length() == 20;
      short_baud = short_baud || caller.Baud.Length() < 5;
      at_sign = at_sign || caller.Location.View() == "bob@home";
      display_code = display_code || caller.Handle.View().starts_with("@X");
    }
    EXPECT_TRUE(long_handle);
    EXPECT_TRUE(short_baud);
    EXPECT_TRUE(at_sign);
    EXPECT_TRUE(display_code);
  }
}

TEST(SampleCallerTest, TheSeedAloneDecidesTheCallers) {
  size_t differing = 0;
  for (uint64_t index = 0; index < kSampleCallsPerDay; ++index) {
    const std::string first = CallerRecordBytes(SampleCaller(index, 5));
    // SampleCaller keeps no state between calls, so asking twice for one index must give the same
    // bytes. Comparing encoded records covers all the fields the record holds at once.
    EXPECT_EQ(CallerRecordBytes(SampleCaller(index, 5)), first);
    if (CallerRecordBytes(SampleCaller(index, 6)) != first) ++differing;
  }
  // More than 270 of the 300 records must differ. The awkward callers keep their names under any
  // seed, but their nodes, times and sizes still depend on it.
  EXPECT_GT(differing, kSampleCallsPerDay * 9 / 10);
}

// ---------------------------------------------------------------------------
// The streaming log writer.

TEST(SampleLogTest, WritesTheGeneratorsRecordsInOrder) {
  ScratchDir dir;
  const std::string path = dir.Path("lastcall.dat");
  // The counts sit around the edges of the writer's block of 6144 records: an empty log, one
  // record, a block short by one, a full block, a full block and one more, and two blocks with 5
  // left over. A record lost or repeated between blocks shows up here.
  for (uint64_t count :
       {uint64_t{0}, uint64_t{1}, kSampleLogBlockRecords - 1, kSampleLogBlockRecords,
        kSampleLogBlockRecords + 1, 2 * kSampleLogBlockRecords + 5}) {
    SCOPED_TRACE("count " + std::to_string(count));
    WriteSampleCallerLog(path, count, 42);
    const std::string log = ReadFile(path);
    // This has to stop the test on a wrong size, because RecordAt below relies on all count
    // records being there.
    ASSERT_EQ(log.size(), count * kCallerRecordSize);
    for (uint64_t i = 0; i < count; ++i) {
      // Stops at the first record that differs, since one shifted record would make thousands
      // after it fail as well.
      ASSERT_EQ(RecordAt(log, i), CallerRecordBytes(SampleCaller(i, 42)))
          << "record " << i;
    }
  }
}

TEST(SampleLogTest, ReplacesALongerLog) {
  ScratchDir dir;
  const std::string path = dir.Path("lastcall.dat");
  WriteSampleCallerLog(path, 50, 1);
  // The second log is shorter on purpose: if the file were opened without being cut to nothing, 40
  // records of the first log would remain at its end.
  WriteSampleCallerLog(path, 10, 1);
  EXPECT_EQ(ReadFile(path).size(), 10 * kCallerRecordSize);
}

TEST(SampleLogTest, AMissingDirectoryIsAFailure) {
  ScratchDir dir;
  // The writer creates the file but not the directories above it, so the open fails and must come
  // out as an exception and not as a log silently left unwritten.
  EXPECT_THROW(WriteSampleCallerLog(dir.Path("absent/lastcall.dat"), 10, 1),
               std::runtime_error);
}

// ---------------------------------------------------------------------------
// Dates.

TEST(SampleDateTest, PreviousDayCrossesMonthsYearsAndLeapDays) {
  struct Case {
    CalendarDate date;
    CalendarDate before;
  };
  // PreviousDay passes day - 1 to mktime, so the first of a month becomes day 0, which mktime
  // carries back into the month before, and into the year before from January. 2000 is a leap year
  // and 2100 is not. The last two cases step back onto days on which clocks change in the United
  // States and in Europe, where counting back 24 hours from midnight could miss the day.
  const Case cases[] = {
      {{2024, 7, 15}, {2024, 7, 14}},   {{2024, 3, 1}, {2024, 2, 29}},
      {{2023, 3, 1}, {2023, 2, 28}},    {{2000, 3, 1}, {2000, 2, 29}},
      {{2100, 3, 1}, {2100, 2, 28}},    {{2024, 1, 1}, {2023, 12, 31}},
      {{2024, 5, 1}, {2024, 4, 30}},    {{2024, 3, 11}, {2024, 3, 10}},
      {{2024, 10, 28}, {2024, 10, 27}},
  };
  for (const Case& c : cases) {
    const CalendarDate before = PreviousDay(c.date);
    EXPECT_EQ(before.year, c.before.year) << StrftimeStamp(c.date);
    EXPECT_EQ(before.month, c.before.month) << StrftimeStamp(c.date);
    EXPECT_EQ(before.day, c.before.day) << StrftimeStamp(c.date);
  }
}

// ---------------------------------------------------------------------------
// The whole installation, read back with the program's own readers.

// A sample installation of the default size written into a scratch
// directory for today.
class SampleInstallationTest : public ::testing::Test {
 protected:
  // Runs anew for each test, so a test may change the files without disturbing another. It relies
  // on the scratch path being at most kSampleMaxDirLength long, as the writer throws otherwise.
  void SetUp() override { WriteSampleInstallation(dir_.path(), today_, 1); }

  // The SYSTEM value naming the installation.
  CountedString System() const { return CountedString(dir_.path() + "/"); }
  // The data path the configurations should name.
  std::string DataPath() const { return dir_.path() + "/DATA/"; }

  ScratchDir dir_;
  // Read once per test object, so the date the files are written with and the date they are
  // checked against agree even when midnight passes in between.
  CalendarDate today_ = HostLocalDate();
};

TEST_F(SampleInstallationTest, EveryNodeNamesTheDataDirectoryAndThreeNodes) {
  for (const char* node : {"1", "2", "3"}) {
    SCOPED_TRACE(node);
    CountedString data_path;
    // Starts at a value the configuration doesn't hold, so the 3 checked below must have been read
    // from the file.
    uint8_t node_count = 0;
    RunFailure failure;
    ASSERT_TRUE(ReadNodeConfig(test::HostFiles(), System(), CountedString(node),
                               &data_path, &node_count, &failure))
        << failure;
    EXPECT_EQ(data_path.View(), DataPath());
    EXPECT_EQ(node_count, 3);
    EXPECT_EQ(ReadFile(dir_.Path(std::string("Config.") + node)).size(),
              kNodeConfigRecordSize);
  }
}

TEST_F(SampleInstallationTest, TheProgramLoadsTheLastTenCallers) {
  const std::string log = ReadFile(DataPath() + "lastcall.dat");
  ASSERT_EQ(log.size() % kCallerRecordSize, 0u);
  const uint64_t count = log.size() / kCallerRecordSize;
  EXPECT_EQ(count, kSampleCallerCount);

  RecordFile file;
  RunFailure failure;
  ASSERT_TRUE(OpenCallerLog(test::HostFiles(), CountedString(DataPath()), file, &failure))
      << failure;
  CallerList stack;
  // The list hands the callers back newest first, which is why the loop below counts down.
  EXPECT_TRUE(LoadCallers(file, 10, stack, &failure)) << failure;
  EXPECT_EQ(stack.Size(), 10u);
  // The comparison uses i before it is lowered: with 300 records the body runs for 299 down to
  // 290, ten times, and stops when i is 290. The check for an empty list ends the loop early when
  // fewer callers were loaded.
  for (uint64_t i = count; i-- > count - 10 && !stack.IsEmpty();) {
    CallerRecord record;
    ASSERT_TRUE(stack.Pop(record, &failure)) << failure;
    EXPECT_EQ(RecordText(record), RecordAt(log, i)) << "record " << i;
    // Checked against the generator as well as the file, so that a file and a reader that are
    // wrong in the same way don't pass.
    EXPECT_EQ(RecordText(record), CallerRecordBytes(SampleCaller(i, 1)));
  }
  stack.Release();
}

TEST_F(SampleInstallationTest, NodesOneAndTwoAreOfTodayAndNodeThreeIsNot) {
  const std::string today = StrftimeStamp(today_);
  for (unsigned n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ReadFile(DataPath() + "bbs" + std::to_string(n) + ".dat").size(),
              kNodeStatsRecordSize);
    NodeStatsRecord record;
    RunFailure failure;
    ASSERT_TRUE(
        ReadNodeStats(test::HostFiles(), CountedString(DataPath()), n, record, &failure))
        << failure;
    const NodeStatsFields stats = DecodeNodeStats(record);
    if (n == 3) {
      // Only the difference from today is checked here; SampleStatsTest checks the exact day with
      // fixed dates.
      EXPECT_NE(stats.StatsDate.View(), today);
    } else {
      EXPECT_EQ(stats.StatsDate.View(), today);
    }
    // The lowest figures SampleNodeStats draws are 20 calls and 150000 bytes, so a zero here means
    // that a field was lost or read from the wrong place.
    EXPECT_GT(stats.CallsToday, 0);
    EXPECT_GT(stats.DownToday, 0);
    EXPECT_GT(stats.UpToday, 0);
    EXPECT_GT(stats.CallsYesterday, 0);
    EXPECT_GT(stats.DownYesterday, 0);
  }
}

TEST(SampleStatsTest, TheStaleNodeIsDatedTheDayBefore) {
  struct Case {
    CalendarDate today;
    std::string today_stamp;
    std::string day_before_stamp;
  };
  // The stamps are written out by hand and cross a leap day and a turn of the century, where the
  // two-digit year goes from "00" back to "99".
  const Case cases[] = {
      {{2024, 3, 1}, "03-01-24", "02-29-24"},
      {{2000, 1, 1}, "01-01-00", "12-31-99"},
      {{2031, 11, 20}, "11-20-31", "11-19-31"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SampleNodeStats(1, c.today, 1).StatsDate.View(), c.today_stamp);
    EXPECT_EQ(SampleNodeStats(2, c.today, 1).StatsDate.View(), c.today_stamp);
    EXPECT_EQ(SampleNodeStats(3, c.today, 1).StatsDate.View(), c.day_before_stamp);
  }
}

TEST_F(SampleInstallationTest, TheHeaderIsFramedDisplayCodeTextWithCrLfLines) {
  const std::string header = ReadFile(dir_.Path("quibtrak.hdr"));
  EXPECT_EQ(header, SampleHeaderBytes());
  EXPECT_TRUE(header.starts_with("@X07@CLS@"));
  ASSERT_TRUE(header.ends_with("\r\n"));
  EXPECT_NE(header.find(kSampleBoardName), std::string::npos);
  EXPECT_NE(header.find("@X1F"), std::string::npos);
  EXPECT_NE(header.find("@X0E"), std::string::npos);
  for (char box : {'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xBC'}) {
    // Printed as a number because these bytes are above 127: as plain char they may be negative,
    // and they are no readable text in most terminals.
    EXPECT_NE(header.find(box), std::string::npos) << int(uint8_t(box));
  }
  // 0x1A marks the end of a text file under DOS, where a reader may stop at it and lose the rest
  // of the header.
  EXPECT_EQ(header.find('\x1A'), std::string::npos);
  size_t lines = 0;
  for (size_t start = 0; start < header.size(); ++lines) {
    const size_t end = header.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = header.substr(start, end - start);
    // The text was split at CR LF pairs, so either character found inside a line is one without
    // its partner.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_LE(line.size(), 255u);
    start = end + 2;
  }
  // SampleHeaderBytes gives 8 lines: six of the frame, the sysop's line and an empty one. The
  // range leaves room for small changes to the text.
  EXPECT_GE(lines, 6u);
  EXPECT_LE(lines, 10u);
}

TEST(SampleRepeatTest, TheSameSeedGivesTheSameFilesAndAnotherSeedOthers) {
  // A fixed day keeps the statistics dates equal in all three directories, so the seed alone can
  // make files differ. The Config files are left out of the comparison because each holds the path
  // of its own directory.
  const CalendarDate today{2024, 6, 30};
  ScratchDir first, again, other;
  WriteSampleInstallation(first.path(), today, 3);
  WriteSampleInstallation(again.path(), today, 3);
  WriteSampleInstallation(other.path(), today, 4);
  for (const char* name : {"DATA/lastcall.dat", "DATA/bbs1.dat", "DATA/bbs2.dat",
                           "DATA/bbs3.dat", "quibtrak.hdr"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(again.Path(name)), ReadFile(first.Path(name)));
  }
  // The header takes no seed, so it belongs only in the list of files that must be equal.
  for (const char* name : {"DATA/lastcall.dat", "DATA/bbs1.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(ReadFile(other.Path(name)), ReadFile(first.Path(name)));
  }
}

TEST(SampleRepeatTest, ADirectoryNameTooLongForDosIsRefused) {
  ScratchDir scratch;
  std::string dir = scratch.path() + "/";
  // Fills the name up to 62 characters, one over the limit: with 21 characters so far, 41 are
  // added. The scratch path must be short enough to leave room for at least two, or the
  // subtraction wraps or the shorter name below ends in a slash.
  dir.append(kSampleMaxDirLength + 1 - dir.size(), 'd');
  // The directory has to exist, as the writer creates only DATA inside it. This way the exception
  // below can come only from the length.
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  EXPECT_THROW(WriteSampleInstallation(dir, CalendarDate{2024, 6, 30}, 1),
               std::runtime_error);
  // 61 characters plus the 18 of "/DATA/lastcall.dat" make exactly the 79 that DOS is handed.
  dir.pop_back();
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  EXPECT_NO_THROW(WriteSampleInstallation(dir, CalendarDate{2024, 6, 30}, 1));
}

// ---------------------------------------------------------------------------
// QuibTrak run on the sample.

// The CR LF lines of text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    // A last line without CR LF is kept, while text ending in CR LF adds no empty line after it.
    // "a\r\n\r\nb" gives "a", "" and "b".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The number after "calls:" on line, its commas and spaces left out.
long CallsOn(const std::string& line) {
  const size_t at = line.find("calls:");
  if (at == std::string::npos) return -1;
  std::string digits;
  // Skips the 6 characters of "calls:" and stops at the next "@", because the digits of a display
  // code such as "@X07" would otherwise be added to the number. " 1,234 @X07" gives 1234.
  for (size_t i = at + 6; i < line.size() && line[i] != '@'; ++i) {
    if (line[i] >= '0' && line[i] <= '9') digits.push_back(line[i]);
  }
  // Two nodes' calls add up to at least 40, so -1 can't match the expected sum and a missing
  // number fails the test.
  return digits.empty() ? -1 : std::stol(digits);
}

TEST(SampleEndToEndTest, QuibtrakReportsTheSampleWithNodeThreeBehind) {
  ScratchDir sample;
  test::RunOptions options;
  options.cwd = sample.path();
  options.args = {"1", "10"};
  options.env = {{"SYSTEM", sample.path() + "/"}, {"PATH", "/usr/bin:/bin"}};
  // The program must work out the local date in the same time zone as this test, or it could take
  // nodes 1 and 2 for stale ones near midnight.
  if (const char* tz = std::getenv("TZ")) options.env["TZ"] = tz;

  // A run that straddles midnight sees other dates than the sample was
  // written with: it is repeated once.
  test::RunResult run;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string before = test::TodayStamp();
    WriteSampleInstallation(sample.path(), HostLocalDate(), 1);
    run = test::RunProgram(QUIBTRAK_BIN, options);
    // Equal dates before and after the run mean that no midnight fell between writing and reading.
    // Otherwise the second pass writes the sample again with the new date.
    if (test::TodayStamp() == before) break;
  }
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Node#3 not up-to-date...Ok\r\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Node#1"), std::string::npos);
  EXPECT_EQ(run.out.find("Node#2"), std::string::npos);
  EXPECT_EQ(run.err,
            "quibtrak: node 3's statistics (bbs3.dat) are not dated today: left out of "
            "the totals\n");

  const std::string header = ReadFile(sample.Path("quibtrak.hdr"));
  const std::string report = ReadFile(sample.Path("quibtrak.pcb"));
  // Must hold before the header is cut off by its length below, or the line positions counted from
  // there would mean nothing.
  ASSERT_TRUE(report.starts_with(header));
  const std::vector<std::string> lines = Lines(report.substr(header.size()));
  // Titles, rule, the caller rows, then the totals box.
  ASSERT_GE(lines.size(), 2u);
  size_t rows = 0;
  while (2 + rows < lines.size() && !lines[2 + rows].starts_with("@X01.")) ++rows;
  EXPECT_EQ(rows, 10u);
  ASSERT_GE(lines.size(), 2 + rows + 2);
  const std::string today_line = lines[2 + rows + 1];
  ASSERT_NE(today_line.find("today"), std::string::npos) << today_line;
  NodeStatsRecord record;
  long calls = 0;
  // Node 3 is left out as the program leaves it out. The sum is read from the files just written,
  // so no figure here has to follow a change of seed or generator.
  for (unsigned n = 1; n <= 2; ++n) {
    RunFailure failure;
    ASSERT_TRUE(ReadNodeStats(test::HostFiles(), CountedString(sample.path() + "/DATA/"),
                              n, record, &failure))
        << failure;
    calls += DecodeNodeStats(record).CallsToday;
  }
  EXPECT_EQ(CallsOn(today_line), calls) << today_line;
}

// The command line quibtrak-sample's output tells to run, without its
// indent: the line after "Run QuibTrak on it with:".
std::string PrintedRunLine(const std::string& out) {
  const std::string intro = "Run QuibTrak on it with:\n  ";
  const size_t at = out.find(intro);
  // An empty result fails the caller's check of how the line ends, so a missing introduction shows
  // up there together with the whole output.
  if (at == std::string::npos) return "";
  const size_t start = at + intro.size();
  return out.substr(start, out.find('\n', start) - start);
}

TEST(SampleEndToEndTest, ThePrintedLineRunsAsTypedInAFreshShell) {
  if (test::UnderEmulation()) {
    GTEST_SKIP() << test::NotUnderEmulation("the printed line is run by a host shell");
  }
  // quibtrak-sample as built, and as installed: beside quibtrak in one
  // directory, here one whose name wants quoting. The line names quibtrak
  // by its absolute name, so that a shell with nothing of the build on its
  // PATH (as cron's) runs it, from anywhere.
  ScratchDir scratch;
  const std::string installed = scratch.Path("bin dir");
  scratch.MakeDir("bin dir");
  namespace fs = std::filesystem;
  fs::copy_file(QUIBTRAK_SAMPLE_BIN, installed + "/quibtrak-sample");
  fs::copy_file(QUIBTRAK_BIN, installed + "/quibtrak");
  struct Case {
    std::string sample;   // the quibtrak-sample that is run
    std::string program;  // the quibtrak its line must name, as a shell word
    std::string board;    // the installation it writes
  };
  // The second case puts a space in the program's path, and an apostrophe, a space and a dollar
  // sign in the board's. The printed line must quote both so that the shell neither splits them
  // nor expands $HOME.
  const Case cases[] = {
      {QUIBTRAK_SAMPLE_BIN, fs::canonical(QUIBTRAK_BIN).string(), scratch.Path("built")},
      {installed + "/quibtrak-sample", "'" + installed + "/quibtrak'",
       scratch.Path("it's $HOME")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    test::RunOptions options;
    options.cwd = scratch.path();
    options.args = {c.board};
    options.env = {{"PATH", "/usr/bin:/bin"}};
    if (const char* tz = std::getenv("TZ")) options.env["TZ"] = tz;
    const test::RunResult written = test::RunProgram(c.sample, options);
    ASSERT_EQ(written.exit_status, 0) << written.out << written.err;
    const std::string line = PrintedRunLine(written.out);
    EXPECT_TRUE(line.ends_with(" " + c.program + " 1 10")) << written.out;

    // The line as printed, in a shell started elsewhere.
    options.cwd = "/";
    options.args = {"-c", line};
    const test::RunResult run = test::RunProgram("/bin/bash", options);
    EXPECT_EQ(run.exit_status, 0) << line << "\n" << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with("Ok\r\n")) << line << "\n" << run.out;
    const std::string report = ReadFile(c.board + "/quibtrak.pcb");
    EXPECT_TRUE(report.starts_with(ReadFile(c.board + "/quibtrak.hdr"))) << line;
    EXPECT_TRUE(report.ends_with("\x01\r\n")) << line;
  }
}

TEST(SampleEndToEndTest, AnInstallationIsNotWrittenOverUnlessForced) {
  // A BBS as DOS left it: upper-case names. The sample names what it found
  // and leaves every byte; --force writes over those names, never beside
  // them.
  ScratchDir scratch;
  scratch.MakeDir("BBS");
  scratch.MakeDir("BBS/DATA");
  // Neither file has the form of a real record: FindBbsInstallation goes by names alone, so that
  // is enough to be refused.
  test::WriteFile(scratch.Path("BBS/CONFIG.1"), "the BBS's configuration");
  test::WriteFile(scratch.Path("BBS/DATA/LASTCALL.DAT"), "the BBS's callers");
  test::RunOptions options;
  options.cwd = scratch.path();
  options.args = {"BBS"};
  options.env = {{"PATH", "/usr/bin:/bin"}};
  const test::RunResult refused = test::RunProgram(QUIBTRAK_SAMPLE_BIN, options);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.out, "");
  // The names appear in byte order because FindBbsInstallation sorts them, which keeps this
  // message the same whatever order the host lists directories in.
  EXPECT_EQ(refused.err, "quibtrak-sample: " + scratch.path() +
                             "/BBS holds a BBS installation (CONFIG.1, "
                             "DATA/LASTCALL.DAT): nothing written; choose an empty "
                             "directory, or give --force to write the sample over its "
                             "files\n");
  EXPECT_EQ(ReadFile(scratch.Path("BBS/CONFIG.1")), "the BBS's configuration");
  EXPECT_EQ(ReadFile(scratch.Path("BBS/DATA/LASTCALL.DAT")), "the BBS's callers");
  // The old files being unchanged doesn't show that nothing was added beside them; a second
  // configuration would be the first sign of it.
  EXPECT_FALSE(test::PathExists(scratch.Path("BBS/Config.2")));

  options.args = {"BBS", "--force", "--callers", "7"};
  const test::RunResult forced = test::RunProgram(QUIBTRAK_SAMPLE_BIN, options);
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  EXPECT_EQ(forced.err, "");
  // Where the host tells letter case apart, NameIn must have turned "Config.1" into the "CONFIG.1"
  // already there. A second file in the other spelling would leave it open which one the BBS
  // reads.
  EXPECT_FALSE(test::PathExists(scratch.Path("BBS/Config.1")));
  EXPECT_FALSE(test::PathExists(scratch.Path("BBS/DATA/lastcall.dat")));
  EXPECT_EQ(ReadFile(scratch.Path("BBS/CONFIG.1")).size(), 10000u);
  // The size shows both that the old text was replaced and that --callers was followed: 7 records
  // of 170 bytes are 1190 bytes.
  EXPECT_EQ(ReadFile(scratch.Path("BBS/DATA/LASTCALL.DAT")).size(), 7u * 170u);
}

TEST(SampleEndToEndTest, TheDosNamedSampleRunsThroughItsDriveLine) {
  if (test::UnderEmulation()) {
    GTEST_SKIP() << test::NotUnderEmulation("the printed line is run by a host shell");
  }
  // --dos C:\BBS into DRIVE/BBS: the printed line maps drive C: to DRIVE and
  // the run finds everything by the DOS names the configuration holds.
  ScratchDir scratch;
  test::RunOptions options;
  options.cwd = scratch.path();
  // The test creates neither DRIVE nor BBS, so quibtrak-sample has to make both before it can
  // write.
  options.args = {scratch.Path("DRIVE/BBS"), "--dos", "C:\\BBS", "--callers", "12"};
  options.env = {{"PATH", "/usr/bin:/bin"}};
  if (const char* tz = std::getenv("TZ")) options.env["TZ"] = tz;
  const test::RunResult written = test::RunProgram(QUIBTRAK_SAMPLE_BIN, options);
  ASSERT_EQ(written.exit_status, 0) << written.err;
  const std::string intro =
      "or here, drive C: mapped to " + scratch.Path("DRIVE") + ":\n  ";
  const size_t at = written.out.find(intro);
  ASSERT_NE(at, std::string::npos) << written.out;
  const std::string line = written.out.substr(
      at + intro.size(), written.out.find('\n', at + intro.size()) - at - intro.size());
  // The single quotes are needed because a shell would otherwise drop the backslashes of C:\BBS\.
  // The last backslash plays the part that the "/" at the end of SYSTEM plays in the other tests.
  EXPECT_TRUE(line.starts_with("cd " + scratch.Path("DRIVE/BBS") +
                               " && QUIBTRAK_DRIVE_C=" + scratch.Path("DRIVE") +
                               " SYSTEM='C:\\BBS\\' "))
      << line;
  options.cwd = "/";
  options.args = {"-c", line};
  const test::RunResult run = test::RunProgram("/bin/bash", options);
  EXPECT_EQ(run.exit_status, 0) << line << "\n" << run.out << run.err;
  // The message about node 3 shows that the statistics were reached through the mapped drive,
  // since the configuration holds only the DOS path of the data directory.
  EXPECT_TRUE(run.out.ends_with("Node#3 not up-to-date...Ok\r\n")) << run.out;
  const std::string report = ReadFile(scratch.Path("DRIVE/BBS/quibtrak.pcb"));
  // The header has its DOS-cased name here, while the report beside it is looked up in lower case.
  EXPECT_TRUE(report.starts_with(ReadFile(scratch.Path("DRIVE/BBS/QUIBTRAK.HDR"))));
}

}  // namespace
}  // namespace quibtrak
