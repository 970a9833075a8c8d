// The run as a sysop meets it: the built program started in a temporary
// installation, its console bytes, exit status and files checked.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/fixture.h"

namespace quibtrak::test {
namespace {

using expect::kCollecting;
using expect::kDefaultHeaderNote;
using expect::kGetting;
using expect::kNoLog;
using expect::RunErrorLine;

using expect::kNoSystem;
using expect::kStatsDone;
using expect::kSyntax;

// Callers numbered 0 to count - 1 by their handle "Caller<i>".
std::vector<CallerFields> NumberedCallers(int count) {
  std::vector<CallerFields> callers;
  for (int i = 0; i < count; ++i) {
    callers.push_back(Caller(1, "Caller" + std::to_string(i), "Here", "10:00", "10:05",
                             "28800", "", 0, 0));
  }
  return callers;
}

// The handles of the report's caller rows, in report order.
std::vector<std::string> ListedHandles(const std::string& report) {
  std::vector<std::string> handles;
  size_t at = 0;
  int line = 0;
  while (at < report.size()) {
    const size_t end = report.find("\r\n", at);
    const std::string text = report.substr(at, end - at);
    at = end + 2;
    ++line;
    // Rows follow the header, titles and rule; the box starts with "@X01".
    if (line <= 3 || text.rfind("@X01", 0) == 0 || text == "\x01") continue;
    const std::string handle = text.substr(9, 15);
    handles.push_back(handle.substr(0, handle.find(' ')));
  }
  return handles;
}

TEST(RunEndToEnd, WrongArgumentCountShowsSyntaxAndTouchesNothing) {
  const std::vector<std::vector<std::string>> cases = {{}, {"1"}, {"1", "10", "x"}};
  for (const auto& args : cases) {
    Installation bbs;
    bbs.WriteConfig(0);
    const auto before = Snapshot(bbs.dir.path());
    const RunResult run = bbs.Run(args);
    EXPECT_EQ(run.exit_status, 1) << args.size() << " arguments";
    EXPECT_EQ(AfterBanner(run.out), kSyntax);
    EXPECT_EQ(Snapshot(bbs.dir.path()), before);
  }
}

TEST(RunEndToEnd, MissingOrEmptySystemShowsTheEnvironmentMessage) {
  Installation bbs;
  for (const std::string& value : {std::string("<unset>"), std::string()}) {
    RunOptions options;
    options.cwd = bbs.RunDir();
    options.args = {"1", "10"};
    if (value != "<unset>") options.env["SYSTEM"] = value;
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(AfterBanner(run.out), kNoSystem);
    EXPECT_FALSE(bbs.HasReport());
  }
}

TEST(RunEndToEnd, MissingConfigurationEndsWithError2) {
  Installation bbs;
  const RunResult run = bbs.Run({"7", "10"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(AfterBanner(run.out), "Runtime error 002 at 1000:0010.\r\n");
  EXPECT_NE(run.err.find("Config.7"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(bbs.HasReport());
}

TEST(RunEndToEnd, ConfigurationOneByteShortEndsWithError100) {
  Installation bbs;
  WriteFile(bbs.SystemValue() + "Config.1",
            ConfigBytes(bbs.DataDir(), 0).substr(0, 9999));
  const RunResult run = bbs.Run({"1", "10"});
  EXPECT_EQ(run.exit_status, 100);
  EXPECT_EQ(AfterBanner(run.out), "Runtime error 100 at 1000:0040.\r\n");
}

TEST(RunEndToEnd, MissingCallerLogShowsM3AndKeepsAnEarlierReport) {
  Installation bbs;
  bbs.WriteConfig(0);
  WriteFile(bbs.RunDir() + "/quibtrak.pcb", "earlier report");
  const RunResult run = bbs.Run({"1", "10"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(AfterBanner(run.out), kNoLog);
  EXPECT_NE(run.err.find("lastcall.dat"), std::string::npos) << run.err;
  EXPECT_EQ(bbs.Report(), "earlier report");
}

TEST(RunEndToEnd, EveryFailureWritesOneLineOnStandardErrorBesidesTheConsole) {
  // DIR in an expected text stands for the installation's directory.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool system_set;
    bool config, log, stats;  // which files the installation has
    int exit_status;
    std::string console;  // after the banner
    std::string error;    // standard error
  };
  const std::vector<Case> cases = {
      {"no arguments",
       {},
       true,
       true,
       true,
       true,
       1,
       kSyntax,
       "quibtrak: wrong number of arguments (0 given); syntax: quibtrak NODE "
       "NUMBER-OF-CALLERS\n"},
      {"three arguments",
       {"1", "10", "x"},
       true,
       true,
       true,
       true,
       1,
       kSyntax,
       "quibtrak: wrong number of arguments (3 given); syntax: quibtrak NODE "
       "NUMBER-OF-CALLERS\n"},
      {"SYSTEM unset",
       {"1", "10"},
       false,
       true,
       true,
       true,
       1,
       kNoSystem,
       "quibtrak: SYSTEM not set: it names the BBS's home directory, e.g. C:\\BBS\\\n"},
      {"no configuration",
       {"1", "10"},
       true,
       false,
       true,
       true,
       2,
       "Runtime error 002 at 1000:0010.\r\n",
       "quibtrak: run error 002 at 1000:0010: DIR/BBS/\\Config.1 (DIR/BBS/Config.1): No "
       "such file or directory\n"},
      {"no caller log",
       {"1", "10"},
       true,
       true,
       false,
       true,
       1,
       kNoLog,
       "quibtrak: caller log not found: DIR/BBS/DATA/lastcall.dat "
       "(DIR/BBS/DATA/lastcall.dat): No such file or directory\n"},
      {"no statistics",
       {"1", "10"},
       true,
       true,
       true,
       false,
       2,
       kGetting + kDefaultHeaderNote + kCollecting +
           "Runtime error 002 at 1200:0010.\r\n",
       "quibtrak: run error 002 at 1200:0010: DIR/BBS/DATA/bbs1.dat "
       "(DIR/BBS/DATA/bbs1.dat): No such file or directory\n"},
      {"a whole run",
       {"1", "10"},
       true,
       true,
       true,
       true,
       0,
       kGetting + kDefaultHeaderNote + kCollecting + "Ok\r\n",
       ""},
  };
  for (const Case& c : cases) {
    Installation bbs;
    if (c.config) bbs.WriteConfig(1);
    if (c.log) bbs.WriteLog(NumberedCallers(2));
    if (c.stats) bbs.WriteStats(1, Stats(TodayStamp(), 1, 0, 0, 0, 0, 0));
    RunOptions options = bbs.Options(c.args);
    if (!c.system_set) options.env.erase("SYSTEM");
    const RunResult run = RunQuibtrak(options);
    std::string error = c.error;
    for (size_t at = error.find("DIR"); at != std::string::npos; at = error.find("DIR")) {
      error.replace(at, 3, bbs.dir.path());
    }
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    EXPECT_EQ(AfterBanner(run.out), c.console) << c.name;
    EXPECT_EQ(run.err, error) << c.name;
  }
}

TEST(RunEndToEnd, SelectsTheLastRecordsLastFirst) {
  struct Case {
    std::string count;
    int log_records;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {
      {"3", 10, {"Caller9", "Caller8", "Caller7"}},
      {"10", 3, {"Caller2", "Caller1", "Caller0"}},
      {"50", 2, {"Caller1", "Caller0"}},
      {"  2", 4, {"Caller3", "Caller2"}},
      {"$2", 4, {"Caller3", "Caller2"}},
      {"0", 4, {}},
      {"-3", 4, {}},
      {"abc", 4, {}},
      {"abc", 0, {}},
  };
  for (const Case& c : cases) {
    Installation bbs;
    bbs.WriteConfig(0);
    bbs.WriteLog(NumberedCallers(c.log_records));
    const RunResult run = bbs.Run({"1", c.count});
    EXPECT_EQ(run.exit_status, 0) << c.count;
    EXPECT_EQ(AfterBanner(run.out), kGetting + kDefaultHeaderNote + kStatsDone);
    EXPECT_EQ(ListedHandles(bbs.Report()), c.listed) << c.count;
  }
}

// A count above 16 bits is kept whole: 70000 and 40000 list every caller of
// a log of 5000 records.
TEST(RunEndToEnd, CountsBeyondSixteenBitsAreKeptWhole) {
  Installation bbs;
  bbs.WriteConfig(0);
  bbs.WriteLog(NumberedCallers(5000));
  for (const std::string count : {"70000", "40000"}) {
    ASSERT_EQ(bbs.Run({"1", count}).exit_status, 0);
    const std::vector<std::string> listed = ListedHandles(bbs.Report());
    ASSERT_EQ(listed.size(), 5000u) << count;
    EXPECT_EQ(listed.front(), "Caller4999");
    EXPECT_EQ(listed.back(), "Caller0");
  }
}

// 1000 bytes: five whole records and 150 bytes of a sixth.
TEST(RunEndToEnd, PartialLastRecordFailsOnlyWhenTheWholeLogIsRead) {
  Installation bbs;
  bbs.WriteConfig(0);
  const std::string log = LogBytes(NumberedCallers(6)).substr(0, 1000);
  WriteFile(bbs.DataDir() + "lastcall.dat", log);

  const RunResult seeking = bbs.Run({"1", "3"});
  EXPECT_EQ(seeking.exit_status, 0);
  EXPECT_EQ(ListedHandles(bbs.Report()),
            (std::vector<std::string>{"Caller4", "Caller3", "Caller2"}));

  unlink((bbs.RunDir() + "/quibtrak.pcb").c_str());
  const RunResult whole = bbs.Run({"1", "9"});
  EXPECT_EQ(whole.exit_status, 100);
  EXPECT_EQ(AfterBanner(whole.out), kGetting + "Runtime error 100 at 1100:0040.\r\n");
  EXPECT_FALSE(bbs.HasReport());
}

TEST(RunEndToEnd, LogShorterThanOneRecordFailsEvenForCountZero) {
  Installation bbs;
  bbs.WriteConfig(0);
  WriteFile(bbs.DataDir() + "lastcall.dat", std::string(100, 'x'));
  const RunResult run = bbs.Run({"1", "0"});
  EXPECT_EQ(run.exit_status, 100);
  EXPECT_EQ(AfterBanner(run.out), kGetting + "Runtime error 100 at 1100:0040.\r\n");
}

TEST(RunEndToEnd, ReadOnlyBbsFilesAreRefusedAsDosWould) {
  struct Case {
    std::string file;  // below the installation
    int exit_status;
    std::string console;  // after the banner
  };
  const std::vector<Case> cases = {
      {"BBS/Config.1", 5, "Runtime error 005 at 1000:0010.\r\n"},
      {"BBS/DATA/lastcall.dat", 1, kNoLog},
      {"BBS/DATA/bbs1.dat", 5,
       kGetting + kDefaultHeaderNote + kCollecting +
           "Runtime error 005 at 1200:0010.\r\n"},
  };
  for (const Case& c : cases) {
    Installation bbs;
    bbs.WriteConfig(1);
    bbs.WriteLog(NumberedCallers(2));
    bbs.WriteStats(1, Stats(TodayStamp(), 1, 2, 3, 4, 5, 6));
    chmod(bbs.dir.Path(c.file).c_str(), 0444);
    RunOptions options = bbs.Options({"1", "10"});
    options.unprivileged = true;
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.file;
    EXPECT_EQ(AfterBanner(run.out), c.console) << c.file;
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
  }
}

TEST(RunEndToEnd, InterruptEndsTheRunWith255AndNoMessage) {
  Installation bbs;
  // A configuration that never delivers its bytes keeps the run waiting.
  ASSERT_EQ(mkfifo((bbs.SystemValue() + "Config.1").c_str(), 0666), 0);
  RunOptions options = bbs.Options({"1", "10"});
  options.interrupt_after_banner = true;
  const RunResult run = RunQuibtrak(options);
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_EQ(AfterBanner(run.out), "");
  EXPECT_EQ(run.err, "");
}

TEST(RunEndToEnd, BannerTextIsNotStoredPlainInTheProgram) {
  const RunResult run = RunQuibtrak(RunOptions{});
  const std::string program = ReadFile(QUIBTRAK_BIN);
  ASSERT_GE(run.out.size(), 8u * 81u);
  for (int line = 0; line < 8; ++line) {
    const std::string text = run.out.substr(line * 81, 79);
    EXPECT_EQ(program.find(text), std::string::npos) << text;
    // Nor any long piece of it.
    for (size_t at = 0; at + 24 <= text.size(); at += 12) {
      const std::string piece = text.substr(at, 24);
      if (piece.find_first_not_of(" -+|") == std::string::npos) continue;
      EXPECT_EQ(program.find(piece), std::string::npos) << piece;
    }
  }
  EXPECT_NE(run.out.find("Quibtrakery"), std::string::npos);
  EXPECT_NE(run.out.find("v1.0beta"), std::string::npos);
}

}  // namespace
}  // namespace quibtrak::test
