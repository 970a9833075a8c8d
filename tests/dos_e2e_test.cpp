// QUIBTRAK.EXE inside DOS: the DOS build's program run under dosbox over
// installations laid out on the host and reached as drive C:, each case's
// console bytes (redirected to a file inside DOS), report bytes and exit
// status (IF ERRORLEVEL) compared with what the Linux build gives for the
// same installation and with the console and status the run must show.
// One DOSBox start runs every case of a table from one batch file.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dos_build.h"
#include "tests/dosbox.h"
#include "tests/failure_table.h"
#include "tests/fixture.h"
#include "tests/support/platform.h"

namespace quibtrak::test {
namespace {

using expect::kCollecting;
using expect::kDefaultHeaderNote;
using expect::kGetting;
using expect::kNoLog;
using expect::kUsingHeader;

using expect::kNoSystem;
using expect::kStatsDone;
using expect::kSyntax;
// A complete run without a header file.
const std::string kDone = kGetting + kDefaultHeaderNote + kStatsDone;

// One case's installation, at C:\T<n>\ in DOS: the BBS home BBS\ (SYSTEM)
// with its data directory BBS\DATA\, and RUN\, where the program runs.
// The Linux build's run gets the same files in another directory, mapped
// as its drive C:.
struct CaseTree {
  std::string host;  // the host directory of C:\T<n>
  std::string dos;   // "C:\T<n>\"

  std::string DataPath() const { return dos + "BBS\\DATA\\"; }
  void Config(uint8_t nodes, const std::string& node = "1",
              const std::string& data_path = "") const {
    File("BBS/Config." + node,
         ConfigBytes(data_path.empty() ? DataPath() : data_path, nodes));
  }
  void Log(const std::vector<CallerFields>& callers) const {
    File("BBS/DATA/lastcall.dat", LogBytes(callers));
  }
  void StatsOf(unsigned n, const NodeStatsFields& stats) const {
    File("BBS/DATA/bbs" + std::to_string(n) + ".dat", StatsBytes(stats));
  }
  void Header(const std::string& bytes) const { File("RUN/quibtrak.hdr", bytes); }
  void File(const std::string& relative, const std::string& bytes) const {
    WriteFile(host + "/" + relative, bytes);
  }
};

// A case: how its installation is laid out, the arguments, and what the
// run must show.
struct DosCase {
  std::string name;
  std::function<void(const CaseTree&)> lay_out;
  std::vector<std::string> args = {"1", "10"};
  int status = 0;
  std::string console = "";                 // after the banner
  bool system_set = true;                   // SYSTEM=C:\T<n>\BBS\, or unset
  std::vector<std::string> read_only = {};  // files below C:\T<n>\, mode 444
  std::string system = "";                  // SYSTEM when set, DIR standing for C:\T<n>
                                            // ("": DIR\BBS\ and a last backslash)
};

// SYSTEM of case `c` for the installation at `dos` ("C:\T<n>\").
std::string SystemOf(const DosCase& c, const std::string& dos) {
  if (c.system.empty()) return dos + "BBS\\";
  std::string system = c.system;
  const std::string dir = dos.substr(0, dos.size() - 1);
  for (size_t at = system.find("DIR"); at != std::string::npos; at = system.find("DIR")) {
    system.replace(at, 3, dir);
  }
  return system;
}

// Callers numbered 0 to count - 1 by their handle "Caller<i>".
std::vector<CallerFields> NumberedCallers(int count) {
  std::vector<CallerFields> callers;
  for (int i = 0; i < count; ++i) {
    callers.push_back(Caller(1, "Caller" + std::to_string(i),
                             "Town" + std::to_string(i % 7), "10:00", "10:05", "28800",
                             i % 3 == 0 ? "d" : "u", 10 * i, 20 * i));
  }
  return callers;
}

// The file name in dir, whatever its letter case (DOS writes upper case),
// or "" when there is none.
std::string FindNoCase(const std::string& dir, const std::string& name) {
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return "";
  std::string found;
  while (const dirent* entry = readdir(stream)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) found = dir + "/" + entry->d_name;
  }
  closedir(stream);
  return found;
}

// Lets every user into every directory below dir, for a DOSBox and runs
// that drop root.
void OpenDirectories(const std::string& dir) {
  chmod(dir.c_str(), 0777);
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    const std::string path = dir + "/" + name;
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) OpenDirectories(path);
  }
  closedir(stream);
}

// True when the status file a StatusTest line names says "same".
bool StatusMatched(const std::string& file) {
  return FileExists(file) && ReadFile(file).rfind("same", 0) == 0;
}

// What one run left: its console bytes, its report ("" when none) and
// whether there was one.
struct Outcome {
  std::string console;
  bool has_report = false;
  std::string report;
};

Outcome ReportIn(const std::string& run_dir, std::string console) {
  Outcome outcome;
  outcome.console = std::move(console);
  const std::string report = FindNoCase(run_dir, "quibtrak.pcb");
  outcome.has_report = !report.empty();
  if (outcome.has_report) outcome.report = ReadFile(report);
  return outcome;
}

// A DOS machine with QUIBTRAK.EXE on D:, the cases' installations on C:,
// and the same installations for the Linux build beside them.
class DosRuns {
 public:
  // DOS runs program (of the DOS build) under the name QUIBTRAK.EXE.
  explicit DosRuns(std::string dos_config = "",
                   const std::string& program = "QUIBTRAK.EXE")
      : dos_config_(std::move(dos_config)) {
    for (const char* sub : {"c", "d", "linux"}) dir_.MakeDir(sub);
    WriteFile(dir_.Path("d/QUIBTRAK.EXE"), ReadFile(DosBuildFile(program)));
  }

  // Puts DOSHOST.EXE on D: too.
  void WithDoshost() {
    WriteFile(dir_.Path("d/DOSHOST.EXE"), ReadFile(DosBuildFile("DOSHOST.EXE")));
  }

  // DOS starts each case's run with command instead of D:\QUIBTRAK.EXE
  // (the case's arguments follow; "#" in it stands for the case's number),
  // with DOSHOST.EXE on D: too.
  void RunThrough(const std::string& command) {
    command_ = command;
    WithDoshost();
  }

  // Batch lines run before the first case and after the last.
  std::vector<std::string> prologue;
  std::vector<std::string> epilogue;

  // Lays out every case twice, runs each under the Linux build and all of
  // them in one DOSBox start; dos[i] and linux[i] are case i's outcomes,
  // dos_status_ok[i] whether DOS's exit status was the one expected.
  void Run(const std::vector<DosCase>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
      for (const char* root : {"c", "linux"}) {
        const CaseTree tree = Tree(root, i);
        MakeParents(tree.host + "/RUN/");
        cases[i].lay_out(tree);
      }
    }
    OpenDirectories(dir_.path());
    for (size_t i = 0; i < cases.size(); ++i) {
      for (const std::string& file : cases[i].read_only) {
        for (const char* root : {"c", "linux"}) {
          chmod((Tree(root, i).host + "/" + file).c_str(), 0444);
        }
      }
    }
    // The Linux build: drive C: mapped to its copy, run as the same user
    // as DOSBox.
    for (size_t i = 0; i < cases.size(); ++i) {
      const CaseTree tree = Tree("linux", i);
      RunOptions options;
      options.cwd = tree.host + "/RUN";
      options.args = cases[i].args;
      options.env = {{"QUIBTRAK_DRIVE_C", dir_.Path("linux")}};
      // The same clock as DOSBox's, which takes the local time it inherits.
      if (const char* tz = std::getenv("TZ")) options.env["TZ"] = tz;
      if (cases[i].system_set) options.env["SYSTEM"] = SystemOf(cases[i], tree.dos);
      options.unprivileged = true;
      const RunResult run = RunQuibtrak(options);
      linux_status.push_back(run.exit_status);
      linux.push_back(ReportIn(options.cwd, run.out));
    }
    // DOS: one batch file for every case.
    DosboxSession session;
    session.work_dir = dir_.path();
    session.drives = {{'C', dir_.Path("c")}, {'D', dir_.Path("d")}};
    session.batch_dir = dir_.Path("d");
    session.dos_config = dos_config_;
    session.unprivileged = true;
    session.batch = prologue;
    for (size_t i = 0; i < cases.size(); ++i) {
      const CaseTree tree = Tree("c", i);
      const std::string out = "D:\\T" + std::to_string(i);
      std::string command = command_;
      for (size_t at = command.find('#'); at != std::string::npos;
           at = command.find('#')) {
        command.replace(at, 1, std::to_string(i));
      }
      for (const std::string& arg : cases[i].args) command += " " + arg;
      session.batch.push_back("c:");
      session.batch.push_back("cd " + tree.dos.substr(2) + "RUN");
      session.batch.push_back(cases[i].system_set
                                  ? "set SYSTEM=" + SystemOf(cases[i], tree.dos)
                                  : "set SYSTEM=");
      session.batch.push_back(command + " > " + out + ".OUT");
      session.batch.push_back(StatusTest(cases[i].status, out + ".ST"));
    }
    for (const std::string& line : epilogue) session.batch.push_back(line);
    ASSERT_EQ(RunDosbox(session), 0) << Log();
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string out = dir_.Path("d/T" + std::to_string(i));
      dos.push_back(ReportIn(Tree("c", i).host + "/RUN", FileExists(out + ".OUT")
                                                             ? ReadFile(out + ".OUT")
                                                             : "(none)"));
      dos_status_ok.push_back(StatusMatched(out + ".ST"));
    }
  }

  // Runs cases and checks that DOS shows and writes what the Linux build
  // does, and what each case must show.
  void Check(const std::vector<DosCase>& cases) {
    Run(cases);
    ASSERT_EQ(dos.size(), cases.size()) << Log();
    for (size_t i = 0; i < cases.size(); ++i) {
      const DosCase& c = cases[i];
      EXPECT_EQ(linux_status[i], c.status) << c.name << " (Linux)";
      EXPECT_EQ(AfterBanner(linux[i].console), c.console) << c.name << " (Linux)";
      EXPECT_TRUE(dos_status_ok[i])
          << c.name << ": DOS's exit status is not " << c.status;
      EXPECT_EQ(dos[i].console, linux[i].console) << c.name;
      EXPECT_EQ(dos[i].has_report, linux[i].has_report) << c.name;
      EXPECT_EQ(dos[i].report, linux[i].report) << c.name;
    }
  }

  std::string Log() const {
    return FileExists(dir_.Path("dosbox.log")) ? ReadFile(dir_.Path("dosbox.log")) : "";
  }

  // A file's bytes on drive D: ("" when it is not there).
  std::string OnD(const std::string& name) const {
    return FileExists(dir_.Path("d/" + name)) ? ReadFile(dir_.Path("d/" + name)) : "";
  }

  std::vector<Outcome> linux;
  std::vector<int> linux_status;
  std::vector<Outcome> dos;
  std::vector<bool> dos_status_ok;

 private:
  CaseTree Tree(const std::string& root, size_t i) const {
    return CaseTree{dir_.Path(root + "/T" + std::to_string(i)),
                    "C:\\T" + std::to_string(i) + "\\"};
  }

  // The batch line that writes "same" to file when the exit status is
  // status (IF ERRORLEVEL n holds for n and above). DOS creates the file of
  // a redirection before it runs the line, so it is there either way.
  static std::string StatusTest(int status, const std::string& file) {
    const std::string echo = "echo same> " + file;
    if (status == 255) return "if errorlevel 255 " + echo;
    return "if errorlevel " + std::to_string(status) + " if not errorlevel " +
           std::to_string(status + 1) + " " + echo;
  }

  TempDir dir_;
  std::string dos_config_;
  std::string command_ = "D:\\QUIBTRAK.EXE";
};

// The run sequence: arguments, SYSTEM, the configuration and the caller
// log, as the Linux suite runs them.
TEST(DosEndToEnd, RunSequenceAsTheLinuxBuild) {
  if (!DosTestsCanRun("QUIBTRAK.EXE")) GTEST_SKIP() << DosTestsMissing("QUIBTRAK.EXE");
  const auto plain = [](const CaseTree& t) {
    t.Config(0);
    t.Log(NumberedCallers(4));
  };
  const auto callers = [](int count) {
    return [count](const CaseTree& t) {
      t.Config(0);
      t.Log(NumberedCallers(count));
    };
  };
  const std::vector<DosCase> cases = {
      {"no arguments", plain, {}, 1, kSyntax},
      {"one argument", plain, {"1"}, 1, kSyntax},
      {"three arguments", plain, {"1", "10", "x"}, 1, kSyntax},
      {"SYSTEM unset", plain, {"1", "10"}, 1, kNoSystem, false},
      {"configuration missing",
       plain,
       {"7", "10"},
       2,
       "Runtime error 002 at 1000:0010.\r\n"},
      {"BBS home missing",
       [](const CaseTree& t) { t.File("ELSE/Config.1", ConfigBytes(t.DataPath(), 0)); },
       {"1", "10"},
       3,
       "Runtime error 003 at 1000:0010.\r\n"},
      {"configuration one byte short",
       [](const CaseTree& t) {
         t.File("BBS/Config.1", ConfigBytes(t.DataPath(), 0).substr(0, 9999));
       },
       {"1", "10"},
       100,
       "Runtime error 100 at 1000:0040.\r\n"},
      {"caller log missing, an earlier report kept",
       [](const CaseTree& t) {
         t.Config(0);
         t.File("RUN/quibtrak.pcb", "earlier report");
       },
       {"1", "10"},
       1,
       kNoLog},
      {"data directory missing",
       [](const CaseTree& t) { t.Config(0, "1", t.dos + "NODIR\\"); },
       {"1", "10"},
       1,
       kNoLog},
      {"the last 3 of 10", callers(10), {"1", "3"}, 0, kDone},
      {"10 of 3", callers(3), {"1", "10"}, 0, kDone},
      {"hexadecimal count", callers(4), {"1", "$2"}, 0, kDone},
      {"count 0", callers(4), {"1", "0"}, 0, kDone},
      {"negative count", callers(4), {"1", "-3"}, 0, kDone},
      {"count abc", callers(4), {"1", "abc"}, 0, kDone},
      {"count abc, empty log", callers(0), {"1", "abc"}, 0, kDone},
      // Seeking back from the end by 30,000,000 records of 170 bytes would
      // need a position beyond DOS's 32 bits: nothing is sought.
      {"count -30000000", callers(4), {"1", "-30000000"}, 0, kDone},
      {"the most negative count", callers(4), {"1", "-2147483648"}, 0, kDone},
      {"every caller of 5000 for 70000", callers(5000), {"1", "70000"}, 0, kDone},
      {"1000 of 5000", callers(5000), {"1", "1000"}, 0, kDone},
      // 5.6 MB of callers: in extended memory.
      {"32767 of 40000", callers(40000), {"1", "32767"}, 0, kDone},
      {"a partial last record, seeking",
       [](const CaseTree& t) {
         t.Config(0);
         t.File("BBS/DATA/lastcall.dat", LogBytes(NumberedCallers(6)).substr(0, 1000));
       },
       {"1", "3"},
       0,
       kDone},
      {"a partial last record, whole log read",
       [](const CaseTree& t) {
         t.Config(0);
         t.File("BBS/DATA/lastcall.dat", LogBytes(NumberedCallers(6)).substr(0, 1000));
       },
       {"1", "9"},
       100,
       kGetting + "Runtime error 100 at 1100:0040.\r\n"},
      {"log shorter than a record",
       [](const CaseTree& t) {
         t.Config(0);
         t.File("BBS/DATA/lastcall.dat", std::string(100, 'x'));
       },
       {"1", "0"},
       100,
       kGetting + "Runtime error 100 at 1100:0040.\r\n"},
      {"an earlier, longer report",
       [](const CaseTree& t) {
         t.Config(0);
         t.Log(NumberedCallers(3));
         t.File("RUN/quibtrak.pcb", std::string(100000, 'e'));
       },
       {"1", "10"},
       0,
       kDone},
  };
  DosRuns runs;
  runs.Check(cases);
  // Those counts list nobody: the default header, the titles, no row, the
  // box of no node and the closing line.
  const std::string empty_report =
      expect::kDefaultHeader + expect::kTitles + expect::ZeroBox() + expect::kClosing;
  for (size_t i = 0; i < cases.size() && i < runs.dos.size(); ++i) {
    if (cases[i].args.size() == 2 && cases[i].args[1].rfind("-", 0) == 0) {
      EXPECT_EQ(runs.dos[i].report, empty_report) << cases[i].name;
    }
  }
}

// The report: header, rows, stale nodes and the totals box, as the Linux
// suite writes them.
TEST(DosEndToEnd, ReportAsTheLinuxBuild) {
  if (!DosTestsCanRun("QUIBTRAK.EXE")) GTEST_SKIP() << DosTestsMissing("QUIBTRAK.EXE");
  OnOneDate([](const std::string& today) {
    const auto with_header = [](const std::string& header) {
      return [header](const CaseTree& t) {
        t.Config(0);
        t.Log({});
        t.Header(header);
      };
    };
    const std::string used = kGetting + kUsingHeader + kStatsDone;
    const auto nodes = [today](std::vector<bool> current) {
      return [today, current](const CaseTree& t) {
        t.Config(static_cast<uint8_t>(current.size()));
        t.Log({});
        for (size_t n = 1; n <= current.size(); ++n) {
          t.StatsOf(n,
                    Stats(current[n - 1] ? today : "1-5-96", -1, 2000, 1000, 30, 20, 10));
        }
      };
    };
    const std::vector<DosCase> cases = {
        {"every column",
         [today](const CaseTree& t) {
           t.Config(2);
           t.Log({
               Caller(1, "Bob", "Somewhere, XX", "20:01:33", "20:15:02", "14400", "ds", 0,
                      2048000),
               Caller(2, "TheQuickBrownFoxJmp!", "A Very Long Location Name Here",
                      "09:05:00", "09:45:10", "2400", "dupxswCc", 999, 1234567890),
               Caller(12, "Alice", "bob@home @CLS@", "23:59:59", "00:10:00", "115200",
                      "w", 654321, 12345678),
               Caller(100, "@X8FBlinker", "Nowhere", "7:05", "7:10", "Local", "wc",
                      123456789, -5),
               Caller(3, "Zed", "Z", "", "", "", "p", 1000, 1234567),
           });
           t.StatsOf(1, Stats(today, 12, 2048000, 1234567, 30, 500, 700));
           t.StatsOf(2, Stats("01-01-80", 99, 99, 99, 99, 99, 99));
         },
         {"1", "10"},
         0,
         kGetting + kDefaultHeaderNote + kCollecting + "Node#2 not up-to-date...Ok\r\n"},
        {"header of two lines",
         with_header("@X0FLine one\r\nLine two\r\n"),
         {"1", "10"},
         0,
         used},
        {"header without a final line end", with_header("A\r\nB"), {"1", "10"}, 0, used},
        {"empty header", with_header(""), {"1", "10"}, 0, used},
        {"header with a lone line feed", with_header("A\nB\r\n"), {"1", "10"}, 0, used},
        {"header ending at 0x1A",
         with_header("A\r\n\x1A"
                     "B\r\n"),
         {"1", "10"},
         0,
         used},
        {"header in code page 437",
         with_header("\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n"),
         {"1", "10"},
         0,
         used},
        {"header line over 255",
         with_header(std::string(300, 'h') + "\r\nX\r\n"),
         {"1", "10"},
         0,
         used},
        {"no nodes", nodes({}), {"1", "10"}, 0, kDone},
        {"every node stale",
         nodes({false, false, false}),
         {"1", "10"},
         0,
         kGetting + kDefaultHeaderNote + kCollecting +
             "Node#1 not up-to-date...Node#2 not up-to-date...Node#3 not "
             "up-to-date...Ok\r\n"},
        {"node 2 stale",
         nodes({true, false, true}),
         {"1", "10"},
         0,
         kGetting + kDefaultHeaderNote + kCollecting + "Node#2 not up-to-date...Ok\r\n"},
        {"totals beyond 32 bits",
         [today](const CaseTree& t) {
           t.Config(3);
           t.Log({});
           for (unsigned n = 1; n <= 3; ++n) {
             t.StatsOf(n, Stats(today, 32767, 2147483647, 2000000000, -32768,
                                -2147483647 - 1, -123456));
           }
         },
         {"1", "10"},
         0,
         kDone},
        {"statistics missing after a stale node",
         [](const CaseTree& t) {
           t.Config(3);
           t.Log({Caller(1, "Bob", "Here", "10:00", "10:05", "28800", "", 0, 0)});
           t.StatsOf(1, Stats("01-01-80", 1, 1, 1, 1, 1, 1));
         },
         {"1", "10"},
         2,
         kGetting + kDefaultHeaderNote + kCollecting +
             "Node#1 not up-to-date...Runtime error 002 at 1200:0010.\r\n"},
        {"statistics one byte short",
         [](const CaseTree& t) {
           t.Config(1);
           t.Log({});
           t.File("BBS/DATA/bbs1.dat",
                  StatsBytes(Stats("x", 1, 1, 1, 1, 1, 1)).substr(0, 349));
         },
         {"1", "10"},
         100,
         kGetting + kDefaultHeaderNote + kCollecting +
             "Runtime error 100 at 1200:0040.\r\n"},
        {"statistics beyond the first record",
         [today](const CaseTree& t) {
           t.Config(1);
           t.Log({});
           t.File("BBS/DATA/bbs1.dat", StatsBytes(Stats(today, 5, 6, 7, 8, 9, 10)) +
                                           std::string(1000, '\x7F'));
         },
         {"1", "10"},
         0,
         kDone},
    };
    DosRuns runs;
    runs.Check(cases);
  });
}

// The entries of README.TXT's ERRORLEVEL table, by level: "    5  Access
// denied: ..." with its lines indented below it, joined by single blanks.
// "150 to 162" counts as 150.
std::map<int, std::string> ReadmeErrorlevels(const std::string& readme) {
  std::map<int, std::string> levels;
  std::istringstream lines(readme);
  std::string line;
  bool in_table = false;
  int open = -1;  // the level whose entry goes on, -1 none
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "ERRORLEVEL") in_table = true;
    if (!in_table) continue;
    if (line == "MEMORY AND XMS") break;
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || start == 0) {
      open = -1;
      continue;
    }
    size_t digits = start;
    while (digits < line.size() &&
           std::isdigit(static_cast<unsigned char>(line[digits]))) {
      ++digits;
    }
    if (digits > start && start < 5) {
      open = std::stoi(line.substr(start, digits - start));
      levels[open] =
          line.substr(std::min(line.size(), line.find_first_not_of(' ', digits)));
    } else if (open >= 0) {
      levels[open] += " " + line.substr(start);
    }
  }
  return levels;
}

// README.TXT's ERRORLEVELs are what QUIBTRAK.EXE gives under DOS: for each
// case the level DOS's IF ERRORLEVEL sees, and README.TXT's entry for that
// level names the case.
TEST(DosEndToEnd, ReadmeErrorlevelsAreWhatDosGives) {
  if (!DosTestsCanRun("QUIBTRAK.EXE")) GTEST_SKIP() << DosTestsMissing("QUIBTRAK.EXE");
  const std::string readme_path = DosBuildFile("zip/README.TXT");
  ASSERT_EQ(access(readme_path.c_str(), R_OK), 0) << readme_path << " (make dos)";
  const std::map<int, std::string> levels = ReadmeErrorlevels(ReadFile(readme_path));
  OnOneDate([&](const std::string& today) {
    const auto full = [today](const CaseTree& t) {
      t.Config(1);
      t.Log(NumberedCallers(2));
      t.StatsOf(1, Stats(today, 1, 2, 3, 4, 5, 6));
    };
    struct Entry {
      DosCase run;
      std::string words;  // what README.TXT's entry for the level says of it
    };
    const std::vector<Entry> entries = {
        {{"complete", full, {"1", "10"}, 0, kDone}, "The screen is written"},
        // The program puts the backslash between SYSTEM and CONFIG.1.
        {{"SYSTEM without a last backslash",
          full,
          {"1", "10"},
          0,
          kDone,
          true,
          {},
          "DIR\\BBS"},
         "The screen is written"},
        {{"no parameters", full, {}, 1, kSyntax}, "the wrong number of parameters"},
        {{"SYSTEM not set", full, {"1", "10"}, 1, kNoSystem, false}, "SYSTEM not set"},
        {{"caller log missing",
          [](const CaseTree& t) { t.Config(1); },
          {"1", "10"},
          1,
          kNoLog},
         "the caller log not found"},
        {{"caller log read-only",
          full,
          {"1", "10"},
          1,
          kNoLog,
          true,
          {"BBS/DATA/lastcall.dat"}},
         "the caller log not found or read-only"},
        {{"configuration missing",
          full,
          {"7", "10"},
          2,
          "Runtime error 002 at 1000:0010.\r\n"},
         "a node's configuration"},
        {{"BBS home missing",
          [](const CaseTree& t) {
            t.File("ELSE/Config.1", ConfigBytes(t.DataPath(), 0));
          },
          {"1", "10"},
          3,
          "Runtime error 003 at 1000:0010.\r\n"},
         "SYSTEM names a directory that is not there"},
        {{"configuration read-only",
          full,
          {"1", "10"},
          5,
          "Runtime error 005 at 1000:0010.\r\n",
          true,
          {"BBS/Config.1"}},
         "a node's configuration or statistics file marked read-only"},
        {{"statistics read-only",
          full,
          {"1", "10"},
          5,
          kGetting + kDefaultHeaderNote + kCollecting +
              "Runtime error 005 at 1200:0010.\r\n",
          true,
          {"BBS/DATA/bbs1.dat"}},
         "a node's configuration or statistics file marked read-only"},
        {{"report read-only",
          [full](const CaseTree& t) {
            full(t);
            t.File("RUN/quibtrak.pcb", "earlier report");
          },
          {"1", "10"},
          5,
          kGetting + "Runtime error 005 at 2000:0070.\r\n",
          true,
          {"RUN/quibtrak.pcb"}},
         "a read-only QUIBTRAK.PCB"},
        {{"configuration one byte short",
          [](const CaseTree& t) {
            t.File("BBS/Config.1", ConfigBytes(t.DataPath(), 0).substr(0, 9999));
          },
          {"1", "10"},
          100,
          "Runtime error 100 at 1000:0040.\r\n"},
         "shorter than a whole record"},
    };
    std::vector<DosCase> cases;
    for (const Entry& entry : entries) cases.push_back(entry.run);
    DosRuns runs;
    runs.Check(cases);
    for (const Entry& entry : entries) {
      const auto level = levels.find(entry.run.status);
      ASSERT_NE(level, levels.end())
          << "README.TXT has no ERRORLEVEL " << entry.run.status;
      EXPECT_NE(level->second.find(entry.words), std::string::npos)
          << entry.run.name << ": README.TXT's ERRORLEVEL " << entry.run.status
          << " does not say \"" << entry.words << "\": " << level->second;
    }
  });
}

// Without XMS the caller list lives in DOS memory below 640 KiB: 1000
// callers fit, as many as a 5000-record log holds do not, and the run ends
// with 203 where the list grows, with the console written so far and no
// report.
TEST(DosEndToEnd, CallerListInDosMemoryWithoutXms) {
  if (!DosTestsCanRun("QUIBTRAK.EXE")) GTEST_SKIP() << DosTestsMissing("QUIBTRAK.EXE");
  const auto callers = [](const CaseTree& t) {
    t.Config(0);
    t.Log(NumberedCallers(5000));
  };
  DosRuns runs("xms=false\r\n");
  runs.Run({
      {"1000 of 5000", callers, {"1", "1000"}, 0, kDone},
      {"5000 of 5000", callers, {"1", "5000"}, 203, ""},
  });
  ASSERT_EQ(runs.dos.size(), 2u) << runs.Log();
  EXPECT_TRUE(runs.dos_status_ok[0]);
  EXPECT_EQ(runs.dos[0].console, runs.linux[0].console);
  EXPECT_EQ(runs.dos[0].report, runs.linux[0].report);
  EXPECT_TRUE(runs.dos_status_ok[1]) << "the exit status is not 203";
  EXPECT_EQ(AfterBanner(runs.dos[1].console),
            kGetting + "Runtime error 203 at 1100:0090.\r\n");
  EXPECT_FALSE(runs.dos[1].has_report);
}

// The stack: the deepest runs (a 1000-caller list, the header and every
// column, a run error with its reason, the node configuration read) leave
// at least 2 KiB of it unused, so that it never reaches .bss. QSTACK.EXE is
// QUIBTRAK.EXE that says, in one more line, how much of it was left.
TEST(DosEndToEnd, StackLeavesHeadroom) {
  if (!DosTestsCanRun("QSTACK.EXE")) GTEST_SKIP() << DosTestsMissing("QSTACK.EXE");
  OnOneDate([](const std::string& today) {
    const std::vector<DosCase> cases = {
        {"1000 callers, a header, stale and current nodes",
         [today](const CaseTree& t) {
           t.Config(3);
           t.Log(NumberedCallers(1000));
           t.Header(std::string(300, 'h') + "\r\n\xC9\xCD\xBB\r\n");
           t.StatsOf(1, Stats(today, 1, 2, 3, 4, 5, 6));
           t.StatsOf(2, Stats("01-01-80", 1, 2, 3, 4, 5, 6));
           t.StatsOf(3, Stats(today, 32767, 2147483647, 2000000000, -32768,
                              -2147483647 - 1, -123456));
         },
         {"1", "1000"}},
        {"statistics missing",
         [](const CaseTree& t) {
           t.Config(2);
           t.Log(NumberedCallers(3));
         },
         {"1", "10"}},
        {"configuration missing", [](const CaseTree&) {}, {"1", "10"}},
        {"caller log missing", [](const CaseTree& t) { t.Config(1); }, {"1", "10"}},
        {"no arguments", [](const CaseTree&) {}, {}},
    };
    DosRuns runs("", "QSTACK.EXE");
    runs.Run(cases);
    ASSERT_EQ(runs.dos.size(), cases.size()) << runs.Log();
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string& console = runs.dos[i].console;
      const size_t at = console.rfind("stack unused ");
      ASSERT_NE(at, std::string::npos) << cases[i].name << ": " << console;
      // What the run showed before that line is what QUIBTRAK.EXE shows.
      EXPECT_EQ(console.substr(0, at), runs.linux[i].console) << cases[i].name;
      const long unused = std::strtol(console.c_str() + at + 13, nullptr, 10);
      EXPECT_GE(unused, 2048) << cases[i].name;
      std::printf("%s: %ld bytes of stack unused\n", cases[i].name.c_str(), unused);
    }
  });
}

// The least free DOS memory in which QUIBTRAK.EXE lists 10 and 1,000
// callers (DOSHOST.EXE halves the free memory it leaves until the run
// fails): with XMS the caller list is in extended memory and the DOS
// memory needed is the same for both; without XMS the list takes its
// 170 bytes a caller of DOS memory.
TEST(DosEndToEnd, MemoryNeededFor10And1000Callers) {
  if (!DosTestsCanRun("QUIBTRAK.EXE") || !DosTestsCanRun("DOSHOST.EXE")) {
    GTEST_SKIP() << DosTestsMissing("QUIBTRAK.EXE") << DosTestsMissing("DOSHOST.EXE");
  }
  const auto callers = [](const CaseTree& t) {
    t.Config(0);
    t.Log(NumberedCallers(1000));
  };
  const std::vector<DosCase> cases = {
      {"10 callers", callers, {"1", "10"}},
      {"1000 callers", callers, {"1", "1000"}},
  };
  long needed[2][2] = {};  // [with XMS][case]
  for (int xms = 0; xms < 2; ++xms) {
    DosRuns runs(xms == 1 ? "" : "xms=false\r\n");
    runs.RunThrough("D:\\DOSHOST.EXE NEED D:\\QUIBTRAK.EXE");
    runs.Run(cases);
    ASSERT_EQ(runs.dos.size(), cases.size()) << runs.Log();
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string& out = runs.dos[i].console;
      const size_t at = out.find("needs bytes ");
      ASSERT_NE(at, std::string::npos) << cases[i].name << ": " << out;
      needed[xms][i] = std::strtol(out.c_str() + at + 12, nullptr, 10);
      std::printf("%s, %s: %ld bytes of DOS memory\n", cases[i].name.c_str(),
                  xms == 1 ? "XMS" : "no XMS", needed[xms][i]);
    }
  }
  // The program itself: under 80 KiB with its stack and environment.
  EXPECT_LT(needed[1][0], 80 * 1024);
  EXPECT_EQ(needed[1][1], needed[1][0]);
  EXPECT_LE(needed[0][0], needed[1][0] + 10 * 170 + 2 * 16);
  const long list = needed[0][1] - needed[0][0];
  EXPECT_GE(list, 990 * 170 - 1024) << "the caller list in DOS memory";
  EXPECT_LE(list, 990 * 170 + 1024) << "the caller list in DOS memory";
}

// Every row of the failure table (tests/failure_table.h) in DOS, in one
// DOSBox start: the console and report as the Linux build shows and writes
// them for the same installation and as the row says, and standard error
// (DOS shows it on the screen; DOSHOST.EXE ERRTO catches it in a file here)
// in DOS's words, the DOS name being the host path, so named once.
TEST(DosEndToEnd, EveryFailureWritesOneLineOnStandardError) {
  if (!DosTestsCanRun("QUIBTRAK.EXE") || !DosTestsCanRun("DOSHOST.EXE")) {
    GTEST_SKIP() << DosTestsMissing("QUIBTRAK.EXE") << DosTestsMissing("DOSHOST.EXE");
  }
  using failure_table::Host;
  OnOneDate([](const std::string& today) {
    const std::vector<failure_table::Row> rows = failure_table::RowsOn(Host::kDos);
    // A directory of the table's layouts, relative to the installation, as
    // DOS names it below C:\T<n>\.
    const auto dos_name = [](const std::string& relative) {
      std::string name = relative;
      for (char& c : name) {
        if (c == '/') c = '\\';
      }
      return name;
    };
    std::vector<DosCase> cases;
    for (const failure_table::Row& row : rows) {
      const failure_table::Layout& layout = row.layout;
      cases.push_back({row.name,
                       [&layout, dos_name, today](const CaseTree& t) {
                         failure_table::LayOut(layout, t.host,
                                               t.dos + dos_name(layout.data_dir), today);
                       },
                       row.args, row.status, row.console, !layout.system.empty(),
                       layout.read_only, "DIR\\" + dos_name(layout.system)});
    }
    DosRuns runs;
    runs.RunThrough("D:\\DOSHOST.EXE ERRTO D:\\T#.ERR D:\\QUIBTRAK.EXE");
    runs.Check(cases);
    ASSERT_EQ(runs.dos.size(), rows.size()) << runs.Log();
    for (size_t i = 0; i < rows.size(); ++i) {
      const failure_table::Row& row = rows[i];
      const std::string error = failure_table::ExpectedError(row, Host::kDos, "\r\n",
                                                             "C:\\T" + std::to_string(i));
      const std::string err = runs.OnD("T" + std::to_string(i) + ".ERR");
      EXPECT_TRUE(failure_table::ErrorMatches(err, error))
          << row.name << ": standard error\n"
          << err << "expected\n"
          << error;
      EXPECT_EQ(AfterBanner(runs.dos[i].console), row.console) << row.name;
      EXPECT_EQ(runs.dos[i].has_report, row.report.has_value()) << row.name;
      EXPECT_EQ(runs.dos[i].report, row.report.value_or("")) << row.name;
    }
  });
}
// QUIBTRAK.EXE gives its caller list's extended memory back when it ends,
// after a whole run and after a run error: DOS does not, and the program
// runs after every call.
TEST(DosEndToEnd, ExtendedMemoryGivenBackAfterEveryRun) {
  if (!DosTestsCanRun("QUIBTRAK.EXE") || !DosTestsCanRun("DOSHOST.EXE")) {
    GTEST_SKIP() << DosTestsMissing("QUIBTRAK.EXE") << DosTestsMissing("DOSHOST.EXE");
  }
  const auto callers = [](const CaseTree& t) {
    t.Config(0);
    t.Log(NumberedCallers(1000));
  };
  const auto no_report = [](const CaseTree& t) {
    t.Config(0);
    t.Log(NumberedCallers(1000));
    MakeParents(t.host + "/RUN/quibtrak.pcb/");  // a directory in its place
  };
  DosRuns runs;
  runs.WithDoshost();
  runs.prologue = {"D:\\DOSHOST.EXE XMSFREE > D:\\BEFORE.TXT"};
  runs.epilogue = {"D:\\DOSHOST.EXE XMSFREE > D:\\AFTER.TXT"};
  runs.Check({
      {"a whole run", callers, {"1", "1000"}, 0, kDone},
      {"the report cannot be created",
       no_report,
       {"1", "1000"},
       5,
       kGetting + "Runtime error 005 at 2000:0070.\r\n"},
  });
  const std::string before = runs.OnD("BEFORE.TXT");
  EXPECT_EQ(before.rfind("free ", 0), 0u) << before;
  EXPECT_EQ(runs.OnD("AFTER.TXT"), before);
}

// Installations as DOS left them, names in upper case and 8.3, reached
// through the names the BBS wrote: DOS finds them itself, the Linux build
// through its DOS-name mapping, and both show and write the same.
TEST(DosEndToEnd, DosNamesAsTheLinuxBuild) {
  if (!DosTestsCanRun("QUIBTRAK.EXE")) GTEST_SKIP() << DosTestsMissing("QUIBTRAK.EXE");
  // CONFIG.<config> naming data_path, and the other files as DOS wrote them.
  const auto as_dos_wrote = [](const std::string& config, const std::string& data_path) {
    return [=](const CaseTree& t) {
      std::string path = data_path;
      const std::string dir = t.dos.substr(0, t.dos.size() - 1);
      for (size_t at = path.find("DIR"); at != std::string::npos; at = path.find("DIR")) {
        path.replace(at, 3, dir);
      }
      t.File("BBS/CONFIG" + config, ConfigBytes(path, 1));
      t.File("BBS/DATA/LASTCALL.DAT",
             LogBytes({Caller(1, "Bob", "Here", "10:00", "10:05", "28800", "", 0, 0)}));
      t.File("BBS/DATA/BBS1.DAT", StatsBytes(Stats("x", 0, 0, 0, 0, 0, 0)));
      t.File("RUN/QUIBTRAK.HDR", "Operator header\r\n");
    };
  };
  const std::string done =
      kGetting + kUsingHeader + kCollecting + "Node#1 not up-to-date...Ok\r\n";
  const std::vector<DosCase> cases = {
      {"upper-case names", as_dos_wrote(".1", "DIR\\BBS\\DATA\\"), {"1", "10"}, 0, done},
      {"lower-case SYSTEM without a last backslash",
       as_dos_wrote(".1", "DIR\\BBS\\DATA\\"),
       {"1", "10"},
       0,
       done,
       true,
       {},
       "DIR\\bbs"},
      {"an earlier upper-case report",
       [&](const CaseTree& t) {
         as_dos_wrote(".1", "DIR\\BBS\\DATA\\")(t);
         t.File("RUN/QUIBTRAK.PCB", "an earlier report");
       },
       {"1", "10"},
       0,
       done},
      {"a node cut to 8.3",
       as_dos_wrote(".123", "DIR\\BBS\\DATA\\"),
       {"1234", "10"},
       0,
       done},
      {"a data directory ending in a dot",
       as_dos_wrote(".1", "DIR\\BBS\\DATA.\\"),
       {"1", "10"},
       0,
       done},
      {"SYSTEM ending in a dot",
       as_dos_wrote(".1", "DIR\\bbs.\\data.\\"),
       {"1", "10"},
       0,
       done,
       true,
       {},
       "DIR\\BBS.\\"},
      {"two backslashes", as_dos_wrote(".1", "DIR\\BBS\\\\DATA\\"), {"1", "10"}, 0, done},
      // The sample as quibtrak-sample --dos writes it for DOS: DOS names,
      // its configurations naming C:\T<n>\BBS\DATA\, node 3 a day behind.
      {"the sample with DOS names",
       [](const CaseTree& t) {
         RunOptions options;
         options.args = {t.host + "/BBS", "--dos", t.dos + "BBS", "--callers", "25"};
         if (const char* tz = std::getenv("TZ")) options.env["TZ"] = tz;
         const RunResult written = RunProgram(QUIBTRAK_SAMPLE_BIN, options);
         ASSERT_EQ(written.exit_status, 0) << written.err;
         // Opened for reading and writing by runs that drop root.
         for (const auto& entry :
              std::filesystem::recursive_directory_iterator(t.host + "/BBS")) {
           if (entry.is_regular_file()) MakeWritableByAll(entry.path().string());
         }
       },
       {"2", "20"},
       0,
       kGetting + kDefaultHeaderNote + kCollecting + "Node#3 not up-to-date...Ok\r\n"},
  };
  DosRuns runs;
  runs.Check(cases);
}

}  // namespace
}  // namespace quibtrak::test
