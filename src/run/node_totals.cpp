/*
 * Takes one node's statistics from file to totals, adding them when their date stamp equals
 * today's.
 */
#include "run/node_totals.h"

namespace quibtrak {

bool CollectNodeStats(const FileContext& files, const CountedString& data_path,
                      unsigned n, const CountedString& today_stamp, DailyTotals* totals,
                      bool* current, RunFailure* failure) {
  NodeStatsRecord record;
  // On a failed read *current keeps the value the caller gave it.
  if (!ReadNodeStats(files, data_path, n, record, failure)) return false;
  const NodeStatsFields node = DecodeNodeStats(record);
  *current = node.StatsDate == today_stamp;
  if (*current) AddNodeStats(*totals, node);
  return true;
}

}  // namespace quibtrak
