// The run the host-fault tables (host_faults_e2e_test.cpp on POSIX hosts,
// windows_e2e_test.cpp under Wine) put faults into: the test program
// quibtrak-faulty (tests/support/fault_plan.h) on one installation, and what
// it shows and leaves behind when a fault ends it at each point of the run.
#ifndef QUIBTRAK_TESTS_HOST_FAULTS_H_
#define QUIBTRAK_TESTS_HOST_FAULTS_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace quibtrak::test::host_faults {

// How far a run got when the fault hit it: the console it showed before the
// run-error line and the report it left.
enum class Reached {
  kConfig,            // at the node configuration: nothing, no report
  kCallerLog,         // at the caller log, or the report's create: no report yet
  kHeader,            // at the header, or the first write: an empty report
  kHalfTheRows,       // the first write moved half its bytes, then failed
  kStats,             // at a statistics file: header, titles and rows written
  kCloseNotReplaced,  // at the close, before the new report took its place: the
                      // console whole, an earlier report (if any) as it was
  kCloseOverEarlier,  // at the close of a report written over an earlier,
                      // longer one in place, which was not cut
  kWhole,             // the fault was met and the run went on: whole, status 0
};

// The operator's header of the installation.
inline const std::string kHeader = "Operator header\r\n";

// The report that an earlier run left, longer than this run's.
inline std::string EarlierReport() {
  std::string earlier;
  for (int i = 0; i < 100; ++i) earlier += "an earlier, longer report\r\n";
  return earlier;
}

// The rows of the two callers the run lists (COUNT 2 of three), the last first.
inline const std::string kRows =
    "14400 03 Carl            Yonder                12:00-12:45 (-u----)   2kb   -  \r\n"
    "28800 02 Bob             There                 11:00-11:30 (d-----)   -   1.2mb\r\n";

// The arguments of the run: node 1, two callers.
inline const std::vector<std::string> kArgs = {"1", "2"};

// Lays out the installation: Config.1 naming data_path and one node, a
// caller log of three callers, node 1's statistics dated long ago (so that
// no figure depends on the date) and the operator's header.
inline void WriteInstallation(Installation& bbs, const std::string& data_path) {
  bbs.WriteConfig(1, "1", data_path);
  bbs.WriteLog({Caller(1, "Alice", "Here", "10:00", "10:05", "28800", "", 0, 0),
                Caller(2, "Bob", "There", "11:00", "11:30", "28800", "d", 0, 1234567),
                Caller(3, "Carl", "Yonder", "12:00", "12:45", "14400", "u", 2048, 0)});
  bbs.WriteStats(1, Stats("01-01-80", 1, 1, 1, 1, 1, 1));
  bbs.WriteHeader(kHeader);
}

// The console after the banner, before any run-error line.
inline std::string Console(Reached reached) {
  const std::string stats = expect::kCollecting + "Node#1 not up-to-date...Ok\r\n";
  switch (reached) {
    case Reached::kConfig:
      return "";
    case Reached::kCallerLog:
      return expect::kGetting;
    case Reached::kHeader:
    case Reached::kHalfTheRows:
      return expect::kGetting + expect::kUsingHeader;
    case Reached::kStats:
      return expect::kGetting + expect::kUsingHeader + expect::kCollecting;
    case Reached::kCloseNotReplaced:
    case Reached::kCloseOverEarlier:
    case Reached::kWhole:
      return expect::kGetting + expect::kUsingHeader + stats;
  }
  return "?";
}

// True when the run leaves a report of its own.
inline bool HasReport(Reached reached) {
  return reached != Reached::kConfig && reached != Reached::kCallerLog &&
         reached != Reached::kCloseNotReplaced;
}

// The report the run leaves (when it leaves one).
inline std::string Report(Reached reached) {
  const std::string rows = kHeader + expect::kTitles + kRows;
  const std::string whole = rows + expect::ZeroBox() + expect::kClosing;
  switch (reached) {
    case Reached::kConfig:
    case Reached::kCallerLog:
    case Reached::kCloseNotReplaced:
    case Reached::kHeader:
      return "";
    case Reached::kHalfTheRows:
      return rows.substr(0, rows.size() / 2);
    case Reached::kStats:
      return rows;
    case Reached::kWhole:
      return whole;
    case Reached::kCloseOverEarlier:
      return whole + EarlierReport().substr(whole.size());
  }
  return "?";
}

// The lines in which the faults of plan ("CALL:FILE:OUTCOME[@N]", comma
// separated) say that they fired, in the order of the plan.
inline std::string Announcements(const std::string& plan) {
  std::string lines;
  size_t at = 0;
  while (at <= plan.size()) {
    size_t comma = plan.find(',', at);
    if (comma == std::string::npos) comma = plan.size();
    const std::string fault = plan.substr(at, comma - at);
    const size_t first = fault.find(':');
    const size_t second = fault.find(':', first + 1);
    std::string outcome = fault.substr(second + 1);
    std::string nth = "1";
    if (const size_t n = outcome.find('@'); n != std::string::npos) {
      nth = outcome.substr(n + 1);
      outcome = outcome.substr(0, n);
    }
    lines += "quibtrak-faulty: " + fault.substr(0, first) + " " +
             fault.substr(first + 1, second - first - 1) + " #" + nth + ": " + outcome +
             "\n";
    at = comma + 1;
  }
  return lines;
}

// One fault put into a run, and how the run ends.
struct Case {
  std::string plan;      // QUIBTRAK_FAULT
  int exit_status;       // the run-error number, or 0
  std::string location;  // the run error's SSSS:OOOO ("" without one)
  Reached reached;
  std::string reason;           // the end of its standard error line ("" unchecked)
  bool earlier_report = false;  // an earlier, longer report is in its place
};

// True when the case's run writes over an earlier, longer report.
inline bool OverEarlier(const Case& c) {
  return c.earlier_report || c.reached == Reached::kCloseOverEarlier;
}

// The start of the standard error line of a run error: "quibtrak: run error
// NNN at SSSS:OOOO: ".
inline std::string RunErrorStart(int number, const std::string& location) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return "quibtrak: run error " + std::string(digits) + " at " + location + ": ";
}

// The file a plan names first.
inline std::string PlanFile(const std::string& plan) {
  const size_t first = plan.find(':');
  return plan.substr(first + 1, plan.find(':', first + 1) - first - 1);
}

// The file a run error's line names for a fault of the plan's first file: the
// report is written into a file of its own beside it ("qtreport.tmp", or "qt"
// + random hex digits + ".tmp", which "qt*" names), and a failure there names
// the report.
inline std::string NamedFile(const std::string& plan) {
  const std::string file = PlanFile(plan);
  return file.rfind("qt", 0) == 0 ? std::string("quibtrak.pcb") : file;
}

// True when a run that got as far as reached read node 1's statistics and
// found them not dated today.
inline bool ReadTheStatistics(Reached reached) {
  switch (reached) {
    case Reached::kCloseNotReplaced:
    case Reached::kCloseOverEarlier:
    case Reached::kWhole:
      return true;
    default:
      return false;
  }
}

// Standard error of a run without the line that says node 1 was left out of
// the totals, which a run that read the statistics writes once (checked
// here) and any other run never.
inline std::string WithoutStaleNodeLine(Reached reached, std::string err) {
  const std::string text =
      "quibtrak: node 1's statistics (bbs1.dat) are not dated today: left out of the "
      "totals";
  size_t at = err.find(text);
  if (!ReadTheStatistics(reached)) {
    EXPECT_EQ(at, std::string::npos) << err;
    return err;
  }
  EXPECT_NE(at, std::string::npos) << err;
  if (at == std::string::npos) return err;
  EXPECT_TRUE(at == 0 || err[at - 1] == '\n') << err;
  // The line ends in LF, or in CR LF on a host whose lines end so.
  size_t end = at + text.size();
  if (err.compare(end, 2, "\r\n") == 0) {
    end += 2;
  } else {
    EXPECT_EQ(err.compare(end, 1, "\n"), 0) << err;
    end += 1;
  }
  err.erase(at, end - at);
  EXPECT_EQ(err.find(text), std::string::npos) << "written twice";
  return err;
}

// Checks what the run of case c in bbs showed and left, the BBS's files
// against before.
inline void CheckRun(const Case& c, const RunResult& whole_run, const Installation& bbs,
                     const std::map<std::string, std::string>& before) {
  RunResult run = whole_run;
  run.err = WithoutStaleNodeLine(c.reached, run.err);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);
  std::string console = Console(c.reached);
  if (!c.location.empty()) console += expect::RunErrorLine(c.exit_status, c.location);
  EXPECT_EQ(AfterBanner(run.out), console);
  const std::string announced = Announcements(c.plan);
  if (c.exit_status == 0) {
    EXPECT_EQ(run.err, announced);
  } else {
    // The announcements, then one line: the run error with its location, the
    // file and the host's reason.
    const std::string start = announced + RunErrorStart(c.exit_status, c.location);
    EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
    EXPECT_EQ(run.err.find('\n', announced.size()), run.err.size() - 1) << run.err;
    // The line ends in LF, or in CR LF on a host whose lines end so.
    const std::string line_end = run.err.ends_with("\r\n") ? "\r\n" : "\n";
    const std::string end = c.reason + line_end;
    if (!c.reason.empty() && run.err.size() >= end.size()) {
      EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end) << run.err;
    }
    if (c.exit_status != 203) {  // no memory: no file to name
      EXPECT_NE(run.err.find(NamedFile(c.plan), announced.size()), std::string::npos)
          << run.err;
    }
  }
  if (HasReport(c.reached)) {
    EXPECT_EQ(bbs.Report(), Report(c.reached));
  } else if (OverEarlier(c)) {
    EXPECT_EQ(bbs.Report(), EarlierReport());
  } else {
    EXPECT_FALSE(bbs.HasReport());
  }
  EXPECT_EQ(Snapshot(bbs.dir.Path("BBS")), before);
}

}  // namespace quibtrak::test::host_faults

#endif  // QUIBTRAK_TESTS_HOST_FAULTS_H_
