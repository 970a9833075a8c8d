// The DOS host layer and start-up code inside DOS: DOSHOST.EXE, built by
// the DOS build (make dos), run under Debian's dosbox. Each command's lines
// are compared with what DOS must give.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "tests/dos_build.h"
#include "tests/dosbox.h"
#include "tests/fixture.h"

namespace quibtrak::test {
namespace {

// One DOSHOST command and the lines it must print (CR LF ended).
struct HostCase {
  std::string command;              // DOSHOST's arguments
  std::vector<std::string> before;  // batch lines before it
  std::string lines;                // what it prints
  int status = 0;                   // its exit status
};

// A DOS machine: C: and D: in a scratch directory, DOSHOST.EXE on D:.
class DosHost {
 public:
  DosHost() {
    dir_.MakeDir("c");
    dir_.MakeDir("d");
    const std::string program = ReadFile(DosBuildFile("DOSHOST.EXE"));
    WriteFile(dir_.Path("d/DOSHOST.EXE"), program);
  }

  // Runs every case in one DOSBox start; out[i] and status_matches[i] are
  // case i's standard output and whether its status was the one expected.
  void Run(const std::vector<HostCase>& cases, const std::string& dos_config,
           bool unprivileged, std::vector<std::string>* out,
           std::vector<bool>* status_matches) {
    DosboxSession session;
    session.work_dir = dir_.path();
    session.drives = {{'C', dir_.Path("c")}, {'D', dir_.Path("d")}};
    session.batch_dir = dir_.Path("d");
    session.dos_config = dos_config;
    session.unprivileged = unprivileged;
    session.batch.push_back("c:");
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string name = "D:\\O" + std::to_string(i);
      for (const std::string& line : cases[i].before) session.batch.push_back(line);
      session.batch.push_back("D:\\DOSHOST.EXE " + cases[i].command + " > " + name +
                              ".TXT");
      const int s = cases[i].status;
      // DOS creates a redirection's file before it runs the line: only its
      // text tells.
      session.batch.push_back(
          s == 255 ? "if errorlevel 255 echo same> " + name + ".ST"
                   : "if errorlevel " + std::to_string(s) + " if not errorlevel " +
                         std::to_string(s + 1) + " echo same> " + name + ".ST");
    }
    if (unprivileged) OpenToEveryone(dir_.path());
    ASSERT_EQ(RunDosbox(session), 0) << Log();
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string name = dir_.Path("d/O" + std::to_string(i));
      out->push_back(FileExists(name + ".TXT") ? ReadFile(name + ".TXT") : "(no output)");
      status_matches->push_back(FileExists(name + ".ST") &&
                                ReadFile(name + ".ST").rfind("same", 0) == 0);
    }
  }

  // Runs cases and checks each one's lines and status.
  void Check(const std::vector<HostCase>& cases, const std::string& dos_config = "",
             bool unprivileged = false) {
    std::vector<std::string> out;
    std::vector<bool> status_matches;
    Run(cases, dos_config, unprivileged, &out, &status_matches);
    ASSERT_EQ(out.size(), cases.size()) << Log();
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(out[i], cases[i].lines) << "DOSHOST " << cases[i].command;
      EXPECT_TRUE(status_matches[i]) << "DOSHOST " << cases[i].command
                                     << ": the exit status is not " << cases[i].status;
    }
  }

  std::string Path(const std::string& relative) const { return dir_.Path(relative); }

  std::string Log() const {
    return FileExists(dir_.Path("dosbox.log")) ? ReadFile(dir_.Path("dosbox.log")) : "";
  }

 private:
  // Lets nobody (the unprivileged DOSBox) into the scratch directory's
  // directories.
  static void OpenToEveryone(const std::string& dir) {
    chmod(dir.c_str(), 0777);
    for (const char* sub : {"/c", "/d"}) chmod((dir + sub).c_str(), 0777);
  }

  TempDir dir_;
};

// The lines of a text, each CR LF ended.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(DosHost, ArgumentsEnvironmentDateAndDivision) {
  if (!DosTestsCanRun("DOSHOST.EXE")) GTEST_SKIP() << DosTestsMissing("DOSHOST.EXE");
  // Today as the host has it: DOSBox takes its date from the host's local
  // time when it starts (a run across midnight is made again).
  OnOneDate([](const std::string&) {
    DosHost dos;
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    const std::string today = std::to_string(local.tm_year + 1900) + "-" +
                              std::to_string(local.tm_mon + 1) + "-" +
                              std::to_string(local.tm_mday);
    dos.Check({
        {"ARGS", {}, Lines({"count 0"})},
        // Blanks and tabs part arguments; quotes and letter case are kept.
        {"ARGS 1  10\t\"two words\" MiXeD",
         {},
         Lines({"count 5", "[1]", "[10]", "[\"two]", "[words\"]", "[MiXeD]"})},
        // SET upper-cases the name; the name asked for is upper-cased too.
        {"ENV SYSTEM", {"set System=C:\\BBS\\"}, Lines({"[C:\\BBS\\]"})},
        {"ENV system", {}, Lines({"[C:\\BBS\\]"})},
        {"ENV SYSTE", {}, Lines({"unset"})},
        {"ENV SYSTEMS", {}, Lines({"unset"})},
        {"ENV SYSTEM", {"set SYSTEM="}, Lines({"unset"})},
        {"DIVIDE",
         {},
         // 0x123456789ABCDEF0 by 1000000007 and by 0x100000001; -5000000000 by 7.
         Lines({"q 1311768458", "r 281411114", "wq 305419896", "wr 2290649208",
                "sq -714285714", "sr -2"})},
        {"DATE", {}, Lines({today})},
        {"",
         {},
         Lines({"DOSHOST ARGS|ENV|DATE|DIVIDE|FILES|OPEN|STORE|CRITICAL|CTRLC|BREAK|"
                "VECTOR|MEMORY|XMSFREE|HELD|STDERR|ERRTO|NEED"}),
         1},
    });
  });
}

TEST(DosHost, FilesThroughDos) {
  if (!DosTestsCanRun("DOSHOST.EXE")) GTEST_SKIP() << DosTestsMissing("DOSHOST.EXE");
  DosHost dos;
  WriteFile(dos.Path("c/SUB/FILE.TXT"), "twelve bytes");
  dos.Check({
      {"FILES C:\\",
       {},
       Lines({"create ok",
              "write ok",
              "write ok",
              "write ok",
              "close ok",
              "open ok",
              "length 16",
              "regular 1",
              "seek ok",
              "read ok",
              "89ABCDEF",
              "read ok",
              "got 0",
              "seek past the end ok",
              "seek beyond 4 GiB failed 156",
              "close ok",
              "open NUL ok",
              "regular 0",
              "kind of file 1",
              "kind of dir 2",
              "kind of none 0"})},
      {"OPEN RW C:\\SUB\\FILE.TXT", {}, Lines({"open ok"})},
      {"OPEN RO c:\\sub\\file.txt", {}, Lines({"open ok"})},
      {"OPEN RW C:\\SUB\\NONE.TXT", {}, Lines({"open failed 2 File not found"})},
      {"OPEN RW C:\\NODIR\\NONE.TXT", {}, Lines({"open failed 3 Path not found"})},
      // A directory is no file, to open nor to create.
      {"OPEN RW C:\\SUB", {}, Lines({"open failed 5 Access denied"})},
      {"OPEN NEW C:\\SUB", {}, Lines({"open failed 5 Access denied"})},
      {"STDERR C:\\ERR.TXT", {}, ""},
  });
  // Standard error's lines end in CR LF, a CR already there kept.
  EXPECT_EQ(ReadFile(dos.Path("c/ERR.TXT")), "one\r\ntwo\r\nthree\r\n\r\nfour");
}

// A host file without write permission, reached by a DOSBox that runs as
// an unprivileged user, is DOS's read-only file: read-write opens fail
// with 5, read-only ones work.
TEST(DosHost, ReadOnlyFileRefusedReadWrite) {
  if (!DosTestsCanRun("DOSHOST.EXE")) GTEST_SKIP() << DosTestsMissing("DOSHOST.EXE");
  DosHost dos;
  WriteFile(dos.Path("c/LOCKED.DAT"), "locked");
  chmod(dos.Path("c/LOCKED.DAT").c_str(), 0444);
  if (geteuid() != 0 && access(dos.Path("c/LOCKED.DAT").c_str(), W_OK) == 0) {
    GTEST_SKIP() << "this user may write a file of mode 444";
  }
  dos.Check(
      {
          {"OPEN RW C:\\LOCKED.DAT", {}, Lines({"open failed 5 Access denied"})},
          {"OPEN RO C:\\LOCKED.DAT", {}, Lines({"open ok"})},
      },
      "", /*unprivileged=*/true);
}

// The caller list's store: 32767 records of 170 bytes (about 5.6 MB) in
// extended memory through the XMS driver, where a move past the end of the
// block is refused and told as refused; without one, in DOS memory, as
// many as fit below 640 KiB, and a refusal beyond.
TEST(DosHost, RecordStoreInExtendedAndDosMemory) {
  if (!DosTestsCanRun("DOSHOST.EXE")) GTEST_SKIP() << DosTestsMissing("DOSHOST.EXE");
  const std::string piece = "piece 136 1 2 3 4 5 59";
  {
    DosHost dos;
    dos.Check({
        {"STORE 32767",
         {},
         Lines({"in extended memory", "records 32767", "wrong 0", piece,
                "move past the end refused"})},
        {"STORE 1",
         {},
         Lines({"in extended memory", "records 1", "wrong 0",
                "move past the end refused"})},
    });
  }
  DosHost dos;
  std::vector<std::string> out;
  std::vector<bool> status;
  dos.Run({{"STORE 3000", {}, ""}, {"STORE 32767", {}, ""}, {"MEMORY", {}, ""}},
          "xms=false\r\n", false, &out, &status);
  ASSERT_EQ(out.size(), 3u) << dos.Log();
  EXPECT_EQ(out[0], Lines({"in DOS memory", "records 3000", "wrong 0", piece}));
  // Doubling from 16 records, 2048 fit and 4096 (696,320 bytes) do not.
  EXPECT_EQ(out[1], Lines({"no memory for 4096", "held 2048"}));
  EXPECT_EQ(out[2].rfind("program ", 0), 0u) << out[2];
}

// DOS gives back a program's DOS memory when it ends, but not its extended
// memory: a run that ends holding the caller list in XMS (at its exit, by
// Ctrl-C, by Ctrl-Break) gives it back itself, so that a run after every
// call leaves none behind.
TEST(DosHost, ExtendedMemoryGivenBackAtEveryEnd) {
  if (!DosTestsCanRun("DOSHOST.EXE")) GTEST_SKIP() << DosTestsMissing("DOSHOST.EXE");
  DosHost dos;
  std::vector<std::string> out;
  std::vector<bool> status;
  const std::vector<HostCase> cases = {
      {"XMSFREE", {}, ""},
      {"HELD 1000 EXIT", {}, Lines({"in extended memory"}), 3},
      {"HELD 1000 CTRLC", {}, Lines({"in extended memory"}), 255},
      {"HELD 1000 BREAK", {}, Lines({"in extended memory"}), 255},
      {"XMSFREE", {}, ""},
  };
  dos.Run(cases, "", false, &out, &status);
  ASSERT_EQ(out.size(), cases.size()) << dos.Log();
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(out[i], cases[i].lines) << cases[i].command;
    EXPECT_TRUE(status[i]) << cases[i].command;
  }
  EXPECT_EQ(out[0].rfind("free ", 0), 0u) << out[0];
  EXPECT_EQ(out[4], out[0]);
}

// The critical-error handler and the Ctrl-C and Ctrl-Break handlers,
// called as DOS and the BIOS call them (DOSBox itself never raises a
// critical error nor calls the Ctrl-C handlers).
TEST(DosHost, InterruptHandlers) {
  if (!DosTestsCanRun("DOSHOST.EXE")) GTEST_SKIP() << DosTestsMissing("DOSHOST.EXE");
  DosHost dos;
  std::vector<std::string> out;
  std::vector<bool> status;
  const std::vector<HostCase> cases = {
      // Fail allowed: AL = 3 and the device code (2, drive not ready) kept
      // once. Fail not allowed: back to the program, carry set, AX = 83.
      {"CRITICAL",
       {},
       Lines({"answer 3", "device code 2", "afterwards -1", "carry 1", "error 83",
              "device code 0"})},
      {"VECTOR", {}, ""},
      // Ctrl-C and Ctrl-Break end the run at once with 255: nothing after.
      {"CTRLC", {}, Lines({"before"}), 255},
      {"BREAK", {}, Lines({"before"}), 255},
      // Ctrl-Break's vector is put back when the program ends.
      {"VECTOR", {}, ""},
  };
  dos.Run(cases, "", false, &out, &status);
  ASSERT_EQ(out.size(), cases.size()) << dos.Log();
  EXPECT_EQ(out[0], cases[0].lines);
  EXPECT_TRUE(status[0]);
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(out[i], cases[i].lines) << cases[i].command;
    EXPECT_TRUE(status[i]) << cases[i].command << ": the exit status is not 255";
  }
  EXPECT_NE(out[1].find("segment "), std::string::npos) << out[1];
  EXPECT_EQ(out[4], out[1]);
}

}  // namespace
}  // namespace quibtrak::test
