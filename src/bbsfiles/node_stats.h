// A node's statistics file "bbs<n>.dat" in the data directory. Its first
// 350 bytes carry the date the figures were last brought up to date and the
// node's calls, uploads and downloads of that day and the day before.
// The byte layout of the statistics record is written down in doc/file-formats.md.
#ifndef QUIBTRAK_BBSFILES_NODE_STATS_H_
#define QUIBTRAK_BBSFILES_NODE_STATS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/counted_string.h"
#include "common/dos_file.h"
#include "errors/run_error.h"
#include "host/host.h"

namespace quibtrak {

// Size of the statistics record.
constexpr size_t kNodeStatsRecordSize = 350;

// Field offsets of a statistics record. The two days are not spaced alike:
// each field is read at its own offset.
constexpr size_t kStatsDateOffset = 0;
constexpr size_t kCallsTodayOffset = 10;
constexpr size_t kDownTodayOffset = 18;
constexpr size_t kUpTodayOffset = 22;
constexpr size_t kCallsYesterdayOffset = 104;
constexpr size_t kDownYesterdayOffset = 114;
constexpr size_t kUpYesterdayOffset = 118;

// One statistics record, as stored.
using NodeStatsRecord = std::array<uint8_t, kNodeStatsRecordSize>;

// The fields of a statistics record the program uses.
struct NodeStatsFields {
  CountedString StatsDate;  // MM-DD-YY when written by the BBS
  int16_t CallsToday = 0;
  int32_t DownToday = 0;
  int32_t UpToday = 0;
  int16_t CallsYesterday = 0;
  int32_t DownYesterday = 0;
  int32_t UpYesterday = 0;
};

// Takes the used fields from `record`.
NodeStatsFields DecodeNodeStats(const NodeStatsRecord& record);

// Stores `fields` into `record`, leaving its other bytes as they are.
void EncodeNodeStats(const NodeStatsFields& fields, NodeStatsRecord& record);

// The statistics file name of node `n`: `data_path` + "bbs" + `n` + ".dat".
CountedString NodeStatsName(const CountedString& data_path, unsigned n);

// The date `date` as the BBS stamps its statistics: MM-DD-YY. Figures whose
// StatsDate is the stamp of the run's date are today's.
CountedString MakeTodayStamp(const CalendarDate& date);

// The six sums over the nodes whose statistics are dated today.
struct DailyTotals {
  int64_t CallsToday = 0;
  int64_t DownToday = 0;
  int64_t UpToday = 0;
  int64_t CallsYesterday = 0;
  int64_t DownYesterday = 0;
  int64_t UpYesterday = 0;
};

// Adds each of `node`'s six figures to its sum in `totals`.
void AddNodeStats(DailyTotals& totals, const NodeStatsFields& node);

// Reads the first record of node `n`'s statistics file, found through
// `files`, into `record`. No failure is handled here.
[[nodiscard]] bool ReadNodeStats(const FileContext& files, const CountedString& data_path,
                                 unsigned n, NodeStatsRecord& record,
                                 RunFailure* failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_BBSFILES_NODE_STATS_H_
