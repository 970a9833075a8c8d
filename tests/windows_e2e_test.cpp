// The Windows programs as a sysop on Windows meets them: quibtrak.exe of the
// 64-bit and the 32-bit build, started under Wine in a temporary
// installation that it reaches through the drive letter D:, with its console
// bytes, exit status and report compared against the texts the Linux runs
// are held to.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/failure_table.h"
#include "tests/fixture.h"
#include "tests/host_faults.h"

namespace quibtrak::test {
namespace {

using expect::kClosing;
using expect::kCollecting;
using expect::kDefaultHeader;
using expect::kDefaultHeaderNote;
using expect::kGetting;
using expect::kTitles;
using expect::kUsingHeader;

// One Windows build: its Wine loader and its program.
struct WindowsBuild {
  const char* name;     // test name suffix
  const char* loader;   // Wine's loader for programs of that width
  const char* program;  // the built quibtrak.exe
  const char* viewer;   // the built quibtrak-view.exe
  const char* zip;      // the zip `make windows` makes of the build's programs
};

// Prints the build's name in test output.
void PrintTo(const WindowsBuild& build, std::ostream* os) { *os << build.name; }

// The folder every temporary installation lies in; drive D: of the Wine
// prefix names it, so that each installation is D:\<its folder name>.
constexpr char kDriveRoot[] = "/tmp";

// The Wine prefix the runs use.
std::string WinePrefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  return prefix != nullptr && *prefix != '\0' ? prefix : QUIBTRAK_WINE_PREFIX;
}

// The DOS name through D: of the host path, which lies below kDriveRoot.
std::string OnDriveD(const std::string& path) {
  const std::string root = std::string(kDriveRoot) + "/";
  EXPECT_EQ(path.rfind(root, 0), 0u) << path;
  std::string name = "D:\\" + path.substr(root.size());
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

// The Windows name of the host path through drive Z:, which a Wine prefix
// maps to "/".
std::string OnDriveZ(const std::string& path) {
  char target[4096];
  const ssize_t n =
      readlink((WinePrefix() + "/dosdevices/z:").c_str(), target, sizeof target - 1);
  EXPECT_EQ(n >= 0 ? std::string(target, static_cast<size_t>(n)) : "", "/")
      << "drive Z: of the Wine prefix " << WinePrefix();
  char* full = realpath(path.c_str(), nullptr);
  EXPECT_NE(full, nullptr) << path;
  std::string name = "Z:" + std::string(full != nullptr ? full : path.c_str());
  std::free(full);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

// The Windows name of the host path as Wine gives it to a program started
// by its host path: through D: when it lies below kDriveRoot (the prefix's
// D:, which Wine takes before Z:), else through drive Z:, which a Wine
// prefix maps to "/".
std::string WindowsNameOf(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  const std::string real = resolved != nullptr ? resolved : path;
  std::free(resolved);
  if (real.rfind(std::string(kDriveRoot) + "/", 0) == 0) return OnDriveD(real);
  return OnDriveZ(real);
}

// Makes D: of the prefix name kDriveRoot; false (with *why) when it cannot.
bool MapDriveD(std::string* why) {
  const std::string link = WinePrefix() + "/dosdevices/d:";
  char target[4096];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n >= 0 && std::string(target, static_cast<size_t>(n)) == kDriveRoot) return true;
  if (n >= 0) unlink(link.c_str());
  // Several tests may get here at once; the first link made wins.
  if (symlink(kDriveRoot, link.c_str()) == 0 || errno == EEXIST) return true;
  *why = "cannot make " + link + ": " + std::strerror(errno);
  return false;
}

// True for a line of Wine's own diagnostics ("0024:err:module:..."): the
// thread number in hexadecimal, then the class.
bool IsWineDiagnostic(std::string_view line) {
  if (line.size() < 5 || line[4] != ':') return false;
  for (size_t i = 0; i < 4; ++i) {
    const char c = line[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string_view rest = line.substr(5);
  return rest.starts_with("err:") || rest.starts_with("warn:") ||
         rest.starts_with("fixme:") || rest.starts_with("trace:");
}

// Moves the lines of Wine's own diagnostics out of *err into *wine.
void SplitWineDiagnostics(std::string* err, std::string* wine) {
  std::string program;
  size_t start = 0;
  while (start < err->size()) {
    size_t end = err->find('\n', start);
    end = end == std::string::npos ? err->size() : end + 1;
    const std::string_view line(err->data() + start, end - start);
    (IsWineDiagnostic(line) ? *wine : program).append(line);
    start = end;
  }
  *err = program;
}

class WindowsEndToEnd : public ::testing::TestWithParam<WindowsBuild> {
 protected:
  void SetUp() override {
    const WindowsBuild& build = GetParam();
    if (access(build.loader, X_OK) != 0) {
      GTEST_SKIP() << "Wine's loader " << build.loader << " is not installed "
                   << "(Debian: wine64; for 32-bit programs wine32:i386)";
    }
    if (access(build.program, R_OK) != 0) {
      GTEST_SKIP() << build.program << " is not built (make windows)";
    }
    struct stat info;
    if (stat((WinePrefix() + "/dosdevices").c_str(), &info) != 0) {
      GTEST_SKIP() << "no booted Wine prefix at " << WinePrefix()
                   << " (make check-windows boots one)";
    }
    std::string why;
    ASSERT_TRUE(MapDriveD(&why)) << why;
  }

  // A failed test shows what Wine itself said during its runs.
  void TearDown() override {
    if (HasFailure() && !wine_diagnostics_.empty()) {
      std::cerr << "The runs of this test under Wine:\n" << wine_diagnostics_;
    }
  }

  // The environment of a run under Wine, SYSTEM naming the installation's
  // BBS home through D:.
  std::map<std::string, std::string> Environment(const Installation& bbs) const {
    std::map<std::string, std::string> env = {
        {"WINEPREFIX", WinePrefix()},
        // Wine's errors, kept apart from the program's standard error.
        {"WINEDEBUG", "err+all"},
        {"SYSTEM", OnDriveD(bbs.SystemValue())},
    };
    for (const char* name : {"HOME", "PATH", "TZ"}) {
      if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
  }

  // Options for a run of the Windows program in bbs's run directory.
  RunOptions Options(const Installation& bbs,
                     const std::vector<std::string>& args) const {
    RunOptions options;
    options.cwd = bbs.RunDir();
    options.args = {GetParam().program};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = Environment(bbs);
    return options;
  }

  // Runs the Windows program under Wine, Wine's diagnostics set aside. Two
  // failures are Wine's own, and such a run is run again, up to three runs
  // in all; any other failure is the program's:
  // - Wine 8.0 can deadlock in the host side of a process's exit (its last
  //   two threads each waiting on a lock the other holds) after the program
  //   has ended; the wineserver then kills the process with SIGKILL half a
  //   second later. Nothing else sends that signal, and the program cannot
  //   end by it.
  // - Wine's loader can fail to start the program, saying "failed to map
  //   the shared user data" (an address it wanted was taken), before the
  //   program has written anything.
  RunResult Run(const RunOptions& options) {
    RunResult run;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      run = RunProgram(GetParam().loader, options);
      const bool not_started =
          run.exit_status != 0 && run.out.empty() &&
          run.err.find("failed to map the shared user data") != std::string::npos;
      std::string wine;
      SplitWineDiagnostics(&run.err, &wine);
      // Every run, for a failed test to show: how it ended and what Wine
      // and the program said on standard error.
      wine_diagnostics_ += "run of " + options.args.front() + ": exit status " +
                           std::to_string(run.exit_status) + ", signal " +
                           std::to_string(run.signal) + "\n" + wine +
                           "standard error: \"" + run.err + "\"\n";
      const char* cause =
          run.signal == SIGKILL ? "ended by SIGKILL (Wine's exit deadlock)"
          : not_started ? "not started by the loader (shared user data not mapped)"
                        : nullptr;
      if (cause == nullptr) break;
      std::cerr << "Wine's process " << cause << ", run " << attempt << " of 3\n";
    }
    return run;
  }

  // Writes Config.1 naming the data directory through D: and node_count.
  static void WriteConfigOnDriveD(Installation& bbs, uint8_t node_count) {
    bbs.WriteConfig(node_count, "1", OnDriveD(bbs.DataDir()));
  }

  std::string wine_diagnostics_;  // how this test's runs ended, what they said
};

TEST_P(WindowsEndToEnd, WholeReportAsOnLinux) {
  OnOneDate([this](const std::string& today) {
    Installation bbs;
    WriteConfigOnDriveD(bbs, 2);
    bbs.WriteLog({
        Caller(1, "Bob", "Somewhere, XX", "20:01:33", "20:15:02", "14400", "ds", 0,
               2048000),
        Caller(12, "Alice", "bob@home @CLS@", "23:59:59", "00:10:00", "115200", "w",
               654321, 12345678),
        Caller(3, "Zed", "Z", "", "", "", "p", 1000, 1234567),
    });
    bbs.WriteStats(1, Stats(today, 12, 2048000, 1234567, 30, 500, 700));
    bbs.WriteStats(2, Stats("01-01-80", 99, 99, 99, 99, 99, 99));
    const auto before = Snapshot(bbs.dir.path() + "/BBS");

    const RunResult run = Run(Options(bbs, {"1", "10"}));

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(AfterBanner(run.out), kGetting + kDefaultHeaderNote + kCollecting +
                                        "Node#2 not up-to-date...Ok\r\n");
    EXPECT_EQ(run.err,
              "quibtrak: node 2's statistics (bbs2.dat) are not dated today: left out "
              "of the totals\r\n");
    EXPECT_EQ(bbs.Report(),
              kDefaultHeader + kTitles +
                  " 03 Zed             Z                     - (--p---)   1kb 1.2mb\r\n"
                  "11520 12 Alice           bob@home ?CLS@        23:59-00:10 (-----w) "
                  "654kb  12mb\r\n"
                  "14400 01 Bob" +
                  std::string(12, ' ') + " Somewhere, XX" + std::string(8, ' ') +
                  " 20:01-20:15 (d---s-)   -   2.0mb\r\n" +
                  expect::TotalsBox("1,234,567", "2,048,000", "12", "700", "500", "30") +
                  kClosing);
    EXPECT_EQ(Snapshot(bbs.dir.path() + "/BBS"), before);
  });
}

TEST_P(WindowsEndToEnd, HeaderBytesPassUnchanged) {
  // CR LF, a lone LF, code page 437 and the end-of-file byte 0x1A are read
  // and written as bytes, never as text.
  Installation bbs;
  WriteConfigOnDriveD(bbs, 0);
  bbs.WriteLog({});
  bbs.WriteHeader(
      "\xC9\xCD\xBB\r\nA\nB\r\n\x1A"
      "after\r\n");
  const RunResult run = Run(Options(bbs, {"1", "10"}));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(AfterBanner(run.out), kGetting + kUsingHeader + kCollecting + "Ok\r\n");
  EXPECT_EQ(bbs.Report(),
            "\xC9\xCD\xBB\r\nA\nB\r\n" + kTitles + expect::ZeroBox() + kClosing);
}

TEST_P(WindowsEndToEnd, EnvironmentNameCaseIsIgnored) {
  // Windows looks environment names up without regard to case.
  Installation bbs;
  WriteConfigOnDriveD(bbs, 0);
  bbs.WriteLog({});
  RunOptions options = Options(bbs, {"1", "10"});
  options.env["system"] = options.env["SYSTEM"];
  options.env.erase("SYSTEM");
  const RunResult run = Run(options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(AfterBanner(run.out), kGetting + kDefaultHeaderNote + kCollecting + "Ok\r\n");
}

TEST_P(WindowsEndToEnd, DriveVariableStillMapsALetterToAFolder) {
  Installation bbs;
  bbs.WriteConfig(0, "1", "Q:\\DATA\\");
  bbs.WriteLog({Caller(1, "Bob", "Here", "10:00", "10:05", "2400", "", 0, 0)});
  RunOptions options = Options(bbs, {"1", "10"});
  options.env["QUIBTRAK_DRIVE_Q"] = OnDriveD(bbs.dir.path() + "/BBS");
  const RunResult run = Run(options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(AfterBanner(run.out), kGetting + kDefaultHeaderNote + kCollecting + "Ok\r\n");
  EXPECT_NE(bbs.Report().find(" 01 Bob "), std::string::npos);
}

TEST_P(WindowsEndToEnd, NamesAreFoundAsDosFindsThem) {
  // Upper-case names as DOS wrote them, asked for in another case, by a
  // node number longer than 8.3 allows and through a name ending in a dot.
  Installation bbs;
  const std::string home = bbs.dir.path() + "/BBS/";
  WriteFile(home + "CONFIG.123", ConfigBytes(OnDriveD(home) + "DATA.\\", 1));
  WriteFile(home + "DATA/LASTCALL.DAT",
            LogBytes({Caller(1, "Bob", "Here", "10:00", "10:05", "28800", "", 0, 0)}));
  WriteFile(home + "DATA/BBS1.DAT", StatsBytes(Stats("x", 0, 0, 0, 0, 0, 0)));
  WriteFile(bbs.RunDir() + "/QUIBTRAK.HDR", "Operator header\r\n");
  WriteFile(bbs.RunDir() + "/QUIBTRAK.PCB", "an earlier report");
  RunOptions options = Options(bbs, {"1234", "10"});
  std::string system = OnDriveD(home);
  for (char& c : system) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  options.env["SYSTEM"] = system;
  const RunResult run = Run(options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(AfterBanner(run.out),
            kGetting + kUsingHeader + kCollecting + "Node#1 not up-to-date...Ok\r\n");
  const std::string report = ReadFile(bbs.RunDir() + "/QUIBTRAK.PCB");
  EXPECT_EQ(report.rfind("Operator header\r\n", 0), 0u) << report;
  EXPECT_NE(report.find("28800 01 Bob"), std::string::npos) << report;
}

TEST_P(WindowsEndToEnd, ADotAfterTheExtensionIsNotFoundAsOnDos) {
  // DOS finds no "CONFIG.1." (002) where Windows itself would drop the dot
  // and open CONFIG.1; "Config." is the name CONFIG, found.
  struct Case {
    std::string node;
    std::string config;  // the configuration file there is
    int exit_status;
    std::string console;  // after the banner
  };
  const std::vector<Case> cases = {
      {"1.", "Config.1", 2, "Runtime error 002 at 1000:0010.\r\n"},
      {"1..", "Config.1", 2, "Runtime error 002 at 1000:0010.\r\n"},
      {"", "CONFIG", 0, kGetting + kDefaultHeaderNote + kCollecting + "Ok\r\n"},
  };
  for (const Case& c : cases) {
    Installation bbs;
    bbs.WriteLog({});
    WriteFile(bbs.SystemValue() + c.config, ConfigBytes(OnDriveD(bbs.DataDir()), 0));
    const RunResult run = Run(Options(bbs, {c.node, "10"}));
    EXPECT_EQ(run.exit_status, c.exit_status) << "node \"" << c.node << "\": " << run.err;
    EXPECT_EQ(AfterBanner(run.out), c.console) << "node \"" << c.node << "\"";
    EXPECT_EQ(bbs.HasReport(), c.exit_status == 0) << "node \"" << c.node << "\"";
  }
}

TEST_P(WindowsEndToEnd, AMissingDirectoryIsJudgedBeforeADotAtTheEnd) {
  // SYSTEM names a directory that is not there: 003 whatever the node, as
  // on DOS and Linux, the path judged before the name's last dot.
  for (const std::string node : {"1.", "1..", "1"}) {
    SCOPED_TRACE(node);
    Installation bbs;
    RunOptions options = Options(bbs, {node, "10"});
    options.env["SYSTEM"] = OnDriveD(bbs.dir.path() + "/NOBBS/");
    const RunResult run = Run(options);
    EXPECT_EQ(run.exit_status, 3) << run.err;
    EXPECT_EQ(AfterBanner(run.out), "Runtime error 003 at 1000:0010.\r\n");
    EXPECT_FALSE(bbs.HasReport());
  }
}

// The build's quibtrak-sample.exe, beside its quibtrak.exe in the build tree.
std::string BuiltSample(const WindowsBuild& build) {
  const std::string program = build.program;
  return program.substr(0, program.rfind("/run/")) + "/sample/quibtrak-sample.exe";
}

TEST_P(WindowsEndToEnd, SampleInstallationRuns) {
  const std::string sample = BuiltSample(GetParam());
  if (access(sample.c_str(), R_OK) != 0) GTEST_SKIP() << sample << " is not built";
  Installation bbs;
  RunOptions options = Options(bbs, {});
  options.args = {sample, OnDriveD(bbs.dir.path() + "/SAMPLE")};
  const RunResult written = Run(options);
  ASSERT_EQ(written.exit_status, 0) << written.err;
  EXPECT_TRUE(FileExists(bbs.dir.path() + "/SAMPLE/DATA/lastcall.dat"));
  // The way to run it as cmd.exe lines, and every name with backslashes,
  // the data directory's in the node configurations too; the program by
  // its absolute name, the build's quibtrak.exe beside the sample writer's
  // folder.
  const std::string sample_dir = OnDriveD(bbs.dir.path() + "/SAMPLE");
  EXPECT_NE(written.out.find("Run QuibTrak on it with:\r\n"
                             "  cd /d " +
                             sample_dir +
                             "\r\n"
                             "  set SYSTEM=" +
                             sample_dir +
                             "\\\r\n"
                             "  " +
                             WindowsNameOf(GetParam().program) +
                             " 1 10\r\n"
                             "The report is written to " +
                             sample_dir + "\\quibtrak.pcb.\r\n"),
            std::string::npos)
      << written.out;
  // The one slash is cd's switch.
  EXPECT_EQ(written.out.find('/'), written.out.find("cd /d ") + 3) << written.out;
  EXPECT_EQ(written.out.find('/'), written.out.rfind('/')) << written.out;
  EXPECT_NE(ReadFile(bbs.dir.path() + "/SAMPLE/Config.1").find(sample_dir + "\\DATA\\"),
            std::string::npos);
  options = Options(bbs, {"2", "5"});
  options.cwd = bbs.dir.path() + "/SAMPLE";
  options.env["SYSTEM"] = OnDriveD(bbs.dir.path() + "/SAMPLE/");
  const RunResult run = Run(options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(AfterBanner(run.out).rfind(kGetting + kUsingHeader + kCollecting, 0), 0u)
      << run.out;
  // The header, the titles, five callers, the four box lines, the closing line.
  const std::string report = ReadFile(bbs.dir.path() + "/SAMPLE/quibtrak.pcb");
  EXPECT_NE(report.find(kTitles), std::string::npos);
  EXPECT_EQ(report.substr(report.size() - kClosing.size()), kClosing);
}

TEST_P(WindowsEndToEnd, SampleRefusesAnInstallationUnlessForced) {
  // The README's first line on a machine whose BBS lives where the sample
  // is pointed: CONFIG.1 and DATA\LASTCALL.DAT are named and left as they
  // are; --force writes over them under their own names.
  const std::string sample = BuiltSample(GetParam());
  if (access(sample.c_str(), R_OK) != 0) GTEST_SKIP() << sample << " is not built";
  Installation bbs;
  const std::string home = bbs.dir.path() + "/HOME";
  WriteFile(home + "/CONFIG.1", "the BBS's configuration");
  WriteFile(home + "/DATA/LASTCALL.DAT", "the BBS's callers");
  RunOptions options = Options(bbs, {});
  options.args = {sample, OnDriveD(home)};
  const RunResult refused = Run(options);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "quibtrak-sample: " + OnDriveD(home) +
                " holds a BBS installation (CONFIG.1, DATA\\LASTCALL.DAT): "
                "nothing written; choose an empty directory, or give --force "
                "to write the sample over its files\r\n");
  EXPECT_EQ(ReadFile(home + "/CONFIG.1"), "the BBS's configuration");
  EXPECT_EQ(ReadFile(home + "/DATA/LASTCALL.DAT"), "the BBS's callers");
  EXPECT_FALSE(FileExists(home + "/Config.2"));

  options.args = {sample, OnDriveD(home), "--force", "--callers", "7"};
  const RunResult forced = Run(options);
  ASSERT_EQ(forced.exit_status, 0) << forced.err;
  EXPECT_EQ(ReadFile(home + "/CONFIG.1").size(), 10000u);
  EXPECT_EQ(ReadFile(home + "/DATA/LASTCALL.DAT").size(), 7u * 170u);
  EXPECT_FALSE(FileExists(home + "/Config.1"));
  EXPECT_FALSE(FileExists(home + "/DATA/lastcall.dat"));
}

TEST_P(WindowsEndToEnd, SamplesLinesRunAsTypedInCmd) {
  // The lines quibtrak-sample.exe prints, run as printed by Wine's cmd.exe
  // (from a batch file that only turns the echo off first), with SYSTEM
  // unset and nothing of QuibTrak on PATH: from the build tree, and from the
  // build's zip as unpacked into a folder whose name has a blank (its one
  // folder QUIBTRAK holding the programs side by side), the installation's
  // name with a blank too.
  const std::string built = BuiltSample(GetParam());
  if (access(built.c_str(), R_OK) != 0) GTEST_SKIP() << built << " is not built";
  if (access(GetParam().zip, R_OK) != 0) {
    GTEST_SKIP() << GetParam().zip << " is not made (make windows)";
  }
  Installation bbs;
  const std::string unpacked = bbs.dir.path() + "/MY PROGRAMS/QUIBTRAK";
  RunOptions unzip;
  unzip.args = {"-q", GetParam().zip, "-d", bbs.dir.path() + "/MY PROGRAMS"};
  unzip.env = {{"PATH", "/usr/bin:/bin"}};
  const RunResult unzipped = RunProgram("/usr/bin/unzip", unzip);
  ASSERT_EQ(unzipped.exit_status, 0) << unzipped.out << unzipped.err;
  ASSERT_TRUE(FileExists(unpacked + "/quibtrak.exe"));
  struct Case {
    std::string sample;  // the quibtrak-sample.exe started, as Wine is given it
    std::string board;   // the installation's host path
    std::string lines;   // the lines it must print
  };
  const std::string built_board = bbs.dir.path() + "/SAMPLE";
  const std::string unpacked_board = bbs.dir.path() + "/MY BBS";
  const std::vector<Case> cases = {
      {built, built_board,
       "  cd /d " + OnDriveD(built_board) + "\r\n  set SYSTEM=" + OnDriveD(built_board) +
           "\\\r\n  " + WindowsNameOf(GetParam().program) + " 1 10\r\n"},
      {OnDriveD(unpacked + "/quibtrak-sample.exe"), unpacked_board,
       "  cd /d \"" + OnDriveD(unpacked_board) +
           "\"\r\n  set \"SYSTEM=" + OnDriveD(unpacked_board) + "\\\"\r\n  \"" +
           OnDriveD(unpacked) + "\\quibtrak.exe\" 1 10\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    RunOptions options = Options(bbs, {});
    options.env.erase("SYSTEM");
    options.args = {c.sample, OnDriveD(c.board)};
    const RunResult written = Run(options);
    ASSERT_EQ(written.exit_status, 0) << written.err;
    const std::string intro = "Run QuibTrak on it with:\r\n";
    const size_t at = written.out.find(intro);
    ASSERT_NE(at, std::string::npos) << written.out;
    const std::string lines = written.out.substr(at + intro.size(), c.lines.size());
    EXPECT_EQ(lines, c.lines);

    const std::string batch = bbs.dir.path() + "/hint.bat";
    WriteFile(batch, "@echo off\r\n" + lines);
    options.args = {"cmd", "/c", OnDriveD(batch)};
    const RunResult run = Run(options);
    EXPECT_EQ(run.exit_status, 0) << lines << run.err;
    EXPECT_TRUE(run.out.ends_with("Ok\r\n")) << lines << run.out;
    const std::string report = ReadFile(c.board + "/quibtrak.pcb");
    EXPECT_TRUE(report.starts_with(ReadFile(c.board + "/quibtrak.hdr"))) << lines;
    EXPECT_TRUE(report.ends_with(kClosing)) << lines;
  }
}

// The lines of README.TXT's section `title` that are commands: those
// indented by four blanks, without their indent and CR.
std::vector<std::string> ReadmeCommands(const std::string& readme,
                                        const std::string& title) {
  std::vector<std::string> commands;
  std::istringstream lines(readme);
  std::string line;
  bool in_section = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A heading: upper-case words at the line's start (an underline of
    // dashes follows it).
    if (!line.empty() && line[0] != ' ' &&
        std::all_of(line.begin(), line.end(),
                    [](char c) { return c == ' ' || (c >= 'A' && c <= 'Z'); })) {
      in_section = line == title;
    }
    if (in_section && line.starts_with("    ") && line[4] != ' ') {
      commands.push_back(line.substr(4));
    }
  }
  return commands;
}

// README.TXT of the build's zip, followed as written: the zip unpacked
// into C:\ of the Wine prefix, the sample's commands of "TRYING IT ON A
// SAMPLE" run by Wine's cmd.exe from a batch file (C:\QTSAMPLE, the lines
// the sample prints, the viewer's line), the sample printing the very lines
// README.TXT shows.
TEST_P(WindowsEndToEnd, ReadmeTxtSampleRunsAsWritten) {
  if (access(GetParam().zip, R_OK) != 0) {
    GTEST_SKIP() << GetParam().zip << " is not made (make windows)";
  }
  const std::string drive_c = WinePrefix() + "/drive_c";
  // Both builds' tests use C:\QUIBTRAK and C:\QTSAMPLE of the one prefix:
  // one at a time.
  struct Lock {
    int fd;
    ~Lock() {
      if (fd >= 0) close(fd);
    }
  } lock{open((drive_c + "/quibtrak-readme.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
              0644)};
  ASSERT_GE(lock.fd, 0) << drive_c;
  ASSERT_EQ(flock(lock.fd, LOCK_EX), 0);
  std::filesystem::remove_all(drive_c + "/QUIBTRAK");
  std::filesystem::remove_all(drive_c + "/QTSAMPLE");
  RunOptions unzip;
  unzip.args = {"-q", GetParam().zip, "-d", drive_c};
  unzip.env = {{"PATH", "/usr/bin:/bin"}};
  const RunResult unzipped = RunProgram("/usr/bin/unzip", unzip);
  ASSERT_EQ(unzipped.exit_status, 0) << unzipped.out << unzipped.err;
  const std::vector<std::string> commands =
      ReadmeCommands(ReadFile(drive_c + "/QUIBTRAK/README.TXT"), "TRYING IT ON A SAMPLE");
  const std::vector<std::string> expected = {
      "C:\\QUIBTRAK\\quibtrak-sample C:\\QTSAMPLE",
      "cd /d C:\\QTSAMPLE",
      "set SYSTEM=C:\\QTSAMPLE\\",
      "C:\\QUIBTRAK\\quibtrak.exe 1 10",
      "C:\\QUIBTRAK\\quibtrak-view.exe C:\\QTSAMPLE\\quibtrak.pcb",
  };
  ASSERT_EQ(commands, expected);

  Installation bbs;
  RunOptions options = Options(bbs, {});
  options.env.erase("SYSTEM");
  const std::string batch = bbs.dir.path() + "/readme.bat";
  std::string text = "@echo off\r\n";
  for (const std::string& command : commands) text += command + "\r\n";
  WriteFile(batch, text);
  options.args = {"cmd", "/c", OnDriveD(batch)};
  const RunResult run = Run(options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The sample's own lines are README.TXT's next three.
  std::string printed;
  for (size_t i = 1; i < 4; ++i) printed += "  " + commands[i] + "\r\n";
  EXPECT_NE(run.out.find("Run QuibTrak on it with:\r\n" + printed), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Node#3 not up-to-date...Ok\r\n"), std::string::npos) << run.out;
  const std::string report = ReadFile(drive_c + "/QTSAMPLE/quibtrak.pcb");
  EXPECT_TRUE(report.ends_with(kClosing));
  // The viewer's screen follows the run's "Ok", the sample's header on it.
  const size_t ok = run.out.find("...Ok\r\n");
  EXPECT_NE(run.out.find("The Quiet Quibble BBS", ok == std::string::npos ? 0 : ok),
            std::string::npos)
      << run.out;
  std::filesystem::remove_all(drive_c + "/QUIBTRAK");
  std::filesystem::remove_all(drive_c + "/QTSAMPLE");
}

// Every row of the failure table (tests/failure_table.h) under Wine, the
// installation reached through D:: the console, standard error in lines
// ended with CR LF as the console's are, the exit status and the report.
// Wine runs as root here, yet a read-only file is refused, as DOS refuses
// read-write access to it: Windows marks it read-only and tells no owner.
TEST_P(WindowsEndToEnd, EveryFailureWritesOneLineOnStandardError) {
  using failure_table::Host;
  OnOneDate([this](const std::string& today) {
    for (const failure_table::Row& row : failure_table::RowsOn(Host::kWindows)) {
      Installation bbs;
      failure_table::LayOut(row.layout, bbs.dir.path(),
                            OnDriveD(bbs.dir.Path(row.layout.data_dir)), today);
      for (const std::string& file : row.layout.read_only) {
        ASSERT_EQ(chmod(bbs.dir.Path(file).c_str(), 0444), 0) << file;
      }
      RunOptions options = Options(bbs, row.args);
      if (row.layout.system.empty()) {
        options.env.erase("SYSTEM");
      } else {
        options.env["SYSTEM"] = OnDriveD(bbs.dir.Path(row.layout.system));
      }
      const RunResult run = Run(options);
      const std::string error = failure_table::ExpectedError(row, Host::kWindows, "\r\n",
                                                             OnDriveD(bbs.dir.path()));
      failure_table::CheckRun(row, run, error, bbs);
    }
  });
}
TEST_P(WindowsEndToEnd, AConsoleNobodyReadsDoesNotStopTheRun) {
  for (const bool closed : {true, false}) {
    Installation bbs;
    WriteConfigOnDriveD(bbs, 0);
    bbs.WriteLog({});
    RunOptions options = Options(bbs, {"1", "10"});
    options.close_stdout = closed;
    options.stdout_reader_gone = !closed;
    const RunResult run = Run(options);
    EXPECT_EQ(run.signal, 0) << closed;
    EXPECT_EQ(run.exit_status, 0) << closed;
    EXPECT_EQ(run.out, "") << closed;
    EXPECT_EQ(bbs.Report(), kDefaultHeader + kTitles + expect::ZeroBox() + kClosing)
        << closed;
  }
}

TEST_P(WindowsEndToEnd, InterruptEndsTheRunWith255AndNoMessage) {
  Installation bbs;
  // A configuration whose writer never delivers its bytes keeps the run
  // waiting.
  const HeldFifo config(bbs.SystemValue() + "Config.1");
  RunOptions options = Options(bbs, {"1", "10"});
  options.interrupt_after_banner = true;
  const RunResult run = Run(options);
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_EQ(AfterBanner(run.out), "");
  EXPECT_EQ(run.err, "");
}

// A small report as the program writes it: colours, a screen clear, box
// characters, CR LF line ends and the closing 0x01 line.
const std::string kViewedReport =
    "@X1F\xDA\xC4\xBF Last <callers>\r\n"
    "@X0E\xFE Bob & Al\r\n"
    "@CLS@@X07bye\r\n"
    "\x01\r\n";

// The line the viewer draws where the screen would clear.
const std::string kClearLine =
    "-------------------------------- [clear screen] "
    "--------------------------------\n";

TEST_P(WindowsEndToEnd, ViewerWritesUtf8AsOnLinux) {
  // Code page 437 becomes UTF-8 through the system's conversion; a pipe gets
  // the colours and the separator line, --no-color and NO_COLOR plain text.
  if (access(GetParam().viewer, R_OK) != 0) {
    GTEST_SKIP() << GetParam().viewer << " is not built (make windows)";
  }
  Installation bbs;
  WriteFile(bbs.RunDir() + "/quibtrak.pcb", kViewedReport);
  const std::string plain =
      "\u250C\u2500\u2510 Last <callers>\n"
      "\u25A0 Bob & Al\n" +
      kClearLine + "bye\n\n";
  const std::string ansi =
      "\x1b[0;1;37;44m\u250C\u2500\u2510 Last <callers>\n"
      "\x1b[0;1;33;40m\u25A0 Bob & Al\n"
      "\x1b[0m" +
      kClearLine +
      "\x1b[0;1;33;40m\x1b[0;37;40mbye\n"
      "\n"
      "\x1b[0m";
  const std::string file = OnDriveD(bbs.RunDir() + "/quibtrak.pcb");
  struct Case {
    std::vector<std::string> args;
    const char* no_color;  // NO_COLOR's value, or nullptr for none
    std::string out;
  };
  const std::vector<Case> cases = {
      {{file}, nullptr, ansi},
      {{"--no-color", file}, nullptr, plain},
      {{file}, "1", plain},
      {{"QUIBTRAK.PCB"}, nullptr, ansi},  // the file system ignores case
  };
  for (const Case& c : cases) {
    RunOptions options = Options(bbs, {});
    options.args = {GetParam().viewer};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    if (c.no_color != nullptr) options.env["NO_COLOR"] = c.no_color;
    const RunResult run = Run(options);
    EXPECT_EQ(run.exit_status, 0) << c.args.back() << ": " << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.out) << c.args.back();
  }
}

// --output writes the page whole through the system's own rename, over an
// earlier page too, and leaves no file of its own beside it; a page whose
// folder is missing is not written, with status 1.
TEST_P(WindowsEndToEnd, ViewerOutputReplacesThePage) {
  if (access(GetParam().viewer, R_OK) != 0) {
    GTEST_SKIP() << GetParam().viewer << " is not built (make windows)";
  }
  Installation bbs;
  WriteFile(bbs.RunDir() + "/quibtrak.pcb", kViewedReport);
  const std::string file = OnDriveD(bbs.RunDir() + "/quibtrak.pcb");
  const std::string page = OnDriveD(bbs.RunDir() + "/page.html");
  RunOptions options = Options(bbs, {});
  options.args = {GetParam().viewer, "--html", file};
  const RunResult html = Run(options);
  ASSERT_EQ(html.exit_status, 0) << html.err;
  ASSERT_TRUE(html.out.starts_with("<!DOCTYPE html>\n")) << html.out;
  for (const bool earlier : {false, true}) {
    // An earlier page longer than the new one.
    if (earlier) WriteFile(bbs.RunDir() + "/page.html", std::string(9000, 'x'));
    options.args = {GetParam().viewer, "--html", "--output", page, file};
    const RunResult run = Run(options);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(bbs.RunDir() + "/page.html"), html.out);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(bbs.RunDir())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"page.html", "quibtrak.pcb"}));
  }
  const std::string missing = OnDriveD(bbs.RunDir() + "/gone/page.html");
  options.args = {GetParam().viewer, "--html", "--output", missing, file};
  const RunResult run = Run(options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(run.err.starts_with("quibtrak-view: " + missing +
                                  ": cannot create a file in its directory: "))
      << run.err;
}

// What only the Windows host layer does with a host error, put into runs of
// the build's quibtrak-faulty.exe: its host layer is quibtrak.exe's own, its
// Win32 file calls failing as the plan in QUIBTRAK_FAULT says
// (tests/support/fault_plan.h). Each Windows error of the host layer's table
// (doc/run-errors.md) is met at least once, converted by the host itself,
// and so are its attributes, its ends of a read, its short reads and writes
// moved on and its replacement refused; how the run goes on from each kind
// of failure at each point is shown in process over the in-memory host
// (src/run/run_test.cpp). The attributes
// of a file that is there are looked at twice, first when its name is looked
// up, then by the open (@2); the report's name is opened and closed once
// more when the header is opened, to tell whether the two are one file, so
// the report's own close is its second.
TEST_P(WindowsEndToEnd, EveryHostErrorEndsTheRunAsItsTableSays) {
  using host_faults::Reached;
  std::string faulty = GetParam().program;
  faulty = faulty.substr(0, faulty.rfind("/src/run/")) + "/tests/quibtrak-faulty.exe";
  if (access(faulty.c_str(), R_OK) != 0) GTEST_SKIP() << faulty << " is not built";
  // The system's own words for the error are not checked: they are Wine's.
  const std::vector<host_faults::Case> cases = {
      // Opening or creating a file.
      {"open:Config.1:ERROR_FILE_NOT_FOUND", 2, "1000:0010", Reached::kConfig, ""},
      {"open:bbs1.dat:ERROR_PATH_NOT_FOUND", 3, "1200:0010", Reached::kStats, ""},
      {"open:Config.1:ERROR_INVALID_DRIVE", 3, "1000:0010", Reached::kConfig, ""},
      {"open:bbs1.dat:ERROR_INVALID_NAME", 3, "1200:0010", Reached::kStats, ""},
      {"open:bbs1.dat:ERROR_BAD_PATHNAME", 3, "1200:0010", Reached::kStats, ""},
      {"open:bbs1.dat:ERROR_FILENAME_EXCED_RANGE", 3, "1200:0010", Reached::kStats, ""},
      {"open:bbs1.dat:ERROR_DIRECTORY", 3, "1200:0010", Reached::kStats, ""},
      {"open:Config.1:ERROR_BAD_NETPATH", 3, "1000:0010", Reached::kConfig, ""},
      {"open:Config.1:ERROR_BAD_NET_NAME", 3, "1000:0010", Reached::kConfig, ""},
      {"open:bbs1.dat:ERROR_TOO_MANY_OPEN_FILES", 4, "1200:0010", Reached::kStats, ""},
      {"open:Config.1:ERROR_ACCESS_DENIED", 5, "1000:0010", Reached::kConfig, ""},
      {"open:bbs1.dat:ERROR_SHARING_VIOLATION", 5, "1200:0010", Reached::kStats, ""},
      {"open:bbs1.dat:ERROR_LOCK_VIOLATION", 5, "1200:0010", Reached::kStats, ""},
      {"open:qt*:ERROR_CANNOT_MAKE,open:qt*:ERROR_CANNOT_MAKE@2", 5, "2000:0070",
       Reached::kCallerLog, ""},
      {"attributes:bbs1.dat:directory@2", 5, "1200:0010", Reached::kStats, ""},
      {"attributes:Config.1:readonly@2", 5, "1000:0010", Reached::kConfig, ""},
      {"attributes:quibtrak.pcb:readonly@3", 5, "2000:0070", Reached::kCallerLog, "",
       true},
      {"attributes:quibtrak.pcb:reparse@2", 5, "2000:0070", Reached::kCallerLog,
       "a symbolic link stands where the file would be written", true},
      {"attributes:quibtrak.hdr:readonly@2", 0, "", Reached::kWhole, ""},
      {"open:bbs1.dat:ERROR_NOT_ENOUGH_MEMORY", 8, "1200:0010", Reached::kStats, ""},
      {"open:Config.1:ERROR_OUTOFMEMORY", 8, "1000:0010", Reached::kConfig, ""},
      {"open:qt*:ERROR_DISK_FULL,open:qt*:ERROR_DISK_FULL@2", 101, "2000:0070",
       Reached::kCallerLog, ""},
      {"open:bbs1.dat:ERROR_HANDLE_DISK_FULL", 101, "1200:0010", Reached::kStats, ""},
      {"open:qt*:ERROR_WRITE_PROTECT,open:qt*:ERROR_WRITE_PROTECT@2", 150, "2000:0070",
       Reached::kCallerLog, ""},
      {"open:Config.1:ERROR_NOT_READY", 152, "1000:0010", Reached::kConfig, ""},
      {"open:bbs1.dat:ERROR_READ_FAULT", 161, "1200:0010", Reached::kStats, ""},
      {"open:bbs1.dat:ERROR_NOT_SUPPORTED", 162, "1200:0010", Reached::kStats, ""},
      {"size:bbs1.dat:ERROR_CRC", 161, "1200:0010", Reached::kStats, ""},
      // Reading, seeking and closing.
      {"read:Config.1:short,read:Config.1:end@2", 100, "1000:0040", Reached::kConfig,
       "a read got less than a whole 10000-byte record"},
      {"read:lastcall.dat:short,read:lastcall.dat:end@2", 100, "1100:0040",
       Reached::kCallerLog, "a read got less than a whole 170-byte record"},
      {"read:lastcall.dat:ERROR_HANDLE_EOF", 100, "1100:0040", Reached::kCallerLog,
       "a read got less than a whole 170-byte record"},
      {"read:bbs1.dat:ERROR_BROKEN_PIPE", 100, "1200:0040", Reached::kStats,
       "a read got less than a whole 350-byte record"},
      {"read:lastcall.dat:short", 0, "", Reached::kWhole, ""},
      {"read:lastcall.dat:ERROR_INVALID_HANDLE", 6, "1100:0040", Reached::kCallerLog, ""},
      {"seek:lastcall.dat:ERROR_SEEK", 156, "1100:0030", Reached::kCallerLog, ""},
      {"seek:lastcall.dat:ERROR_NEGATIVE_SEEK", 156, "1100:0030", Reached::kCallerLog,
       ""},
      {"seek:lastcall.dat:ERROR_SEEK_ON_DEVICE", 156, "1100:0030", Reached::kCallerLog,
       ""},
      {"read:bbs1.dat:ERROR_SECTOR_NOT_FOUND", 161, "1200:0040", Reached::kStats, ""},
      {"read:lastcall.dat:ERROR_WRITE_FAULT", 161, "1100:0040", Reached::kCallerLog, ""},
      {"read:lastcall.dat:ERROR_GEN_FAILURE", 162, "1100:0040", Reached::kCallerLog, ""},
      // Writing the report, into a file of its own beside it ("qt" + the
      // process id + ".tmp", which "qt*" names): a write of no bytes, and a
      // short one moved on.
      {"write:qt*:end", 101, "2000:0080", Reached::kHeader, ""},
      {"write:qt*:short,write:qt*:ERROR_DISK_FULL@2", 101, "2000:0080",
       Reached::kHalfTheRows, ""},
      {"write:qt*:short", 0, "", Reached::kWhole, ""},
      // Put in the place of an earlier report: where the replacement is
      // refused, its bytes are written over the report in place.
      {"rename:quibtrak.pcb:ERROR_ACCESS_DENIED", 0, "", Reached::kWhole, "", true},
  };
  for (const host_faults::Case& c : cases) {
    SCOPED_TRACE(c.plan);
    Installation bbs;
    host_faults::WriteInstallation(bbs, OnDriveD(bbs.DataDir()));
    if (host_faults::OverEarlier(c)) {
      WriteFile(bbs.RunDir() + "/quibtrak.pcb", host_faults::EarlierReport());
    }
    const auto before = Snapshot(bbs.dir.Path("BBS"));
    RunOptions options = Options(bbs, host_faults::kArgs);
    options.args[0] = faulty;
    options.env["QUIBTRAK_FAULT"] = c.plan;
    host_faults::CheckRun(c, Run(options), bbs, before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, WindowsEndToEnd,
    ::testing::Values(WindowsBuild{"Win64", "/usr/lib/wine/wine64", QUIBTRAK_WIN64_EXE,
                                   QUIBTRAK_WIN64_VIEW_EXE, QUIBTRAK_WIN64_ZIP},
                      WindowsBuild{"Win32", "/usr/lib/wine/wine", QUIBTRAK_WIN32_EXE,
                                   QUIBTRAK_WIN32_VIEW_EXE, QUIBTRAK_WIN32_ZIP}),
    [](const ::testing::TestParamInfo<WindowsBuild>& info) { return info.param.name; });

}  // namespace
}  // namespace quibtrak::test
