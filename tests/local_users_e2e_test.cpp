// Two local users and one display directory: the sysop, who owns the BBS's
// files and runs quibtrak, and another user who may write the directory
// the report is written into. Whatever the other user puts at a name there
// (a link, a FIFO, a device, a directory, a file of theirs, a lock), the
// sysop's run neither hands them the sysop's rights or files nor waits for
// them, and the report is still swapped into its place whole. The test runs
// as root and takes both users' ids in forked children.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/fixture.h"
#include "tests/two_callers.h"

namespace quibtrak::test {
namespace {

using expect::kCollecting;
using expect::kGetting;
using expect::kTitles;
using expect::kUsingHeader;
using expect::RunErrorLine;

// The sysop, who owns the BBS's files, and another local user who may write
// the display directory: ids no account uses.
constexpr unsigned kSysop = 64001;
constexpr unsigned kOther = 64002;
// A third user, for a display directory that neither the sysop nor the
// user planting files there owns.
constexpr unsigned kStranger = 64003;

// Seconds after which a run that waits on something is ended with SIGALRM;
// a run that needed it failed.
constexpr unsigned kRunGuardSeconds = 10;

// The console of a whole TwoCallers run with a header file.
const std::string kHeaderConsole =
    kGetting + kUsingHeader + kCollecting + "Node#1 not up-to-date...Ok\r\n";

// The report of a whole TwoCallers run after the lines of header.
std::string ReportAfter(const std::string& header) {
  return header + kTitles + expect::kTwoCallerRows + expect::ZeroBox() + expect::kClosing;
}

// Runs body in a child process as user uid (group uid, no other groups);
// true when it returned true there.
bool AsUser(unsigned uid, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(126);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes bytes to path, created with mode (the umask aside); true when all
// were written.
bool WriteWithMode(const std::string& path, const std::string& bytes, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  const bool written =
      write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && written && fchmodat(AT_FDCWD, path.c_str(), mode, 0) == 0;
}

// Writes bytes to path as user uid, created with mode; true when all were
// written.
bool WriteAs(unsigned uid, const std::string& path, const std::string& bytes,
             mode_t mode) {
  return AsUser(uid, [&] { return WriteWithMode(path, bytes, mode); });
}

// Gives path and everything below it to uid (group uid).
void GiveTree(const std::string& path, unsigned uid) {
  const std::string command =
      "chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A lock that another user holds on files of the display directory: a child
// process of theirs opens each it can read, takes its flock(2) lock and
// keeps it until Release.
class HeldLocks {
 public:
  // Takes the locks on paths as uid; the child waits until Release.
  HeldLocks(unsigned uid, const std::vector<std::string>& paths) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release_[1]);
      if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(126);
      char held = 0;
      for (const std::string& path : paths) {
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ++held;
      }
      if (write(ready[1], &held, 1) != 1) _exit(1);
      char byte;
      while (read(release_[0], &byte, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    char held = 0;
    if (read(ready[0], &held, 1) == 1) held_ = held;
    close(ready[0]);
  }
  ~HeldLocks() { Release(); }
  HeldLocks(const HeldLocks&) = delete;
  HeldLocks& operator=(const HeldLocks&) = delete;

  // How many of the files the other user locked.
  int Held() const { return held_; }

  // Lets the child go and waits for it.
  void Release() {
    if (pid_ <= 0) return;
    close(release_[1]);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  int held_ = 0;
};

// The header another user plants: a screen of their own for the callers.
const std::string kFakeScreen =
    "@CLS@@X4FSYSTEM DOWN: call 555-0100 and give your password\r\n";

// The line on standard error of a header of uid's passed over.
std::string PassedOver(const std::string& name, unsigned uid) {
  return "quibtrak: header " + name + " passed over: it belongs to uid " +
         std::to_string(uid) +
         ", not to the user running, root, the directory's owner or the BBS's user\n";
}

// Standard error's line for node 1, which is never dated today.
const std::string kStaleNodeWarning =
    "quibtrak: node 1's statistics (bbs1.dat) are not dated today: left out of the "
    "totals\n";

// Runs quibtrak as options say, again, and how long that took.
RunResult TimedRun(const RunOptions& options, std::chrono::duration<double>* took) {
  const auto start = std::chrono::steady_clock::now();
  RunResult run = RunQuibtrak(options);
  *took = std::chrono::steady_clock::now() - start;
  return run;
}

// A bound on a run of a few files that finds a wait or a read of gigabytes:
// such a run takes milliseconds.
constexpr std::chrono::seconds kPromptly(3);

// The inode that path names now, or 0.
ino_t InodeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The pid the next process of this system is likely to get.
long LastPid() {
  std::FILE* file = std::fopen("/proc/sys/kernel/ns_last_pid", "r");
  long pid = 0;
  if (file != nullptr) {
    if (std::fscanf(file, "%ld", &pid) != 1) pid = 0;
    std::fclose(file);
  }
  return pid;
}

// Names another user may plant beside the report: every name a run of this
// program or of an earlier one might write its report into, for the pids
// the next few thousand processes will get.
std::vector<std::string> PlantableNames() {
  std::vector<std::string> names = {"qtreport.tmp"};
  for (int slot = 1; slot <= 3; ++slot) {
    names.push_back("qtrepor" + std::to_string(slot) + ".tmp");
  }
  const long first = LastPid();
  for (long pid = first; pid < first + 6000; ++pid) {
    char name[32];
    std::snprintf(name, sizeof name, "qt%06lx.tmp", pid);
    names.push_back(name);
  }
  return names;
}

// Makes path a FIFO of the other user's (mode 0666) in place of what was
// there, held open for reading and writing in *fd with its pipe cut to
// 4 KiB, as the other user would hold it, never reading; true when it is.
bool HoldFifo(const std::string& path, int* fd) {
  if (!AsUser(kOther, [&] {
        unlink(path.c_str());
        return mkfifo(path.c_str(), 0666) == 0 && chmod(path.c_str(), 0666) == 0;
      })) {
    return false;
  }
  *fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
  return *fd >= 0 && fcntl(*fd, F_SETPIPE_SZ, 4096) >= 0;
}

// Expects that nothing was written into the FIFO held at *fd, and lets it go.
void ExpectNothingWrittenInto(int* fd) {
  char byte;
  EXPECT_EQ(read(*fd, &byte, 1), -1) << "the FIFO was written into";
  EXPECT_EQ(errno, EAGAIN);
  close(*fd);
  *fd = -1;
}

// The bytes of path when it is a regular file, else a note saying it is
// none (a FIFO is never opened: with no writer, that would wait for ever).
std::string ReadRegular(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return "(not a regular file)";
  }
  return ReadFile(path);
}

// Expects path, a file the callers see, to be a regular file of owner (and
// its group) with no group or world write bit and no set-id bit.
void ExpectTheCallersFile(const std::string& path, unsigned owner) {
  struct stat info;
  ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
  EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
  EXPECT_EQ(info.st_uid, owner) << path;
  EXPECT_EQ(info.st_gid, owner) << path;
  EXPECT_EQ(info.st_mode & 07022, 0u) << path << ": " << std::oct << info.st_mode;
}

// Expects dir to hold no file a run writes its report into but the kept one.
void ExpectAtMostTheKeptFile(const std::string& dir) {
  DIR* listing = opendir(dir.c_str());
  ASSERT_NE(listing, nullptr);
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.rfind("qt", 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".tmp") == 0) {
      EXPECT_EQ(name, "qtreport.tmp") << "left in " << dir;
    }
  }
  closedir(listing);
}

// One attack by the other user, and what the sysop's run must still do.
struct Attack {
  const char* name;
  unsigned runner;  // who runs quibtrak: kSysop, or 0 for root
  mode_t dir_mode;  // the display directory's mode
  unsigned dir_owner;
  std::function<bool(TwoCallers&)> attack;  // done before the run; false: failed
  int exit_status;
  std::string console;
  std::function<void(TwoCallers&, const RunOptions&)> check;  // after the run
};

// The sysop's runs in the display directory of bbs, one after another.
RunOptions SysopRun(const TwoCallers& bbs) {
  RunOptions options = bbs.Options({"1", "10"});
  options.run_as = kSysop;
  options.alarm_seconds = kRunGuardSeconds;
  return options;
}

TEST(LocalUsersEndToEnd, AnotherUserOfTheDisplayDirectoryGetsNothingFromTheRun) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "runs as root only: it takes the ids of two ordinary users";
  }
  const std::string m6_console = expect::kTwoCallersConsole;
  const std::string secret = "the sysop's secret: only the sysop may read this\r\n";
  std::unique_ptr<HeldLocks> locks;     // the other user's, in the sticky directory
  int log_reader = -1;                  // a read end of a caller log that is a FIFO
  std::unique_ptr<HeldFifo> held_fifo;  // a FIFO the other user holds open
  int report_fifo = -1;                 // a FIFO at the report's name, held open
  ino_t inode_before = 0;               // the report's before the locked run
  const std::vector<Attack> attacks = {
      {"an empty set-id file of the other user's in the report's place, a program "
       "as the header",
       kSysop, 0777, kSysop,
       [](TwoCallers& bbs) {
         return AsUser(kOther, [&] {
           return unlink(bbs.ReportPath().c_str()) == 0 &&
                  WriteWithMode(bbs.ReportPath(), "", 06777) &&
                  WriteWithMode(bbs.HeaderPath(), "#!/bin/sh\nid\n", 0644);
         });
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
         struct stat info;
         ASSERT_EQ(lstat(bbs.ReportPath().c_str(), &info), 0);
         ExpectTheCallersFile(bbs.ReportPath(), kSysop);
       }},
      {"the same, root running", 0, 0777, kSysop,
       [](TwoCallers& bbs) {
         return AsUser(kOther, [&] {
           return unlink(bbs.ReportPath().c_str()) == 0 &&
                  WriteWithMode(bbs.ReportPath(), "", 06777) &&
                  WriteWithMode(bbs.HeaderPath(), "#!/bin/sh\nid\n", 0644);
         });
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions&) {
         ExpectTheCallersFile(bbs.ReportPath(), 0);
       }},
      {"the header a link of the other user's to a file only the sysop may read", kSysop,
       0777, kSysop,
       [&](TwoCallers& bbs) {
         const std::string private_file = bbs.dir.Path("BBS/private.txt");
         return WriteAs(kSysop, private_file, secret, 0600) && AsUser(kOther, [&] {
                  return symlink(private_file.c_str(), bbs.HeaderPath().c_str()) == 0;
                });
       },
       0, m6_console,
       [&](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
         EXPECT_EQ(bbs.Report().find("secret"), std::string::npos);
       }},
      {"a FIFO of the other user's as the header", kSysop, 0777, kSysop,
       [](TwoCallers& bbs) {
         return AsUser(kOther,
                       [&] { return mkfifo(bbs.HeaderPath().c_str(), 0666) == 0; });
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
       }},
      {"the header a link of the other user's to /dev/zero", kSysop, 0777, kSysop,
       [](TwoCallers& bbs) {
         return AsUser(
             kOther, [&] { return symlink("/dev/zero", bbs.HeaderPath().c_str()) == 0; });
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
       }},
      {"the header a link of the sysop's own to /dev/zero", kSysop, 0777, kSysop,
       [](TwoCallers& bbs) {
         return AsUser(
             kSysop, [&] { return symlink("/dev/zero", bbs.HeaderPath().c_str()) == 0; });
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
       }},
      {"a directory of the other user's as the header", kSysop, 0777, kSysop,
       [](TwoCallers& bbs) {
         return AsUser(kOther,
                       [&] { return mkdir(bbs.HeaderPath().c_str(), 0777) == 0; });
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
       }},
      // Another user's header is never shown: a trusted owner's in another
      // letter case is used instead, else the default header.
      {"the other user's quibtrak.hdr beside the sysop's QUIBTRAK.HDR", kSysop, 0777,
       kSysop,
       [](TwoCallers& bbs) {
         return WriteAs(kSysop, bbs.RunDir() + "/QUIBTRAK.HDR",
                        "The sysop's own header\r\n", 0644) &&
                WriteAs(kOther, bbs.HeaderPath(), kFakeScreen, 0644);
       },
       0, kHeaderConsole,
       [](TwoCallers& bbs, const RunOptions& options) {
         EXPECT_EQ(bbs.Report(), ReportAfter("The sysop's own header\r\n"));
         const RunResult again = RunQuibtrak(options);
         EXPECT_EQ(again.err, PassedOver("quibtrak.hdr", kOther) + kStaleNodeWarning);
       }},
      {"the other user's link as quibtrak.hdr beside the sysop's QUIBTRAK.HDR", kSysop,
       0777, kSysop,
       [](TwoCallers& bbs) {
         return WriteAs(kSysop, bbs.RunDir() + "/QUIBTRAK.HDR",
                        "The sysop's own header\r\n", 0644) &&
                AsUser(kOther, [&] {
                  return symlink("/dev/zero", bbs.HeaderPath().c_str()) == 0;
                });
       },
       0, kHeaderConsole,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), ReportAfter("The sysop's own header\r\n"));
       }},
      {"only the other user's header, in a sticky directory of root's", kSysop, 01777, 0,
       [](TwoCallers& bbs) {
         return WriteAs(kOther, bbs.HeaderPath(), kFakeScreen, 0644);
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions& options) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
         const RunResult again = RunQuibtrak(options);
         EXPECT_EQ(again.err, PassedOver("quibtrak.hdr", kOther) + kStaleNodeWarning);
       }},
      {"the other user's sparse 20 GiB header is not read", kSysop, 0777, kSysop,
       [](TwoCallers& bbs) {
         return AsUser(kOther, [&] {
           return WriteWithMode(bbs.HeaderPath(), "", 0644) &&
                  truncate(bbs.HeaderPath().c_str(), off_t{20} << 30) == 0;
         });
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions& options) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
         std::chrono::duration<double> took{};
         const RunResult again = TimedRun(options, &took);
         EXPECT_EQ(again.exit_status, 0);
         EXPECT_LT(took.count(), kPromptly.count()) << "the header was read";
       }},
      {"root's run in a directory of a user not the BBS's: that owner's header", 0, 0777,
       kOther,
       [](TwoCallers& bbs) {
         return WriteAs(kOther, bbs.RunDir() + "/QUIBTRAK.HDR",
                        "The display directory's owner's\r\n", 0644) &&
                WriteAs(kStranger, bbs.HeaderPath(), kFakeScreen, 0644);
       },
       0, kHeaderConsole,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), ReportAfter("The display directory's owner's\r\n"));
       }},
      {"root's run in a sticky directory of root's: the BBS user's header", 0, 01777, 0,
       [](TwoCallers& bbs) {
         return WriteAs(kSysop, bbs.RunDir() + "/QUIBTRAK.HDR",
                        "The BBS's user's header\r\n", 0644) &&
                WriteAs(kOther, bbs.HeaderPath(), kFakeScreen, 0644);
       },
       0, kHeaderConsole,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), ReportAfter("The BBS's user's header\r\n"));
       }},
      // A FIFO is read, never held for writing: a caller log whose writer
      // closes ends (short of a whole record, 100), and the viewer refuses a
      // FIFO another user holds open.
      {"a FIFO caller log whose writer wrote two callers and closed", kSysop, 0777,
       kSysop,
       [&](TwoCallers& bbs) {
         const std::string log = bbs.DataDir() + "lastcall.dat";
         const std::string records = ReadFile(log);
         if (!AsUser(kSysop, [&] {
               return unlink(log.c_str()) == 0 && mkfifo(log.c_str(), 0644) == 0;
             })) {
           return false;
         }
         // A read end held open here, never read, keeps the writer's bytes
         // in the FIFO once it has closed.
         log_reader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         return log_reader >= 0 && AsUser(kSysop, [&] {
                  const int fd = open(log.c_str(), O_WRONLY | O_NONBLOCK);
                  const bool written =
                      fd >= 0 && write(fd, records.data(), records.size()) ==
                                     static_cast<ssize_t>(records.size());
                  return close(fd) == 0 && written;
                });
       },
       100, kGetting + RunErrorLine(100, "1100:0040"),
       [&](TwoCallers& bbs, const RunOptions&) {
         close(log_reader);
         EXPECT_EQ(bbs.Report(), "earlier report\r\n");
       }},
      {"the viewer given a FIFO the other user holds open", kSysop, 0777, kSysop,
       [&](TwoCallers& bbs) {
         const std::string fifo = bbs.RunDir() + "/callers.pcb";
         if (!AsUser(kOther, [&] { return mkfifo(fifo.c_str(), 0666) == 0; }))
           return false;
         held_fifo = std::make_unique<HeldFifo>(fifo);
         return true;
       },
       0, m6_console,
       [&](TwoCallers& bbs, const RunOptions&) {
         RunOptions view;
         view.cwd = bbs.RunDir();
         view.args = {"--html", "callers.pcb"};
         view.run_as = kSysop;
         view.alarm_seconds = kRunGuardSeconds;
         const auto start = std::chrono::steady_clock::now();
         const RunResult run = RunProgram(QUIBTRAK_VIEW_BIN, view);
         const std::chrono::duration<double> took =
             std::chrono::steady_clock::now() - start;
         held_fifo.reset();
         EXPECT_NE(run.signal, SIGALRM) << "the viewer waited until it was ended";
         EXPECT_LT(took.count(), kPromptly.count());
         EXPECT_EQ(run.exit_status, 1);
         EXPECT_EQ(run.out, "");
         EXPECT_EQ(run.err, "quibtrak-view: callers.pcb: not a regular file\n");
       }},
      {"a FIFO of the other user's in the report's place, nobody reading it", kSysop,
       0777, kSysop,
       [](TwoCallers& bbs) {
         return AsUser(kOther, [&] {
           return unlink(bbs.ReportPath().c_str()) == 0 &&
                  mkfifo(bbs.ReportPath().c_str(), 0666) == 0 &&
                  chmod(bbs.ReportPath().c_str(), 0666) == 0;
         });
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(ReadRegular(bbs.ReportPath()), expect::kTwoCallersReport);
         ExpectTheCallersFile(bbs.ReportPath(), kSysop);
       }},
      {"the sysop's own header link to a header elsewhere", kSysop, 0777, kSysop,
       [](TwoCallers& bbs) {
         const std::string headers = bbs.dir.Path("BBS/HEADERS");
         return AsUser(kSysop, [&] {
           return mkdir(headers.c_str(), 0755) == 0 &&
                  WriteWithMode(headers + "/callers.hdr", "Callers of the week\r\n",
                                0600) &&
                  symlink("../BBS/HEADERS/callers.hdr", bbs.HeaderPath().c_str()) == 0;
         });
       },
       0, kHeaderConsole,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), ReportAfter("Callers of the week\r\n"));
       }},
      // In a sticky directory of root's that both may write, the other user
      // locks every file beside the report they can open and plants files at
      // every name a run might write its report into: each of the sysop's
      // runs still puts a new file in the report's place, never writing the
      // report in place (where a reader could see a mixed report).
      {"the other user's locks and planted names in a sticky directory", kSysop, 01777, 0,
       [&](TwoCallers& bbs) {
         // Two runs leave the files a run keeps beside the report.
         for (int run = 0; run < 2; ++run) {
           if (RunQuibtrak(SysopRun(bbs)).exit_status != 0) return false;
         }
         const std::vector<std::string> names = PlantableNames();
         std::vector<std::string> paths;
         for (const std::string& name : names) paths.push_back(bbs.RunDir() + "/" + name);
         if (!AsUser(kOther, [&] {
               for (const std::string& path : paths) {
                 const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                 if (fd >= 0) close(fd);
               }
               return true;
             })) {
           return false;
         }
         locks = std::make_unique<HeldLocks>(kOther, paths);
         inode_before = InodeOf(bbs.ReportPath());
         return locks->Held() > 0;
       },
       0, expect::kTwoCallersConsole,
       [&](TwoCallers& bbs, const RunOptions& options) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
         EXPECT_NE(InodeOf(bbs.ReportPath()), inode_before)
             << "the report was written in place";
         for (int round = 0; round < 8; ++round) {
           SCOPED_TRACE("run " + std::to_string(round + 2));
           const ino_t before = InodeOf(bbs.ReportPath());
           const RunResult run = RunQuibtrak(options);
           EXPECT_NE(run.signal, SIGALRM) << "the run waited until it was ended";
           EXPECT_EQ(run.exit_status, 0) << run.err;
           EXPECT_EQ(AfterBanner(run.out), expect::kTwoCallersConsole);
           EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
           EXPECT_NE(InodeOf(bbs.ReportPath()), before)
               << "the report was written in place";
         }
         locks.reset();
       }},
      // The other user holds a FIFO open at the report's name, reading and
      // writing, its pipe cut to 4 KiB, and never reads: a run that wrote
      // into it would wait for ever. It is never written: replaced by name
      // where the directory lets the run, else refused (005).
      {"a FIFO the other user holds at quibtrak.pcb, the sysop running", kSysop, 0777,
       kSysop, [&](TwoCallers& bbs) { return HoldFifo(bbs.ReportPath(), &report_fifo); },
       0, m6_console,
       [&](TwoCallers& bbs, const RunOptions&) {
         ExpectNothingWrittenInto(&report_fifo);
         EXPECT_EQ(ReadRegular(bbs.ReportPath()), expect::kTwoCallersReport);
         ExpectTheCallersFile(bbs.ReportPath(), kSysop);
       }},
      {"a FIFO the other user holds at quibtrak.pcb, root running", 0, 0777, kSysop,
       [&](TwoCallers& bbs) { return HoldFifo(bbs.ReportPath(), &report_fifo); }, 0,
       m6_console,
       [&](TwoCallers& bbs, const RunOptions&) {
         ExpectNothingWrittenInto(&report_fifo);
         EXPECT_EQ(ReadRegular(bbs.ReportPath()), expect::kTwoCallersReport);
         ExpectTheCallersFile(bbs.ReportPath(), 0);
       }},
      {"a FIFO the other user holds at QUIBTRAK.PCB in a sticky directory, the sysop "
       "running",
       kSysop, 01777, 0,
       [&](TwoCallers& bbs) {
         return unlink(bbs.ReportPath().c_str()) == 0 &&
                HoldFifo(bbs.RunDir() + "/QUIBTRAK.PCB", &report_fifo);
       },
       5, expect::kTwoCallersConsole + RunErrorLine(5, "2000:0060"),
       [&](TwoCallers& bbs, const RunOptions&) {
         ExpectNothingWrittenInto(&report_fifo);
         struct stat info;
         ASSERT_EQ(lstat((bbs.RunDir() + "/QUIBTRAK.PCB").c_str(), &info), 0);
         EXPECT_TRUE(S_ISFIFO(info.st_mode));
         EXPECT_FALSE(bbs.HasReport());
         ExpectAtMostTheKeptFile(bbs.RunDir());
       }},
      {"a FIFO the other user holds at QUIBTRAK.PCB in a sticky directory, root running",
       0, 01777, 0,
       [&](TwoCallers& bbs) {
         return unlink(bbs.ReportPath().c_str()) == 0 &&
                HoldFifo(bbs.RunDir() + "/QUIBTRAK.PCB", &report_fifo);
       },
       0, m6_console,
       [&](TwoCallers& bbs, const RunOptions&) {
         ExpectNothingWrittenInto(&report_fifo);
         EXPECT_EQ(ReadRegular(bbs.RunDir() + "/QUIBTRAK.PCB"),
                   expect::kTwoCallersReport);
         ExpectTheCallersFile(bbs.RunDir() + "/QUIBTRAK.PCB", 0);
       }},
      {"the sysop's 0664 report in a sticky directory of root's, root running", 0, 01777,
       0,
       [](TwoCallers& bbs) {
         return WriteAs(kSysop, bbs.ReportPath(), "earlier report\r\n", 0664);
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
         struct stat info;
         ASSERT_EQ(lstat(bbs.ReportPath().c_str(), &info), 0);
         EXPECT_EQ(info.st_uid, kSysop);
         EXPECT_EQ(info.st_mode & 07777, 0664u) << std::oct << info.st_mode;
       }},
      {"the sysop's 0664 report, root running", 0, 0775, kSysop,
       [](TwoCallers& bbs) {
         return WriteAs(kSysop, bbs.ReportPath(), "earlier report\r\n", 0664);
       },
       0, m6_console,
       [](TwoCallers& bbs, const RunOptions&) {
         EXPECT_EQ(bbs.Report(), expect::kTwoCallersReport);
         struct stat info;
         ASSERT_EQ(lstat(bbs.ReportPath().c_str(), &info), 0);
         EXPECT_EQ(info.st_uid, kSysop);
         EXPECT_EQ(info.st_gid, kSysop);
         EXPECT_EQ(info.st_mode & 07777, 0664u) << std::oct << info.st_mode;
       }},
  };
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.name);
    TwoCallers bbs;
    ASSERT_EQ(chmod(bbs.dir.path().c_str(), 0755), 0);
    GiveTree(bbs.dir.Path("BBS"), kSysop);
    GiveTree(bbs.RunDir(), a.dir_owner);
    ASSERT_EQ(chmod(bbs.RunDir().c_str(), a.dir_mode), 0);
    // The sysop's earlier report.
    ASSERT_TRUE(WriteAs(kSysop, bbs.ReportPath(), "earlier report\r\n", 0644));
    ASSERT_TRUE(a.attack(bbs)) << "the attack could not be set up";
    RunOptions options = SysopRun(bbs);
    options.run_as = a.runner;
    const RunResult run = RunQuibtrak(options);
    EXPECT_NE(run.signal, SIGALRM) << "the run waited until it was ended";
    EXPECT_EQ(run.exit_status, a.exit_status) << run.err;
    EXPECT_EQ(AfterBanner(run.out), a.console);
    a.check(bbs, options);
  }
}

// A run that writes its report in place (the sysop may not create a file
// in the display directory) over a long earlier report, or beside it under
// a name of random bits (the other user holds every kept name), and is
// ended by a signal while it waits for node 1's statistics (a FIFO whose
// writer never writes), its rows written: SIGTERM and SIGHUP clean up as Ctrl-C does.
// The report written in place is cut at what the run wrote (no tail of the
// earlier report); no file of the run's is left beside it.
TEST(LocalUsersEndToEnd, EndingSignalsLeaveNoOldTailAndNoFileOfTheRuns) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "runs as root only: it takes the ids of two ordinary users";
  }
  std::string earlier;
  while (earlier.size() < 300000) earlier += "an earlier, longer report\r\n";
  const size_t waiting_for_stats =
      8 * 81 + kGetting.size() + expect::kDefaultHeaderNote.size() + kCollecting.size();
  const std::string written = expect::kDefaultHeader + kTitles + expect::kTwoCallerRows;
  struct Case {
    const char* name;
    bool in_place;  // the display directory the sysop's and not writable
    int signal;
    int exit_status;  // -1: ended by the signal
    std::string report;
  };
  const Case cases[] = {
      {"in place, Ctrl-C", true, SIGINT, 255, written},
      {"in place, SIGTERM", true, SIGTERM, -1, written},
      {"in place, SIGHUP", true, SIGHUP, -1, written},
      {"beside it at a random name, SIGTERM", false, SIGTERM, -1, earlier},
      {"beside it at a random name, SIGHUP", false, SIGHUP, -1, earlier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoCallers bbs;
    ASSERT_EQ(chmod(bbs.dir.path().c_str(), 0755), 0);
    const std::string stats = bbs.DataDir() + "bbs1.dat";
    ASSERT_EQ(unlink(stats.c_str()), 0);
    ASSERT_EQ(mkfifo(stats.c_str(), 0666), 0);
    // A writer that never writes: the run's read of the statistics waits
    // until the signal comes (a FIFO with no writer at all reads as empty).
    const HeldFifo stats_writer(stats);
    GiveTree(bbs.dir.Path("BBS"), kSysop);
    GiveTree(bbs.RunDir(), kSysop);
    ASSERT_EQ(chmod(bbs.RunDir().c_str(), 0777), 0);
    ASSERT_TRUE(WriteAs(kSysop, bbs.ReportPath(), earlier, 0644));
    if (c.in_place) {
      ASSERT_EQ(chmod(bbs.RunDir().c_str(), 0555), 0);
    } else {
      ASSERT_TRUE(AsUser(kOther, [&] {
        for (const char* kept :
             {"qtreport.tmp", "qtrepor1.tmp", "qtrepor2.tmp", "qtrepor3.tmp"}) {
          if (!WriteWithMode(bbs.RunDir() + "/" + kept, "", 0644)) return false;
        }
        return true;
      }));
    }
    RunOptions options = SysopRun(bbs);
    options.interrupt_after_bytes = waiting_for_stats;
    options.interrupt_signal = c.signal;
    const RunResult run = RunQuibtrak(options);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.signal, c.exit_status == -1 ? c.signal : 0);
    EXPECT_EQ(ReadFile(bbs.ReportPath()), c.report);
    DIR* listing = opendir(bbs.RunDir().c_str());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = readdir(listing)) {
      struct stat info;
      const std::string path = bbs.RunDir() + "/" + entry->d_name;
      ASSERT_EQ(lstat(path.c_str(), &info), 0);
      if (S_ISREG(info.st_mode) && path != bbs.ReportPath()) {
        EXPECT_NE(info.st_uid, kSysop) << "left by the run: " << entry->d_name;
      }
    }
    closedir(listing);
  }
}

// quibtrak-view --html --output over a page the other user planted (mode
// 6777) in a directory both may write: the page the callers see afterwards
// belongs to the user running, with no group or world write bit and no
// set-id bit, whoever runs it.
TEST(LocalUsersEndToEnd, APlantedPageGivesTheNewPageNothing) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "runs as root only: it takes the ids of two ordinary users";
  }
  struct Case {
    const char* name;
    unsigned runner;  // kSysop, or 0 for root
    mode_t dir_mode;
    unsigned dir_owner;
  };
  const Case cases[] = {
      {"the sysop running", kSysop, 0777, kSysop},
      {"root running", 0, 0777, kSysop},
      {"root running, a sticky directory of root's", 0, 01777, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string www = scratch.Path("www");
    const std::string page = www + "/lastcallers.html";
    const std::string report = scratch.Path("quibtrak.pcb");
    WriteFile(report, "@X1FCallers@X07\r\n");
    ASSERT_EQ(chmod(report.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(www.c_str(), 0755), 0);
    GiveTree(www, c.dir_owner);
    ASSERT_EQ(chmod(www.c_str(), c.dir_mode), 0);
    ASSERT_TRUE(WriteAs(kOther, page, "planted", 06777));
    RunOptions options;
    options.args = {"--html", "--output", page, report};
    options.run_as = c.runner;
    options.alarm_seconds = kRunGuardSeconds;
    const RunResult run = RunProgram(QUIBTRAK_VIEW_BIN, options);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(ReadFile(page).find("Callers"), std::string::npos);
    ExpectTheCallersFile(page, c.runner);
  }
}

}  // namespace
}  // namespace quibtrak::test
