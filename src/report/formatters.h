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

// The first 5 characters of s (the baud column); shorter text unchanged.
CountedString CutToFive(const CountedString& s);

// The decimal text of n, with a "0" in front when it is one digit long.
CountedString FormatTwoDigits(uint16_t n);

// s cut or padded with spaces to exactly width characters.
CountedString PadOrCut(const CountedString& s, uint8_t width);

// "(dupr sc)" style flags: "d", "u", "p", "r", "s" or "-" each, then "c"
// (either C flag), else "w", else "-", in parentheses.
CountedString FormatActions(const CallerFields& r);

// A size in kilobytes or megabytes of 1000, cut, never rounded, at least 5
// characters: "  -  " for 0, "  0kb", "654kb", "1.2mb", " 12mb", ...
CountedString FormatSize(int32_t v);

// v grouped in threes with commas (the sign in front of the digits), with
// spaces in front to width + 1 characters when it fits in width, unchanged
// when it does not.
CountedString FormatThousands(int64_t v, int16_t width);

// s with every "@" that begins a display code (as DisplayCodeAt tells)
// written as "?"; every other "@" stays. Keeps callers' texts from acting on
// the screen.
CountedString MaskDisplayCodes(const CountedString& s);

// The same in place, over the `length` characters at `text`.
void MaskDisplayCodesIn(char* text, size_t length);

// The four lines of the totals box: its top, today's and yesterday's figures
// (uploads, downloads, calls; each FormatThousands to its column), its
// bottom.
std::array<CountedString, 4> FormatTotalsBox(const DailyTotals& totals);

// Most characters FormatSize gives ("-2147483648").
constexpr size_t kMaxSizeText = 11;

// Writes FormatSize(`v`) at `out` (room for kMaxSizeText characters) and
// returns the end of it.
char* AppendSizeText(char* out, int32_t v);

// Most characters of a caller row: 5 + 3 + 15 + 21 + 11 + 8 + 11 + 11 and
// the seven separators.
constexpr size_t kMaxCallerRowLength = 92;

// Room a caller row is written into: more than the row, since columns are
// copied in fixed-size pieces and then cut.
constexpr size_t kCallerRowRoom = 160;

// Writes the report row of the caller record at `record` (kCallerRecordSize
// bytes) at `out`, which has room for kCallerRowRoom characters, and returns
// its length. The row: CutToFive(Baud), FormatTwoDigits(NodeNumber),
// PadOrCut(Handle, 15), PadOrCut(Location, 21), the first five characters of
// TimeOn, "-" and those of TimeOff, FormatActions, FormatSize(Up) and
// FormatSize(Down), one space between columns. Each text the caller typed
// has its display codes masked (MaskDisplayCodes) within its column.
size_t FormatCallerRowInto(const uint8_t* record, char* out);

}  // namespace quibtrak

#endif  // QUIBTRAK_REPORT_FORMATTERS_H_
