// What every test shares: a scratch directory that goes away with the test,
// whole-file reads and writes, a working-directory switch, today's date as
// the BBS stamps its statistics, the totals box the report ends with, and
// one alphabet for the flags of a caller.
#ifndef QUIBTRAK_TESTS_SUPPORT_TEST_SUPPORT_H_
#define QUIBTRAK_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "bbsfiles/caller_log.h"
#include "bbsfiles/node_stats.h"
#include "common/dos_file.h"
#include "common/fixed_text.h"
#include "errors/run_error.h"
#include "host/host.h"

namespace quibtrak {

// Shows a fixed text in a test's messages.
template <size_t N>
std::ostream& operator<<(std::ostream& out, const FixedText<N>& text) {
  return out << text.View();
}

// Shows a failure in a test's messages: "NNN at SSSS:OOOO: reason".
std::ostream& operator<<(std::ostream& out, const RunFailure& failure);

}  // namespace quibtrak

namespace quibtrak::test {

// A fresh directory under the temporary directory, open to every user (the
// permission tests run the program as another user), removed with all its
// content when destroyed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory's absolute path, without a trailing "/".
  const std::string& path() const { return path_; }

  // path() + "/" + relative.
  std::string Path(std::string_view relative) const;

  // Creates the directory relative (its parent must exist).
  void MakeDir(std::string_view relative) const;

 private:
  std::string path_;
};

// Removes path and everything under it; quietly does nothing when it is gone.
void RemoveTree(const std::string& path);

// Creates every directory on the way to the file path.
void MakeParents(const std::string& path);

// Writes bytes to path, replacing it and creating the directories on the
// way; the file is left writable by every user, as the BBS's own files are
// to the BBS. Throws std::runtime_error on failure.
void WriteFile(const std::string& path, std::string_view bytes);

// The whole content of path; fails the test (and returns "") when it cannot
// be read.
std::string ReadFile(const std::string& path);

// The bytes written to file so far, from its start to where the next write
// goes: what a file being written holds of this process's writes even before
// it takes its name (the report is written into a file of its own). The file
// must be open for reading too, as that one is.
std::string WrittenSoFar(const HostFile& file);

// True when path names an existing entry (a dangling symbolic link too).
bool PathExists(const std::string& path);

// The names in the directory dir (not below it), sorted.
std::vector<std::string> NamesIn(const std::string& dir);

#ifndef _WIN32
// A FIFO at path (made unless one is there) that this process holds open
// for reading and writing while the guard lives and never writes: a program
// reading it waits for bytes that never come, as it would for a BBS file
// whose writer hangs, and no open of it waits.
class HeldFifo {
 public:
  explicit HeldFifo(const std::string& path);
  ~HeldFifo();
  HeldFifo(const HeldFifo&) = delete;
  HeldFifo& operator=(const HeldFifo&) = delete;

 private:
  int fd_ = -1;
};
#endif

// Makes dir the working directory for the guard's lifetime.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string old_;
};

// What body writes on standard output, run in a child process whose standard
// output is a file; fails the test when the child does not end with status
// 0. POSIX hosts only, as RunInChildProcess.
std::string StandardOutputOfChild(const std::function<void()>& body);

// Skips the current test on a host without fork() (Windows), where
// RunInChildProcess cannot work: the tests that use it run on POSIX hosts
// only.
#ifdef _WIN32
#define QUIBTRAK_SKIP_WITHOUT_FORK() \
  GTEST_SKIP() << "needs a forked child process; POSIX hosts only"
#else
#define QUIBTRAK_SKIP_WITHOUT_FORK() static_cast<void>(0)
#endif

// The file context of a run with no QUIBTRAK_DRIVE_<L> variable set: no
// drive at all on a POSIX host, the host's own drive letters on Windows.
FileContext HostFiles();

// Runs body in a child process and returns the status it exits with (128 +
// the signal when killed by one): for code that may run only once in a
// process.
int RunInChildProcess(const std::function<void()>& body);

// MM-DD-YY of the given calendar day, worked out with strftime.
std::string DateStamp(int year, int month, int day);

// Today's local date as the BBS stamps its statistics (MM-DD-YY).
std::string TodayStamp();

// The four lines of the report's totals box (without line ends) with the
// given figure texts, each right-aligned in its column.
std::array<std::string, 4> TotalsBoxLines(const std::string& up_today,
                                          const std::string& down_today,
                                          const std::string& calls_today,
                                          const std::string& up_yesterday,
                                          const std::string& down_yesterday,
                                          const std::string& calls_yesterday);

// Sets to value the flags of caller named by letters, one letter a flag:
// d (D), u (U), p (P), x (R), s (S), w (W), C (C1), c (C2). An unknown
// letter fails the test.
void SetFlags(CallerFields& caller, std::string_view letters, uint8_t value = 1);

// A caller with every field given; the flags are letters as SetFlags takes
// them ("dupswCcx" naming D, U, P, S, W, C1, C2 and R).
CallerFields Caller(uint8_t node, std::string_view handle, std::string_view location,
                    std::string_view time_on, std::string_view time_off,
                    std::string_view baud, std::string_view flags, int32_t up,
                    int32_t down);

// Statistics dated date with the given figures.
NodeStatsFields Stats(std::string_view date, int16_t calls_today, int32_t down_today,
                      int32_t up_today, int16_t calls_yesterday, int32_t down_yesterday,
                      int32_t up_yesterday);

}  // namespace quibtrak::test

#endif  // QUIBTRAK_TESTS_SUPPORT_TEST_SUPPORT_H_
