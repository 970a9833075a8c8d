// The run: one pass from the banner to the exit status, in a fixed order.
// It alone writes the console and standard error and decides how the run
// ends.
#ifndef QUIBTRAK_RUN_RUN_H_
#define QUIBTRAK_RUN_RUN_H_

#include <cstdint>

#include "bbsfiles/caller_log.h"
#include "bbsfiles/node_stats.h"
#include "common/counted_string.h"
#include "common/dos_file.h"
#include "common/file_owner.h"
#include "common/text_channel.h"
#include "report/caller_rows.h"
#include "report/header_reader.h"
#include "run/console.h"

namespace quibtrak {

// Everything that lives for the whole run, once.
struct RunState {
  ConsoleChannel Console;       // status messages, on standard output
  int32_t NumberOfCallers = 0;  // how many callers to list
  FileContext Files;            // how DOS names open, bound at the start
  CountedString DataPath;       // data directory prefix, from the configuration
  uint8_t NodeCount = 0;        // nodes whose statistics are totalled
  FileOwner ConfigOwner;        // whose the configuration is: the BBS's user
  CallerRows Rows;              // the selected callers' rows, the last first
  TextChannel ReportFile;       // the report being written
  HeaderReader Header;          // the operator's header file while it is copied
  CountedString TodayStamp;     // today's date as the statistics stamp it
  DailyTotals Totals;           // the sums of the nodes of today
};

// Runs the program on its command line (argv[1..argc-1]) and returns the exit
// status. After a run error the report may still be open: the process ends
// through HostExit, which completes what the host must.
int Run(int argc, const char* const* argv, RunState& state);

}  // namespace quibtrak

#endif  // QUIBTRAK_RUN_RUN_H_
