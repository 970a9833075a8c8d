/*
 * Builds the daily totals box: it reads one node's statistics at a time, adds those dated today to
 * a running DailyTotals, and formats the sums as four coloured lines. The caller makes the stamp
 * once with MakeTodayStamp, passes it to CollectNodeStats for each node, and formats the box after
 * the last one.
 */
#include "report/daily_totals.h"

#include "report/formatters.h"

namespace quibtrak {

CountedString MakeTodayStamp(const CalendarDate& date) {
  CountedString stamp = FormatTwoDigits(static_cast<uint16_t>(date.month));
  stamp.Append("-");
  stamp.Append(FormatTwoDigits(static_cast<uint16_t>(date.day)).View());
  stamp.Append("-");
  // The year is cut as text, from its third character, so 2004 gives "04" with its zero kept.
  stamp.Append(SubString(NumberToText(date.year), 3, 2).View());
  return StoreInto(stamp, 8);
}

void AddNodeStats(DailyTotals& totals, const NodeStatsFields& node) {
  totals.CallsToday += node.CallsToday;
  totals.DownToday += node.DownToday;
  totals.UpToday += node.UpToday;
  totals.CallsYesterday += node.CallsYesterday;
  totals.DownYesterday += node.DownYesterday;
  totals.UpYesterday += node.UpYesterday;
}

namespace {

// One figures line of the box: label is "  today  " or "yesterday".
CountedString FiguresLine(std::string_view label, int64_t up, int64_t down,
                          int64_t calls) {
  // Both labels are nine characters and each figure fills one character more than the width
  // passed, so the bars line up with the borders until a number outgrows its column.
  CountedString line("@X01|@X06");
  line.Append(label);
  line.Append("@X01|@X06 UL: ");
  line.Append(FormatThousands(up, 15).View());
  line.Append(" @X01|@X06 DL: ");
  line.Append(FormatThousands(down, 17).View());
  line.Append(" @X01|@X06 calls: ");
  line.Append(FormatThousands(calls, 9).View());
  line.Append(" @X01|");
  return line;
}

}  // namespace

std::array<CountedString, 4> FormatTotalsBox(const DailyTotals& totals) {
  return {
      CountedString("@X01.---------v----------------------v-------------------"
                    "-----v-------------------."),
      FiguresLine("  today  ", totals.UpToday, totals.DownToday, totals.CallsToday),
      FiguresLine("yesterday", totals.UpYesterday, totals.DownYesterday,
                  totals.CallsYesterday),
      CountedString("@X01`---------^----------------------^-------------------"
                    "-----^-------------------'@X07"),
  };
}

CountedString StaleNodeNotice(unsigned n) {
  CountedString notice("Node#");
  notice.Append(NumberToText(n).View());
  notice.Append(" not up-to-date...");
  return notice;
}

bool CollectNodeStats(const CountedString& data_path, unsigned n,
                      const CountedString& today_stamp, const FileContext& files,
                      DailyTotals* totals, bool* current, RunFailure* failure) {
  NodeStatsRecord record;
  // A failed read returns before *totals or *current is touched.
  if (!ReadNodeStats(files, data_path, n, record, failure)) return false;
  const NodeStatsFields node = DecodeNodeStats(record);
  *current = node.StatsDate == today_stamp;
  // A node with another date is no failure: the result is still true, and only *current tells the
  // caller to give the notice.
  if (*current) AddNodeStats(*totals, node);
  return true;
}

}  // namespace quibtrak
