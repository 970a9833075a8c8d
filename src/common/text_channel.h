// TextChannel: line-oriented text output with CR LF line ends. The console is
// standard output and hands every write over at once; the report file
// collects its text in a buffer and writes it in large blocks.
// HeaderReader: the operator's header file read line by line.
#ifndef QUIBTRAK_COMMON_TEXT_CHANNEL_H_
#define QUIBTRAK_COMMON_TEXT_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/counted_string.h"
#include "common/dos_name.h"
#include "common/run_error.h"

namespace quibtrak {

// An output channel: standard output or a created file.
struct TextChannel {
  int fd = -1;
  bool console = false;        // hand every write over at once
  FileSite site{};             // which file, for run-error locations
  HostName name;               // for failure reasons
  std::string pending;         // text not yet handed to the host
};

// Bytes the report collects before it is handed to the host.
constexpr size_t kReportWriteBlock = 64 * 1024;

// Binds channel to standard output.
void OpenConsole(TextChannel& channel);

// Creates or truncates the file name and binds channel to it; a failure ends
// the run.
void CreateTextFile(TextChannel& channel, std::string_view name, FileSite site);

// Appends text.
void WriteText(TextChannel& channel, std::string_view text);

// Appends text and a line end (CR LF).
void WriteLine(TextChannel& channel, std::string_view text);

// Hands all pending text to the host.
void FlushChannel(TextChannel& channel);

// Flushes and closes the channel (the console's standard output stays open).
void CloseChannel(TextChannel& channel);

// An open header file and its read position.
struct HeaderReader {
  int fd = -1;
  HostName name;
  std::unique_ptr<uint8_t[]> buffer;
  size_t filled = 0;   // bytes in buffer
  size_t next = 0;     // index of the next unread byte
  bool ended = false;  // the physical end or a 0x1A has been reached
};

// Opens the existing text file name read-only. Returns false when it cannot
// be opened, for any reason.
bool OpenHeaderReader(HeaderReader& reader, std::string_view name);

// True at the physical end of the file or at a byte 0x1A.
bool HeaderAtEnd(HeaderReader& reader);

// Reads one line: up to a CR (an LF right after it belongs to the line end)
// or the end. A lone LF is an ordinary character. Of a longer line the first
// 255 characters are returned and the rest skipped.
CountedString ReadHeaderLine(HeaderReader& reader);

// Closes the header file.
void CloseHeaderReader(HeaderReader& reader);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_TEXT_CHANNEL_H_
