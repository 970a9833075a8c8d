// The program run again and again while the BBS keeps appending to the
// caller log, as a busy board does: every run must list consecutive records
// of the log, the last one first, and leave the log exactly as the BBS
// wrote it.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixture.h"

namespace quibtrak::test {
namespace {

// Records in the log before the first run, so that every run of COUNT 10
// seeks to the last records instead of reading the whole log.
constexpr uint64_t kFirstRecords = 20;

// Runs of the program.
constexpr int kRuns = 200;

// The appender writes one record per this many microseconds at most (in
// bursts as fast as it can when behind) and stops at kMaxRecords: records
// land inside every run, and the log stays below 17 MB however slow the
// runs are (under the sanitizers, say).
constexpr int64_t kMicrosecondsPerRecord = 25;
constexpr uint64_t kMaxRecords = 100000;

// What the test and its appender process share.
struct AppendState {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> appended{0};  // records wholly written so far
};

// The caller record numbered seq: "R<seq>" as its handle, seq as its upload.
std::string LoadRecord(uint64_t seq) {
  std::string handle = "R";
  handle += std::to_string(seq);
  return CallerBytes(Caller(1, handle, "Load", "10:00", "10:05", "28800", "",
                            static_cast<int32_t>(seq), 0));
}

// The up column of a record numbered seq (below 1,000,000).
std::string UpColumn(uint64_t seq) {
  if (seq == 0) return "  -  ";
  const std::string kilo = std::to_string(seq / 1000) + "kb";
  return std::string(5 - kilo.size(), ' ') + kilo;
}

// The report of a run that listed records top down to top - 9.
std::string ExpectedReport(uint64_t top) {
  std::string report = expect::kDefaultHeader + expect::kTitles;
  for (uint64_t seq = top + 1; seq-- > top - 9;) {
    std::string handle = "R";
    handle += std::to_string(seq);
    handle.resize(15, ' ');
    report += "28800 01 " + handle + " Load                  10:00-10:05 (------) " +
              UpColumn(seq) + "   -  \r\n";
  }
  return report + expect::ZeroBox() + expect::kClosing;
}

// The number in the handle of the report's first caller row, or -1.
int64_t TopRecord(const std::string& report) {
  size_t at = 0;
  for (int line = 0; line < 3 && at != std::string::npos; ++line) {
    at = report.find("\r\n", at);
    if (at != std::string::npos) at += 2;
  }
  if (at == std::string::npos || report.compare(at + 9, 1, "R") != 0) return -1;
  return std::strtoll(report.c_str() + at + 10, nullptr, 10);
}

// In a child process of the test: appends records numbered from
// kFirstRecords on to log, each with one write(2) on an O_APPEND descriptor,
// until told to stop.
[[noreturn]] void AppendUntilStopped(const std::string& log, AppendState& state,
                                     pid_t test) {
  // Never outlive the test, however it ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != test) _exit(4);
  const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) _exit(2);
  const auto start = std::chrono::steady_clock::now();
  uint64_t seq = kFirstRecords;
  while (!state.stop.load()) {
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
    const uint64_t allowed = static_cast<uint64_t>(elapsed / kMicrosecondsPerRecord) + 1;
    if (seq - kFirstRecords >= allowed || seq >= kMaxRecords) {
      usleep(50);
      continue;
    }
    const std::string record = LoadRecord(seq);
    if (write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) {
      _exit(3);
    }
    state.appended.store(++seq);
  }
  close(fd);
  _exit(0);
}

// Rows of a report are consecutive records, last first; a run cannot fail.
// The log is opened read-write but only read, its length taken when it is
// opened and only whole records below that length read, so a record being
// appended meanwhile lies beyond what the run looks at: no short read (100),
// and nothing else in the run depends on the log's growth.
TEST(LoadEndToEnd, RunsWhileTheLogGrowsListConsecutiveRecords) {
  Installation bbs;
  bbs.WriteConfig(0);
  const std::string log = bbs.DataDir() + "lastcall.dat";
  std::string first;
  for (uint64_t seq = 0; seq < kFirstRecords; ++seq) first += LoadRecord(seq);
  WriteFile(log, first);

  void* shared = mmap(nullptr, sizeof(AppendState), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  AppendState* state = new (shared) AppendState;
  state->appended.store(kFirstRecords);
  const pid_t test = getpid();
  const pid_t appender = fork();
  ASSERT_GE(appender, 0);
  if (appender == 0) AppendUntilStopped(log, *state, test);

  int failures = 0;
  for (int run_index = 0; run_index < kRuns && failures < 5; ++run_index) {
    const uint64_t before = state->appended.load();
    const RunResult run = bbs.Run({"1", "10"});
    const uint64_t after = state->appended.load();
    const std::string report = bbs.Report();
    const int64_t top = TopRecord(report);
    // The run saw at least the records written before it started, and at
    // most one more than were counted when it ended (written, not yet counted).
    const bool ok = run.exit_status == 0 &&
                    AfterBanner(run.out) == expect::kGetting +
                                                expect::kDefaultHeaderNote +
                                                expect::kCollecting + "Ok\r\n" &&
                    top >= static_cast<int64_t>(before) - 1 &&
                    top <= static_cast<int64_t>(after) && report == ExpectedReport(top);
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "run " << run_index << ": status " << run.exit_status << ", top "
                    << top << " of " << before << ".." << after << "\n"
                    << run.err << report;
    }
  }

  state->stop.store(true);
  int status = 0;
  ASSERT_EQ(waitpid(appender, &status, 0), appender);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const uint64_t appended = state->appended.load();
  munmap(shared, sizeof(AppendState));
  EXPECT_GT(appended, kFirstRecords) << "the log did not grow during the runs";

  // The log holds exactly the records written, each one intact.
  const std::string bytes = ReadFile(log);
  ASSERT_EQ(bytes.size(), appended * 170);
  uint64_t damaged = 0;
  for (uint64_t seq = 0; seq < appended; ++seq) {
    if (bytes.compare(seq * 170, 170, LoadRecord(seq)) != 0) {
      ++damaged;
    }
  }
  EXPECT_EQ(damaged, 0u);
}

}  // namespace
}  // namespace quibtrak::test
