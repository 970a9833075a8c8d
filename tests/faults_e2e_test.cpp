// Faults from outside, injected into real runs of the built program: a full
// disk, refused access, directories where files belong, too few file
// descriptors, missing directories, Ctrl-C while a read waits, and a console
// nobody reads. Each run's console bytes, exit status and report are checked,
// and the BBS's own files are left exactly as they were. A case belongs here
// only when a real file system or process makes the fault; how the run
// answers each kind of failure is shown in process (src/run/run_test.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/fixture.h"
#include "tests/target_command.h"
#include "tests/two_callers.h"

namespace quibtrak::test {
namespace {

using expect::kCollecting;
using expect::kDefaultHeader;
using expect::kDefaultHeaderNote;
using expect::kGetting;
using expect::kNoLog;
using expect::kTitles;
using expect::kUsingHeader;
using expect::RunErrorLine;

// The installation of every test here.
using FaultInstallation = TwoCallers;
const std::string& kRows = expect::kTwoCallerRows;
const std::string& kWholeRunConsole = expect::kTwoCallersConsole;
const std::string& kWholeReport = expect::kTwoCallersReport;

// Replaces the file at path (below the installation) by an empty directory.
void MakeDirectoryAt(const Installation& bbs, const std::string& path) {
  unlink(bbs.dir.Path(path).c_str());
  ASSERT_EQ(mkdir(bbs.dir.Path(path).c_str(), 0777), 0) << path;
}

// A full disk as bbs's run directory: a small tmpfs mounted there and
// filled to its last byte, unmounted again when the guard goes. Full()
// is false where this process may not mount one.
class FullDiskRunDir {
 public:
  explicit FullDiskRunDir(const Installation& bbs) : dir_(bbs.RunDir()) {
    const std::string mount =
        "mount -t tmpfs -o size=64k,mode=0777 quibtrak-full '" + dir_ + "' 2>/dev/null";
    if (geteuid() != 0 || std::system(mount.c_str()) != 0) return;
    mounted_ = true;
    const int fd = open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return;
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    full_ = errno == ENOSPC;
    close(fd);
  }
  ~FullDiskRunDir() {
    if (mounted_) {
      [[maybe_unused]] const int ignored = std::system(("umount '" + dir_ + "'").c_str());
    }
  }
  FullDiskRunDir(const FullDiskRunDir&) = delete;
  FullDiskRunDir& operator=(const FullDiskRunDir&) = delete;

  bool Full() const { return full_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  bool full_ = false;
};

// Every run below fails while writing the report: two rows reach the host at
// the flush after the rows; 1000 rows fill the 64 KiB block before that.
std::vector<CallerFields> ManyCallers(int count) {
  std::vector<CallerFields> many;
  for (int i = 0; i < count; ++i) {
    many.push_back(Caller(1, "Many", "Here", "10:00", "10:05", "28800", "", 0, 0));
  }
  return many;
}

TEST(FaultsEndToEnd, FullDiskWhileTheReportIsWrittenIsError101) {
  for (const int callers : {2, 1000}) {
    FaultInstallation bbs;
    if (callers > 2) bbs.WriteLog(ManyCallers(callers));
    const FullDiskRunDir full_disk(bbs);
    if (!full_disk.Full()) {
      GTEST_SKIP() << "this user may not mount a full file system";
    }
    const auto before = bbs.BbsFiles();
    const RunResult run = bbs.Run({"1", "99999"});
    EXPECT_EQ(run.exit_status, 101) << callers;
    EXPECT_EQ(AfterBanner(run.out),
              kGetting + kDefaultHeaderNote + RunErrorLine(101, "2000:0080"))
        << callers;
    EXPECT_NE(run.err.find("quibtrak.pcb"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ(bbs.BbsFiles(), before);
    // What was written is published, cut: here nothing, until the next run.
    EXPECT_TRUE(bbs.HasReport());
    EXPECT_EQ(bbs.Report(), "");
  }
}

TEST(FaultsEndToEnd, FileSizeLimitIsAFailedWriteNotASignal) {
  FaultInstallation bbs;
  bbs.WriteLog(ManyCallers(40));  // a report of about 4 KiB
  RunOptions options = bbs.Options({"1", "99999"});
  options.max_file_size = 1024;
  const RunResult run = RunQuibtrak(options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(AfterBanner(run.out),
            kGetting + kDefaultHeaderNote + RunErrorLine(101, "2000:0080"));
  EXPECT_NE(run.err.find("quibtrak.pcb"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
}

TEST(FaultsEndToEnd, ReportIsNeverWrittenThroughASymbolicLink) {
  struct Case {
    const char* target;   // where the link in the report's place points
    const char* created;  // a file that must not come into being, or ""
  };
  const Case cases[] = {
      {"../BBS/DATA/bbs1.dat", ""},
      {"../BBS/DATA/lastcall.dat", ""},
      {"../BBS/DATA/new.pcb", "BBS/DATA/new.pcb"},  // a dangling link
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    FaultInstallation bbs;
    const std::string link = bbs.RunDir() + "/quibtrak.pcb";
    ASSERT_EQ(symlink(c.target, link.c_str()), 0);
    const auto before = bbs.BbsFiles();
    const RunResult run = bbs.Run({"1", "10"});
    EXPECT_EQ(run.exit_status, 5);
    EXPECT_EQ(AfterBanner(run.out), kGetting + RunErrorLine(5, "2000:0070"));
    EXPECT_EQ(run.err,
              "quibtrak: run error 005 at 2000:0070: " + bbs.RunDir() +
                  "/quibtrak.pcb: a symbolic link stands where the file would be "
                  "written\n");
    EXPECT_EQ(bbs.BbsFiles(), before);
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, c.target);
    if (*c.created != 0) {
      EXPECT_FALSE(FileExists(bbs.dir.Path(c.created)));
    }
  }
}

// What the failure table's read-only rows (tests/failure_table.cpp) do not
// refuse already: the directories on the way, the header and the report's
// place.
TEST(FaultsEndToEnd, RefusedAccessAsAnUnprivilegedUser) {
  struct Case {
    std::string path;     // below the installation
    mode_t mode;          // given to it
    bool earlier_report;  // a report of an earlier run is there
    int exit_status;
    std::string console;  // after the banner
    std::string report;   // what quibtrak.pcb holds afterwards ("" none)
  };
  const std::vector<Case> cases = {
      {"BBS", 0000, true, 5, RunErrorLine(5, "1000:0010"), "earlier report"},
      {"BBS/DATA", 0000, true, 1, kNoLog, "earlier report"},
      {"RUN/quibtrak.pcb", 0444, true, 5, kGetting + RunErrorLine(5, "2000:0070"),
       "earlier report"},
      {"RUN", 0555, false, 5, kGetting + RunErrorLine(5, "2000:0070"), ""},
      // A header that cannot be read is no header.
      {"RUN/quibtrak.hdr", 0000, true, 0, kWholeRunConsole, kWholeReport},
  };
  for (const Case& c : cases) {
    FaultInstallation bbs;
    bbs.WriteHeader("Operator header\r\n");
    if (c.earlier_report) WriteFile(bbs.RunDir() + "/quibtrak.pcb", "earlier report");
    const auto before = bbs.BbsFiles();
    struct stat info;
    ASSERT_EQ(stat(bbs.dir.Path(c.path).c_str(), &info), 0);
    ASSERT_EQ(chmod(bbs.dir.Path(c.path).c_str(), c.mode), 0);
    RunOptions options = bbs.Options({"1", "10"});
    options.unprivileged = true;
    const RunResult run = RunQuibtrak(options);
    chmod(bbs.dir.Path(c.path).c_str(), info.st_mode & 07777);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.path;
    EXPECT_EQ(AfterBanner(run.out), c.console) << c.path;
    if (c.exit_status != 0) {
      EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    }
    if (c.report.empty()) {
      EXPECT_FALSE(bbs.HasReport()) << c.path;
    } else {
      EXPECT_EQ(bbs.Report(), c.report) << c.path;
    }
    EXPECT_EQ(bbs.BbsFiles(), before) << c.path;
  }
}

TEST(FaultsEndToEnd, DirectoryWhereAFileIsExpected) {
  struct Case {
    std::string path;  // below the installation
    int exit_status;
    std::string console;  // after the banner
    std::string report;   // "" when there is none
  };
  const std::vector<Case> cases = {
      {"BBS/Config.1", 5, RunErrorLine(5, "1000:0010"), ""},
      {"BBS/DATA/lastcall.dat", 1, kNoLog, ""},
      {"BBS/DATA/bbs1.dat", 5,
       kGetting + kDefaultHeaderNote + kCollecting + RunErrorLine(5, "1200:0010"),
       kDefaultHeader + kTitles + kRows},
      {"RUN/quibtrak.pcb", 5, kGetting + RunErrorLine(5, "2000:0070"), ""},
      {"RUN/quibtrak.hdr", 0, kWholeRunConsole, kWholeReport},
  };
  for (const Case& c : cases) {
    FaultInstallation bbs;
    MakeDirectoryAt(bbs, c.path);
    const auto before = bbs.BbsFiles();
    const RunResult run = bbs.Run({"1", "10"});
    EXPECT_EQ(run.exit_status, c.exit_status) << c.path;
    EXPECT_EQ(AfterBanner(run.out), c.console) << c.path;
    if (c.exit_status != 0) {
      EXPECT_NE(run.err.find("Is a directory"), std::string::npos) << run.err;
    }
    if (c.report.empty()) {
      struct stat info;
      EXPECT_TRUE(lstat((bbs.RunDir() + "/quibtrak.pcb").c_str(), &info) != 0 ||
                  S_ISDIR(info.st_mode))
          << c.path;
    } else {
      EXPECT_EQ(bbs.Report(), c.report) << c.path;
    }
    EXPECT_EQ(bbs.BbsFiles(), before) << c.path;
  }
}

// The run holds standard input, output and error and at most two files at
// once: the report with the header, or the report with a statistics file.
// A limit of 3 leaves the dynamic loader no descriptor for the program's
// libraries, so the first open that can fail inside the run is the second
// file beside the report.
TEST(FaultsEndToEnd, TooFewFileDescriptorsIsError4) {
  struct Case {
    int limit;  // RLIMIT_NOFILE
    int exit_status;
    std::string console;  // after the banner
    std::string report;
  };
  const std::string header = "Operator header\r\n";
  const std::vector<Case> cases = {
      // The header cannot be opened beside the report (any failure to open it
      // means the default header); the statistics file then cannot either.
      {4, 4, kGetting + kDefaultHeaderNote + kCollecting + RunErrorLine(4, "1200:0010"),
       kDefaultHeader + kTitles + kRows},
      {5, 0, kGetting + kUsingHeader + kCollecting + "Node#1 not up-to-date...Ok\r\n",
       header + kTitles + kRows + expect::ZeroBox() + expect::kClosing},
  };
  for (const Case& c : cases) {
    FaultInstallation bbs;
    bbs.WriteHeader(header);
    const auto before = bbs.BbsFiles();
    RunOptions options = bbs.Options({"1", "10"});
    options.max_open_files = c.limit;
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.limit;
    EXPECT_EQ(AfterBanner(run.out), c.console) << c.limit;
    if (c.exit_status != 0) {
      EXPECT_NE(run.err.find("Too many open files"), std::string::npos) << run.err;
    }
    EXPECT_EQ(bbs.Report(), c.report) << c.limit;
    EXPECT_EQ(bbs.BbsFiles(), before) << c.limit;
  }
}

// No memory for the listed callers: a million records asked for and found
// (a sparse log of 170 MB) with 64 MB of address space.
TEST(FaultsEndToEnd, NoMemoryForTheCallerStackIsError203) {
#ifdef QUIBTRAK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#endif
  if (UnderEmulation()) {
    // The limit would bind the emulator's own address space (which holds
    // the whole guest and its translated code), not the program's heap.
    GTEST_SKIP() << NotUnderEmulation(
        "an address-space limit binds the emulator, "
        "not the program's memory");
  }
  FaultInstallation bbs;
  const std::string log = bbs.DataDir() + "lastcall.dat";
  ASSERT_EQ(truncate(log.c_str(), 170 * 1000000), 0);
  struct stat before;
  ASSERT_EQ(stat(log.c_str(), &before), 0);
  RunOptions options = bbs.Options({"1", "1000000"});
  options.max_address_space = 64 << 20;
  const RunResult run = RunQuibtrak(options);
  EXPECT_EQ(run.exit_status, 203);
  EXPECT_EQ(AfterBanner(run.out), kGetting + RunErrorLine(203, "1100:0090"));
  EXPECT_FALSE(bbs.HasReport());
  struct stat after;
  ASSERT_EQ(stat(log.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(FaultsEndToEnd, MissingDirectoryOnTheWay) {
  struct Case {
    std::string name;
    std::string system;     // SYSTEM, below the installation
    std::string data_path;  // DataPath, below the installation ("" the usual)
    int exit_status;
    std::string console;  // after the banner
    std::string reason;   // a piece of standard error
  };
  const std::vector<Case> cases = {
      {"missing home", "NOBBS/", "", 3, RunErrorLine(3, "1000:0010"),
       "No such file or directory"},
      {"home through a file", "BBS/Config.1/", "", 3, RunErrorLine(3, "1000:0010"),
       "Not a directory"},
      // The caller log is the first file opened there: its failure is handled.
      {"missing data directory", "BBS/", "BBS/NODATA/", 1, kNoLog,
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    FaultInstallation bbs;
    if (!c.data_path.empty()) bbs.WriteConfig(1, "1", bbs.dir.Path(c.data_path));
    const auto before = bbs.BbsFiles();
    RunOptions options = bbs.Options({"1", "10"});
    options.env["SYSTEM"] = bbs.dir.Path(c.system);
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    EXPECT_EQ(AfterBanner(run.out), c.console) << c.name;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(bbs.HasReport()) << c.name;
    EXPECT_EQ(bbs.BbsFiles(), before) << c.name;
  }
}

// A caller log whose writer delivers nothing: the log has no length, so
// every count of 0 or more reads all of it, from the start, and the read
// waits.
TEST(FaultsEndToEnd, InterruptWhileTheCallerLogReadWaitsEndsWith255) {
  for (const std::string count : {"10", "0"}) {
    FaultInstallation bbs;
    const std::string log = bbs.DataDir() + "lastcall.dat";
    unlink(log.c_str());
    const HeldFifo writer(log);
    const auto before = bbs.BbsFiles();
    RunOptions options = bbs.Options({"1", count});
    options.interrupt_after_bytes = 8 * 81 + kGetting.size();
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.exit_status, 255) << count;
    EXPECT_EQ(AfterBanner(run.out), kGetting) << count;
    EXPECT_EQ(run.err, "") << count;
    EXPECT_FALSE(bbs.HasReport()) << count;
    EXPECT_EQ(bbs.BbsFiles(), before) << count;
  }
}

// A negative count reads nothing and seeks nowhere, so that even a caller
// log that is a pipe, which cannot be sought, lists nobody; a count of 0
// reads a pipe whole (it has no length), as the test above shows.
TEST(FaultsEndToEnd, NegativeCountOnACallerLogPipeListsNobody) {
  for (const std::string count : {"-3", "-30000000", "-2147483648"}) {
    FaultInstallation bbs;
    const std::string log = bbs.DataDir() + "lastcall.dat";
    unlink(log.c_str());
    ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
    const RunResult run = bbs.Run({"1", count});
    EXPECT_EQ(run.exit_status, 0) << count;
    EXPECT_EQ(AfterBanner(run.out), kWholeRunConsole) << count;
    EXPECT_EQ(run.err, "quibtrak: count '" + count +
                           "' is 0 or below: no callers listed\n"
                           "quibtrak: node 1's statistics (bbs1.dat) are not dated "
                           "today: left out of the totals\n")
        << count;
    EXPECT_EQ(bbs.Report(),
              kDefaultHeader + kTitles + expect::ZeroBox() + expect::kClosing)
        << count;
  }
}

// Console writes that fail are lost; the run goes on to its normal end, and
// its exit status and standard error still tell how it ended.
TEST(FaultsEndToEnd, AConsoleNobodyReadsDoesNotStopTheRun) {
  struct Case {
    std::string name;
    bool closed;        // standard output closed; else a pipe whose reader has gone
    bool remove_stats;  // node 1's statistics file is missing
    int exit_status;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"closed", true, false, 0, kWholeReport},
      {"reader gone", false, false, 0, kWholeReport},
      {"closed, run error", true, true, 2, kDefaultHeader + kTitles + kRows},
      {"reader gone, run error", false, true, 2, kDefaultHeader + kTitles + kRows},
  };
  for (const Case& c : cases) {
    FaultInstallation bbs;
    if (c.remove_stats) unlink((bbs.DataDir() + "bbs1.dat").c_str());
    const auto before = bbs.BbsFiles();
    RunOptions options = bbs.Options({"1", "10"});
    options.close_stdout = c.closed;
    options.stdout_reader_gone = !c.closed;
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.signal, 0) << c.name;
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    // The run error names the statistics file by its whole path.
    EXPECT_EQ(run.err.find("DATA/bbs1.dat") != std::string::npos, c.remove_stats)
        << c.name << ": " << run.err;
    EXPECT_EQ(bbs.Report(), c.report) << c.name;
    EXPECT_EQ(bbs.BbsFiles(), before) << c.name;
  }
}

}  // namespace
}  // namespace quibtrak::test
