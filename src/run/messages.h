// The status messages the program shows on the console, M1 to M7 (doc/console.md
// has the key: each text, when it is written, its line end). Each is written
// after kStatusPrefix: the byte 0xFE (a small filled square in code page 437)
// and one space.
#ifndef QUIBTRAK_RUN_MESSAGES_H_
#define QUIBTRAK_RUN_MESSAGES_H_

#include <string_view>

#include "common/counted_string.h"

#include "run/console.h"

namespace quibtrak {

// The prefix of every status message.
inline constexpr std::string_view kStatusPrefix = "\xFE ";

// M1, with a line end: the argument count is not two; the run ends.
inline constexpr std::string_view kMessageSyntax =
    "Syntax: QuibTrak.Exe <Node> <NumberOfCallers>";
// M2, with a line end: SYSTEM is unset or empty; the run ends.
inline constexpr std::string_view kMessageNoSystem =
    "Error! Your system enviroment has not been set (eg. SET SYSTEM=C:\\BBS\\).";
// M3, with a line end: the caller log cannot be opened; the run ends.
inline constexpr std::string_view kMessageNoCallerLog = "Lastcall.Dat not found!";
// M4, with a line end: the caller log is open, its records are read next.
inline constexpr std::string_view kMessageGettingCallers = "Getting lastcallers...";
// M5, with a line end: the operator's header file opened and is copied next.
inline constexpr std::string_view kMessageUsingHeader = "Using QuibTrak.Hdr as Header.";
// M6, with a line end: the header file does not open; the default header
// line is written instead.
inline constexpr std::string_view kMessageDefaultHeader =
    "Header-file (QuibTrak.Hdr) not found, using default header.";
// M7, without a line end: the caller rows are written, the statistics are
// read next; the stale-node notices and kOk follow on its line.
inline constexpr std::string_view kMessageCollectingStats = "Collecting Stats...";

// "Node#<n> not up-to-date...": written, without a line end, on M7's line for
// each node `n` whose statistics are not dated today.
CountedString StaleNodeNotice(unsigned n);

// The text that closes M7's line, after the stale-node notices; a line end
// follows it.
inline constexpr std::string_view kOk = "Ok";

// Writes kStatusPrefix, `text` (cut to 253 characters) and a line end on
// `console` in one write.
void WriteStatus(ConsoleChannel& console, std::string_view text);

// Writes kStatusPrefix and `text` (cut to 253 characters) on `console` in one
// write, without a line end.
void WriteStatusText(ConsoleChannel& console, std::string_view text);

}  // namespace quibtrak

#endif  // QUIBTRAK_RUN_MESSAGES_H_
