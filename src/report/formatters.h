// The column formatters of the report: pure functions from record fields to
// column text of a known width.
#ifndef QUIBTRAK_REPORT_FORMATTERS_H_
#define QUIBTRAK_REPORT_FORMATTERS_H_

#include <cstdint>

#include "bbsfiles/caller_log.h"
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

// s with every "@" that begins a display code written as "?": "@X" or "@x"
// and two hexadecimal digits, or "@", letters, digits or ":" and a closing
// "@". Every other "@" stays. Keeps callers' texts from acting on the screen.
CountedString MaskDisplayCodes(const CountedString& s);

// Appends text to row with its display codes masked as MaskDisplayCodes
// would mask text alone.
void AppendMasked(CountedString& row, const CountedString& text);

}  // namespace quibtrak

#endif  // QUIBTRAK_REPORT_FORMATTERS_H_
