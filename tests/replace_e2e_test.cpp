// The report appears whole or not at all: however a run ends, whatever kind
// of file stands in the report's place, and while other runs and readers
// use it, the report's name holds an earlier report whole or a new one
// whole. Each run's console bytes, exit status and report are checked, and
// the BBS's own files are left exactly as they were.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "tests/fixture.h"
#include "tests/target_command.h"
#include "tests/two_callers.h"

namespace quibtrak::test {
namespace {

using expect::kCollecting;
using expect::kDefaultHeader;
using expect::kDefaultHeaderNote;
using expect::kGetting;
using expect::kTitles;
using expect::kUsingHeader;
using expect::RunErrorLine;

const std::string& kRows = expect::kTwoCallerRows;

// The row of every caller of ManyCallers.
const std::string kManyRow =
    "28800 01 Many            Here                  10:00-10:05 (------)   -     -  \r\n";

const std::string& kWholeRunConsole = expect::kTwoCallersConsole;
const std::string& kWholeReport = expect::kTwoCallersReport;

// The console of a whole run with a header file.
const std::string kHeaderRunConsole =
    kGetting + kUsingHeader + kCollecting + "Node#1 not up-to-date...Ok\r\n";

// The report of a whole run of TwoCallers after the lines of header.
std::string ReportAfterHeader(const std::string& header) {
  return header + kTitles + kRows + expect::ZeroBox() + expect::kClosing;
}

// The report of a whole run listing count of ManyCallers.
std::string ManyReport(int count) {
  std::string rows;
  for (int i = 0; i < count; ++i) rows += kManyRow;
  return kDefaultHeader + kTitles + rows + expect::ZeroBox() + expect::kClosing;
}

// count callers of one row each.
std::vector<CallerFields> ManyCallers(int count) {
  return std::vector<CallerFields>(
      static_cast<size_t>(count),
      Caller(1, "Many", "Here", "10:00", "10:05", "28800", "", 0, 0));
}

// The names in dir that are neither the report nor the header: what a run
// leaves beside them.
std::set<std::string> LeftBeside(const std::string& dir) {
  std::set<std::string> names;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return names;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "quibtrak.pcb" && name != "quibtrak.hdr") {
      names.insert(name);
    }
  }
  closedir(stream);
  return names;
}

// What is left beside the report: at most the files later runs write their
// reports into, at the four names kept for them.
void ExpectAtMostTheKeptFile(const std::string& dir) {
  const std::set<std::string> kept = {"qtreport.tmp", "qtrepor1.tmp", "qtrepor2.tmp",
                                      "qtrepor3.tmp"};
  for (const std::string& name : LeftBeside(dir)) {
    EXPECT_EQ(kept.count(name), 1u) << name << " left beside the report";
  }
}

// An earlier report, longer than any below, is in the report's place with
// mode 0640. A run that ends having written its report, or with a run error
// after it created it, puts what it wrote in its place; a run ended by a
// signal leaves the earlier report whole. Signals are sent while the run
// waits to read node 1's statistics file (a FIFO whose writer writes
// nothing), after the report was created and its rows written.
TEST(ReplaceEndToEnd, HowARunEndsDecidesWhichWholeReportIsThere) {
  std::string earlier;
  for (int i = 0; i < 5000; ++i) earlier += "an earlier, longer report\r\n";
  const size_t waiting_for_stats =
      8 * 81 + kGetting.size() + kDefaultHeaderNote.size() + kCollecting.size();
  struct Case {
    const char* name;
    bool many;             // 40 callers instead of the two
    bool remove_stats;     // node 1's statistics file is missing
    size_t max_file_size;  // a file-size limit when not 0
    int signal;            // sent while the statistics are read, when not 0
    int exit_status;       // -1 when ended by the signal
    std::string report;
  };
  const Case cases[] = {
      {"whole run", false, false, 0, 0, 0, kWholeReport},
      {"run error after the rows", false, true, 0, 0, 2,
       kDefaultHeader + kTitles + kRows},
      {"file-size limit", true, false, 1024, 0, 101, ManyReport(40).substr(0, 1024)},
      {"Ctrl-C", false, false, 0, SIGINT, 255, earlier},
      {"SIGTERM", false, false, 0, SIGTERM, -1, earlier},
      {"SIGHUP", false, false, 0, SIGHUP, -1, earlier},
      {"SIGKILL", false, false, 0, SIGKILL, -1, earlier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoCallers bbs;
    if (c.many) bbs.WriteLog(ManyCallers(40));
    const std::string stats = bbs.DataDir() + "bbs1.dat";
    if (c.remove_stats || c.signal != 0) unlink(stats.c_str());
    std::optional<HeldFifo> writer;
    if (c.signal != 0) writer.emplace(stats);
    WriteFile(bbs.ReportPath(), earlier);
    ASSERT_EQ(chmod(bbs.ReportPath().c_str(), 0640), 0);
    const auto before = bbs.BbsFiles();
    RunOptions options = bbs.Options({"1", "99999"});
    options.max_file_size = c.max_file_size;
    if (c.signal != 0) {
      options.interrupt_after_bytes = waiting_for_stats;
      options.interrupt_signal = c.signal;
    }
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.signal, c.exit_status == -1 ? c.signal : 0);
    EXPECT_EQ(ReadFile(bbs.ReportPath()), c.report);
    struct stat after;
    ASSERT_EQ(stat(bbs.ReportPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(bbs.BbsFiles(), before);
    ExpectAtMostTheKeptFile(bbs.RunDir());
  }
}

// The target of the symbolic link path.
std::string LinkTarget(const std::string& path) {
  char target[256] = {};
  if (readlink(path.c_str(), target, sizeof target - 1) <= 0) return "(not a link)";
  return target;
}

// Runs bbs twice more and expects each run to show M5 and to leave report:
// runs one after another give the same report, never a growing one.
void ExpectTheSameReportRunAfterRun(const TwoCallers& bbs, const std::string& report) {
  for (int again = 1; again <= 2; ++again) {
    SCOPED_TRACE("run " + std::to_string(1 + again));
    const RunResult run = bbs.Run({"1", "10"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(AfterBanner(run.out), kHeaderRunConsole);
    EXPECT_EQ(bbs.Report(), report);
  }
}

// What stands in the report's place decides how it is written: a regular
// file is replaced by name, keeping its mode but for the set-id bits (and
// its owner and group, which only root may give away); a name shared with
// a BBS file (a hard link) is replaced and the BBS file keeps its bytes; a
// symbolic link and a report this user may not write are refused with 005
// where the report is created, and stay as they are; a device is replaced
// by name, never written to. A header file that is the report itself (the earlier report,
// or the file the new one is being written into, by a link of either kind)
// reads as empty: the report never holds a copy of itself.
TEST(ReplaceEndToEnd, TheKindOfFileInTheReportsPlace) {
  const bool root = geteuid() == 0;
  const std::string refused = kGetting + RunErrorLine(5, "2000:0070");
  struct Case {
    const char* name;
    std::function<bool(TwoCallers&)> make;  // false: this host cannot make it
    bool unprivileged;                      // run as the user nobody
    int exit_status;
    std::string console;
    std::function<void(TwoCallers&)> check;
  };
  const Case cases[] = {
      {"regular file",
       [&](TwoCallers& bbs) {
         // The display directory's owner's report: its owner and mode carry
         // over to the new one.
         WriteFile(bbs.ReportPath(), "earlier report");
         if (root && (chown(bbs.ReportPath().c_str(), 65534, 65534) != 0 ||
                      chown(bbs.RunDir().c_str(), 65534, 65534) != 0)) {
           return false;
         }
         return chmod(bbs.ReportPath().c_str(), 0604) == 0;
       },
       false, 0, kWholeRunConsole,
       [&](TwoCallers& bbs) {
         EXPECT_EQ(bbs.Report(), kWholeReport);
         struct stat info;
         ASSERT_EQ(stat(bbs.ReportPath().c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 07777, 0604u);
         EXPECT_EQ(info.st_uid, root ? 65534u : geteuid());
         if (root) {
           EXPECT_EQ(info.st_gid, 65534u);
         }
       }},
      {"set-id report",
       [](TwoCallers& bbs) {
         WriteFile(bbs.ReportPath(), "earlier report");
         return chmod(bbs.ReportPath().c_str(), 06754) == 0;
       },
       false, 0, kWholeRunConsole,
       [](TwoCallers& bbs) {
         EXPECT_EQ(bbs.Report(), kWholeReport);
         struct stat info;
         ASSERT_EQ(stat(bbs.ReportPath().c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 07777, 0754u);
       }},
      {"hard link to the caller log",
       [](TwoCallers& bbs) {
         return link((bbs.DataDir() + "lastcall.dat").c_str(),
                     bbs.ReportPath().c_str()) == 0;
       },
       false, 0, kWholeRunConsole,
       [](TwoCallers& bbs) {
         EXPECT_EQ(bbs.Report(), kWholeReport);
         struct stat info;
         ASSERT_EQ(stat((bbs.DataDir() + "lastcall.dat").c_str(), &info), 0);
         EXPECT_EQ(info.st_nlink, 1u);
       }},
      {"hard link to the node configuration",
       [](TwoCallers& bbs) {
         return link(bbs.dir.Path("BBS/Config.1").c_str(), bbs.ReportPath().c_str()) == 0;
       },
       false, 0, kWholeRunConsole,
       [](TwoCallers& bbs) { EXPECT_EQ(bbs.Report(), kWholeReport); }},
      {"symbolic link to a statistics file",
       [](TwoCallers& bbs) {
         return symlink("../BBS/DATA/bbs1.dat", bbs.ReportPath().c_str()) == 0;
       },
       false, 5, refused,
       [](TwoCallers& bbs) {
         EXPECT_EQ(LinkTarget(bbs.ReportPath()), "../BBS/DATA/bbs1.dat");
       }},
      {"read-only report",
       [](TwoCallers& bbs) {
         WriteFile(bbs.ReportPath(), "earlier report");
         return chmod(bbs.ReportPath().c_str(), 0444) == 0;
       },
       true, 5, refused,
       [](TwoCallers& bbs) { EXPECT_EQ(bbs.Report(), "earlier report"); }},
      {"a header that is a hard link to the earlier report",
       [](TwoCallers& bbs) {
         WriteFile(bbs.ReportPath(), kWholeReport);
         return link(bbs.ReportPath().c_str(), bbs.HeaderPath().c_str()) == 0;
       },
       false, 0, kHeaderRunConsole,
       [](TwoCallers& bbs) {
         EXPECT_EQ(bbs.Report(), ReportAfterHeader(""));
         // The report is replaced by name: the header keeps the earlier
         // report's bytes as a file of its own, which later runs copy.
         EXPECT_EQ(ReadFile(bbs.HeaderPath()), kWholeReport);
         struct stat info;
         ASSERT_EQ(stat(bbs.HeaderPath().c_str(), &info), 0);
         EXPECT_EQ(info.st_nlink, 1u);
         ExpectTheSameReportRunAfterRun(bbs, ReportAfterHeader(kWholeReport));
       }},
      {"a header that is a symbolic link to the report",
       [](TwoCallers& bbs) {
         WriteFile(bbs.ReportPath(), kWholeReport);
         return symlink("quibtrak.pcb", bbs.HeaderPath().c_str()) == 0;
       },
       false, 0, kHeaderRunConsole,
       [](TwoCallers& bbs) {
         EXPECT_EQ(bbs.Report(), ReportAfterHeader(""));
         ExpectTheSameReportRunAfterRun(bbs, ReportAfterHeader(""));
         EXPECT_EQ(LinkTarget(bbs.HeaderPath()), "quibtrak.pcb");
       }},
      {"a header that is a symbolic link to the file the report is written into",
       [](TwoCallers& bbs) {
         // Two runs leave the kept file beside the report, holding the first
         // run's report.
         for (int run = 0; run < 2; ++run) {
           if (bbs.Run({"1", "10"}).exit_status != 0) return false;
         }
         if (ReadFile(bbs.RunDir() + "/qtreport.tmp") != kWholeReport) return false;
         return symlink("qtreport.tmp", bbs.HeaderPath().c_str()) == 0;
       },
       false, 0, kHeaderRunConsole,
       [](TwoCallers& bbs) {
         EXPECT_EQ(bbs.Report(), ReportAfterHeader(""));
         ExpectTheSameReportRunAfterRun(bbs, ReportAfterHeader(""));
         EXPECT_EQ(LinkTarget(bbs.HeaderPath()), "qtreport.tmp");
       }},
      {"a report that is a symbolic link to the header",
       [](TwoCallers& bbs) {
         bbs.WriteHeader("Operator header\r\n");
         return symlink("quibtrak.hdr", bbs.ReportPath().c_str()) == 0;
       },
       false, 5, refused,
       [](TwoCallers& bbs) {
         EXPECT_EQ(LinkTarget(bbs.ReportPath()), "quibtrak.hdr");
         EXPECT_EQ(ReadFile(bbs.HeaderPath()), "Operator header\r\n");
       }},
      {"the null device, replaced by name",
       [](TwoCallers& bbs) {
         return mknod(bbs.ReportPath().c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       },
       false, 0, kWholeRunConsole,
       [](TwoCallers& bbs) {
         struct stat info;
         ASSERT_EQ(lstat(bbs.ReportPath().c_str(), &info), 0);
         EXPECT_TRUE(S_ISREG(info.st_mode));
         EXPECT_EQ(bbs.Report(), kWholeReport);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoCallers bbs;
    if (!c.make(bbs)) {
      std::cout << "[  SKIPPED ] " << c.name << ": this user may not make it\n";
      continue;
    }
    const auto before = bbs.BbsFiles();
    RunOptions options = bbs.Options({"1", "10"});
    options.unprivileged = c.unprivileged;
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(AfterBanner(run.out), c.console);
    c.check(bbs);
    EXPECT_EQ(bbs.BbsFiles(), before);
    ExpectAtMostTheKeptFile(bbs.RunDir());
  }
}

// A FIFO in the report's place is never written to, even with a reader
// and a writer holding it open (a pipe nobody drains would make every
// write wait): where the directory allows, the report takes its place by
// name; where no file can be made beside it, the run ends with 005 at the
// report's create.
TEST(ReplaceEndToEnd, AFifoInTheReportsPlaceIsNeverWrittenTo) {
  struct Case {
    const char* name;
    bool writable_dir;  // false: a directory of root's the run may not write
    int exit_status;
    std::string console;
    std::string error;  // after the report's full path, for a run error
  };
  const Case cases[] = {
      {"replaced by name", true, 0, kWholeRunConsole,
       "quibtrak: node 1's statistics (bbs1.dat) are not dated today: left out of the "
       "totals\n"},
      {"in a directory that allows no file beside it", false, 5,
       kGetting + RunErrorLine(5, "2000:0070"), ": not a regular file; left as it is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.writable_dir && geteuid() != 0) {
      std::cout << "[  SKIPPED ] " << c.name << ": runs as root only\n";
      continue;
    }
    TwoCallers bbs;
    ASSERT_EQ(mkfifo(bbs.ReportPath().c_str(), 0666), 0);
    ASSERT_EQ(chmod(bbs.ReportPath().c_str(), 0666), 0);
    const int reader = open(bbs.ReportPath().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int writer = open(bbs.ReportPath().c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    RunOptions options = bbs.Options({"1", "10"});
    if (!c.writable_dir) {
      ASSERT_EQ(chmod(bbs.RunDir().c_str(), 0755), 0);
      options.unprivileged = true;
    }
    options.alarm_seconds = 10;
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.signal, 0) << "the run waited until it was ended";
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(AfterBanner(run.out), c.console);
    EXPECT_EQ(run.err, c.exit_status == 0 ? c.error
                                          : "quibtrak: run error 005 at 2000:0070: " +
                                                bbs.ReportPath() + c.error);
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), -1) << "the FIFO was written to";
    EXPECT_EQ(errno, EAGAIN);
    close(writer);
    close(reader);
    struct stat info;
    ASSERT_EQ(lstat(bbs.ReportPath().c_str(), &info), 0);
    if (c.exit_status == 0) {
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(bbs.Report(), kWholeReport);
    } else {
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    ExpectAtMostTheKeptFile(bbs.RunDir());
  }
}

// Runs of a long and a short report, two at a time in one directory, while
// a reader reads the report over and over: every read is one of the two
// reports whole, and so is what the last run to finish leaves.
TEST(ReplaceEndToEnd, ReadersAndRunsAtOnceSeeOnlyWholeReports) {
  TwoCallers bbs;
  bbs.WriteLog(ManyCallers(2000));
  const std::string long_report = ManyReport(2000);
  const std::string short_report = ManyReport(1);
  // The first run leaves a report for the reader to start with.
  ASSERT_EQ(bbs.Run({"1", "1"}).exit_status, 0);
  std::atomic<bool> done{false};
  int reads = 0;
  int odd_reads = 0;
  std::thread reader([&] {
    do {
      const int fd = open(bbs.ReportPath().c_str(), O_RDONLY);
      if (fd < 0) {
        ++odd_reads;
        continue;
      }
      std::string bytes;
      char buffer[65536];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
      }
      close(fd);
      ++reads;
      if (bytes != long_report && bytes != short_report) ++odd_reads;
    } while (!done);
  });
  for (int round = 0; round < 30; ++round) {
    RunResult long_run;
    std::thread other([&] { long_run = bbs.Run({"1", "2000"}); });
    const RunResult short_run = bbs.Run({"1", "1"});
    other.join();
    EXPECT_EQ(long_run.exit_status, 0) << round << ", signal " << long_run.signal;
    EXPECT_EQ(short_run.exit_status, 0) << round << ", signal " << short_run.signal;
    const std::string left = bbs.Report();
    EXPECT_TRUE(left == long_report || left == short_report) << round;
  }
  done = true;
  reader.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(odd_reads, 0) << "of " << reads << " reads";
  ExpectAtMostTheKeptFile(bbs.RunDir());
}

// A run started with Ctrl-C ignored (a background job of a script) keeps
// ignoring it: the run goes on to its end.
TEST(ReplaceEndToEnd, AnIgnoredCtrlCStaysIgnored) {
  TwoCallers bbs;
  RunOptions options = bbs.Options({"1", "10"});
  options.interrupt_ignored = true;
  options.interrupt_after_banner = true;
  const RunResult run = RunQuibtrak(options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(AfterBanner(run.out), kWholeRunConsole);
  EXPECT_EQ(bbs.Report(), kWholeReport);
}

// A current directory that was removed is a missing path where the report
// is created.
TEST(ReplaceEndToEnd, ARemovedCurrentDirectoryIsAMissingPath) {
  if (UnderEmulation()) {
    GTEST_SKIP() << NotUnderEmulation("the program is started from a host shell");
  }
  TwoCallers bbs;
  const std::string gone = bbs.dir.Path("GONE");
  bbs.dir.MakeDir("GONE");
  // The program starts in the directory, which goes before it runs: a
  // shell removes it and then starts the program there.
  RunOptions options =
      bbs.Options({"-c", "rmdir \"$PWD\" && exec \"$0\" 1 10", QUIBTRAK_BIN});
  options.cwd = gone;
  const RunResult run = RunProgram("/bin/sh", options);
  EXPECT_EQ(run.exit_status, 3) << run.err;
  EXPECT_EQ(AfterBanner(run.out), kGetting + RunErrorLine(3, "2000:0070"));
  EXPECT_FALSE(PathExists(gone));
}

}  // namespace
}  // namespace quibtrak::test
