/*
 * Converts statistics records to fields and back, reads them from disk, and supplies the date
 * stamp and the sums for daily figures. A caller reads a node's record, decodes it, compares its
 * StatsDate with the stamp and adds the figures if they match. The adding step does not look at
 * the date itself, so that comparison has to come first.
 */
#include "bbsfiles/node_stats.h"

#include "common/coding.h"
#include "common/record_file.h"

namespace quibtrak {

NodeStatsFields DecodeNodeStats(const NodeStatsRecord& record) {
  const uint8_t* bytes = record.data();
  NodeStatsFields fields;
  fields.StatsDate = DecodeCountedString(bytes, record.size(), kStatsDateOffset);
  fields.CallsToday = DecodeI16(bytes + kCallsTodayOffset);
  fields.DownToday = DecodeI32(bytes + kDownTodayOffset);
  fields.UpToday = DecodeI32(bytes + kUpTodayOffset);
  fields.CallsYesterday = DecodeI16(bytes + kCallsYesterdayOffset);
  fields.DownYesterday = DecodeI32(bytes + kDownYesterdayOffset);
  fields.UpYesterday = DecodeI32(bytes + kUpYesterdayOffset);
  return fields;
}

void EncodeNodeStats(const NodeStatsFields& fields, NodeStatsRecord& record) {
  uint8_t* bytes = record.data();
  // Nine characters fill bytes 1 to 9. The date is stored before the figures, so whatever a longer
  // text puts at bytes 10 and 11 is replaced by CallsToday.
  EncodeCountedString(bytes, record.size(), kStatsDateOffset, fields.StatsDate);
  EncodeI16(bytes + kCallsTodayOffset, fields.CallsToday);
  EncodeI32(bytes + kDownTodayOffset, fields.DownToday);
  EncodeI32(bytes + kUpTodayOffset, fields.UpToday);
  EncodeI16(bytes + kCallsYesterdayOffset, fields.CallsYesterday);
  EncodeI32(bytes + kDownYesterdayOffset, fields.DownYesterday);
  EncodeI32(bytes + kUpYesterdayOffset, fields.UpYesterday);
}

// The number is not padded and no separator is added: "C:\BBS\DATA" with 1 gives
// "C:\BBS\DATAbbs1.dat".
CountedString NodeStatsName(const CountedString& data_path, unsigned n) {
  CountedString name = Concat(data_path, "bbs");
  name.Append(NumberToText(n).View());
  name.Append(".dat");
  return name;
}

namespace {

// Appends the decimal digits of `n`, a "0" in front of a single one.
void AppendTwoDigits(CountedString& text, uint16_t n) {
  if (n < 10) text.Append("0");
  text.Append(NumberToText(n).View());
}

}  // namespace

CountedString MakeTodayStamp(const CalendarDate& date) {
  CountedString stamp;
  AppendTwoDigits(stamp, static_cast<uint16_t>(date.month));
  stamp.Append("-");
  AppendTwoDigits(stamp, static_cast<uint16_t>(date.day));
  stamp.Append("-");
  // Positions count from 1, so this takes the third and fourth digits: 1996 gives "96" and 2004
  // gives "04". It relies on a four-digit year.
  stamp.Append(SubString(NumberToText(date.year), 3, 2).View());
  return StoreInto(stamp, 8);
}

void AddNodeStats(DailyTotals& totals, const NodeStatsFields& node) {
  // Each figure is widened to 64 bits before it is added, so large 32-bit counts from several
  // nodes don't wrap; a negative figure lowers its sum.
  totals.CallsToday += node.CallsToday;
  totals.DownToday += node.DownToday;
  totals.UpToday += node.UpToday;
  totals.CallsYesterday += node.CallsYesterday;
  totals.DownYesterday += node.DownYesterday;
  totals.UpYesterday += node.UpYesterday;
}

bool ReadNodeStats(const FileContext& files, const CountedString& data_path, unsigned n,
                   NodeStatsRecord& record, RunFailure* failure) {
  RecordFile file;
  // Each step runs only if the one before succeeded, and a failed close makes the whole read fail.
  return file.Open(files, NodeStatsName(data_path, n).View(), kNodeStatsRecordSize,
                   FileSite::kNodeStats, failure) &&
         file.ReadRecord(record.data(), failure) && file.Close(failure);
}

}  // namespace quibtrak
