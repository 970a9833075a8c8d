// The status messages the program shows on the console. Each begins with the
// byte 0xFE (a small filled square in code page 437) and one space.
#ifndef QUIBTRAK_COMMON_MESSAGES_H_
#define QUIBTRAK_COMMON_MESSAGES_H_

#include <string_view>

#include "common/text_channel.h"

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

// Writes the prefix, text and a line end on the console in one write.
inline void WriteStatus(TextChannel& console, std::string_view text) {
  std::string line(kStatusPrefix);
  line.append(text);
  WriteLine(console, line);
}

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_MESSAGES_H_
