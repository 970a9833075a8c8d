// The column formatters of the report: pure functions from record fields to
// column text of a known width.
#ifndef QUIBTRAK_REPORT_FORMATTERS_H_
#define QUIBTRAK_REPORT_FORMATTERS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "bbsfiles/caller_log.h"
#include "bbsfiles/node_stats.h"
#include "common/counted_string.h"

namespace quibtrak {

// v grouped in threes with commas (the sign in front of the digits), with
// spaces in front to width + 1 characters when it fits in width, unchanged
// when it does not.
CountedString FormatThousands(int64_t v, int16_t width);

// Writes "?" over every "@" of the `length` characters at `text` that begins a
// display code (as DisplayCodeAt tells); every other "@" stays. Keeps callers'
// texts from acting on the screen.
void MaskDisplayCodesIn(char* text, size_t length);

// The four lines of the totals box: its top, today's and yesterday's figures
// (uploads, downloads, calls; each FormatThousands to its column), its
// bottom.
std::array<CountedString, 4> FormatTotalsBox(const DailyTotals& totals);

// Most characters of a size column ("-2147483648").
constexpr size_t kMaxSizeText = 11;

// Writes the size column of `v` at `out` (room for kMaxSizeText characters)
// and returns the end of it: kilobytes or megabytes of 1000, cut, never
// rounded, at least 5 characters: "  -  " for 0, "  0kb", "654kb", "1.2mb",
// " 12mb", ...; ten digits or more, and a negative `v`, by the same rule on
// the decimal text.
char* AppendSizeText(char* out, int32_t v);

// Most characters of a caller row: 5 + 3 + 15 + 21 + 11 + 8 + 11 + 11 and
// the seven separators.
constexpr size_t kMaxCallerRowLength = 92;

// Room a caller row is written into: more than the row, since columns are
// copied in fixed-size pieces and then cut.
constexpr size_t kCallerRowRoom = 160;

// Writes the report row of the caller record at `record` (kCallerRecordSize
// bytes) at `out`, which has room for kCallerRowRoom characters, and returns
// its length. The row, one space between columns: the first five characters
// of Baud; NodeNumber in decimal, two digits at least; Handle and Location
// cut or padded with spaces to 15 and 21; the first five characters of
// TimeOn, "-" and those of TimeOff; the actions "(dupr" + "s" + "c" or "w",
// each letter "-" when its flag is 0 ("c" for either C flag); the size columns
// of Up and Down (AppendSizeText). Each text the caller typed has its display
// codes masked (MaskDisplayCodesIn) within its column.
size_t FormatCallerRowInto(const uint8_t* record, char* out);

// Writes the rows of the `count` caller records at `records` (at least one,
// kCallerRecordSize bytes each), the last one's first, each as
// FormatCallerRowInto writes it and ended with CR LF, at `out`, which has
// room for them and kCallerRowRoom beyond the last one's start. Returns the
// bytes written, and in `*last_row` those of the last row, its line end
// included.
size_t FormatCallerRows(const uint8_t* records, size_t count, char* out,
                        size_t* last_row);

}  // namespace quibtrak

#endif  // QUIBTRAK_REPORT_FORMATTERS_H_
