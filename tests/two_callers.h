// The installation of the report-writing and fault tests: one node, two
// callers, statistics dated long ago (so no figure depends on the date), and
// what a whole run of it shows and writes.
#ifndef QUIBTRAK_TESTS_TWO_CALLERS_H_
#define QUIBTRAK_TESTS_TWO_CALLERS_H_

#include <map>
#include <string>

#include "tests/fixture.h"

namespace quibtrak::test {

// One node, two callers, statistics dated long ago.
struct TwoCallers : Installation {
  TwoCallers() {
    WriteConfig(1);
    WriteLog({Caller(1, "Alice", "Here", "10:00", "10:05", "28800", "", 0, 0),
              Caller(2, "Bob", "There", "11:00", "11:30", "14400", "d", 2048, 1234567)});
    WriteStats(1, Stats("01-01-80", 1, 1, 1, 1, 1, 1));
  }
  std::string ReportPath() const { return RunDir() + "/quibtrak.pcb"; }
  std::string HeaderPath() const { return RunDir() + "/quibtrak.hdr"; }
  // Every BBS file, to compare with after the run.
  std::map<std::string, std::string> BbsFiles() const {
    return Snapshot(dir.Path("BBS"));
  }
};

namespace expect {

// The rows of the two callers of TwoCallers, the last caller first.
inline const std::string kTwoCallerRows =
    "14400 02 Bob             There                 11:00-11:30 (d-----)   2kb 1.2mb\r\n"
    "28800 01 Alice           Here                  10:00-10:05 (------)   -     -  \r\n";

// The console of a whole run of TwoCallers without a header file: node 1 is
// not dated today.
inline const std::string kTwoCallersConsole =
    kGetting + kDefaultHeaderNote + kCollecting + "Node#1 not up-to-date...Ok\r\n";

// The report of a whole run of TwoCallers without a header file.
inline const std::string kTwoCallersReport =
    kDefaultHeader + kTitles + kTwoCallerRows + ZeroBox() + kClosing;

}  // namespace expect

}  // namespace quibtrak::test

#endif  // QUIBTRAK_TESTS_TWO_CALLERS_H_
