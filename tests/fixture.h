// Test fixtures: small BBS installations in a temporary directory, their
// records written byte by byte at offsets of their own (bbs_records.h), and
// a runner that starts the built program there and captures what it shows.
#ifndef QUIBTRAK_TESTS_FIXTURE_H_
#define QUIBTRAK_TESTS_FIXTURE_H_

#include <sys/types.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "bbsfiles/caller_log.h"
#include "bbsfiles/node_config.h"
#include "bbsfiles/node_stats.h"
#include "tests/support/bbs_records.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace quibtrak::test {

// The scratch directory of an end-to-end test.
using TempDir = ScratchDir;

// True when path exists.
inline bool FileExists(const std::string& path) { return PathExists(path); }

// Runs the built quibtrak with options and waits for it.
RunResult RunQuibtrak(const RunOptions& options);

// The user id the unprivileged runs use (nobody when root, else ourselves).
uid_t UnprivilegedUid();

// A snapshot of every file below dir: content and modification time.
std::map<std::string, std::string> Snapshot(const std::string& dir);

// Checks that out begins with the 8-line banner (79 printable characters
// and CR LF each) and returns what follows it.
std::string AfterBanner(const std::string& out);

// A small installation: the BBS home "BBS/" with its data directory
// "BBS/DATA/", and "RUN/" where the program runs and writes its report.
class Installation {
 public:
  Installation();
  // The SYSTEM value: the BBS home with a trailing "/".
  std::string SystemValue() const { return dir.Path("BBS/"); }
  // The data directory with a trailing "/".
  std::string DataDir() const { return dir.Path("BBS/DATA/"); }
  // The directory the program runs in.
  std::string RunDir() const { return dir.Path("RUN"); }
  // Writes "Config.<node>" naming data_path (the data directory when
  // empty) and node_count.
  void WriteConfig(uint8_t node_count, const std::string& node = "1",
                   const std::string& data_path = "");
  // Writes the caller log holding callers.
  void WriteLog(const std::vector<CallerFields>& callers);
  // Writes node n's statistics file.
  void WriteStats(unsigned n, const NodeStatsFields& stats);
  // Writes the operator's header file.
  void WriteHeader(const std::string& bytes);
  // The environment of a run: SYSTEM, and TZ when the tests have one.
  std::map<std::string, std::string> Environment() const;
  // Options for a run in RunDir() with args and the environment.
  RunOptions Options(const std::vector<std::string>& args) const;
  // Runs the program in RunDir() with args and the environment.
  RunResult Run(const std::vector<std::string>& args) const;
  // The report's bytes.
  std::string Report() const { return ReadFile(RunDir() + "/quibtrak.pcb"); }
  // True when the run left a report.
  bool HasReport() const { return FileExists(RunDir() + "/quibtrak.pcb"); }

  TempDir dir;
};

// Runs body(today's stamp) until the date did not change while it ran: a run
// that straddles midnight is repeated once, and only the failures of the
// attempt that kept to one date count.
template <typename Body>
void OnOneDate(Body body) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string before = TodayStamp();
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter intercept(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
          &failures);
      body(before);
    }
    if (TodayStamp() != before && attempt == 0) continue;
    for (int i = 0; i < failures.size(); ++i) {
      const ::testing::TestPartResult& failure = failures.GetTestPartResult(i);
      ADD_FAILURE_AT(failure.file_name() ? failure.file_name() : "?",
                     failure.line_number())
          << failure.message();
    }
    return;
  }
}

// The status message prefix and text with CR LF.
std::string Status(const std::string& text);

// What the program shows and writes, as the end-to-end tests expect it.
namespace expect {

// "Getting lastcallers..." (M4).
inline const std::string kGetting = "\xFE Getting lastcallers...\r\n";
// "Lastcall.Dat not found!" (M3).
inline const std::string kNoLog = "\xFE Lastcall.Dat not found!\r\n";
// The operator's header is used (M5).
inline const std::string kUsingHeader = "\xFE Using QuibTrak.Hdr as Header.\r\n";
// There is no header file (M6).
inline const std::string kDefaultHeaderNote =
    "\xFE Header-file (QuibTrak.Hdr) not found, using default header.\r\n";
// The start of the statistics line (M7), before any node notice.
inline const std::string kCollecting = "\xFE Collecting Stats...";
// The default header line of the report.
inline const std::string kDefaultHeader =
    "@X07@CLS@@X26  Quibtrakery v1.0beta by marlhook/tarn42 - Lastcaller Util"
    " for System/X v1.2+ @X07\r\n";
// The column titles and the rule.
inline const std::string kTitles =
    "@X06 baud nd handle          location/group        ontime      actions  up"
    "    down\r\n"
    "@X01----- -- --------------- --------------------- ----------- -------- "
    "----- -----@X07\r\n";
// The report's closing line.
inline const std::string kClosing = "\x01\r\n";
// The wrong argument count (M1).
inline const std::string kSyntax =
    "\xFE Syntax: QuibTrak.Exe <Node> <NumberOfCallers>\r\n";
// SYSTEM unset or empty (M2), the BBS's spelling kept.
inline const std::string kNoSystem =
    "\xFE Error! Your system enviroment has not been set (eg. SET SYSTEM=C:\\BBS\\).\r\n";
// The statistics line of a run whose nodes are all current.
inline const std::string kStatsDone = kCollecting + "Ok\r\n";

// "Runtime error NNN at LOCATION." and CR LF.
std::string RunErrorLine(int number, const std::string& location);

// The four lines of the totals box with the given figure texts.
std::string TotalsBox(const std::string& up_today, const std::string& down_today,
                      const std::string& calls_today, const std::string& up_yesterday,
                      const std::string& down_yesterday,
                      const std::string& calls_yesterday);

// The box of an installation with no node dated today.
std::string ZeroBox();

}  // namespace expect

}  // namespace quibtrak::test

#endif  // QUIBTRAK_TESTS_FIXTURE_H_
