// The last-callers report "quibtrak.pcb": the operator's header (or the
// default header line), the column titles and rule, one row per caller with
// the last caller first, the totals box, and a closing line.
#ifndef QUIBTRAK_REPORT_REPORT_H_
#define QUIBTRAK_REPORT_REPORT_H_

#include <string_view>

#include "bbsfiles/caller_log.h"
#include "bbsfiles/node_stats.h"
#include "common/counted_string.h"
#include "common/file_owner.h"
#include "common/text_channel.h"
#include "errors/run_error.h"
#include "report/caller_rows.h"
#include "report/header_reader.h"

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

// Creates the report in the current directory, its name found through
// `files`, into `report`.
[[nodiscard]] bool CreateReport(const FileContext& files, TextChannel& report,
                                RunFailure* failure);

// True when a header file of user id `owner`'s may be shown to the callers:
// it is root's, the user running's, the BBS's own user's (`bbs`, the owner
// of the node configuration) or the current directory's owner's.
bool IsTrustedHeaderOwner(uint32_t owner, const FileOwner& bbs);

// How the search for the operator's header went at one name.
enum class HeaderChoice {
  kOpened,      // the header is open, to be copied
  kPassedOver,  // the name belongs to an owner not trusted; try the next
  kNone,        // no header: the default header line is written
};

// A name of the header file in the current directory: "quibtrak.hdr" in
// one letter case or another.
using HeaderName = FixedText<16>;

// Where the search for the operator's header stands between the calls of
// OpenHeaderFile.
struct HeaderSearch {
  bool started = false;  // the first name has been tried
  HeaderName after;      // the names after this one are tried next
  HeaderName passed;     // the name passed over last, and its owner
  uint32_t passed_owner = 0;
};

// Opens the operator's header file, in the current directory, into
// `header`: at the first call the name DOS's "quibtrak.hdr" maps onto (the
// exact name, else the first in byte order that differs only in letter
// case), after a name passed over the next such name in byte order. Where
// the host tells owners, a file (or a FIFO, a device, a directory, a link)
// that belongs to no trusted owner (IsTrustedHeaderOwner, `bbs`) is passed
// over unread, named with its owner in `*search`. kNone when the name found
// cannot be opened, for any reason, or there is none. A header file that is
// the report itself (a link to it) holds the earlier report: it reads as
// empty, as it would had the report been emptied before.
HeaderChoice OpenHeaderFile(const FileContext& files, const FileOwner& bbs,
                            HeaderReader& header, const TextChannel& report,
                            HeaderSearch* search);

// Copies the open header file line by line into the report and closes it.
[[nodiscard]] bool CopyHeaderFile(HeaderReader& header, TextChannel& report,
                                  RunFailure* failure);

// Writes the default header line, for a run without a header file.
[[nodiscard]] bool WriteDefaultHeader(TextChannel& report, RunFailure* failure);

// Writes the column titles, the rule and the rows made before (the last
// caller first; on DOS, each formatted from the stacked records as it is
// written), and releases them; hands what is written to the file, so
// that it stays there should the totals fail.
[[nodiscard]] bool WriteCallerRows(CallerRows& rows, TextChannel& report,
                                   RunFailure* failure);

// Writes the four lines of the totals box.
[[nodiscard]] bool WriteTotalsBox(TextChannel& report, const DailyTotals& totals,
                                  RunFailure* failure);

// Writes the closing line and closes the report.
[[nodiscard]] bool FinishReport(TextChannel& report, RunFailure* failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_REPORT_REPORT_H_
