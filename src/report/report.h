// The last-callers report "quibtrak.pcb": the operator's header (or the
// default header line), the column titles and rule, one row per caller with
// the last caller first, the totals box, and a closing line.
#ifndef QUIBTRAK_REPORT_REPORT_H_
#define QUIBTRAK_REPORT_REPORT_H_

#include <string_view>

#include "bbsfiles/caller_log.h"
#include "common/counted_string.h"
#include "common/dos_name.h"
#include "common/run_error.h"
#include "common/text_channel.h"
#include "report/daily_totals.h"

namespace quibtrak {

// The report's file name, in the current directory.
inline constexpr std::string_view kReportName = "quibtrak.pcb";

// The operator's header file, in the current directory.
inline constexpr std::string_view kHeaderName = "quibtrak.hdr";

// The header line written when there is no header file.
inline constexpr std::string_view kDefaultHeader =
    "@X07@CLS@@X26  Quibtrakery v1.0beta by marlhook/tarn42 - Lastcaller Util"
    " for System/X v1.2+ @X07";

// The column titles line.
inline constexpr std::string_view kColumnTitles =
    "@X06 baud nd handle          location/group        ontime      actions  up"
    "    down";

// The rule under the titles, one dash run per column.
inline constexpr std::string_view kRule =
    "@X01----- -- --------------- --------------------- ----------- -------- "
    "----- -----@X07";

// The closing line's text: the single byte 0x01.
inline constexpr std::string_view kClosingLine = "\x01";

// The report row of one caller record (FormatCallerRowInto). The texts
// callers typed carry no display code into it.
CountedString FormatCallerRow(const CallerRecord& record);

// Which header block the report got.
enum class HeaderUse {
  kNotReached,      // the report could not be created
  kOperatorHeader,  // the operator's header file was copied
  kDefaultHeader,   // there is no header file: the default header line
};

// Creates the report, writes the header block (the operator's header file
// when it opens, else the default header line), the titles, the rule and one
// row per caller popped off the stack, leaving the stack empty and the
// report open. Both files are in the current directory; drives is handed on
// to the name mapping. *header tells which header block was written, also
// when a later step failed. A header file that is the report itself reads as
// empty.
[[nodiscard]] bool WriteReport(CallerStack& stack, const DriveMap& drives,
                               TextChannel& report, HeaderUse* header,
                               RunFailure* failure);

// Writes the four lines of the totals box.
[[nodiscard]] bool WriteTotalsBox(TextChannel& report, const DailyTotals& totals,
                                  RunFailure* failure);

// Writes the closing line and closes the report.
[[nodiscard]] bool FinishReport(TextChannel& report, RunFailure* failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_REPORT_REPORT_H_
