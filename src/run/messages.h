// The status messages the program shows on the console. Each begins with the
// byte 0xFE (a small filled square in code page 437) and one space.
#ifndef QUIBTRAK_RUN_MESSAGES_H_
#define QUIBTRAK_RUN_MESSAGES_H_

#include <string_view>

#include "common/counted_string.h"

#include "run/console.h"

namespace quibtrak {

// The prefix of every status message.
inline constexpr std::string_view kStatusPrefix = "\xFE ";

// M1: the argument count is wrong.
inline constexpr std::string_view kMessageSyntax =
    "Syntax: QuibTrak.Exe <Node> <NumberOfCallers>";
// M2: SYSTEM is unset or empty.
inline constexpr std::string_view kMessageNoSystem =
    "Error! Your system enviroment has not been set (eg. SET SYSTEM=C:\\BBS\\).";
// M3: the caller log cannot be opened.
inline constexpr std::string_view kMessageNoCallerLog = "Lastcall.Dat not found!";
// M4: the caller log is open.
inline constexpr std::string_view kMessageGettingCallers = "Getting lastcallers...";
// M5: the operator's header file is used.
inline constexpr std::string_view kMessageUsingHeader = "Using QuibTrak.Hdr as Header.";
// M6: there is no header file.
inline constexpr std::string_view kMessageDefaultHeader =
    "Header-file (QuibTrak.Hdr) not found, using default header.";
// M7: the statistics are read next (no line end follows).
inline constexpr std::string_view kMessageCollectingStats = "Collecting Stats...";

// "Node#<n> not up-to-date...": written, without a line end, on M7's line for
// each node `n` whose statistics are not dated today.
CountedString StaleNodeNotice(unsigned n);

// The text that closes M7's line, after the stale-node notices; a line end
// follows it.
inline constexpr std::string_view kOk = "Ok";

// Writes the prefix, `text` and a line end on the console in one write.
void WriteStatus(ConsoleChannel& console, std::string_view text);

// Writes the prefix and `text` on the console, without a line end.
void WriteStatusText(ConsoleChannel& console, std::string_view text);

}  // namespace quibtrak

#endif  // QUIBTRAK_RUN_MESSAGES_H_
