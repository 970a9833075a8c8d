// The run as a sysop meets it: the built program started in a temporary
// installation, its console bytes, exit status and files checked.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tests/failure_table.h"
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

// A name with a dot after its extension is one DOS cannot make: DOS finds
// no such file, so the run does not open a host file that has that very
// name; a directory of such a name is no path, and a missing directory is
// judged before the dot.
TEST(RunEndToEnd, NamesDosCannotMakeAreNotFound) {
  struct Case {
    std::string node;
    std::string system;  // below the installation
    int exit_status;
    std::string error;  // BBS stands for the installation's directory
  };
  const Case cases[] = {
      {"1.", "BBS/", 2,
       "quibtrak: run error 002 at 1000:0010: BBS/Config.1.: a name DOS cannot make (a "
       "dot after the extension)\n"},
      {"1..", "BBS/", 2,
       "quibtrak: run error 002 at 1000:0010: BBS/Config.1..: a name DOS cannot make (a "
       "dot after the extension)\n"},
      {"1.", "NOBBS/", 3,
       "quibtrak: run error 003 at 1000:0010: NOBBS/Config.1.: the directory is not "
       "there\n"},
      {"1", "A.B.C/", 3,
       "quibtrak: run error 003 at 1000:0010: A.B.C/Config.1: a directory name DOS "
       "cannot make (a dot after the extension)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + " in " + c.system);
    Installation bbs;
    bbs.WriteLog({});
    // Host files of the very names asked for, which DOS could not have made.
    for (const char* name : {"BBS/Config.1.", "BBS/Config.1..", "A.B.C/Config.1"}) {
      MakeParents(bbs.dir.Path(name));
      WriteFile(bbs.dir.Path(name), ConfigBytes(bbs.DataDir(), 0));
    }
    RunOptions options = bbs.Options({c.node, "10"});
    options.env["SYSTEM"] = bbs.dir.Path(c.system);
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_EQ(AfterBanner(run.out), expect::RunErrorLine(c.exit_status, "1000:0010"));
    std::string error = c.error;
    for (const char* dir : {"NOBBS/", "A.B.C/", "BBS/"}) {
      const size_t at = error.find(std::string(": ") + dir);
      if (at != std::string::npos) error.replace(at + 2, 0, bbs.dir.path() + "/");
    }
    EXPECT_EQ(run.err, error);
    EXPECT_FALSE(bbs.HasReport());
  }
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

// A case of the failure table on POSIX: a row of the shared table, or one of
// POSIX's own, with what only POSIX lays out (owners, modes) and the user
// whose run it is (0: the tests' own).
struct PosixCase {
  failure_table::Row row;
  std::function<void(const Installation&)> lay_out = nullptr;
  unsigned run_as_uid = 0;
};

// A user id no user has, and nobody's.
constexpr unsigned kNoName = 64010;
constexpr unsigned kNobody = 65534;

// The shared rows, then POSIX's own: another user's run, refused a report or
// a directory by its owner and mode. A row with read-only files is nobody's
// run, as a run of root's would override the mode.
std::vector<PosixCase> PosixCases() {
  using failure_table::Host;
  std::vector<PosixCase> cases;
  for (const failure_table::Row& row : failure_table::RowsOn(Host::kPosix)) {
    cases.push_back({row, nullptr, row.layout.read_only.empty() ? 0 : kNobody});
  }
  // The report (or, for a mode alone, the run's directory) given to user id
  // owner with mode.
  const auto report_of = [](unsigned owner, mode_t mode) {
    return [=](const Installation& bbs) {
      const std::string report = bbs.RunDir() + "/quibtrak.pcb";
      WriteFile(report, "earlier report");
      ASSERT_EQ(chown(report.c_str(), owner, owner), 0);
      ASSERT_EQ(chmod(report.c_str(), mode), 0);
    };
  };
  const auto run_dir_of_root = [](mode_t mode) {
    return [=](const Installation& bbs) {
      ASSERT_EQ(chown(bbs.RunDir().c_str(), 0, 0), 0);
      ASSERT_EQ(chmod(bbs.RunDir().c_str(), mode), 0);
    };
  };
  const auto run_dir_of = [](unsigned owner, mode_t mode) {
    return [=](const Installation& bbs) {
      ASSERT_EQ(chown(bbs.RunDir().c_str(), owner, owner), 0);
      ASSERT_EQ(chmod(bbs.RunDir().c_str(), mode), 0);
    };
  };
  // The report's refusal: the run error's line with the report's full
  // path, then why, with the command that mends it.
  const auto refusal = [](const std::string& name, const std::string& why,
                          std::optional<std::string> report) {
    return failure_table::Row{
        .name = name,
        .status = 5,
        .console = kGetting + RunErrorLine(5, "2000:0070"),
        .error = {"quibtrak: run error 005 at 2000:0070: DIR/RUN/quibtrak.pcb: "
                  "Permission denied",
                  why},
        .report = std::move(report),
        .hosts = {Host::kPosix}};
  };
  cases.push_back(
      {refusal(
           "a report of root's that another user may not replace",
           "quibtrak: DIR/RUN/quibtrak.pcb belongs to root (mode 0644): the user running "
           "(uid 64010) may not replace it: mend with chown 64010 DIR/RUN/quibtrak.pcb",
           "earlier report"),
       report_of(0, 0644), kNoName});
  cases.push_back(
      {refusal(
           "a read-only report of a user without a name",
           "quibtrak: DIR/RUN/quibtrak.pcb belongs to uid 64010 (mode 0444): the user "
           "running (uid 65534, nobody) may not replace it: mend with chown nobody "
           "DIR/RUN/quibtrak.pcb",
           "earlier report"),
       report_of(kNoName, 0444), kNobody});
  cases.push_back(
      {refusal("the user's own read-only report",
               "quibtrak: DIR/RUN/quibtrak.pcb is read-only (mode 0444) to its "
               "owner, the user running (uid 64010): mend with chmod u+w "
               "DIR/RUN/quibtrak.pcb",
               "earlier report"),
       report_of(kNoName, 0444), kNoName});
  cases.push_back(
      {refusal("no report, in a directory of root's",
               "quibtrak: the directory DIR/RUN belongs to root (mode 0755): the user "
               "running (uid 64010) may not create quibtrak.pcb there: mend with chown "
               "64010 DIR/RUN",
               std::nullopt),
       run_dir_of_root(0755), kNoName});
  cases.push_back(
      {refusal(
           "no report, in a read-only directory of the user's own",
           "quibtrak: the directory DIR/RUN is read-only (mode 0555) to its owner, the "
           "user running (uid 64010), who may not create quibtrak.pcb there: mend with "
           "chmod u+w DIR/RUN",
           std::nullopt),
       run_dir_of(kNoName, 0555), kNoName});
  return cases;
}

// Runs c in a new installation and checks what it shows and leaves.
void CheckPosixCase(const PosixCase& c, const std::string& today) {
  using failure_table::Host;
  const failure_table::Row& row = c.row;
  Installation bbs;
  failure_table::LayOut(row.layout, bbs.dir.path(), bbs.dir.Path(row.layout.data_dir),
                        today);
  for (const std::string& file : row.layout.read_only) {
    ASSERT_EQ(chmod(bbs.dir.Path(file).c_str(), 0444), 0) << file;
  }
  if (c.lay_out) c.lay_out(bbs);
  RunOptions options = bbs.Options(row.args);
  if (row.layout.system.empty()) {
    options.env.erase("SYSTEM");
  } else {
    options.env["SYSTEM"] = bbs.dir.Path(row.layout.system);
  }
  options.run_as_uid = c.run_as_uid;
  const RunResult run = RunQuibtrak(options);
  const std::string error =
      failure_table::ExpectedError(row, Host::kPosix, "\n", bbs.dir.path());
  EXPECT_EQ(run.exit_status, row.status) << row.name;
  EXPECT_EQ(AfterBanner(run.out), row.console) << row.name;
  EXPECT_TRUE(failure_table::ErrorMatches(run.err, error))
      << row.name << ": standard error\n"
      << run.err << "expected\n"
      << error;
  EXPECT_EQ(bbs.HasReport(), row.report.has_value()) << row.name;
  if (row.report && bbs.HasReport()) {
    EXPECT_EQ(bbs.Report(), *row.report) << row.name;
  }
}

TEST(RunEndToEnd, EveryFailureWritesOneLineOnStandardErrorBesidesTheConsole) {
  // Another user's run needs root, and a user id that has no user.
  std::string left_out;
  if (geteuid() != 0) {
    left_out = "the rows of another user's run need root (the tests run as uid " +
               std::to_string(geteuid()) + ")";
  } else if (getpwuid(kNoName) != nullptr) {
    left_out =
        "the rows of another user's run need uid 64010 to have no user, and it is " +
        std::string(getpwuid(kNoName)->pw_name) + "'s";
  }
  OnOneDate([&left_out](const std::string& today) {
    for (const PosixCase& c : PosixCases()) {
      if (c.run_as_uid != 0 && !left_out.empty()) continue;
      CheckPosixCase(c, today);
    }
  });
  if (!left_out.empty()) GTEST_SKIP() << left_out;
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
  // A configuration whose writer never delivers its bytes keeps the run
  // waiting.
  const HeldFifo config(bbs.SystemValue() + "Config.1");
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
