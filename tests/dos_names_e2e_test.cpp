// Runs over installations laid out as DOS left them: drive letters mapped to
// host directories, names in upper case, 8.3 names.
#include <gtest/gtest.h>

#include "tests/fixture.h"

namespace quibtrak::test {
namespace {

using expect::kCollecting;
using expect::kGetting;
using expect::kNoLog;
using expect::kUsingHeader;

// An installation under drive C: as DOS wrote it, all names in upper case:
// C:\BBS\CONFIG.1 naming the data directory C:\BBS\DATA\.
struct DriveInstallation {
  // Lays out a complete installation, so a plain run succeeds; a test then adds, replaces or
  // removes single files to get its own case.
  DriveInstallation() {
    WriteFile(dir.Path("c/BBS/CONFIG.1"), ConfigBytes("C:\\BBS\\DATA\\", 1));
    WriteFile(dir.Path("c/BBS/DATA/LASTCALL.DAT"),
              LogBytes({Caller(1, "Bob", "Here", "10:00", "10:05", "28800", "", 0, 0)}));
    // The date "x" can never be today's, so a run that gets as far as the statistics reports node
    // 1 as not up-to-date. The console texts expected below rely on that.
    WriteFile(dir.Path("c/BBS/DATA/BBS1.DAT"), StatsBytes(Stats("x", 0, 0, 0, 0, 0, 0)));
    WriteFile(dir.Path("run/QUIBTRAK.HDR"), "Operator header\r\n");
  }

  // Runs in "run/" with SYSTEM set to system and drive C: mapped.
  RunResult Run(const std::string& system, const std::vector<std::string>& args) const {
    // Drive C: stands for c/ below the scratch directory, so C:\BBS\CONFIG.1 is c/BBS/CONFIG.1
    // there. The working directory is run/, which holds the header and receives the report.
    RunOptions options;
    options.cwd = dir.Path("run");
    options.args = args;
    options.env = {{"SYSTEM", system}, {"QUIBTRAK_DRIVE_C", dir.Path("c")}};
    return RunQuibtrak(options);
  }

  TempDir dir;
};

TEST(DosNamesEndToEnd, DriveLettersAndUpperCaseNamesAreFound) {
  // The spellings differ in letter case, in the kind of slash and in how many slashes end the path
  // (one, none, two); all must lead to the same c/BBS.
  for (const std::string system : {"C:\\BBS\\", "c:\\bbs", "C:/BBS//"}) {
    DriveInstallation bbs;
    WriteFile(bbs.dir.Path("run/QUIBTRAK.PCB"), "an earlier report");
    const RunResult run = bbs.Run(system, {"1", "10"});
    EXPECT_EQ(run.exit_status, 0) << system << "\n" << run.err;
    EXPECT_EQ(AfterBanner(run.out),
              kGetting + kUsingHeader + kCollecting + "Node#1 not up-to-date...Ok\r\n")
        << system;
    // The report DOS would overwrite is the existing upper-case one.
    const std::string report = ReadFile(bbs.dir.Path("run/QUIBTRAK.PCB"));
    // A search backwards from position 0 can match only at the very start, so this checks that the
    // new report begins with the header and that nothing of the earlier text stands before it.
    EXPECT_EQ(report.rfind("Operator header\r\n", 0), 0u) << system;
    EXPECT_NE(report.find("28800 01 Bob"), std::string::npos);
    EXPECT_FALSE(FileExists(bbs.dir.Path("run/quibtrak.pcb")));
  }
}

// DOS keeps three characters of an extension, so node 1234 asks for Config.1234 and gets
// CONFIG.123. The CONFIG.1 of the installation is still there and must not be needed.
TEST(DosNamesEndToEnd, NodeArgumentLongerThanEightDotThreeFindsTheCutName) {
  DriveInstallation bbs;
  WriteFile(bbs.dir.Path("c/BBS/CONFIG.123"), ConfigBytes("C:\\BBS\\DATA\\", 0));
  const RunResult run = bbs.Run("C:\\BBS\\", {"1234", "10"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
}

TEST(DosNamesEndToEnd, NamesEndingInADotAreReadAsDosReadsThem) {
  struct Case {
    std::string system;
    std::string node;
    std::string data_path;  // written into the configuration file
    std::string config;     // the configuration file, below c/BBS/
  };
  // The empty node leaves nothing after the dot of "Config."; the other rows put the dot at the
  // end of a directory name, first in the configured data path and then in SYSTEM as well.
  const Case cases[] = {
      {"C:\\BBS\\", "", "C:\\BBS\\DATA\\", "CONFIG"},  // "Config." is CONFIG
      {"C:\\BBS\\", "1", "C:\\BBS\\DATA.\\", "CONFIG.1"},
      {"C:\\BBS.\\", "1", "c:\\bbs.\\data.\\", "CONFIG.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system + " node \"" + c.node + "\" " + c.data_path);
    DriveInstallation bbs;
    // For CONFIG.1 this overwrites the constructor's file with the data path of the case; for
    // CONFIG it adds a second file beside it.
    WriteFile(bbs.dir.Path("c/BBS/" + c.config), ConfigBytes(c.data_path, 1));
    const RunResult run = bbs.Run(c.system, {c.node, "10"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(AfterBanner(run.out),
              kGetting + kUsingHeader + kCollecting + "Node#1 not up-to-date...Ok\r\n");
    EXPECT_NE(ReadFile(bbs.dir.Path("run/quibtrak.pcb")).find("28800 01 Bob"),
              std::string::npos);
  }
}

TEST(DosNamesEndToEnd, NewReportIsCreatedInLowerCase) {
  DriveInstallation bbs;
  ASSERT_EQ(bbs.Run("C:\\BBS\\", {"1", "10"}).exit_status, 0);
  EXPECT_TRUE(FileExists(bbs.dir.Path("run/quibtrak.pcb")));
}

TEST(DosNamesEndToEnd, FailuresNameTheDosNameTheHostPathAndTheReason) {
  struct Case {
    std::string name;
    std::string system;
    std::string remove;  // a file of the installation to take away
    int exit_status;
    std::string console;
    std::string reason;  // standard error, with DIR for the temporary directory
  };
  // The doubled backslash before Config.1 is expected: SYSTEM already ends in one and the message
  // shows the joined name unchanged, while the host path has a single slash. An unmapped drive has
  // no host path to show. Run errors exit with their own number, a missing caller log with 1.
  const std::vector<Case> cases = {
      {"missing statistics", "C:\\BBS\\", "c/BBS/DATA/BBS1.DAT", 2,
       kGetting + kUsingHeader + kCollecting + "Runtime error 002 at 1200:0010.\r\n",
       "quibtrak: run error 002 at 1200:0010: C:\\BBS\\DATA\\bbs1.dat "
       "(DIR/c/BBS/DATA/bbs1.dat): No such file or directory\n"},
      {"unmapped drive", "D:\\BBS\\", "", 3, "Runtime error 003 at 1000:0010.\r\n",
       "quibtrak: run error 003 at 1000:0010: D:\\BBS\\\\Config.1: drive D: is not "
       "mapped to a host directory (set QUIBTRAK_DRIVE_D)\n"},
      {"missing directory", "C:\\NOBBS\\", "", 3, "Runtime error 003 at 1000:0010.\r\n",
       "quibtrak: run error 003 at 1000:0010: C:\\NOBBS\\\\Config.1 "
       "(DIR/c/NOBBS/Config.1): No such file or directory\n"},
      {"missing caller log", "C:\\BBS\\", "c/BBS/DATA/LASTCALL.DAT", 1, kNoLog,
       "quibtrak: caller log not found: C:\\BBS\\DATA\\lastcall.dat "
       "(DIR/c/BBS/DATA/lastcall.dat): No such file or directory\n"},
  };
  for (const Case& c : cases) {
    DriveInstallation bbs;
    if (!c.remove.empty()) {
      // If the file stayed, the run would meet an intact installation and the case would prove
      // nothing, so the test stops here.
      ASSERT_EQ(unlink(bbs.dir.Path(c.remove).c_str()), 0);
    }
    const RunResult run = bbs.Run(c.system, {"1", "10"});
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    EXPECT_EQ(AfterBanner(run.out), c.console) << c.name;
    std::string reason = c.reason;
    // One replacement is enough because a reason holds DIR at most once; the unmapped drive's has
    // none, and replacing at npos would throw.
    const size_t dir = reason.find("DIR");
    if (dir != std::string::npos) reason.replace(dir, 3, bbs.dir.path());
    EXPECT_EQ(run.err, reason) << c.name;
  }
}

}  // namespace
}  // namespace quibtrak::test
