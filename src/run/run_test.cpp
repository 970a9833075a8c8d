// The run in process, over the in-memory host (tests/support/memory_host.h):
// one table of installations and faults, each case checked for its console
// bytes, its standard error, the report's bytes, the BBS's files and the
// exit status.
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

#include "common/report_replace.h"
#include "tests/support/bbs_records.h"
#include "tests/support/memory_host.h"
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
const std::string kNoSystem =
    "\xFE Error! Your system enviroment has not been set (eg. SET SYSTEM=C:\\BBS\\).\r\n";
const std::string kNoLog = "\xFE Lastcall.Dat not found!\r\n";
const std::string kGetting = "\xFE Getting lastcallers...\r\n";
const std::string kUsingHeader = "\xFE Using QuibTrak.Hdr as Header.\r\n";
const std::string kDefaultHeaderNote =
    "\xFE Header-file (QuibTrak.Hdr) not found, using default header.\r\n";
const std::string kCollecting = "\xFE Collecting Stats...";
const std::string kStatsDone = kCollecting + "Ok\r\n";

// The report's default header line, its column titles and rule, and its
// closing line.
const std::string kDefaultHeader =
    "@X07@CLS@@X26  Quibtrakery v1.0beta by marlhook/tarn42 - Lastcaller Util"
    " for System/X v1.2+ @X07\r\n";
const std::string kTitles =
    "@X06 baud nd handle          location/group        ontime      actions  up"
    "    down\r\n"
    "@X01----- -- --------------- --------------------- ----------- -------- "
    "----- -----@X07\r\n";
const std::string kClosing = "\x01\r\n";

// The totals box with the given figure texts.
std::string TotalsBox(const std::string& up_today, const std::string& down_today,
                      const std::string& calls_today, const std::string& up_yesterday,
                      const std::string& down_yesterday,
                      const std::string& calls_yesterday) {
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
const std::string kConfig = kBbs + "Config.1";
const std::string kLog = kBbs + "DATA/lastcall.dat";
const std::string kStats = kBbs + "DATA/bbs1.dat";

// The host's words for EIO and ENOENT, and for a drive not ready and a
// write fault (Windows').
const std::string kEio = "Input/output error";
const std::string kEnoent = "No such file or directory";
const std::string kNotReady = "The device is not ready.";
const std::string kWriteFault = "The system cannot write to the specified device.";

// The report's two caller rows (the log's last record first) and the box
// of node 1's statistics.
const std::string kRows =
    " 03 Zed             Z                     - (--p---)   1kb 1.2mb\r\n"
    "14400 01 Bob" +
    std::string(12, ' ') + " Somewhere, XX" + std::string(8, ' ') +
    " 20:01-20:15 (d---s-)   -   2.0mb\r\n";
const std::string kBox = TotalsBox("1,234,567", "2,048,000", "12", "700", "500", "30");
const std::string kWholeReport = kDefaultHeader + kTitles + kRows + kBox + kClosing;

// Lays out the installation: SYSTEM, the drive, the configuration of one
// node, a log of two callers, node 1's statistics dated today (12-25-26).
void LayOutInstallation() {
  memhost::Reset();
  memhost::SetEnvironment("SYSTEM", "C:\\BBS\\");
  memhost::SetEnvironment("QUIBTRAK_DRIVE_C", "/dos/c");
  memhost::AddFile(kConfig, ConfigBytes("C:\\BBS\\DATA\\", 1));
  memhost::AddFile(
      kLog, LogBytes({Caller(1, "Bob", "Somewhere, XX", "20:01:33", "20:15:02", "14400",
                             "ds", 0, 2048000),
                      Caller(3, "Zed", "Z", "", "", "", "p", 1000, 1234567)}));
  memhost::AddFile(kStats,
                   StatsBytes(Stats("12-25-26", 12, 2048000, 1234567, 30, 500, 700)));
}

// Every file below the BBS's home and its bytes.
std::map<std::string, std::string> BbsFiles() {
  std::map<std::string, std::string> files;
  for (const std::string& name : memhost::Names()) {
    if (name.rfind(kBbs, 0) == 0) files[name] = memhost::FileBytes(name);
  }
  return files;
}

// Runs the program as main does, on args; returns the status HostExit got.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"quibtrak"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const auto state = std::make_unique<RunState>();
  try {
    HostStartProcess();
    ExitAfterPublishing(Run(static_cast<int>(args.size() + 1), argv.data(), *state));
  } catch (const memhost::Exited& exited) {
    return exited.status;
  }
}

// The console after the banner: eight lines of 79 bytes and CR LF, checked
// for their shape (the banner is unscrambled in place, once per process: its
// text is BannerTest's).
std::string AfterBanner(const std::string& out) {
  constexpr size_t kLine = 81;
  if (out.size() < 8 * kLine) {
    ADD_FAILURE() << "no banner in " << out;
    return out;
  }
  for (size_t line = 0; line < 8; ++line) {
    EXPECT_EQ(out.substr(line * kLine + 79, 2), "\r\n") << "banner line " << line;
  }
  return out.substr(8 * kLine);
}

TEST(RunTest, EveryHandledFailureRunErrorAndWarningAsTheDocumentsSay) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::function<void()> lay_out;  // what differs from the installation
    int exit_status;
    std::string console;                // after the banner
    std::string error;                  // standard error
    std::optional<std::string> report;  // none: no report (a regular file)
    // The names in the run's directory afterwards, when the case says.
    std::optional<std::vector<std::string>> here = std::nullopt;
  };
  const auto fail = [](Call kind, int nth, HostErrorKind error, const std::string& what,
                       const std::string& path) {
    return [=] { memhost::InjectFailure(kind, nth, error, what, path); };
  };
  const std::function<void()> as_laid_out = [] {};
  // A file at path of user owner's holding bytes.
  const auto add_owned = [](const std::string& path, uint32_t owner,
                            const std::string& bytes) {
    memhost::Node node;
    node.owner = owner;
    node.bytes = bytes;
    memhost::Add(path, node);
  };
  const std::string config_name = "C:\\BBS\\\\Config.1 (" + kConfig + ")";
  const std::string log_name = "C:\\BBS\\DATA\\lastcall.dat (" + kLog + ")";
  const std::string stats_name = "C:\\BBS\\DATA\\bbs1.dat (" + kStats + ")";
  const std::string report_name = "/srv/bbs/quibtrak.pcb";
  const std::string header_name = "/srv/bbs/quibtrak.hdr";
  const std::string staged_name = "qtreport.tmp";
  const std::string got_callers = kGetting + kDefaultHeaderNote + kCollecting;
  const std::string whole = got_callers + "Ok\r\n";
  const std::vector<Case> cases = {
      // The whole run, and the operator's header.
      {"a whole run", {"1", "10"}, as_laid_out, 0, whole, "", kWholeReport},
      {"the operator's header",
       {"1", "10"},
       [] { memhost::AddFile("quibtrak.hdr", "@X0FLine one\r\nLine two"); },
       0,
       kGetting + kUsingHeader + kStatsDone,
       "",
       "@X0FLine one\r\nLine two\r\n" + kTitles + kRows + kBox + kClosing},
      {"an earlier report is replaced",
       {"1", "10"},
       [] { memhost::AddFile("quibtrak.pcb", "earlier report"); },
       0,
       whole,
       "",
       kWholeReport},
      {"a caller log that is a FIFO, a negative count",
       {"1", "-5"},
       [] {
         memhost::Node fifo;
         fifo.kind = FileKind::kOther;
         memhost::Add(kLog, fifo);
       },
       0,
       whole,
       "quibtrak: count '-5' is 0 or below: no callers listed\n",
       kDefaultHeader + kTitles + kBox + kClosing},
      {"a caller log that is a FIFO whose bytes stop",
       {"1", "10"},
       [] {
         memhost::Node fifo;
         fifo.kind = FileKind::kOther;
         memhost::Add(kLog, fifo);
       },
       100,
       kGetting + "Runtime error 100 at 1100:0040.\r\n",
       "quibtrak: run error 100 at 1100:0040: " + log_name +
           ": a read got less than a whole 170-byte record\n",
       std::nullopt},
      // The file the report is written into beside it: a kept one of this
      // user's alone is written over, else the next kept name, else a name
      // of random bits, whose name goes once the report is in place.
      {"an earlier report, swapped with the kept file",
       {"1", "10"},
       [] { memhost::AddFile("quibtrak.pcb", "earlier report"); },
       0,
       whole,
       "",
       kWholeReport,
       std::vector<std::string>{"qtreport.tmp", "quibtrak.pcb"}},
      {"a kept file whose lock another run holds",
       {"1", "10"},
       [] {
         memhost::AddFile("qtreport.tmp", "another run's");
         memhost::InjectFailure(Call::kLock, 1, HostErrorKind::kNone, "", "qtreport.tmp");
       },
       0,
       whole,
       "",
       kWholeReport,
       std::vector<std::string>{"qtreport.tmp", "quibtrak.pcb"}},
      {"kept files of root's, of two names, and a directory",
       {"1", "10"},
       [=] {
         add_owned("qtreport.tmp", 0, "root's");
         memhost::AddFile("/elsewhere", "two names");
         memhost::AddName("/elsewhere", "qtrepor1.tmp");
         memhost::AddDirectory("qtrepor2.tmp");
       },
       0,
       whole,
       "",
       kWholeReport,
       std::vector<std::string>{"qtrepor1.tmp", "qtrepor2.tmp", "qtreport.tmp",
                                "quibtrak.pcb"}},
      {"every kept name taken: a name of random bits",
       {"1", "10"},
       [=] {
         memhost::AddFile("quibtrak.pcb", "earlier report");
         for (const char* kept :
              {"qtreport.tmp", "qtrepor1.tmp", "qtrepor2.tmp", "qtrepor3.tmp"}) {
           add_owned(kept, 0, "root's");
         }
       },
       0,
       whole,
       "",
       kWholeReport,
       std::vector<std::string>{"qtrepor1.tmp", "qtrepor2.tmp", "qtrepor3.tmp",
                                "qtreport.tmp", "quibtrak.pcb"}},
      {"a name of random bits that cannot be removed stays",
       {"1", "10"},
       [=] {
         memhost::AddFile("quibtrak.pcb", "earlier report");
         for (const char* kept :
              {"qtreport.tmp", "qtrepor1.tmp", "qtrepor2.tmp", "qtrepor3.tmp"}) {
           add_owned(kept, 0, "root's");
         }
         memhost::InjectFailure(Call::kRemove, 1, HostErrorKind::kNone, "", "");
       },
       0,
       whole,
       "",
       kWholeReport,
       std::vector<std::string>{"qt000102030405.tmp", "qtrepor1.tmp", "qtrepor2.tmp",
                                "qtrepor3.tmp", "qtreport.tmp", "quibtrak.pcb"}},
      // M1, M2, M3: handled, status 1, no report.
      {"no arguments",
       {},
       as_laid_out,
       1,
       kSyntax,
       "quibtrak: wrong number of arguments (0 given); syntax: quibtrak NODE "
       "NUMBER-OF-CALLERS\n",
       std::nullopt},
      {"three arguments",
       {"1", "10", "x"},
       as_laid_out,
       1,
       kSyntax,
       "quibtrak: wrong number of arguments (3 given); syntax: quibtrak NODE "
       "NUMBER-OF-CALLERS\n",
       std::nullopt},
      {"SYSTEM unset",
       {"1", "10"},
       [] { memhost::UnsetEnvironment("SYSTEM"); },
       1,
       kNoSystem,
       "quibtrak: SYSTEM not set: it names the BBS's home directory, e.g. C:\\BBS\\\n",
       std::nullopt},
      {"SYSTEM empty",
       {"1", "10"},
       [] { memhost::SetEnvironment("SYSTEM", ""); },
       1,
       kNoSystem,
       "quibtrak: SYSTEM not set: it names the BBS's home directory, e.g. C:\\BBS\\\n",
       std::nullopt},
      {"no caller log",
       {"1", "10"},
       [] { HostRemove(kLog); },
       1,
       kNoLog,
       "quibtrak: caller log not found: " + log_name + ": " + kEnoent + "\n",
       std::nullopt},
      // M3 all the same; standard error says the log is there but refused.
      {"a caller log that may not be read",
       {"1", "10"},
       fail(Call::kOpen, 1, HostErrorKind::kAccessDenied, "Permission denied", kLog),
       1,
       kNoLog,
       "quibtrak: caller log may not be read (it is opened for reading and writing, as "
       "DOS opens it): " +
           log_name + ": Permission denied\n",
       std::nullopt},
      {"a caller log that does not open",
       {"1", "10"},
       fail(Call::kOpen, 1, HostErrorKind::kIo, kEio, kLog),
       1,
       kNoLog,
       "quibtrak: caller log not found: " + log_name + ": " + kEio + "\n",
       std::nullopt},
      // A header that does not open only switches to the default header (M6).
      {"a header that does not open",
       {"1", "10"},
       [] {
         memhost::AddFile("quibtrak.hdr", "not shown");
         memhost::InjectFailure(Call::kOpen, 1, HostErrorKind::kAccessDenied, "Permission denied",
                       "quibtrak.hdr");
       },
       0,
       whole,
       "",
       kWholeReport},
      // Warnings: the run goes on.
      {"a stale node",
       {"1", "10"},
       [] { memhost::AddFile(kStats, StatsBytes(Stats("01-01-80", 9, 9, 9, 9, 9, 9))); },
       0,
       got_callers + "Node#1 not up-to-date...Ok\r\n",
       "quibtrak: node 1's statistics (bbs1.dat) are not dated today: left out of the "
       "totals\n",
       kDefaultHeader + kTitles + kRows + TotalsBox("0", "0", "0", "0", "0", "0") +
           kClosing},
      {"a count that is not a number",
       {"1", "ten"},
       as_laid_out,
       0,
       whole,
       "quibtrak: count 'ten' is not a number: no callers listed\n",
       kDefaultHeader + kTitles + kBox + kClosing},
      {"an empty count",
       {"1", ""},
       as_laid_out,
       0,
       whole,
       "quibtrak: count '' is not a number: no callers listed\n",
       kDefaultHeader + kTitles + kBox + kClosing},
      {"a count of 0",
       {"1", "0"},
       as_laid_out,
       0,
       whole,
       "quibtrak: count '0' is 0 or below: no callers listed\n",
       kDefaultHeader + kTitles + kBox + kClosing},
      {"a negative count",
       {"1", "-5"},
       as_laid_out,
       0,
       whole,
       "quibtrak: count '-5' is 0 or below: no callers listed\n",
       kDefaultHeader + kTitles + kBox + kClosing},
      // The node configuration.
      {"no configuration",
       {"1", "10"},
       [] { HostRemove(kConfig); },
       2,
       "Runtime error 002 at 1000:0010.\r\n",
       "quibtrak: run error 002 at 1000:0010: " + config_name + ": " + kEnoent + "\n",
       std::nullopt},
      {"no BBS directory",
       {"1", "10"},
       [] { memhost::SetEnvironment("SYSTEM", "C:\\NOBBS\\"); },
       3,
       "Runtime error 003 at 1000:0010.\r\n",
       "quibtrak: run error 003 at 1000:0010: C:\\NOBBS\\\\Config.1 (/dos/c/NOBBS/"
       "Config.1): " +
           kEnoent + "\n",
       std::nullopt},
      // cmd.exe's "set SYSTEM=C:\BBS\ && ..." keeps the blank before "&&".
      {"SYSTEM ending in a blank",
       {"1", "10"},
       [] { memhost::SetEnvironment("SYSTEM", "C:\\BBS\\ "); },
       3,
       "Runtime error 003 at 1000:0010.\r\n",
       "quibtrak: run error 003 at 1000:0010: C:\\BBS\\ \\Config.1 (/dos/c/BBS/ /"
       "Config.1): " +
           kEnoent +
           "\n"
           "quibtrak: SYSTEM ends in a blank (\"C:\\BBS\\ \"): set it without one, as in "
           "set \"SYSTEM=C:\\BBS\\\" (cmd.exe keeps a blank before &&)\n",
       std::nullopt},
      // A host path for SYSTEM: named as the host path it is, not
      // "/dos/c/BBS/\Config.9".
      {"SYSTEM a host path, no such node",
       {"9", "10"},
       [] { memhost::SetEnvironment("SYSTEM", kBbs); },
       2,
       "Runtime error 002 at 1000:0010.\r\n",
       "quibtrak: run error 002 at 1000:0010: /dos/c/BBS/Config.9: " + kEnoent + "\n",
       std::nullopt},
      {"an unmapped drive",
       {"1", "10"},
       [] { memhost::SetEnvironment("SYSTEM", "D:\\BBS\\"); },
       3,
       "Runtime error 003 at 1000:0010.\r\n",
       "quibtrak: run error 003 at 1000:0010: D:\\BBS\\\\Config.1: drive D: is not "
       "mapped "
       "to a host directory (set QUIBTRAK_DRIVE_D)\n",
       std::nullopt},
      {"a configuration one byte short",
       {"1", "10"},
       [] {
         memhost::AddFile(kConfig, ConfigBytes("C:\\BBS\\DATA\\", 1).substr(0, 9999));
       },
       100,
       "Runtime error 100 at 1000:0040.\r\n",
       "quibtrak: run error 100 at 1000:0040: " + config_name +
           ": a read got less than a whole 10000-byte record\n",
       std::nullopt},
      {"the configuration's read fails",
       {"1", "10"},
       fail(Call::kRead, 1, HostErrorKind::kIo, kEio, kConfig),
       161,
       "Runtime error 161 at 1000:0040.\r\n",
       "quibtrak: run error 161 at 1000:0040: " + config_name + ": " + kEio + "\n",
       std::nullopt},
      {"the configuration's close fails",
       {"1", "10"},
       fail(Call::kClose, 1, HostErrorKind::kIo, kEio, kConfig),
       161,
       "Runtime error 161 at 1000:0060.\r\n",
       "quibtrak: run error 161 at 1000:0060: " + config_name + ": " + kEio + "\n",
       std::nullopt},
      // The caller log.
      {"the configuration's close finds no open file",
       {"1", "10"},
       fail(Call::kClose, 1, HostErrorKind::kBadHandle, "Bad file descriptor", kConfig),
       6,
       "Runtime error 006 at 1000:0060.\r\n",
       "quibtrak: run error 006 at 1000:0060: " + config_name + ": Bad file descriptor\n",
       std::nullopt},
      {"the caller log's seek fails",
       {"1", "1"},
       fail(Call::kSeek, 1, HostErrorKind::kBadSeek, "Illegal seek", kLog),
       156,
       kGetting + "Runtime error 156 at 1100:0030.\r\n",
       "quibtrak: run error 156 at 1100:0030: " + log_name + ": Illegal seek\n",
       std::nullopt},
      {"the caller log's read fails",
       {"1", "10"},
       fail(Call::kRead, 1, HostErrorKind::kIo, kEio, kLog),
       161,
       kGetting + "Runtime error 161 at 1100:0040.\r\n",
       "quibtrak: run error 161 at 1100:0040: " + log_name + ": " + kEio + "\n",
       std::nullopt},
      {"a caller log with part of a record",
       {"1", "10"},
       [] { memhost::AddFile(kLog, memhost::FileBytes(kLog) + "partial"); },
       100,
       kGetting + "Runtime error 100 at 1100:0040.\r\n",
       "quibtrak: run error 100 at 1100:0040: " + log_name +
           ": a read got less than a whole 170-byte record\n",
       std::nullopt},
      {"the caller log's close fails",
       {"1", "10"},
       fail(Call::kClose, 1, HostErrorKind::kBadHandle, "Bad file descriptor", kLog),
       6,
       kGetting + "Runtime error 006 at 1100:0060.\r\n",
       "quibtrak: run error 006 at 1100:0060: " + log_name + ": Bad file descriptor\n",
       std::nullopt},
      {"the caller log's close finds a read fault",
       {"1", "10"},
       fail(Call::kClose, 1, HostErrorKind::kIo, kEio, kLog),
       161,
       kGetting + "Runtime error 161 at 1100:0060.\r\n",
       "quibtrak: run error 161 at 1100:0060: " + log_name + ": " + kEio + "\n",
       std::nullopt},
      {"no memory for the caller list",
       {"1", "10"},
       fail(Call::kReserve, 1, HostErrorKind::kNone, "", ""),
       203,
       kGetting + "Runtime error 203 at 1100:0090.\r\n",
       "quibtrak: run error 203 at 1100:0090: no memory left for the caller list\n",
       std::nullopt},
      // A move the caller list's memory refuses (DOS's extended memory can)
      // ends the run, where it would otherwise have left wrong rows.
      {"the memory holding the rows refuses to give them to the report",
       {"1", "10"},
       fail(Call::kMove, 1, HostErrorKind::kNone, "", ""),
       203,
       kGetting + kDefaultHeaderNote + "Runtime error 203 at 2000:0080.\r\n",
       "quibtrak: run error 203 at 2000:0080: " + report_name +
           ": the memory holding the text refused a move\n",
       ""},
      // The report: created beside its place, put there when the run ends.
      {"the report's file cannot be created",
       {"1", "10"},
       [] {
         memhost::InjectFailure(Call::kCreate, 1, HostErrorKind::kWriteProtected,
                       "Read-only file system", "");
         memhost::InjectFailure(Call::kCreate, 2, HostErrorKind::kWriteProtected,
                       "Read-only file system", "");
       },
       150,
       kGetting + "Runtime error 150 at 2000:0070.\r\n",
       "quibtrak: run error 150 at 2000:0070: " + report_name +
           ": Read-only file system\n",
       std::nullopt},
      {"the report's file is refused",
       {"1", "10"},
       [] {
         memhost::InjectFailure(Call::kCreate, 1, HostErrorKind::kAccessDenied,
                       "Permission denied", "");
         memhost::InjectFailure(Call::kCreate, 2, HostErrorKind::kAccessDenied,
                       "Permission denied", "");
       },
       5,
       kGetting + "Runtime error 005 at 2000:0070.\r\n",
       "quibtrak: run error 005 at 2000:0070: " + report_name + ": Permission denied\n",
       std::nullopt},
      {"the report's file cannot be created for a write fault",
       {"1", "10"},
       [] {
         memhost::InjectFailure(Call::kCreate, 1, HostErrorKind::kWriteFault, kWriteFault, "");
         memhost::InjectFailure(Call::kCreate, 2, HostErrorKind::kWriteFault, kWriteFault, "");
       },
       101,
       kGetting + "Runtime error 101 at 2000:0070.\r\n",
       "quibtrak: run error 101 at 2000:0070: " + report_name + ": " + kWriteFault + "\n",
       std::nullopt},
      {"a report of root's",
       {"1", "10"},
       [] {
         memhost::Node report;
         report.bytes = "earlier report";
         report.owner = 0;
         memhost::Add("quibtrak.pcb", report);
       },
       5,
       kGetting + "Runtime error 005 at 2000:0070.\r\n",
       "quibtrak: run error 005 at 2000:0070: " + report_name +
           ": Permission denied\n"
           "quibtrak: /srv/bbs/quibtrak.pcb belongs to root (mode 0644): the user running "
           "(uid 1000, bbs) may not replace it: mend with chown bbs /srv/bbs/quibtrak.pcb\n",
       "earlier report"},
      {"another user's report, run by a user without a name",
       {"1", "10"},
       [=] {
         memhost::SetUser(64010, "");
         for (const std::string& bbs_file : {kConfig, kLog, kStats}) {
           add_owned(bbs_file, 64010, memhost::FileBytes(bbs_file));
         }
         memhost::Node report;
         report.bytes = "earlier report";
         report.owner = 1000;
         report.permissions = 0644;
         memhost::Add("quibtrak.pcb", report);
       },
       5,
       kGetting + "Runtime error 005 at 2000:0070.\r\n",
       "quibtrak: run error 005 at 2000:0070: " + report_name +
           ": Permission denied\n"
           "quibtrak: /srv/bbs/quibtrak.pcb belongs to bbs (mode 0644): the user running "
           "(uid 64010) may not replace it: mend with chown 64010 /srv/bbs/quibtrak.pcb\n",
       "earlier report"},
      {"no report, in a directory of root's",
       {"1", "10"},
       [] { memhost::AddDirectory("", 0755, 0); },
       5,
       kGetting + "Runtime error 005 at 2000:0070.\r\n",
       "quibtrak: run error 005 at 2000:0070: " + report_name +
           ": Permission denied\n"
           "quibtrak: the directory /srv/bbs belongs to root (mode 0755): the user "
           "running (uid 1000, bbs) may not create quibtrak.pcb there: mend with chown "
           "bbs /srv/bbs\n",
       std::nullopt},
      // The user's own report or directory, made read-only: not "belongs to
      // bbs ... bbs may not", but read-only to its owner, and chmod.
      {"the user's own read-only report",
       {"1", "10"},
       [] {
         memhost::Node report;
         report.bytes = "earlier report";
         report.permissions = 0444;
         memhost::Add("quibtrak.pcb", report);
       },
       5,
       kGetting + "Runtime error 005 at 2000:0070.\r\n",
       "quibtrak: run error 005 at 2000:0070: " + report_name +
           ": Permission denied\n"
           "quibtrak: /srv/bbs/quibtrak.pcb is read-only (mode 0444) to its owner, the "
           "user running (uid 1000, bbs): mend with chmod u+w /srv/bbs/quibtrak.pcb\n",
       "earlier report"},
      {"no report, in a read-only directory of the user's own",
       {"1", "10"},
       [] { memhost::AddDirectory("", 0555, 1000); },
       5,
       kGetting + "Runtime error 005 at 2000:0070.\r\n",
       "quibtrak: run error 005 at 2000:0070: " + report_name +
           ": Permission denied\n"
           "quibtrak: the directory /srv/bbs is read-only (mode 0555) to its owner, the "
           "user running (uid 1000, bbs), who may not create quibtrak.pcb there: mend "
           "with chmod u+w /srv/bbs\n",
       std::nullopt},
      {"a symbolic link as the report",
       {"1", "10"},
       [] {
         memhost::Node link;
         link.kind = FileKind::kLink;
         link.target = kLog;
         memhost::Add("quibtrak.pcb", link);
       },
       5,
       kGetting + "Runtime error 005 at 2000:0070.\r\n",
       "quibtrak: run error 005 at 2000:0070: " + report_name +
           ": a symbolic link stands where the file would be written\n",
       std::nullopt},
      {"the report's first write fails",
       {"1", "10"},
       fail(Call::kWrite, 1, HostErrorKind::kNoSpace, "No space left on device",
            staged_name),
       101,
       kGetting + kDefaultHeaderNote + "Runtime error 101 at 2000:0080.\r\n",
       "quibtrak: run error 101 at 2000:0080: " + report_name +
           ": No space left on device\n",
       ""},
      {"the report's first write is refused",
       {"1", "10"},
       fail(Call::kWrite, 1, HostErrorKind::kAccessDenied, "Permission denied",
            staged_name),
       5,
       kGetting + kDefaultHeaderNote + "Runtime error 005 at 2000:0080.\r\n",
       "quibtrak: run error 005 at 2000:0080: " + report_name + ": Permission denied\n",
       ""},
      {"the report's first write finds no open file",
       {"1", "10"},
       fail(Call::kWrite, 1, HostErrorKind::kBadHandle, "Bad file descriptor",
            staged_name),
       101,
       kGetting + kDefaultHeaderNote + "Runtime error 101 at 2000:0080.\r\n",
       "quibtrak: run error 101 at 2000:0080: " + report_name + ": Bad file descriptor\n",
       ""},
      {"the report's first write finds a write fault",
       {"1", "10"},
       fail(Call::kWrite, 1, HostErrorKind::kWriteFault, kWriteFault, staged_name),
       101,
       kGetting + kDefaultHeaderNote + "Runtime error 101 at 2000:0080.\r\n",
       "quibtrak: run error 101 at 2000:0080: " + report_name + ": " + kWriteFault + "\n",
       ""},
      {"the report's last write fails",
       {"1", "10"},
       fail(Call::kWrite, 2, HostErrorKind::kIo, kEio, staged_name),
       101,
       whole + "Runtime error 101 at 2000:0080.\r\n",
       "quibtrak: run error 101 at 2000:0080: " + report_name + ": " + kEio + "\n",
       kDefaultHeader + kTitles + kRows},
      {"the report's last write finds the disk full",
       {"1", "10"},
       fail(Call::kWrite, 2, HostErrorKind::kNoSpace, "No space left on device",
            staged_name),
       101,
       whole + "Runtime error 101 at 2000:0080.\r\n",
       "quibtrak: run error 101 at 2000:0080: " + report_name +
           ": No space left on device\n",
       kDefaultHeader + kTitles + kRows},
      {"the report's close fails once it is in place",
       {"1", "10"},
       fail(Call::kClose, 1, HostErrorKind::kIo, kEio, staged_name),
       101,
       whole + "Runtime error 101 at 2000:0060.\r\n",
       "quibtrak: run error 101 at 2000:0060: " + report_name + ": " + kEio + "\n",
       kWholeReport},
      {"the report's close finds the disk full once it is in place",
       {"1", "10"},
       fail(Call::kClose, 1, HostErrorKind::kNoSpace, "Disk quota exceeded", staged_name),
       101,
       whole + "Runtime error 101 at 2000:0060.\r\n",
       "quibtrak: run error 101 at 2000:0060: " + report_name + ": Disk quota exceeded\n",
       kWholeReport},
      {"the report's close finds no open file once it is in place",
       {"1", "10"},
       fail(Call::kClose, 1, HostErrorKind::kBadHandle, "Bad file descriptor",
            staged_name),
       6,
       whole + "Runtime error 006 at 2000:0060.\r\n",
       "quibtrak: run error 006 at 2000:0060: " + report_name + ": Bad file descriptor\n",
       kWholeReport},
      {"the report's close finds a write fault once it is in place",
       {"1", "10"},
       fail(Call::kClose, 1, HostErrorKind::kWriteFault, kWriteFault, staged_name),
       101,
       whole + "Runtime error 101 at 2000:0060.\r\n",
       "quibtrak: run error 101 at 2000:0060: " + report_name + ": " + kWriteFault + "\n",
       kWholeReport},
      {"the report cannot be put in place",
       {"1", "10"},
       [] {
         memhost::AddFile("quibtrak.pcb", "earlier report");
         memhost::InjectFailure(Call::kPutInPlace, 1, HostErrorKind::kIo, kEio, "quibtrak.pcb");
       },
       101,
       whole + "Runtime error 101 at 2000:0060.\r\n",
       "quibtrak: run error 101 at 2000:0060: " + report_name + ": " + kEio + "\n",
       "earlier report"},
      {"a FIFO as the report is replaced by name, never opened",
       {"1", "10"},
       [] {
         memhost::Node fifo;
         fifo.kind = FileKind::kOther;
         memhost::Add("quibtrak.pcb", fifo);
       },
       0,
       whole,
       "",
       kWholeReport},
      {"a FIFO as the report where no file can be made beside it",
       {"1", "10"},
       [] {
         memhost::Node fifo;
         fifo.kind = FileKind::kOther;
         memhost::Add("quibtrak.pcb", fifo);
         memhost::AddDirectory("", 0555);
       },
       5,
       kGetting + "Runtime error 005 at 2000:0070.\r\n",
       "quibtrak: run error 005 at 2000:0070: " + report_name +
           ": not a regular file; left as it is\n",
       std::nullopt},
      {"another user's FIFO as the report in a sticky directory",
       {"1", "10"},
       [] {
         memhost::Node fifo;
         fifo.kind = FileKind::kOther;
         fifo.owner = 64002;
         fifo.permissions = 0666;
         memhost::Add("quibtrak.pcb", fifo);
         memhost::AddDirectory("", 01777, 0);
       },
       5,
       whole + "Runtime error 005 at 2000:0060.\r\n",
       "quibtrak: run error 005 at 2000:0060: " + report_name +
           ": not a regular file; left as it is\n",
       std::nullopt},
      // The operator's header.
      {"a directory as the header",
       {"1", "10"},
       [] { memhost::AddDirectory("quibtrak.hdr"); },
       0,
       whole,
       "",
       kWholeReport},
      {"the header's read fails",
       {"1", "10"},
       [] {
         memhost::AddFile("quibtrak.hdr", "@X0FLine one\r\n");
         memhost::InjectFailure(Call::kRead, 1, HostErrorKind::kIo, "Input/output error",
                       "quibtrak.hdr");
       },
       161,
       kGetting + kUsingHeader + "Runtime error 161 at 2100:0040.\r\n",
       "quibtrak: run error 161 at 2100:0040: " + header_name + ": " + kEio + "\n",
       ""},
      {"the header's read finds no drive ready",
       {"1", "10"},
       [] {
         memhost::AddFile("quibtrak.hdr", "@X0FLine one\r\n");
         memhost::InjectFailure(Call::kRead, 1, HostErrorKind::kNotReady, kNotReady, "quibtrak.hdr");
       },
       152,
       kGetting + kUsingHeader + "Runtime error 152 at 2100:0040.\r\n",
       "quibtrak: run error 152 at 2100:0040: " + header_name + ": " + kNotReady + "\n",
       ""},
      {"the header's close fails",
       {"1", "10"},
       [] {
         memhost::AddFile("quibtrak.hdr", "@X0FLine one\r\n");
         memhost::InjectFailure(Call::kClose, 1, HostErrorKind::kIo, "Input/output error",
                       "quibtrak.hdr");
       },
       161,
       kGetting + kUsingHeader + "Runtime error 161 at 2100:0060.\r\n",
       "quibtrak: run error 161 at 2100:0060: " + header_name + ": " + kEio + "\n",
       ""},
      {"the header's close finds a write fault",
       {"1", "10"},
       [] {
         memhost::AddFile("quibtrak.hdr", "@X0FLine one\r\n");
         memhost::InjectFailure(Call::kClose, 1, HostErrorKind::kWriteFault, kWriteFault,
                       "quibtrak.hdr");
       },
       161,
       kGetting + kUsingHeader + "Runtime error 161 at 2100:0060.\r\n",
       "quibtrak: run error 161 at 2100:0060: " + header_name + ": " + kWriteFault + "\n",
       ""},
      // The node statistics: the report keeps the header, titles and rows.
      {"no statistics",
       {"1", "10"},
       [] { HostRemove(kStats); },
       2,
       got_callers + "Runtime error 002 at 1200:0010.\r\n",
       "quibtrak: run error 002 at 1200:0010: " + stats_name + ": " + kEnoent + "\n",
       kDefaultHeader + kTitles + kRows},
      {"empty statistics",
       {"1", "10"},
       [] { memhost::AddFile(kStats, ""); },
       100,
       got_callers + "Runtime error 100 at 1200:0040.\r\n",
       "quibtrak: run error 100 at 1200:0040: " + stats_name +
           ": a read got less than a whole 350-byte record\n",
       kDefaultHeader + kTitles + kRows},
      {"the statistics' read fails",
       {"1", "10"},
       fail(Call::kRead, 1, HostErrorKind::kNoMemory, "Cannot allocate memory", kStats),
       8,
       got_callers + "Runtime error 008 at 1200:0040.\r\n",
       "quibtrak: run error 008 at 1200:0040: " + stats_name +
           ": Cannot allocate memory\n",
       kDefaultHeader + kTitles + kRows},
      {"the statistics' read is refused",
       {"1", "10"},
       fail(Call::kRead, 1, HostErrorKind::kAccessDenied, "Is a directory", kStats),
       5,
       got_callers + "Runtime error 005 at 1200:0040.\r\n",
       "quibtrak: run error 005 at 1200:0040: " + stats_name + ": Is a directory\n",
       kDefaultHeader + kTitles + kRows},
      {"the statistics' close fails",
       {"1", "10"},
       fail(Call::kClose, 1, HostErrorKind::kNoSpace, "No space left on device", kStats),
       162,
       got_callers + "Runtime error 162 at 1200:0060.\r\n",
       "quibtrak: run error 162 at 1200:0060: " + stats_name +
           ": No space left on device\n",
       kDefaultHeader + kTitles + kRows},
      {"the statistics' close finds no drive ready",
       {"1", "10"},
       fail(Call::kClose, 1, HostErrorKind::kNotReady, kNotReady, kStats),
       152,
       got_callers + "Runtime error 152 at 1200:0060.\r\n",
       "quibtrak: run error 152 at 1200:0060: " + stats_name + ": " + kNotReady + "\n",
       kDefaultHeader + kTitles + kRows},
  };
  for (const Case& c : cases) {
    LayOutInstallation();
    c.lay_out();
    const std::map<std::string, std::string> before = BbsFiles();
    const int status = RunProgram(c.args);
    EXPECT_EQ(status, c.exit_status) << c.name;
    EXPECT_EQ(AfterBanner(memhost::StandardOutput()), c.console) << c.name;
    EXPECT_EQ(memhost::StandardError(), c.error) << c.name;
    if (c.report) {
      EXPECT_EQ(memhost::FileBytes("quibtrak.pcb"), *c.report) << c.name;
    } else {
      HostFileFacts facts;
      HostDescribe("quibtrak.pcb", &facts);
      EXPECT_NE(facts.kind, FileKind::kRegular) << c.name;
    }
    // The BBS's files are read, never written; nothing is left beside the
    // report but a kept file.
    EXPECT_EQ(BbsFiles(), before) << c.name;
    if (c.exit_status == 0) {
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

// The operator's header is shown only when it belongs to a trusted owner:
// the user running (1000, bbs), root, the current directory's owner or the
// node configuration's. Any other's is passed over unread, named on
// standard error, and the names that differ from "quibtrak.hdr" in letter
// case only are tried after it in byte order; with none left, the default
// header.
TEST(RunTest, OnlyATrustedOwnersHeaderIsShown) {
  // A file of owner's holding bytes, or of another kind.
  const auto add = [](const std::string& path, uint32_t owner, const std::string& bytes,
                      FileKind kind = FileKind::kRegular) {
    memhost::Node node;
    node.kind = kind;
    node.owner = owner;
    node.bytes = bytes;
    memhost::Add(path, node);
  };
  const std::string fake = "@CLS@@X4Fcall 555-0100\r\n";
  const auto passed = [](const std::string& name, const std::string& owner) {
    return "quibtrak: header " + name + " passed over: it belongs to " + owner +
           ", not to the user running, root, the directory's owner or the BBS's "
           "user\n";
  };
  struct Case {
    std::string name;
    std::function<void()> lay_out;
    std::string header;  // the header's lines in the report; "" for the default
    std::string error;   // standard error
  };
  const std::vector<Case> cases = {
      {"the user running's", [&] { add("quibtrak.hdr", 1000, "Mine\r\n"); }, "Mine\r\n",
       ""},
      {"root's", [&] { add("quibtrak.hdr", 0, "Root's\r\n"); }, "Root's\r\n", ""},
      {"the current directory's owner's",
       [&] {
         memhost::AddDirectory("", 0777, 3000);
         add("quibtrak.hdr", 3000, "The directory's\r\n");
       },
       "The directory's\r\n", ""},
      {"the configuration's owner's",
       [&] {
         // Writable by the user running, as DOS's open mode 2 asks.
         memhost::Node config;
         config.owner = 4000;
         config.permissions = 0666;
         config.bytes = memhost::FileBytes(kConfig);
         memhost::Add(kConfig, config);
         add("quibtrak.hdr", 4000, "The BBS's\r\n");
       },
       "The BBS's\r\n", ""},
      {"another user's alone", [&] { add("quibtrak.hdr", 2000, fake); }, "",
       passed("quibtrak.hdr", "mallory")},
      {"another user's without a name", [&] { add("quibtrak.hdr", 2001, fake); }, "",
       passed("quibtrak.hdr", "uid 2001")},
      {"another user's beside the user running's in capitals",
       [&] {
         add("quibtrak.hdr", 2000, fake);
         add("QUIBTRAK.HDR", 1000, "Mine\r\n");
       },
       "Mine\r\n", passed("quibtrak.hdr", "mallory")},
      {"the names in byte order after the exact one",
       [&] {
         add("quibtrak.hdr", 2000, fake);
         add("QuibTrak.Hdr", 0, "Root's\r\n");
         add("QUIBTRAK.HDR", 2001, fake);
         add("quibtrak.hdrx", 2000, fake);
       },
       "Root's\r\n",
       passed("quibtrak.hdr", "mallory") + passed("QUIBTRAK.HDR", "uid 2001")},
      {"no exact name: the first in byte order, then those after it",
       [&] {
         add("QUIBTRAK.HDR", 2000, fake);
         add("quibTRAK.hdr", 1000, "Mine\r\n");
         add("QuibTrak.Hdr", 2001, fake);
       },
       "Mine\r\n",
       passed("QUIBTRAK.HDR", "mallory") + passed("QuibTrak.Hdr", "uid 2001")},
      {"every name another user's",
       [&] {
         add("quibtrak.hdr", 2000, fake);
         add("QUIBTRAK.HDR", 2000, fake);
       },
       "", passed("quibtrak.hdr", "mallory") + passed("QUIBTRAK.HDR", "mallory")},
      {"another user's FIFO and directory",
       [&] {
         add("quibtrak.hdr", 2000, "", FileKind::kOther);
         add("QUIBTRAK.HDR", 2000, "", FileKind::kDirectory);
         add("QuibTrak.Hdr", 1000, "Mine\r\n");
       },
       "Mine\r\n", passed("quibtrak.hdr", "mallory") + passed("QUIBTRAK.HDR", "mallory")},
      {"another user's link to the user running's header",
       [&] {
         add("/home/bbs/header", 1000, "Mine, by their link\r\n");
         memhost::Node link;
         link.kind = FileKind::kLink;
         link.owner = 2000;
         link.target = "/home/bbs/header";
         memhost::Add("quibtrak.hdr", link);
         add("QUIBTRAK.HDR", 1000, "Mine\r\n");
       },
       "Mine\r\n", passed("quibtrak.hdr", "mallory")},
      {"the user running's FIFO: no header, as before",
       [&] {
         add("quibtrak.hdr", 1000, "", FileKind::kOther);
         add("QUIBTRAK.HDR", 1000, "Mine\r\n");
       },
       "", ""},
  };
  for (const Case& c : cases) {
    LayOutInstallation();
    memhost::NameUser(2000, "mallory");
    c.lay_out();
    EXPECT_EQ(RunProgram({"1", "10"}), 0) << c.name;
    EXPECT_EQ(
        AfterBanner(memhost::StandardOutput()),
        kGetting + (c.header.empty() ? kDefaultHeaderNote : kUsingHeader) + kStatsDone)
        << c.name;
    EXPECT_EQ(memhost::StandardError(), c.error) << c.name;
    EXPECT_EQ(memhost::FileBytes("quibtrak.pcb"),
              (c.header.empty() ? kDefaultHeader : c.header) + kTitles + kRows + kBox +
                  kClosing)
        << c.name;
    EXPECT_EQ(memhost::OpenFiles(), 0) << c.name;
  }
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
    HostFileFacts facts;
    ASSERT_TRUE(HostDescribe("quibtrak.pcb", &facts));
    EXPECT_EQ(facts.owner, c.owner);
    EXPECT_EQ(facts.permissions, c.mode) << std::oct << facts.permissions;
    // Nothing of another user's is left where the callers look.
    for (const std::string& name : memhost::Names()) {
      if (name.find('/') != std::string::npos || c.owner == kOther) continue;
      HostDescribe(name, &facts);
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
    HostFileFacts facts;
    ASSERT_TRUE(HostDescribe("www/page.html", &facts));
    EXPECT_EQ(facts.owner, c.owner);
    EXPECT_EQ(facts.permissions, c.mode) << std::oct << facts.permissions;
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
