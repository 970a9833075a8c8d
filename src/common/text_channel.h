// Text output with CR LF line ends: the console (standard output, every
// write handed over at once) and text files (the report, collected in a
// buffer and written in large blocks). HeaderReader: the operator's header
// file read line by line.
#ifndef QUIBTRAK_COMMON_TEXT_CHANNEL_H_
#define QUIBTRAK_COMMON_TEXT_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/counted_string.h"
#include "common/dos_name.h"
#include "common/host.h"
#include "common/run_error.h"

namespace quibtrak {

// Bytes a text file collects before they are handed to the host.
#ifdef QUIBTRAK_HOST_DOS
constexpr size_t kReportWriteBlock = 2048;
#else
constexpr size_t kReportWriteBlock = 64 * 1024;
#endif

// The longest line ReserveLine gives room for, line end not counted.
constexpr size_t kLineRoom = 512;

// The console: standard output. Every write is handed over at once, so that
// all that was written is there, in order, whenever the run ends; a console
// nobody reads any more does not stop the run.
struct ConsoleChannel {};

// Appends `text` on the console.
void WriteText(ConsoleChannel& console, std::string_view text);

// Appends `text` and a line end (CR LF) on the console.
void WriteLine(ConsoleChannel& console, std::string_view text);

// A text file being written. Its fields are kept by the functions below.
struct TextChannel {
  TextChannel() = default;
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;

  HostFile file;
  FileSite site{};      // which file, for run-error locations
  MappedPath name;      // for failure reasons
  size_t pending = 0;   // bytes in buffer not yet handed over
  // A full block and room for one more line and its end.
  char buffer[kReportWriteBlock + kLineRoom + 2];
};

// Creates the file `name` and binds `channel` to it.
[[nodiscard]] bool CreateTextFile(TextChannel& channel, std::string_view name,
                                  FileSite site, const DriveMap& drives,
                                  RunFailure* failure);

// Appends `text`.
[[nodiscard]] bool WriteText(TextChannel& channel, std::string_view text,
                             RunFailure* failure);

// Appends `text` and a line end (CR LF).
[[nodiscard]] bool WriteLine(TextChannel& channel, std::string_view text,
                             RunFailure* failure);

// Hands the pending text over to the host.
[[nodiscard]] bool FlushChannel(TextChannel& channel, RunFailure* failure);

// `*room`: where a line of at most `most` characters (`most` at most kLineRoom)
// goes after the pending text. The caller writes the line there and hands
// its length to CommitLine before any other write.
[[nodiscard]] inline bool ReserveLine(TextChannel& channel, size_t most, char** room,
                                      RunFailure* failure) {
  if (channel.pending + most > kReportWriteBlock &&
      !FlushChannel(channel, failure)) {
    return false;
  }
  *room = channel.buffer + channel.pending;
  return true;
}

// Appends the `length` characters written at ReserveLine's room and a line
// end.
[[nodiscard]] inline bool CommitLine(TextChannel& channel, size_t length,
                                     RunFailure* failure) {
  char* const end = channel.buffer + channel.pending + length;
  end[0] = '\r';
  end[1] = '\n';
  channel.pending += length + 2;
  return channel.pending < kReportWriteBlock || FlushChannel(channel, failure);
}

// Flushes and closes the channel.
[[nodiscard]] bool CloseChannel(TextChannel& channel, RunFailure* failure);

// Bytes of the header file read at once.
#ifdef QUIBTRAK_HOST_DOS
constexpr size_t kHeaderReadBlock = 1024;
#else
constexpr size_t kHeaderReadBlock = 64 * 1024;
#endif

// An open header file and its read position. Its fields are kept by the
// functions below.
struct HeaderReader {
  HeaderReader() = default;
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;

  HostFile file;
  MappedPath name;
  size_t filled = 0;    // bytes in buffer
  size_t next = 0;      // index of the next unread byte
  bool ended = false;   // the physical end or a 0x1A has been reached
  uint8_t buffer[kHeaderReadBlock];
};

// Opens the existing text file `name` read-only. Returns false when it cannot
// be opened, for any reason.
bool OpenHeaderReader(HeaderReader& reader, std::string_view name,
                      const DriveMap& drives);

// Makes an open header read as empty from now on.
void EndHeader(HeaderReader& reader);

// `*at_end`: true at the physical end of the file or at a byte 0x1A.
[[nodiscard]] bool HeaderAtEnd(HeaderReader& reader, bool* at_end, RunFailure* failure);

// Reads one line into `*line`: up to a CR (an LF right after it belongs to the
// line end) or the end. A lone LF is an ordinary character. Of a longer line
// the first 255 characters are kept and the rest skipped.
[[nodiscard]] bool ReadHeaderLine(HeaderReader& reader, CountedString* line,
                                  RunFailure* failure);

// Closes the header file.
[[nodiscard]] bool CloseHeaderReader(HeaderReader& reader, RunFailure* failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_TEXT_CHANNEL_H_
