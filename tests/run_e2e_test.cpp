// The run as a sysop meets it: the built program started in a temporary
// installation, its console bytes, exit status and files checked.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/failure_table.h"
#include "tests/fixture.h"

namespace quibtrak::test {
namespace {

using expect::kDefaultHeaderNote;
using expect::kGetting;
using expect::kStatsDone;

// Callers numbered 0 to count - 1 by their handle "Caller<i>".
std::vector<CallerFields> NumberedCallers(int count) {
  // Records go in as a log grows, oldest first, so "Caller<count - 1>" is the newest and heads a
  // report.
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
    // The step of two passes the CR LF that ends the line.
    at = end + 2;
    ++line;
    // Rows follow the header, titles and rule; the box starts with "@X01".
    if (line <= 3 || text.rfind("@X01", 0) == 0 || text == "\x01") continue;
    // This fits rows with a five-character speed and a two-digit node, as NumberedCallers gives:
    // "28800 01 " takes nine bytes, and the handle fills the next 15.
    const std::string handle = text.substr(9, 15);
    // The padding is cut at the first blank, so a handle with a blank inside would come back
    // shortened.
    handles.push_back(handle.substr(0, handle.find(' ')));
  }
  return handles;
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

// Nobody's user id: a row with read-only files is nobody's run, as a run of
// root's would override the mode.
constexpr unsigned kNobody = 65534;

// Runs row of the failure table in a new installation and checks what it
// shows and leaves.
void CheckPosixRow(const failure_table::Row& row, const std::string& today) {
  using failure_table::Host;
  Installation bbs;
  failure_table::LayOut(row.layout, bbs.dir.path(), bbs.dir.Path(row.layout.data_dir),
                        today);
  for (const std::string& file : row.layout.read_only) {
    ASSERT_EQ(chmod(bbs.dir.Path(file).c_str(), 0444), 0) << file;
  }
  RunOptions options = bbs.Options(row.args);
  if (row.layout.system.empty()) {
    options.env.erase("SYSTEM");
  } else {
    options.env["SYSTEM"] = bbs.dir.Path(row.layout.system);
  }
  options.run_as_uid = row.layout.read_only.empty() ? 0 : kNobody;
  const RunResult run = RunQuibtrak(options);
  const std::string error =
      failure_table::ExpectedError(row, Host::kPosix, "\n", bbs.dir.path());
  failure_table::CheckRun(row, run, error, bbs);
}

TEST(RunEndToEnd, EveryFailureWritesOneLineOnStandardErrorBesidesTheConsole) {
  // A read-only file refuses nobody's run; root's would override the mode.
  if (geteuid() != 0) {
    GTEST_SKIP() << "nobody's runs need root (the tests run as uid " << geteuid() << ")";
  }
  OnOneDate([](const std::string& today) {
    for (const failure_table::Row& row :
         failure_table::RowsOn(failure_table::Host::kPosix)) {
      CheckPosixRow(row, today);
    }
  });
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
  // 5000 records are enough to tell a cut count from a whole one: 70000 cut to 16 bits would be
  // 4464 and list too few, and 40000 as a signed 16-bit number would be negative and list none.
  bbs.WriteLog(NumberedCallers(5000));
  for (const std::string count : {"70000", "40000"}) {
    ASSERT_EQ(bbs.Run({"1", count}).exit_status, 0);
    const std::vector<std::string> listed = ListedHandles(bbs.Report());
    // ASSERT stops the test here on a wrong size, because front and back may not be called on an
    // empty list.
    ASSERT_EQ(listed.size(), 5000u) << count;
    EXPECT_EQ(listed.front(), "Caller4999");
    EXPECT_EQ(listed.back(), "Caller0");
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
  // A run without arguments still prints the banner first, which is all this test needs.
  const RunResult run = RunQuibtrak(RunOptions{});
  const std::string program = ReadFile(QUIBTRAK_BIN);
  // The banner is eight lines of 81 bytes, 648 in all: 79 of text and a line end of two. ASSERT
  // guards the slices below, as substr throws when it starts past the end.
  ASSERT_GE(run.out.size(), 8u * 81u);
  for (int line = 0; line < 8; ++line) {
    const std::string text = run.out.substr(line * 81, 79);
    EXPECT_EQ(program.find(text), std::string::npos) << text;
    // Nor any long piece of it.
    for (size_t at = 0; at + 24 <= text.size(); at += 12) {
      // Pieces of 24 bytes start at 0, 12, 24, 36 and 48, each overlapping the one before by half,
      // so text stored plain in shorter runs than a line is found too.
      const std::string piece = text.substr(at, 24);
      // A piece made only of blanks and frame characters could stand in any program by chance, so
      // it proves nothing and is passed over.
      if (piece.find_first_not_of(" -+|") == std::string::npos) continue;
      EXPECT_EQ(program.find(piece), std::string::npos) << piece;
    }
  }
  // These two finds show that the output really held the banner's words; without them the searches
  // above could succeed on unrelated text.
  EXPECT_NE(run.out.find("Quibtrakery"), std::string::npos);
  EXPECT_NE(run.out.find("v1.0beta"), std::string::npos);
}

}  // namespace
}  // namespace quibtrak::test
