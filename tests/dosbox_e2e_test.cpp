// Runs against a real DOS: Debian's dosbox lays out the BBS's files on a
// mounted drive and reads the report back, as the BBS would beside the host
// program.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/dosbox.h"
#include "tests/fixture.h"

namespace quibtrak::test {
namespace {

using expect::kCollecting;
using expect::kGetting;
using expect::kUsingHeader;

// Every file and directory below dir, as paths relative to it.
std::set<std::string> Tree(const std::string& dir, const std::string& prefix = "") {
  std::set<std::string> names;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return names;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.insert(prefix + name);
    struct stat info;
    if (lstat((dir + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      for (const std::string& below : Tree(dir + "/" + name, prefix + name + "/")) {
        names.insert(below);
      }
    }
  }
  closedir(stream);
  return names;
}

// A scratch directory with drive C: in "c/" and the batch drive D: in "d/".
struct DosMachine {
  DosMachine() {
    mkdir(dir.Path("c").c_str(), 0755);
    mkdir(dir.Path("d").c_str(), 0755);
  }

  // A session over both drives running batch from D:.
  DosboxSession Session(const std::vector<std::string>& batch) const {
    DosboxSession session;
    session.work_dir = dir.path();
    session.drives = {{'C', dir.Path("c")}, {'D', dir.Path("d")}};
    session.batch_dir = dir.Path("d");
    session.batch_drive = 'D';
    session.batch = batch;
    return session;
  }

  // Runs quibtrak NODE COUNT in the host directory of C:\<display> with
  // SYSTEM=C:\BBS\ and drive C: mapped.
  RunResult Quibtrak(const std::string& display,
                     const std::vector<std::string>& args) const {
    RunOptions options;
    options.cwd = dir.Path("c/" + display);
    options.args = args;
    options.env = {{"SYSTEM", "C:\\BBS\\"}, {"QUIBTRAK_DRIVE_C", dir.Path("c")}};
    return RunQuibtrak(options);
  }

  // What dosbox printed, for failure messages.
  std::string Log() const {
    return FileExists(dir.Path("dosbox.log")) ? ReadFile(dir.Path("dosbox.log")) : "";
  }

  TempDir dir;
};

// One caller of the log, numbered so that each row differs.
CallerFields NumberedCaller(int i) {
  return Caller(1, "Caller" + std::to_string(i), "Town" + std::to_string(i), "10:00",
                "10:05", "28800", "d", 10 * i, 20 * i);
}

// Callers 1 to count, in the order they called.
std::vector<CallerFields> Callers(int count) {
  std::vector<CallerFields> callers;
  for (int i = 1; i <= count; ++i) callers.push_back(NumberedCaller(i));
  return callers;
}

TEST(DosboxEndToEnd, InstallationLaidOutByDosIsReadAndDosReadsTheReportBack) {
  if (FindDosbox().empty()) GTEST_SKIP() << DosboxMissing();
  DosMachine dos;
  // The host files DOS copies from, in lower case.
  WriteFile(dos.dir.Path("d/config.1"), ConfigBytes("C:\\BBS\\DATA\\", 1));
  WriteFile(dos.dir.Path("d/lastcall.dat"), LogBytes(Callers(3)));
  WriteFile(dos.dir.Path("d/bbs1.dat"), StatsBytes(Stats("01-01-80", 1, 2, 3, 4, 5, 6)));
  WriteFile(dos.dir.Path("d/quibtrak.hdr"), "Operator header\r\n");
  ASSERT_EQ(RunDosbox(dos.Session({
                "md c:\\BBS",
                "md c:\\BBS\\DATA",
                "md c:\\BBS\\DISPLAY",
                "copy d:\\config.1 c:\\BBS",
                "copy d:\\lastcall.dat c:\\BBS\\DATA",
                "copy d:\\bbs1.dat c:\\BBS\\DATA",
                "copy d:\\quibtrak.hdr c:\\BBS\\DISPLAY",
            })),
            0)
      << dos.Log();
  // DOS's own names: upper case, 8.3.
  ASSERT_EQ(Tree(dos.dir.Path("c")),
            (std::set<std::string>{"BBS", "BBS/CONFIG.1", "BBS/DATA",
                                   "BBS/DATA/LASTCALL.DAT", "BBS/DATA/BBS1.DAT",
                                   "BBS/DISPLAY", "BBS/DISPLAY/QUIBTRAK.HDR"}));

  const RunResult run = dos.Quibtrak("BBS/DISPLAY", {"1", "10"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(AfterBanner(run.out),
            kGetting + kUsingHeader + kCollecting + "Node#1 not up-to-date...Ok\r\n");
  const std::string report = ReadFile(dos.dir.Path("c/BBS/DISPLAY/quibtrak.pcb"));
  EXPECT_EQ(report.rfind("Operator header\r\n", 0), 0u);
  for (const char* handle : {"Caller1", "Caller2", "Caller3"}) {
    EXPECT_NE(report.find(handle), std::string::npos) << handle;
  }

  ASSERT_EQ(RunDosbox(dos.Session({"copy c:\\BBS\\DISPLAY\\QUIBTRAK.PCB d:\\BACK.PCB"})),
            0)
      << dos.Log();
  ASSERT_TRUE(FileExists(dos.dir.Path("d/BACK.PCB"))) << dos.Log();
  EXPECT_EQ(ReadFile(dos.dir.Path("d/BACK.PCB")), report);
}

// Under one running DOSBox, which lists each directory once and keeps the
// listing: a report that existed when DOS listed the display directory is
// read in full after every host rewrite, its new length included; one the
// host creates in an already listed directory is read after RESCAN.
TEST(DosboxEndToEnd, ReportRewrittenWhileDosRunsIsReadInFull) {
  if (FindDosbox().empty()) GTEST_SKIP() << DosboxMissing();
  DosMachine dos;
  WriteFile(dos.dir.Path("c/BBS/CONFIG.1"), ConfigBytes("C:\\BBS\\DATA\\", 1));
  WriteFile(dos.dir.Path("c/BBS/DATA/LASTCALL.DAT"), LogBytes(Callers(1)));
  WriteFile(dos.dir.Path("c/BBS/DATA/BBS1.DAT"),
            StatsBytes(Stats("01-01-80", 1, 2, 3, 4, 5, 6)));
  mkdir(dos.dir.Path("c/BBS/DISPLAY").c_str(), 0755);
  mkdir(dos.dir.Path("c/BBS/LATE").c_str(), 0755);
  // The report exists before the emulator starts.
  ASSERT_EQ(dos.Quibtrak("BBS/DISPLAY", {"1", "10"}).exit_status, 0);
  const std::string first = ReadFile(dos.dir.Path("c/BBS/DISPLAY/quibtrak.pcb"));

  DosboxProcess process = StartDosbox(dos.Session({
      "dir c:\\BBS\\DISPLAY > d:\\LISTED.TXT",
      "dir c:\\BBS\\LATE >> d:\\LISTED.TXT",
      "copy c:\\BBS\\DISPLAY\\QUIBTRAK.PCB d:\\BEFORE.PCB",
      "echo waiting > d:\\WAITING.TXT",
      // DOS cannot sleep: it polls for the host's flag file, rescanning
      // the flag's drive each time round.
      ":wait",
      "d:",
      "rescan > nul",
      "c:",
      "if not exist d:\\GO.FLG goto wait",
      "copy c:\\BBS\\DISPLAY\\QUIBTRAK.PCB d:\\AFTER.PCB",
      "rescan c:",
      "copy c:\\BBS\\LATE\\QUIBTRAK.PCB d:\\LATE.PCB",
  }));
  const bool waiting = WaitForFileFromDos(dos.dir.Path("d/WAITING.TXT"), process);
  std::string second;
  std::string late;
  if (waiting) {
    WriteFile(dos.dir.Path("c/BBS/DATA/LASTCALL.DAT"), LogBytes(Callers(6)));
    EXPECT_EQ(dos.Quibtrak("BBS/DISPLAY", {"1", "10"}).exit_status, 0);
    EXPECT_EQ(dos.Quibtrak("BBS/LATE", {"1", "2"}).exit_status, 0);
    second = ReadFile(dos.dir.Path("c/BBS/DISPLAY/quibtrak.pcb"));
    late = ReadFile(dos.dir.Path("c/BBS/LATE/quibtrak.pcb"));
    WriteFile(dos.dir.Path("d/GO.FLG"), "");
  }
  ASSERT_EQ(WaitDosbox(process), 0) << dos.Log();
  ASSERT_TRUE(waiting) << dos.Log();

  EXPECT_EQ(ReadFile(dos.dir.Path("d/BEFORE.PCB")), first);
  EXPECT_GT(second.size(), first.size());
  ASSERT_TRUE(FileExists(dos.dir.Path("d/AFTER.PCB")));
  EXPECT_EQ(ReadFile(dos.dir.Path("d/AFTER.PCB")), second);
  ASSERT_TRUE(FileExists(dos.dir.Path("d/LATE.PCB")));
  EXPECT_EQ(ReadFile(dos.dir.Path("d/LATE.PCB")), late);
}

}  // namespace
}  // namespace quibtrak::test
