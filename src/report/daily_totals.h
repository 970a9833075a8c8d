// The daily totals box under the caller rows: the whole installation's
// uploads, downloads and calls of today and yesterday, summed over the nodes
// whose statistics are dated today.
#ifndef QUIBTRAK_REPORT_DAILY_TOTALS_H_
#define QUIBTRAK_REPORT_DAILY_TOTALS_H_

#include <array>
#include <cstdint>

#include "bbsfiles/node_stats.h"
#include "common/counted_string.h"
#include "common/host.h"
#include "common/run_error.h"

namespace quibtrak {

// The six sums of the box.
struct DailyTotals {
  int64_t CallsToday = 0;
  int64_t DownToday = 0;
  int64_t UpToday = 0;
  int64_t CallsYesterday = 0;
  int64_t DownYesterday = 0;
  int64_t UpYesterday = 0;
};

// The date as the BBS stamps its statistics: MM-DD-YY.
CountedString MakeTodayStamp(const CalendarDate& date);

// Adds a node's figures to totals.
void AddNodeStats(DailyTotals& totals, const NodeStatsFields& node);

// The four lines of the box showing totals.
std::array<CountedString, 4> FormatTotalsBox(const DailyTotals& totals);

// "Node#<n> not up-to-date..." for a node whose figures are not of today.
CountedString StaleNodeNotice(unsigned n);

// Reads node `n`'s statistics and, when they are dated `today_stamp`
// (MakeTodayStamp of the run's date), adds them to `*totals`; `*current` tells
// whether they were.
[[nodiscard]] bool CollectNodeStats(const CountedString& data_path, unsigned n,
                                    const CountedString& today_stamp,
                                    const FileContext& files, DailyTotals* totals,
                                    bool* current, RunFailure* failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_REPORT_DAILY_TOTALS_H_
