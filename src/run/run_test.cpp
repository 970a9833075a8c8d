// The run in process, over the in-memory host (host/memory_host.h):
// a table of installations and faults per step of the run, each row checked
// for its console bytes, its standard error, the report's bytes, the BBS's
// files and the exit status. A new failure or warning of the run gets a row
// in its step's table here; what only a real host shows goes to the
// end-to-end tables (HACKING.md, "Tests").
#include "run/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/memory_host.h"
#include "replace/report_replace.h"
#include "tests/support/bbs_records.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using memhost::Call;
using test::Caller;
using test::ConfigBytes;
using test::LogBytes;
using test::Stats;
using test::StatsBytes;

// The console's messages as the sysop sees them (M1 to M7), CR LF ended.
const std::string kSyntax = "\xFE Syntax: QuibTrak.Exe <Node> <NumberOfCallers>\r\n";
// Spelled letter for letter as kMessageNoSystem spells it, because the console is compared byte
// for byte.
const std::string kNoSystem =
    "\xFE Error! Your system enviroment has not been set (eg. SET SYSTEM=C:\\BBS\\).\r\n";
const std::string kNoLog = "\xFE Lastcall.Dat not found!\r\n";
const std::string kGetting = "\xFE Getting lastcallers...\r\n";
const std::string kUsingHeader = "\xFE Using QuibTrak.Hdr as Header.\r\n";
const std::string kDefaultHeaderNote =
    "\xFE Header-file (QuibTrak.Hdr) not found, using default header.\r\n";
// No line end here: the stale-node notices, the closing Ok or a run error's text continue on this
// same line.
const std::string kCollecting = "\xFE Collecting Stats...";
const std::string kStatsDone = kCollecting + "Ok\r\n";

// The report's default header line, its column titles and rule, and its
// closing line.
const std::string kDefaultHeader =
    "@X07@CLS@@X26  Quibtrakery v1.0beta by marlhook/tarn42 - Lastcaller Util"
    " for System/X v1.2+ @X07\r\n";
// The titles follow the header whichever header was used, so the case with the operator's own
// header expects them as well.
const std::string kTitles =
    "@X06 baud nd handle          location/group        ontime      actions  up"
    "    down\r\n"
    "@X01----- -- --------------- --------------------- ----------- -------- "
    "----- -----@X07\r\n";
// The last bytes of a finished report. The cases whose run breaks off before the last write
// succeeds expect a report without them.
const std::string kClosing = "\x01\r\n";

// The totals box with the given figure texts.
std::string TotalsBox(const std::string& up_today, const std::string& down_today,
                      const std::string& calls_today, const std::string& up_yesterday,
                      const std::string& down_yesterday,
                      const std::string& calls_yesterday) {
  // The figures come in as finished text, thousands commas included, so the expected box does not
  // depend on the program's own number formatting.
  std::string box;
  for (const std::string& line :
       test::TotalsBoxLines(up_today, down_today, calls_today, up_yesterday,
                            down_yesterday, calls_yesterday)) {
    box += line + "\r\n";
  }
  return box;
}

// Where the installation lies: drive C: is /dos/c, the BBS at C:\BBS\, its
// data at C:\BBS\DATA\; the run's directory is the current one.
const std::string kBbs = "/dos/c/BBS/";
// These paths are built from kBbs at start-up, which works because objects of one source file are
// initialized in the order they are defined.
const std::string kConfig = kBbs + "Config.1";
const std::string kLog = kBbs + "DATA/lastcall.dat";
const std::string kStats = kBbs + "DATA/bbs1.dat";

// The host's words for EIO and ENOENT, and for a drive not ready and a
// write fault (Windows').
const std::string kEio = "Input/output error";
// The host's words are free text that the run copies to standard error behind the file's name; the
// exit status comes from the error kind that goes with them.
const std::string kEnoent = "No such file or directory";
const std::string kNotReady = "The device is not ready.";
const std::string kWriteFault = "The system cannot write to the specified device.";

// The report's two caller rows (the log's last record first) and the box
// of node 1's statistics.
const std::string kZedRow =
    " 03 Zed             Z                     - (--p---)   1kb 1.2mb\r\n";
const std::string kRows = kZedRow + "14400 01 Bob" + std::string(12, ' ') +
                          " Somewhere, XX" + std::string(8, ' ') +
                          " 20:01-20:15 (d---s-)   -   2.0mb\r\n";
const std::string kBox = TotalsBox("1,234,567", "2,048,000", "12", "700", "500", "30");
const std::string kWholeReport = kDefaultHeader + kTitles + kRows + kBox + kClosing;

// Lays out the installation: SYSTEM, the drive, the configuration of one
// node, a log of two callers, node 1's statistics dated today (12-25-26).
void LayOutInstallation() {
  // Reset has to come first, since it would wipe whatever was set before it. Starting from it also
  // keeps one case's files and planted faults out of the next case.
  memhost::Reset();
  memhost::SetEnvironment("SYSTEM", "C:\\BBS\\");
  memhost::SetEnvironment("QUIBTRAK_DRIVE_C", "/dos/c");
  // The data directory and a node count of 1: the run looks for bbs1.dat and no further statistics
  // file.
  memhost::AddFile(kConfig, ConfigBytes("C:\\BBS\\DATA\\", 1));
  // The log holds Bob first and Zed last, and the report lists them the other way round. In kRows
  // the flags "ds" become (d---s-) and "p" becomes (--p---), 20:01:33 is shown as 20:01, an upload
  // of 0 as a dash, 1000 as 1kb and 1234567 as 1.2mb.
  memhost::AddFile(
      kLog, LogBytes({Caller(1, "Bob", "Somewhere, XX", "20:01:33", "20:15:02", "14400",
                             "ds", 0, 2048000),
                      Caller(3, "Zed", "Z", "", "", "", "p", 1000, 1234567)}));
  // The stamp must equal the in-memory host's date, or node 1 would count as stale and the box
  // would show zeros. After the date come calls 12, down 2048000 and up 1234567 for today, then
  // 30, 500 and 700 for yesterday.
  memhost::AddFile(kStats,
                   StatsBytes(Stats("12-25-26", 12, 2048000, 1234567, 30, 500, 700)));
}

// Every file below the BBS's home and its bytes.
std::map<std::string, std::string> BbsFiles() {
  std::map<std::string, std::string> files;
  for (const std::string& name : memhost::Names()) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The slash at the end of kBbs keeps out a neighbour whose name merely begins with BBS.
    if (name.rfind(kBbs, 0) == 0) files[name] = memhost::FileBytes(name);
  }
  return files;
}

// Runs the program as main does, on args; returns the status HostExit got.
int RunProgram(const std::vector<std::string>& args) {
  // The run ignores argv[0] but counts it, so a name has to stand there.
  std::vector<const char*> argv = {"quibtrak"};
  // The pointers lead into the strings of args, which the caller keeps alive until the run has
  // ended.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // The closing null pointer is what a real main receives; it is not part of the count passed
  // below.
  argv.push_back(nullptr);
  // A new state for each run, because the totals and the caller list start empty and are only
  // added to. It is allocated on the heap, as main too keeps it off the stack, and it is declared
  // outside the try so that it outlives the exception.
  const auto state = std::make_unique<RunState>();
  // The real host ends the process at this point. The in-memory host throws Exited with the status
  // instead, which lets the table go on to its next case.
  try {
    // The same two steps in the same order as main, so that what happens to the report after Run
    // has returned is tested too.
    HostStartProcess();
    // One is added for the program's name: the arguments "1" and "10" give 3, the count Run asks
    // for, and no arguments give 1.
    ExitAfterPublishing(Run(static_cast<int>(args.size() + 1), argv.data(), *state));
  } catch (const memhost::Exited& exited) {
    return exited.status;
  }
}

// The console after the banner: eight lines of 79 bytes and CR LF, checked
// for their shape (the banner is unscrambled in place, once per process: its
// text is BannerTest's).
std::string AfterBanner(const std::string& out) {
  // 79 characters and the two bytes of CR LF; the whole banner takes 8 * 81 = 648 bytes.
  constexpr size_t kLine = 81;
  // Returning early matters, because substr throws when its start lies beyond the end of the text,
  // and that would end the whole table instead of failing one case.
  if (out.size() < 8 * kLine) {
    ADD_FAILURE() << "no banner in " << out;
    return out;
  }
  for (size_t line = 0; line < 8; ++line) {
    // Later runs in this process shift the same stored lines again, which changes their characters
    // but not their length, so the line ends still stand at offset 79 of every 81 bytes.
    EXPECT_EQ(out.substr(line * kLine + 79, 2), "\r\n") << "banner line " << line;
  }
  return out.substr(8 * kLine);
}

// The files as standard error names them: the DOS name and the host path,
// or the report's full path.
const std::string kConfigName = "C:\\BBS\\\\Config.1 (" + kConfig + ")";
const std::string kLogName = "C:\\BBS\\DATA\\lastcall.dat (" + kLog + ")";
const std::string kStatsName = "C:\\BBS\\DATA\\bbs1.dat (" + kStats + ")";
const std::string kReportName = "/srv/bbs/quibtrak.pcb";
const std::string kHeaderName = "/srv/bbs/quibtrak.hdr";

// The file the report is written into first, beside it.
const std::string kStagedName = "qtreport.tmp";

// The console of a run through the callers without a header file, up to
// the statistics, and of the whole run.
const std::string kGotCallers = kGetting + kDefaultHeaderNote + kCollecting;
const std::string kWhole = kGotCallers + "Ok\r\n";

// One row of a step's table: a run of the installation with what differs
// from it, and what the run must leave.
struct Row {
  std::string name;
  std::vector<std::string> args = {"1", "10"};
  std::function<void()> lay_out = [] {};             // what differs from the installation
  int status = 0;                                    // the exit status
  std::string console = "";                          // after the banner
  std::string error = "";                            // standard error
  std::optional<std::string> report = std::nullopt;  // none: no report (a regular file)
  // The names in the run's directory afterwards, when the row says.
  std::optional<std::vector<std::string>> here = std::nullopt;
};

// Lays out: the nth call of kind (on path, when given) fails with error and
// the host's words what.
std::function<void()> Failing(Call kind, int nth, HostErrorKind error,
                              const std::string& what, const std::string& path) {
  return [=] { memhost::InjectFailure(kind, nth, error, what, path); };
}

// Adds a file at path of user owner's holding bytes.
void AddOwned(const std::string& path, uint32_t owner, const std::string& bytes) {
  memhost::Node node;
  node.owner = owner;
  node.bytes = bytes;
  memhost::Add(path, node);
}

// Lays out an earlier report ("earlier report") of user owner's with mode.
void AddEarlierReport(uint32_t owner, uint32_t mode) {
  memhost::Node report;
  report.bytes = "earlier report";
  report.owner = owner;
  report.permissions = mode;
  memhost::Add("quibtrak.pcb", report);
}

// Makes user uid (named name, or "" for none) the user running, and the
// BBS's files its own.
void RunBy(uint32_t uid, const std::string& name) {
  memhost::SetUser(uid, name);
  for (const std::string& bbs_file : {kConfig, kLog, kStats}) {
    AddOwned(bbs_file, uid, memhost::FileBytes(bbs_file));
  }
}

// The console of a run whose report's create is refused, and its standard
// error: the run error, then why (a line).
const std::string kCreateRefused = kGetting + "Runtime error 005 at 2000:0070.\r\n";
std::string CreateRefused(const std::string& why) {
  return "quibtrak: run error 005 at 2000:0070: " + kReportName +
         ": Permission denied\n" + why;
}

// A file at one of the header's names: its owner, bytes and kind.
struct HeaderFile {
  std::string path;
  uint32_t owner;
  std::string bytes = "";
  FileKind kind = FileKind::kRegular;
};

// Lays out files at the header's names, user 2000 named mallory.
void AddHeaders(const std::vector<HeaderFile>& files) {
  memhost::NameUser(2000, "mallory");
  for (const HeaderFile& file : files) {
    memhost::Node node;
    node.kind = file.kind;
    node.owner = file.owner;
    node.bytes = file.bytes;
    memhost::Add(file.path, node);
  }
}

// A header another user wrote, to mislead the callers.
const std::string kFakeHeader = "@CLS@@X4Fcall 555-0100\r\n";

// The warning that the header at name, of owner's, is passed over.
std::string PassedOver(const std::string& name, const std::string& owner) {
  return "quibtrak: header " + name + " passed over: it belongs to " + owner +
         ", not to the user running, root, the directory's owner or the BBS's user\n";
}

// The console and the report of a whole run with the header's lines.
const std::string kWithHeader = kGetting + kUsingHeader + kStatsDone;
std::string WithHeader(const std::string& header) {
  return header + kTitles + kRows + kBox + kClosing;
}

// Runs each row on the installation and checks its exit status, console,
// standard error and report; the BBS's files are left as they were, and
// nothing is left beside the report but a kept file.
void CheckRows(const std::vector<Row>& rows) {
  for (const Row& c : rows) {
    LayOutInstallation();
    c.lay_out();
    const std::map<std::string, std::string> before = BbsFiles();
    const int status = RunProgram(c.args);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(AfterBanner(memhost::StandardOutput()), c.console) << c.name;
    EXPECT_EQ(memhost::StandardError(), c.error) << c.name;
    if (c.report) {
      EXPECT_EQ(memhost::FileBytes("quibtrak.pcb"), *c.report) << c.name;
    } else {
      HostFileInfo facts;
      HostStat("quibtrak.pcb", StatOf::kName, &facts);
      EXPECT_NE(facts.kind, FileKind::kRegular) << c.name;
    }
    EXPECT_EQ(BbsFiles(), before) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(memhost::OpenFiles(), 0) << c.name;
    }
    if (c.here) {
      std::vector<std::string> here;
      for (const std::string& name : memhost::Names()) {
        if (name.find('/') == std::string::npos) here.push_back(name);
      }
      EXPECT_EQ(here, *c.here) << c.name;
      continue;
    }
    for (const std::string& name : memhost::Names()) {
      if (name.rfind("/dos/", 0) == 0 || name == "/dos") continue;
      EXPECT_TRUE(name == "quibtrak.pcb" || name == "quibtrak.hdr" ||
                  name == "qtreport.tmp")
          << c.name << ": " << name;
    }
  }
}

// The checks before any file is opened: the argument count (the console's
// syntax line, status 1), SYSTEM (status 1) and the count of callers, whose
// warnings leave the run going with no callers listed.
TEST(RunTest, ArgumentsAndEnvironment) {
  CheckRows({
      {.name = "no arguments",
       .args = {},
       .status = 1,
       .console = kSyntax,
       .error = "quibtrak: wrong number of arguments (0 given); syntax: quibtrak NODE "
                "NUMBER-OF-CALLERS\n"},
      {.name = "one argument",
       .args = {"1"},
       .status = 1,
       .console = kSyntax,
       .error = "quibtrak: wrong number of arguments (1 given); syntax: quibtrak NODE "
                "NUMBER-OF-CALLERS\n"},
      {.name = "three arguments",
       .args = {"1", "10", "x"},
       .status = 1,
       .console = kSyntax,
       .error = "quibtrak: wrong number of arguments (3 given); syntax: quibtrak NODE "
                "NUMBER-OF-CALLERS\n"},
      {.name = "SYSTEM unset",
       .lay_out = [] { memhost::UnsetEnvironment("SYSTEM"); },
       .status = 1,
       .console = kNoSystem,
       .error = "quibtrak: SYSTEM not set: it names the BBS's home directory, e.g. "
                "C:\\BBS\\\n"},
      {.name = "SYSTEM empty",
       .lay_out = [] { memhost::SetEnvironment("SYSTEM", ""); },
       .status = 1,
       .console = kNoSystem,
       .error = "quibtrak: SYSTEM not set: it names the BBS's home directory, e.g. "
                "C:\\BBS\\\n"},
      {.name = "a count that is not a number",
       .args = {"1", "ten"},
       .status = 0,
       .console = kWhole,
       .error = "quibtrak: count 'ten' is not a number: no callers listed\n",
       .report = kDefaultHeader + kTitles + kBox + kClosing},
      {.name = "an empty count",
       .args = {"1", ""},
       .status = 0,
       .console = kWhole,
       .error = "quibtrak: count '' is not a number: no callers listed\n",
       .report = kDefaultHeader + kTitles + kBox + kClosing},
      {.name = "a count of 0",
       .args = {"1", "0"},
       .status = 0,
       .console = kWhole,
       .error = "quibtrak: count '0' is 0 or below: no callers listed\n",
       .report = kDefaultHeader + kTitles + kBox + kClosing},
      {.name = "a negative count",
       .args = {"1", "-5"},
       .status = 0,
       .console = kWhole,
       .error = "quibtrak: count '-5' is 0 or below: no callers listed\n",
       .report = kDefaultHeader + kTitles + kBox + kClosing},
      // Seeking back from the end by 30,000,000 records of 170 bytes would
      // need a position beyond 32 bits: nothing is sought.
      {.name = "a negative count beyond 32-bit positions",
       .args = {"1", "-30000000"},
       .status = 0,
       .console = kWhole,
       .error = "quibtrak: count '-30000000' is 0 or below: no callers listed\n",
       .report = kDefaultHeader + kTitles + kBox + kClosing},
  });
}

// The node configuration, opened by its DOS name through the drive map:
// where SYSTEM leads, a record cut short, its read and close failing.
TEST(RunTest, NodeConfiguration) {
  CheckRows({
      {.name = "no configuration",
       .lay_out = [] { HostRemove(kConfig); },
       .status = 2,
       .console = "Runtime error 002 at 1000:0010.\r\n",
       .error = "quibtrak: run error 002 at 1000:0010: " + kConfigName + ": " + kEnoent +
                "\n"},
      {.name = "no BBS directory",
       .lay_out = [] { memhost::SetEnvironment("SYSTEM", "C:\\NOBBS\\"); },
       .status = 3,
       .console = "Runtime error 003 at 1000:0010.\r\n",
       .error =
           "quibtrak: run error 003 at 1000:0010: C:\\NOBBS\\\\Config.1 (/dos/c/NOBBS/"
           "Config.1): " +
           kEnoent + "\n"},
      // cmd.exe's "set SYSTEM=C:\BBS\ && ..." keeps the blank before "&&".
      {.name = "SYSTEM ending in a blank",
       .lay_out = [] { memhost::SetEnvironment("SYSTEM", "C:\\BBS\\ "); },
       .status = 3,
       .console = "Runtime error 003 at 1000:0010.\r\n",
       .error =
           "quibtrak: run error 003 at 1000:0010: C:\\BBS\\ \\Config.1 (/dos/c/BBS/ /"
           "Config.1): " +
           kEnoent +
           "\n"
           "quibtrak: SYSTEM ends in a blank (\"C:\\BBS\\ \"): set it without one, as in "
           "set \"SYSTEM=C:\\BBS\\\" (cmd.exe keeps a blank before &&)\n"},
      // A host path for SYSTEM: named as the host path it is, not
      // "/dos/c/BBS/\Config.9".
      {.name = "SYSTEM a host path, no such node",
       .args = {"9", "10"},
       .lay_out = [] { memhost::SetEnvironment("SYSTEM", kBbs); },
       .status = 2,
       .console = "Runtime error 002 at 1000:0010.\r\n",
       .error = "quibtrak: run error 002 at 1000:0010: /dos/c/BBS/Config.9: " + kEnoent +
                "\n"},
      {.name = "an unmapped drive",
       .lay_out = [] { memhost::SetEnvironment("SYSTEM", "D:\\BBS\\"); },
       .status = 3,
       .console = "Runtime error 003 at 1000:0010.\r\n",
       .error =
           "quibtrak: run error 003 at 1000:0010: D:\\BBS\\\\Config.1: drive D: is not "
           "mapped "
           "to a host directory (set QUIBTRAK_DRIVE_D)\n"},
      {.name = "a configuration one byte short",
       .lay_out =
           [] {
             memhost::AddFile(kConfig, ConfigBytes("C:\\BBS\\DATA\\", 1).substr(0, 9999));
           },
       .status = 100,
       .console = "Runtime error 100 at 1000:0040.\r\n",
       .error = "quibtrak: run error 100 at 1000:0040: " + kConfigName +
                ": a read got less than a whole 10000-byte record\n"},
      {.name = "the configuration's read fails",
       .lay_out = Failing(Call::kRead, 1, HostErrorKind::kIo, kEio, kConfig),
       .status = 161,
       .console = "Runtime error 161 at 1000:0040.\r\n",
       .error =
           "quibtrak: run error 161 at 1000:0040: " + kConfigName + ": " + kEio + "\n"},
      {.name = "the configuration's close fails",
       .lay_out = Failing(Call::kClose, 1, HostErrorKind::kIo, kEio, kConfig),
       .status = 161,
       .console = "Runtime error 161 at 1000:0060.\r\n",
       .error =
           "quibtrak: run error 161 at 1000:0060: " + kConfigName + ": " + kEio + "\n"},
      {.name = "the configuration's close finds no open file",
       .lay_out = Failing(Call::kClose, 1, HostErrorKind::kBadHandle,
                          "Bad file descriptor", kConfig),
       .status = 6,
       .console = "Runtime error 006 at 1000:0060.\r\n",
       .error = "quibtrak: run error 006 at 1000:0060: " + kConfigName +
                ": Bad file descriptor\n"},
  });
}

// The caller log: missing or refused (the console's "not found", status
// 1), a FIFO, its seek, reads and close failing, no memory for the caller
// list.
TEST(RunTest, CallerLog) {
  CheckRows({
      {.name = "no caller log",
       .lay_out = [] { HostRemove(kLog); },
       .status = 1,
       .console = kNoLog,
       .error = "quibtrak: caller log not found: " + kLogName + ": " + kEnoent + "\n"},
      {.name = "no caller log: an earlier report is kept",
       .lay_out =
           [] {
             HostRemove(kLog);
             memhost::AddFile("quibtrak.pcb", "earlier report");
           },
       .status = 1,
       .console = kNoLog,
       .error = "quibtrak: caller log not found: " + kLogName + ": " + kEnoent + "\n",
       .report = "earlier report"},
      {.name = "no data directory",
       .lay_out = [] { memhost::AddFile(kConfig, ConfigBytes("C:\\BBS\\NODATA\\", 1)); },
       .status = 1,
       .console = kNoLog,
       .error = "quibtrak: caller log not found: C:\\BBS\\NODATA\\lastcall.dat "
                "(/dos/c/BBS/NODATA/lastcall.dat): " +
                kEnoent + "\n"},
      {.name = "a caller log that does not open",
       .lay_out = Failing(Call::kOpen, 1, HostErrorKind::kIo, kEio, kLog),
       .status = 1,
       .console = kNoLog,
       .error = "quibtrak: caller log not found: " + kLogName + ": " + kEio + "\n"},
      {.name = "a caller log that is a FIFO whose bytes stop",
       .lay_out =
           [] {
             memhost::Node fifo;
             fifo.kind = FileKind::kOther;
             memhost::Add(kLog, fifo);
           },
       .status = 100,
       .console = kGetting + "Runtime error 100 at 1100:0040.\r\n",
       .error = "quibtrak: run error 100 at 1100:0040: " + kLogName +
                ": a read got less than a whole 170-byte record\n"},
      {.name = "the caller log's seek fails",
       .args = {"1", "1"},
       .lay_out = Failing(Call::kSeek, 1, HostErrorKind::kBadSeek, "Illegal seek", kLog),
       .status = 156,
       .console = kGetting + "Runtime error 156 at 1100:0030.\r\n",
       .error = "quibtrak: run error 156 at 1100:0030: " + kLogName + ": Illegal seek\n"},
      {.name = "the caller log's read fails",
       .lay_out = Failing(Call::kRead, 1, HostErrorKind::kIo, kEio, kLog),
       .status = 161,
       .console = kGetting + "Runtime error 161 at 1100:0040.\r\n",
       .error = "quibtrak: run error 161 at 1100:0040: " + kLogName + ": " + kEio + "\n"},
      {.name = "a caller log with part of a record",
       .lay_out = [] { memhost::AddFile(kLog, memhost::FileBytes(kLog) + "partial"); },
       .status = 100,
       .console = kGetting + "Runtime error 100 at 1100:0040.\r\n",
       .error = "quibtrak: run error 100 at 1100:0040: " + kLogName +
                ": a read got less than a whole 170-byte record\n"},
      // Sought from the end, the last whole records are read: the part after
      // them is never reached.
      {.name = "part of a record after the last callers sought",
       .args = {"1", "1"},
       .lay_out = [] { memhost::AddFile(kLog, memhost::FileBytes(kLog) + "partial"); },
       .status = 0,
       .console = kWhole,
       .report = kDefaultHeader + kTitles + kZedRow + kBox + kClosing},
      // A log too short for one record is read whole even for a count of 0,
      // and the run ends before the count's warning.
      {.name = "a caller log shorter than one record, a count of 0",
       .args = {"1", "0"},
       .lay_out = [] { memhost::AddFile(kLog, std::string(100, 'x')); },
       .status = 100,
       .console = kGetting + "Runtime error 100 at 1100:0040.\r\n",
       .error = "quibtrak: run error 100 at 1100:0040: " + kLogName +
                ": a read got less than a whole 170-byte record\n"},
      {.name = "the caller log's close fails",
       .lay_out = Failing(Call::kClose, 1, HostErrorKind::kBadHandle,
                          "Bad file descriptor", kLog),
       .status = 6,
       .console = kGetting + "Runtime error 006 at 1100:0060.\r\n",
       .error = "quibtrak: run error 006 at 1100:0060: " + kLogName +
                ": Bad file descriptor\n"},
      {.name = "the caller log's close finds a read fault",
       .lay_out = Failing(Call::kClose, 1, HostErrorKind::kIo, kEio, kLog),
       .status = 161,
       .console = kGetting + "Runtime error 161 at 1100:0060.\r\n",
       .error = "quibtrak: run error 161 at 1100:0060: " + kLogName + ": " + kEio + "\n"},
      {.name = "no memory for the caller list",
       .lay_out = Failing(Call::kReserve, 1, HostErrorKind::kNone, "", ""),
       .status = 203,
       .console = kGetting + "Runtime error 203 at 1100:0090.\r\n",
       .error =
           "quibtrak: run error 203 at 1100:0090: no memory left for the caller list\n"},
  });
}

// The report's creation beside its place (a kept file, else a name of
// random bits), the creation refused and why, and the operator's header.
TEST(RunTest, ReportCreationAndHeader) {
  CheckRows({
      // The file the report is written into beside it: a kept one of this
      // user's alone is written over, else the next kept name, else a name
      // of random bits, whose name goes once the report is in place.
      {.name = "an earlier report, swapped with the kept file",
       .lay_out = [] { memhost::AddFile("quibtrak.pcb", "earlier report"); },
       .status = 0,
       .console = kWhole,
       .report = kWholeReport,
       .here = std::vector<std::string>{"qtreport.tmp", "quibtrak.pcb"}},
      {.name = "a kept file whose lock another run holds",
       .lay_out =
           [] {
             memhost::AddFile("qtreport.tmp", "another run's");
             memhost::InjectFailure(Call::kLock, 1, HostErrorKind::kNone, "",
                                    "qtreport.tmp");
           },
       .status = 0,
       .console = kWhole,
       .report = kWholeReport,
       .here = std::vector<std::string>{"qtreport.tmp", "quibtrak.pcb"}},
      {.name = "kept files of root's, of two names, and a directory",
       .lay_out =
           [=] {
             AddOwned("qtreport.tmp", 0, "root's");
             memhost::AddFile("/elsewhere", "two names");
             memhost::AddName("/elsewhere", "qtrepor1.tmp");
             memhost::AddDirectory("qtrepor2.tmp");
           },
       .status = 0,
       .console = kWhole,
       .report = kWholeReport,
       .here = std::vector<std::string>{"qtrepor1.tmp", "qtrepor2.tmp", "qtreport.tmp",
                                        "quibtrak.pcb"}},
      {.name = "every kept name taken: a name of random bits",
       .lay_out =
           [=] {
             memhost::AddFile("quibtrak.pcb", "earlier report");
             for (const char* kept :
                  {"qtreport.tmp", "qtrepor1.tmp", "qtrepor2.tmp", "qtrepor3.tmp"}) {
               AddOwned(kept, 0, "root's");
             }
           },
       .status = 0,
       .console = kWhole,
       .report = kWholeReport,
       .here = std::vector<std::string>{"qtrepor1.tmp", "qtrepor2.tmp", "qtrepor3.tmp",
                                        "qtreport.tmp", "quibtrak.pcb"}},
      {.name = "a name of random bits that cannot be removed stays",
       .lay_out =
           [=] {
             memhost::AddFile("quibtrak.pcb", "earlier report");
             for (const char* kept :
                  {"qtreport.tmp", "qtrepor1.tmp", "qtrepor2.tmp", "qtrepor3.tmp"}) {
               AddOwned(kept, 0, "root's");
             }
             memhost::InjectFailure(Call::kRemove, 1, HostErrorKind::kNone, "", "");
           },
       .status = 0,
       .console = kWhole,
       .report = kWholeReport,
       .here =
           std::vector<std::string>{"qt000102030405.tmp", "qtrepor1.tmp", "qtrepor2.tmp",
                                    "qtrepor3.tmp", "qtreport.tmp", "quibtrak.pcb"}},
      {.name = "the report's file cannot be created",
       .lay_out =
           [] {
             memhost::InjectFailure(Call::kCreate, 1, HostErrorKind::kWriteProtected,
                                    "Read-only file system", "");
             memhost::InjectFailure(Call::kCreate, 2, HostErrorKind::kWriteProtected,
                                    "Read-only file system", "");
           },
       .status = 150,
       .console = kGetting + "Runtime error 150 at 2000:0070.\r\n",
       .error = "quibtrak: run error 150 at 2000:0070: " + kReportName +
                ": Read-only file system\n"},
      {.name = "the report's file is refused",
       .lay_out =
           [] {
             memhost::InjectFailure(Call::kCreate, 1, HostErrorKind::kAccessDenied,
                                    "Permission denied", "");
             memhost::InjectFailure(Call::kCreate, 2, HostErrorKind::kAccessDenied,
                                    "Permission denied", "");
           },
       .status = 5,
       .console = kGetting + "Runtime error 005 at 2000:0070.\r\n",
       .error = "quibtrak: run error 005 at 2000:0070: " + kReportName +
                ": Permission denied\n"},
      {.name = "the report's file cannot be created for a write fault",
       .lay_out =
           [] {
             memhost::InjectFailure(Call::kCreate, 1, HostErrorKind::kWriteFault,
                                    kWriteFault, "");
             memhost::InjectFailure(Call::kCreate, 2, HostErrorKind::kWriteFault,
                                    kWriteFault, "");
           },
       .status = 101,
       .console = kGetting + "Runtime error 101 at 2000:0070.\r\n",
       .error = "quibtrak: run error 101 at 2000:0070: " + kReportName + ": " +
                kWriteFault + "\n"},
      {.name = "a report of root's",
       .lay_out = [] { AddEarlierReport(0, 0644); },
       .status = 5,
       .console = kCreateRefused,
       .error = CreateRefused(
           "quibtrak: /srv/bbs/quibtrak.pcb belongs to root (mode 0644): the user "
           "running (uid 1000, bbs) may not replace it: mend with chown bbs "
           "/srv/bbs/quibtrak.pcb\n"),
       .report = "earlier report"},
      {.name = "another user's report, run by a user without a name",
       .lay_out =
           [] {
             RunBy(64010, "");
             AddEarlierReport(1000, 0644);
           },
       .status = 5,
       .console = kCreateRefused,
       .error = CreateRefused(
           "quibtrak: /srv/bbs/quibtrak.pcb belongs to bbs (mode 0644): the user running "
           "(uid 64010) may not replace it: mend with chown 64010 "
           "/srv/bbs/quibtrak.pcb\n"),
       .report = "earlier report"},
      {.name = "no report, in a directory of root's",
       .lay_out = [] { memhost::AddDirectory("", 0755, 0); },
       .status = 5,
       .console = kCreateRefused,
       .error = CreateRefused(
           "quibtrak: the directory /srv/bbs belongs to root (mode 0755): the user "
           "running (uid 1000, bbs) may not create quibtrak.pcb there: mend with chown "
           "bbs /srv/bbs\n")},
      // The user's own report or directory, made read-only: not "belongs to
      // bbs ... bbs may not", but read-only to its owner, and chmod.
      {.name = "the user's own read-only report",
       .lay_out = [] { AddEarlierReport(1000, 0444); },
       .status = 5,
       .console = kCreateRefused,
       .error = CreateRefused(
           "quibtrak: /srv/bbs/quibtrak.pcb is read-only (mode 0444) to its owner, the "
           "user running (uid 1000, bbs): mend with chmod u+w /srv/bbs/quibtrak.pcb\n"),
       .report = "earlier report"},
      {.name = "a read-only report of a user without a name",
       .lay_out =
           [] {
             RunBy(65534, "nobody");
             AddEarlierReport(64010, 0444);
           },
       .status = 5,
       .console = kCreateRefused,
       .error = CreateRefused(
           "quibtrak: /srv/bbs/quibtrak.pcb belongs to uid 64010 (mode 0444): the user "
           "running (uid 65534, nobody) may not replace it: mend with chown nobody "
           "/srv/bbs/quibtrak.pcb\n"),
       .report = "earlier report"},
      {.name = "no report, in a read-only directory of the user's own",
       .lay_out = [] { memhost::AddDirectory("", 0555, 1000); },
       .status = 5,
       .console = kCreateRefused,
       .error = CreateRefused(
           "quibtrak: the directory /srv/bbs is read-only (mode 0555) to its owner, the "
           "user running (uid 1000, bbs), who may not create quibtrak.pcb there: mend "
           "with chmod u+w /srv/bbs\n")},
      {.name = "the operator's header",
       .lay_out = [] { memhost::AddFile("quibtrak.hdr", "@X0FLine one\r\nLine two"); },
       .status = 0,
       .console = kGetting + kUsingHeader + kStatsDone,
       .report = "@X0FLine one\r\nLine two\r\n" + kTitles + kRows + kBox + kClosing},
      // Only a trusted owner's header is shown: the user running's (1000,
      // bbs), root's, the current directory's owner's or the node
      // configuration's. Any other's is passed over unread and named on
      // standard error, and the names that differ from "quibtrak.hdr" in
      // letter case only are tried after it in byte order; with none left,
      // the default header.
      {.name = "the user running's header",
       .lay_out =
           [] {
             AddHeaders({{"quibtrak.hdr", 1000, "Mine\r\n"}});
           },
       .console = kWithHeader,
       .report = WithHeader("Mine\r\n")},
      {.name = "root's header",
       .lay_out =
           [] {
             AddHeaders({{"quibtrak.hdr", 0, "Root's\r\n"}});
           },
       .console = kWithHeader,
       .report = WithHeader("Root's\r\n")},
      {.name = "the current directory's owner's header",
       .lay_out =
           [] {
             memhost::AddDirectory("", 0777, 3000);
             AddHeaders({{"quibtrak.hdr", 3000, "The directory's\r\n"}});
           },
       .console = kWithHeader,
       .report = WithHeader("The directory's\r\n")},
      {.name = "the configuration's owner's header",
       .lay_out =
           [] {
             // Writable by the user running, as DOS's open mode 2 asks.
             memhost::Node config;
             config.owner = 4000;
             config.permissions = 0666;
             config.bytes = memhost::FileBytes(kConfig);
             memhost::Add(kConfig, config);
             AddHeaders({{"quibtrak.hdr", 4000, "The BBS's\r\n"}});
           },
       .console = kWithHeader,
       .report = WithHeader("The BBS's\r\n")},
      {.name = "another user's header alone",
       .lay_out =
           [] {
             AddHeaders({{"quibtrak.hdr", 2000, kFakeHeader}});
           },
       .console = kWhole,
       .error = PassedOver("quibtrak.hdr", "mallory"),
       .report = kWholeReport},
      {.name = "another user's header without a name, in capitals alone",
       .lay_out =
           [] {
             AddHeaders({{"QUIBTRAK.HDR", 2001, kFakeHeader}});
           },
       .console = kWhole,
       .error = PassedOver("QUIBTRAK.HDR", "uid 2001"),
       .report = kWholeReport,
       .here = std::vector<std::string>{"QUIBTRAK.HDR", "quibtrak.pcb"}},
      {.name = "another user's header beside the user running's in capitals",
       .lay_out =
           [] {
             AddHeaders({{"quibtrak.hdr", 2000, kFakeHeader},
                         {"QUIBTRAK.HDR", 1000, "Mine\r\n"}});
           },
       .console = kWithHeader,
       .error = PassedOver("quibtrak.hdr", "mallory"),
       .report = WithHeader("Mine\r\n"),
       .here = std::vector<std::string>{"QUIBTRAK.HDR", "quibtrak.hdr", "quibtrak.pcb"}},
      {.name = "the header's names in byte order after the exact one",
       .lay_out =
           [] {
             AddHeaders({{"quibtrak.hdr", 2000, kFakeHeader},
                         {"QuibTrak.Hdr", 0, "Root's\r\n"},
                         {"QUIBTRAK.HDR", 2001, kFakeHeader},
                         {"quibtrak.hdrx", 2000, kFakeHeader}});
           },
       .console = kWithHeader,
       .error =
           PassedOver("quibtrak.hdr", "mallory") + PassedOver("QUIBTRAK.HDR", "uid 2001"),
       .report = WithHeader("Root's\r\n"),
       .here = std::vector<std::string>{"QUIBTRAK.HDR", "QuibTrak.Hdr", "quibtrak.hdr",
                                        "quibtrak.hdrx", "quibtrak.pcb"}},
      {.name = "no exact header name: the first in byte order, then those after it",
       .lay_out =
           [] {
             AddHeaders({{"QUIBTRAK.HDR", 2000, kFakeHeader},
                         {"quibTRAK.hdr", 1000, "Mine\r\n"},
                         {"QuibTrak.Hdr", 2001, kFakeHeader}});
           },
       .console = kWithHeader,
       .error =
           PassedOver("QUIBTRAK.HDR", "mallory") + PassedOver("QuibTrak.Hdr", "uid 2001"),
       .report = WithHeader("Mine\r\n"),
       .here = std::vector<std::string>{"QUIBTRAK.HDR", "QuibTrak.Hdr", "quibTRAK.hdr",
                                        "quibtrak.pcb"}},
      {.name = "every header name another user's",
       .lay_out =
           [] {
             AddHeaders({{"quibtrak.hdr", 2000, kFakeHeader},
                         {"QUIBTRAK.HDR", 2000, kFakeHeader}});
           },
       .console = kWhole,
       .error =
           PassedOver("quibtrak.hdr", "mallory") + PassedOver("QUIBTRAK.HDR", "mallory"),
       .report = kWholeReport,
       .here = std::vector<std::string>{"QUIBTRAK.HDR", "quibtrak.hdr", "quibtrak.pcb"}},
      {.name = "another user's FIFO and directory at the header's names",
       .lay_out =
           [] {
             AddHeaders({{"quibtrak.hdr", 2000, "", FileKind::kOther},
                         {"QUIBTRAK.HDR", 2000, "", FileKind::kDirectory},
                         {"QuibTrak.Hdr", 1000, "Mine\r\n"}});
           },
       .console = kWithHeader,
       .error =
           PassedOver("quibtrak.hdr", "mallory") + PassedOver("QUIBTRAK.HDR", "mallory"),
       .report = WithHeader("Mine\r\n"),
       .here = std::vector<std::string>{"QUIBTRAK.HDR", "QuibTrak.Hdr", "quibtrak.hdr",
                                        "quibtrak.pcb"}},
      {.name = "another user's link to the user running's header",
       .lay_out =
           [] {
             AddHeaders({{"/home/bbs/header", 1000, "Mine, by their link\r\n"},
                         {"QUIBTRAK.HDR", 1000, "Mine\r\n"}});
             memhost::Node link;
             link.kind = FileKind::kLink;
             link.owner = 2000;
             link.target = "/home/bbs/header";
             memhost::Add("quibtrak.hdr", link);
           },
       .console = kWithHeader,
       .error = PassedOver("quibtrak.hdr", "mallory"),
       .report = WithHeader("Mine\r\n"),
       .here = std::vector<std::string>{"QUIBTRAK.HDR", "quibtrak.hdr", "quibtrak.pcb"}},
      {.name = "the user running's FIFO as the header: no header, as before",
       .lay_out =
           [] {
             AddHeaders({{"quibtrak.hdr", 1000, "", FileKind::kOther},
                         {"QUIBTRAK.HDR", 1000, "Mine\r\n"}});
           },
       .console = kWhole,
       .report = kWholeReport,
       .here = std::vector<std::string>{"QUIBTRAK.HDR", "quibtrak.hdr", "quibtrak.pcb"}},
      // A header that does not open only switches to the default header (M6).
      {.name = "a header that does not open",
       .lay_out =
           [] {
             memhost::AddFile("quibtrak.hdr", "not shown");
             memhost::InjectFailure(Call::kOpen, 1, HostErrorKind::kAccessDenied,
                                    "Permission denied", "quibtrak.hdr");
           },
       .status = 0,
       .console = kWhole,
       .report = kWholeReport},
      {.name = "a directory as the header",
       .lay_out = [] { memhost::AddDirectory("quibtrak.hdr"); },
       .status = 0,
       .console = kWhole,
       .report = kWholeReport},
      {.name = "the header's read fails",
       .lay_out =
           [] {
             memhost::AddFile("quibtrak.hdr", "@X0FLine one\r\n");
             memhost::InjectFailure(Call::kRead, 1, HostErrorKind::kIo,
                                    "Input/output error", "quibtrak.hdr");
           },
       .status = 161,
       .console = kGetting + kUsingHeader + "Runtime error 161 at 2100:0040.\r\n",
       .error =
           "quibtrak: run error 161 at 2100:0040: " + kHeaderName + ": " + kEio + "\n",
       .report = ""},
      {.name = "the header's read finds no drive ready",
       .lay_out =
           [] {
             memhost::AddFile("quibtrak.hdr", "@X0FLine one\r\n");
             memhost::InjectFailure(Call::kRead, 1, HostErrorKind::kNotReady, kNotReady,
                                    "quibtrak.hdr");
           },
       .status = 152,
       .console = kGetting + kUsingHeader + "Runtime error 152 at 2100:0040.\r\n",
       .error = "quibtrak: run error 152 at 2100:0040: " + kHeaderName + ": " +
                kNotReady + "\n",
       .report = ""},
      {.name = "the header's close fails",
       .lay_out =
           [] {
             memhost::AddFile("quibtrak.hdr", "@X0FLine one\r\n");
             memhost::InjectFailure(Call::kClose, 1, HostErrorKind::kIo,
                                    "Input/output error", "quibtrak.hdr");
           },
       .status = 161,
       .console = kGetting + kUsingHeader + "Runtime error 161 at 2100:0060.\r\n",
       .error =
           "quibtrak: run error 161 at 2100:0060: " + kHeaderName + ": " + kEio + "\n",
       .report = ""},
      {.name = "the header's close finds a write fault",
       .lay_out =
           [] {
             memhost::AddFile("quibtrak.hdr", "@X0FLine one\r\n");
             memhost::InjectFailure(Call::kClose, 1, HostErrorKind::kWriteFault,
                                    kWriteFault, "quibtrak.hdr");
           },
       .status = 161,
       .console = kGetting + kUsingHeader + "Runtime error 161 at 2100:0060.\r\n",
       .error = "quibtrak: run error 161 at 2100:0060: " + kHeaderName + ": " +
                kWriteFault + "\n",
       .report = ""},
  });
}

// The rows, written with the header and titles in the report's first
// write, from the memory that holds them.
TEST(RunTest, Rows) {
  CheckRows({
      // A move the caller list's memory refuses (DOS's extended memory can)
      // ends the run, where it would otherwise have left wrong rows.
      {.name = "the memory holding the rows refuses to give them to the report",
       .lay_out = Failing(Call::kMove, 1, HostErrorKind::kNone, "", ""),
       .status = 203,
       .console = kGetting + kDefaultHeaderNote + "Runtime error 203 at 2000:0080.\r\n",
       .error = "quibtrak: run error 203 at 2000:0080: " + kReportName +
                ": the memory holding the text refused a move\n",
       .report = ""},
      {.name = "the report's first write fails",
       .lay_out = Failing(Call::kWrite, 1, HostErrorKind::kNoSpace,
                          "No space left on device", kStagedName),
       .status = 101,
       .console = kGetting + kDefaultHeaderNote + "Runtime error 101 at 2000:0080.\r\n",
       .error = "quibtrak: run error 101 at 2000:0080: " + kReportName +
                ": No space left on device\n",
       .report = ""},
      {.name = "the report's first write is refused",
       .lay_out = Failing(Call::kWrite, 1, HostErrorKind::kAccessDenied,
                          "Permission denied", kStagedName),
       .status = 5,
       .console = kGetting + kDefaultHeaderNote + "Runtime error 005 at 2000:0080.\r\n",
       .error = "quibtrak: run error 005 at 2000:0080: " + kReportName +
                ": Permission denied\n",
       .report = ""},
      {.name = "the report's first write finds no open file",
       .lay_out = Failing(Call::kWrite, 1, HostErrorKind::kBadHandle,
                          "Bad file descriptor", kStagedName),
       .status = 101,
       .console = kGetting + kDefaultHeaderNote + "Runtime error 101 at 2000:0080.\r\n",
       .error = "quibtrak: run error 101 at 2000:0080: " + kReportName +
                ": Bad file descriptor\n",
       .report = ""},
      {.name = "the report's first write finds a write fault",
       .lay_out =
           Failing(Call::kWrite, 1, HostErrorKind::kWriteFault, kWriteFault, kStagedName),
       .status = 101,
       .console = kGetting + kDefaultHeaderNote + "Runtime error 101 at 2000:0080.\r\n",
       .error = "quibtrak: run error 101 at 2000:0080: " + kReportName + ": " +
                kWriteFault + "\n",
       .report = ""},
  });
}

// Node 1's statistics and the totals: a stale node is left out with a
// warning; a failure ends the run, the report keeping the header, titles
// and rows.
TEST(RunTest, StatisticsAndTotals) {
  CheckRows({
      {.name = "a stale node",
       .lay_out =
           [] {
             memhost::AddFile(kStats, StatsBytes(Stats("01-01-80", 9, 9, 9, 9, 9, 9)));
           },
       .status = 0,
       .console = kGotCallers + "Node#1 not up-to-date...Ok\r\n",
       .error = "quibtrak: node 1's statistics (bbs1.dat) are not dated today: left out "
                "of the "
                "totals\n",
       .report = kDefaultHeader + kTitles + kRows +
                 TotalsBox("0", "0", "0", "0", "0", "0") + kClosing},
      {.name = "no statistics",
       .lay_out = [] { HostRemove(kStats); },
       .status = 2,
       .console = kGotCallers + "Runtime error 002 at 1200:0010.\r\n",
       .error =
           "quibtrak: run error 002 at 1200:0010: " + kStatsName + ": " + kEnoent + "\n",
       .report = kDefaultHeader + kTitles + kRows},
      {.name = "empty statistics",
       .lay_out = [] { memhost::AddFile(kStats, ""); },
       .status = 100,
       .console = kGotCallers + "Runtime error 100 at 1200:0040.\r\n",
       .error = "quibtrak: run error 100 at 1200:0040: " + kStatsName +
                ": a read got less than a whole 350-byte record\n",
       .report = kDefaultHeader + kTitles + kRows},
      {.name = "the statistics' read fails",
       .lay_out = Failing(Call::kRead, 1, HostErrorKind::kNoMemory,
                          "Cannot allocate memory", kStats),
       .status = 8,
       .console = kGotCallers + "Runtime error 008 at 1200:0040.\r\n",
       .error = "quibtrak: run error 008 at 1200:0040: " + kStatsName +
                ": Cannot allocate memory\n",
       .report = kDefaultHeader + kTitles + kRows},
      {.name = "the statistics' read is refused",
       .lay_out = Failing(Call::kRead, 1, HostErrorKind::kAccessDenied, "Is a directory",
                          kStats),
       .status = 5,
       .console = kGotCallers + "Runtime error 005 at 1200:0040.\r\n",
       .error =
           "quibtrak: run error 005 at 1200:0040: " + kStatsName + ": Is a directory\n",
       .report = kDefaultHeader + kTitles + kRows},
      {.name = "the statistics' close fails",
       .lay_out = Failing(Call::kClose, 1, HostErrorKind::kNoSpace,
                          "No space left on device", kStats),
       .status = 162,
       .console = kGotCallers + "Runtime error 162 at 1200:0060.\r\n",
       .error = "quibtrak: run error 162 at 1200:0060: " + kStatsName +
                ": No space left on device\n",
       .report = kDefaultHeader + kTitles + kRows},
      {.name = "the statistics' close finds no drive ready",
       .lay_out = Failing(Call::kClose, 1, HostErrorKind::kNotReady, kNotReady, kStats),
       .status = 152,
       .console = kGotCallers + "Runtime error 152 at 1200:0060.\r\n",
       .error = "quibtrak: run error 152 at 1200:0060: " + kStatsName + ": " + kNotReady +
                "\n",
       .report = kDefaultHeader + kTitles + kRows},
  });
}

// The end of the run: the box and the closing line written last, the
// report put in its place (not over another user's FIFO in a sticky
// directory) and closed. A real FIFO at the report's name is
// ReplaceEndToEnd's.
TEST(RunTest, Finishing) {
  CheckRows({
      {.name = "a whole run", .status = 0, .console = kWhole, .report = kWholeReport},
      {.name = "the report's last write fails",
       .lay_out = Failing(Call::kWrite, 2, HostErrorKind::kIo, kEio, kStagedName),
       .status = 101,
       .console = kWhole + "Runtime error 101 at 2000:0080.\r\n",
       .error =
           "quibtrak: run error 101 at 2000:0080: " + kReportName + ": " + kEio + "\n",
       .report = kDefaultHeader + kTitles + kRows},
      {.name = "the report's last write finds the disk full",
       .lay_out = Failing(Call::kWrite, 2, HostErrorKind::kNoSpace,
                          "No space left on device", kStagedName),
       .status = 101,
       .console = kWhole + "Runtime error 101 at 2000:0080.\r\n",
       .error = "quibtrak: run error 101 at 2000:0080: " + kReportName +
                ": No space left on device\n",
       .report = kDefaultHeader + kTitles + kRows},
      {.name = "the report's close fails once it is in place",
       .lay_out = Failing(Call::kClose, 1, HostErrorKind::kIo, kEio, kStagedName),
       .status = 101,
       .console = kWhole + "Runtime error 101 at 2000:0060.\r\n",
       .error =
           "quibtrak: run error 101 at 2000:0060: " + kReportName + ": " + kEio + "\n",
       .report = kWholeReport},
      {.name = "the report's close finds the disk full once it is in place",
       .lay_out = Failing(Call::kClose, 1, HostErrorKind::kNoSpace, "Disk quota exceeded",
                          kStagedName),
       .status = 101,
       .console = kWhole + "Runtime error 101 at 2000:0060.\r\n",
       .error = "quibtrak: run error 101 at 2000:0060: " + kReportName +
                ": Disk quota exceeded\n",
       .report = kWholeReport},
      {.name = "the report's close finds no open file once it is in place",
       .lay_out = Failing(Call::kClose, 1, HostErrorKind::kBadHandle,
                          "Bad file descriptor", kStagedName),
       .status = 6,
       .console = kWhole + "Runtime error 006 at 2000:0060.\r\n",
       .error = "quibtrak: run error 006 at 2000:0060: " + kReportName +
                ": Bad file descriptor\n",
       .report = kWholeReport},
      {.name = "the report's close finds a write fault once it is in place",
       .lay_out =
           Failing(Call::kClose, 1, HostErrorKind::kWriteFault, kWriteFault, kStagedName),
       .status = 101,
       .console = kWhole + "Runtime error 101 at 2000:0060.\r\n",
       .error = "quibtrak: run error 101 at 2000:0060: " + kReportName + ": " +
                kWriteFault + "\n",
       .report = kWholeReport},
      {.name = "the report cannot be put in place",
       .lay_out =
           [] {
             memhost::AddFile("quibtrak.pcb", "earlier report");
             memhost::InjectFailure(Call::kPutInPlace, 1, HostErrorKind::kIo, kEio,
                                    "quibtrak.pcb");
           },
       .status = 101,
       .console = kWhole + "Runtime error 101 at 2000:0060.\r\n",
       .error =
           "quibtrak: run error 101 at 2000:0060: " + kReportName + ": " + kEio + "\n",
       .report = "earlier report"},
      {.name = "another user's FIFO as the report in a sticky directory",
       .lay_out =
           [] {
             memhost::Node fifo;
             fifo.kind = FileKind::kOther;
             fifo.owner = 64002;
             fifo.permissions = 0666;
             memhost::Add("quibtrak.pcb", fifo);
             memhost::AddDirectory("", 01777, 0);
           },
       .status = 5,
       .console = kWhole + "Runtime error 005 at 2000:0060.\r\n",
       .error = "quibtrak: run error 005 at 2000:0060: " + kReportName +
                ": not a regular file; left as it is\n"},
  });
}
// Whose the new report is: the earlier report's owner and mode carry over
// only from the user running, root, the display directory's owner or the
// BBS's own user (who owns the node configuration); from
// anyone else's file (one planted in a directory others may write) the new
// report is the user running's, 0644. Never a set-id bit.
TEST(RunTest, TheNewReportsOwnerAndModeComeOnlyFromATrustedEarlierReport) {
  constexpr uint32_t kSysop = 1000;  // owns the BBS's files
  constexpr uint32_t kOther = 64002;
  struct Case {
    const char* name;
    uint32_t runner;
    uint32_t dir_owner;
    uint32_t dir_mode;
    uint32_t earlier_owner;  // of the earlier report
    uint32_t earlier_mode;
    uint32_t owner;  // of the new report
    uint32_t mode;
  };
  const Case cases[] = {
      {"the runner's own report", kSysop, kSysop, 0755, kSysop, 0640, kSysop, 0640},
      {"the sysop's 0664 report, root running", 0, kSysop, 0775, kSysop, 0664, kSysop,
       0664},
      {"root's report, root running", 0, kSysop, 0775, 0, 0660, 0, 0660},
      {"another user's 0777 report, the sysop running", kSysop, kSysop, 0777, kOther,
       0777, kSysop, 0644},
      {"another user's set-id report, root running", 0, kSysop, 0777, kOther, 06777, 0,
       0644},
      {"another user's report in a sticky directory of root's, root running", 0, 0, 01777,
       kOther, 0777, 0, 0644},
      {"the directory owner's report, root running", 0, kOther, 0755, kOther, 0664,
       kOther, 0664},
      {"no earlier report", kSysop, kSysop, 0755, kSysop, 0, kSysop, 0644},
      {"the BBS's user's report in a sticky directory of root's, root running", 0, 0,
       01777, kSysop, 0664, kSysop, 0664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayOutInstallation();
    memhost::SetUser(c.runner, c.runner == 0 ? "root" : "bbs");
    memhost::AddDirectory("", c.dir_mode, c.dir_owner);
    if (c.earlier_mode != 0) {
      memhost::Node earlier;
      earlier.bytes = "earlier report";
      earlier.owner = c.earlier_owner;
      earlier.permissions = c.earlier_mode;
      memhost::Add("quibtrak.pcb", earlier);
    }
    EXPECT_EQ(RunProgram({"1", "10"}), 0) << memhost::StandardError();
    EXPECT_EQ(memhost::FileBytes("quibtrak.pcb"), kWholeReport);
    HostFileInfo facts;
    ASSERT_TRUE(HostStat("quibtrak.pcb", StatOf::kName, &facts));
    EXPECT_EQ(facts.owner, c.owner);
    EXPECT_EQ(facts.mode, c.mode) << std::oct << facts.mode;
    // Nothing of another user's is left where the callers look.
    for (const std::string& name : memhost::Names()) {
      if (name.find('/') != std::string::npos || c.owner == kOther) continue;
      HostStat(name, StatOf::kName, &facts);
      EXPECT_NE(facts.owner, kOther) << name;
    }
  }
}

// The page of quibtrak-view --output, written by the report's writer in
// process: beside it under a name of random bits (the next one when that is
// taken), put in its place whole, its mode from a trusted earlier page only
// and the user running its owner; refused when the directory allows no
// rename there or a FIFO stands at its name; abandoned, it leaves nothing.
TEST(RunTest, ThePageIsWrittenBesideItAndPutInItsPlaceWhole) {
  constexpr uint32_t kSysop = 1000;
  constexpr uint32_t kOther = 64002;
  const std::string first = "www/.quibtrak-view-0001020304050607.tmp";
  const std::string second = "www/.quibtrak-view-08090a0b0c0d0e0f.tmp";
  struct Case {
    const char* name;
    uint32_t runner;
    uint32_t dir_owner;
    uint32_t dir_mode;
    std::function<void()> lay_out;  // what stands beside the page
    bool commit;                    // false: abandoned once written
    bool opened;
    std::string staged;  // the name written into
    bool committed;
    std::string error;  // the failure's words, when it fails
    std::string page;   // the page's bytes afterwards
    uint32_t owner;
    uint32_t mode;
  };
  const auto earlier = [](uint32_t owner, uint32_t mode) {
    return [=] {
      memhost::Node page;
      page.bytes = "earlier page";
      page.owner = owner;
      page.permissions = mode;
      memhost::Add("www/page.html", page);
    };
  };
  const Case cases[] = {
      {"a new page", kSysop, kSysop, 0755, [] {}, true, true, first, true, "", "new page",
       kSysop, 0644},
      {"the runner's own page", kSysop, kSysop, 0755, earlier(kSysop, 0640), true, true,
       first, true, "", "new page", kSysop, 0640},
      {"another user's 0777 page", kSysop, kSysop, 0777, earlier(kOther, 0777), true,
       true, first, true, "", "new page", kSysop, 0644},
      {"another user's page in a sticky directory of root's, root running", 0, 0, 01777,
       earlier(kOther, 0777), true, true, first, true, "", "new page", 0, 0644},
      {"the directory owner's page, root running", 0, kSysop, 0775, earlier(kSysop, 0664),
       true, true, first, true, "", "new page", 0, 0664},
      {"another user's page in a sticky directory, the sysop running", kSysop, 0, 01777,
       earlier(kOther, 0666), true, true, first, false, "Operation not permitted",
       "earlier page", kOther, 0666},
      {"the first name of random bits taken", kSysop, kSysop, 0777,
       [=] { memhost::AddFile(first, "another's"); }, true, true, second, true, "",
       "new page", kSysop, 0644},
      {"abandoned", kSysop, kSysop, 0755, earlier(kSysop, 0644), false, true, first,
       false, "", "earlier page", kSysop, 0644},
      {"a FIFO at the page's name", kSysop, kSysop, 0755,
       [] {
         memhost::Node fifo;
         fifo.kind = FileKind::kOther;
         memhost::Add("www/page.html", fifo);
       },
       true, false, "", false, "not a regular file; left as it is", "", kSysop, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memhost::Reset();
    memhost::SetUser(c.runner, c.runner == 0 ? "root" : "bbs");
    memhost::AddDirectory("www", c.dir_mode, c.dir_owner);
    c.lay_out();
    const std::vector<std::string> before = memhost::Names();
    HostFile file;
    HostPath staged;
    HostFailure failure;
    ASSERT_EQ(OpenPage("www/page.html", &file, &staged, &failure), c.opened);
    EXPECT_EQ(std::string(staged.View()), c.staged);
    if (!c.opened) {
      EXPECT_EQ(std::string(failure.what.View()), c.error);
      EXPECT_EQ(memhost::Names(), before);
      continue;
    }
    ASSERT_TRUE(HostWrite(file, "new page", &failure));
    if (c.commit) {
      bool placing = false;
      EXPECT_EQ(CommitPage(file, staged.View(), "www/page.html", &placing, &failure),
                c.committed);
      if (!c.committed) {
        EXPECT_TRUE(placing);
        EXPECT_EQ(std::string(failure.what.View()), c.error);
      }
    } else {
      AbandonPage(file, staged.View());
    }
    EXPECT_EQ(memhost::OpenFiles(), 0);
    EXPECT_EQ(memhost::FileBytes("www/page.html"), c.page);
    HostFileInfo facts;
    ASSERT_TRUE(HostStat("www/page.html", StatOf::kName, &facts));
    EXPECT_EQ(facts.owner, c.owner);
    EXPECT_EQ(facts.mode, c.mode) << std::oct << facts.mode;
    // Nothing of the run's is left beside the page.
    std::vector<std::string> expected = before;
    if (std::find(expected.begin(), expected.end(), "www/page.html") == expected.end()) {
      expected.push_back("www/page.html");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(memhost::Names(), expected);
  }
}

// Every kind of failure a host may tell, at a call of the run, ends the run
// with the number and the location the run-error key gives it: on the
// console as its last line, on standard error with the file's name and the
// host's words, as the exit status; the BBS's files are left as they were.
TEST(RunTest, EveryKindOfHostFailureEndsTheRunWithItsNumber) {
  struct Case {
    Call call;
    std::string path;  // the file the call is on
    HostErrorKind kind;
    int code;              // the device's or DOS's code
    int number;            // the run-error number, the exit status
    std::string location;  // where the run was
    std::string name;      // the file as standard error names it
  };
  const std::string config = "C:\\BBS\\\\Config.1 (" + kConfig + ")";
  const std::string log = "C:\\BBS\\DATA\\lastcall.dat (" + kLog + ")";
  const std::string report = "/srv/bbs/quibtrak.pcb";
  using K = HostErrorKind;
  const std::vector<Case> cases = {
      // Opening a file that is there.
      {Call::kOpen, kConfig, K::kNotFound, 0, 2, "1000:0010", config},
      {Call::kOpen, kConfig, K::kPathNotFound, 0, 3, "1000:0010", config},
      {Call::kOpen, kConfig, K::kTooManyFiles, 0, 4, "1000:0010", config},
      {Call::kOpen, kConfig, K::kAccessDenied, 0, 5, "1000:0010", config},
      {Call::kOpen, kConfig, K::kBadHandle, 0, 6, "1000:0010", config},
      {Call::kOpen, kConfig, K::kNoMemory, 0, 8, "1000:0010", config},
      {Call::kOpen, kConfig, K::kWriteProtected, 0, 150, "1000:0010", config},
      {Call::kOpen, kConfig, K::kNotReady, 0, 152, "1000:0010", config},
      {Call::kOpen, kConfig, K::kNoSpace, 0, 101, "1000:0010", config},
      {Call::kOpen, kConfig, K::kIo, 0, 161, "1000:0010", config},
      {Call::kOpen, kConfig, K::kLinkInTheWay, 0, 3, "1000:0010", config},
      {Call::kOpen, kConfig, K::kDevice, 4, 154, "1000:0010", config},
      {Call::kOpen, kConfig, K::kGeneralFailure, 0, 162, "1000:0010", config},
      {Call::kOpen, kConfig, K::kDosError, 15, 15, "1000:0010", config},
      {Call::kOpen, kConfig, K::kOther, 0, 162, "1000:0010", config},
      {Call::kOpen, kConfig, K::kNameTaken, 0, 162, "1000:0010", config},
      // Reading and seeking the caller log.
      {Call::kRead, kLog, K::kWriteFault, 0, 161, "1100:0040", log},
      {Call::kRead, kLog, K::kOther, 0, 162, "1100:0040", log},
      {Call::kSeek, kLog, K::kInvalidArgument, 0, 156, "1100:0030", log},
      {Call::kSeek, kLog, K::kDevice, 6, 156, "1100:0030", log},
      // Creating, writing and completing the report.
      {Call::kCreate, "", K::kWriteFault, 0, 101, "2000:0070", report},
      {Call::kCreate, "", K::kTooManyFiles, 0, 4, "2000:0070", report},
      {Call::kWrite, "qtreport.tmp", K::kAccessDenied, 0, 5, "2000:0080", report},
      {Call::kWrite, "qtreport.tmp", K::kShortWrite, 0, 101, "2000:0080", report},
      {Call::kWrite, "qtreport.tmp", K::kDevice, 2, 152, "2000:0080", report},
      {Call::kWrite, "qtreport.tmp", K::kReaderGone, 0, 101, "2000:0080", report},
      {Call::kClose, "qtreport.tmp", K::kNoSpace, 0, 101, "2000:0060", report},
      {Call::kClose, "qtreport.tmp", K::kBadHandle, 0, 6, "2000:0060", report},
  };
  for (const Case& c : cases) {
    char number[4];
    std::snprintf(number, sizeof number, "%03d", c.number);
    const std::string what = "the host's words";
    const std::string label = std::string(number) + " at " + c.location;
    LayOutInstallation();
    memhost::InjectFailure(c.call, 1, c.kind, what, c.path, c.code);
    // A create fails on its every try, so that no other name is taken.
    if (c.call == Call::kCreate) {
      for (int nth = 2; nth <= 8; ++nth)
        memhost::InjectFailure(c.call, nth, c.kind, what, "", c.code);
    }
    const std::map<std::string, std::string> before = BbsFiles();
    // One caller of the log's two: the log is read from a seek.
    EXPECT_EQ(RunProgram({"1", "1"}), c.number) << label;
    const std::string console = memhost::StandardOutput();
    const std::string last = "Runtime error " + label + ".\r\n";
    EXPECT_TRUE(console.size() >= last.size() &&
                console.compare(console.size() - last.size(), last.size(), last) == 0)
        << label << ": " << console;
    EXPECT_EQ(memhost::StandardError(),
              "quibtrak: run error " + label + ": " + c.name + ": " + what + "\n")
        << label;
    EXPECT_EQ(BbsFiles(), before) << label;
  }
}

}  // namespace
}  // namespace quibtrak
