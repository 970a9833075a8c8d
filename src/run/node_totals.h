// The daily totals as the run collects them: each node's statistics read and,
// when dated today, added to the sums the totals box shows.
#ifndef QUIBTRAK_RUN_NODE_TOTALS_H_
#define QUIBTRAK_RUN_NODE_TOTALS_H_

#include "bbsfiles/node_stats.h"
#include "common/counted_string.h"
#include "common/dos_file.h"
#include "errors/run_error.h"

namespace quibtrak {

// Reads node `n`'s statistics under `data_path` (found through `files`) and,
// when they are dated `today_stamp` (MakeTodayStamp of the run's date), adds
// them to `*totals`; `*current` tells whether they were. A failure leaves
// `*totals` as it was.
[[nodiscard]] bool CollectNodeStats(const FileContext& files,
                                    const CountedString& data_path, unsigned n,
                                    const CountedString& today_stamp, DailyTotals* totals,
                                    bool* current, RunFailure* failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_RUN_NODE_TOTALS_H_
