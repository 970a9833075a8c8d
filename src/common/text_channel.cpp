#include "common/text_channel.h"

#include <cstring>

#include "common/dos_file.h"

namespace quibtrak {

namespace {

// The line end.
constexpr std::string_view kLineEnd = "\r\n";

// Appends bytes to the pending text of channel, handing text over whenever
// the buffer is full.
bool Append(TextChannel& channel, std::string_view bytes, RunFailure* failure) {
  while (!bytes.empty()) {
    if (channel.pending == sizeof channel.buffer && !FlushChannel(channel, failure)) {
      return false;
    }
    const size_t room = sizeof channel.buffer - channel.pending;
    const size_t count = bytes.size() < room ? bytes.size() : room;
    std::memcpy(channel.buffer + channel.pending, bytes.data(), count);
    channel.pending += count;
    bytes.remove_prefix(count);
  }
  return true;
}

// After a write: a full block is handed over.
bool AfterWrite(TextChannel& channel, RunFailure* failure) {
  return channel.pending < kReportWriteBlock || FlushChannel(channel, failure);
}

}  // namespace

void WriteText(ConsoleChannel&, std::string_view text) { HostWriteStandardOutput(text); }

void WriteLine(ConsoleChannel&, std::string_view text) {
  // One hand-over for the line and its end.
  char line[CountedString::kCapacity + 2];
  if (text.size() <= CountedString::kCapacity) {
    std::memcpy(line, text.data(), text.size());
    std::memcpy(line + text.size(), kLineEnd.data(), kLineEnd.size());
    HostWriteStandardOutput(std::string_view(line, text.size() + kLineEnd.size()));
    return;
  }
  HostWriteStandardOutput(text);
  HostWriteStandardOutput(kLineEnd);
}

bool CreateTextFile(TextChannel& channel, std::string_view name, FileSite site,
                    const DriveMap& drives, RunFailure* failure) {
  channel.site = site;
  channel.pending = 0;
  return OpenDosFile(name, OpenMode::kCreate, drives, site, &channel.file, &channel.name,
                     failure);
}

bool WriteText(TextChannel& channel, std::string_view text, RunFailure* failure) {
  return Append(channel, text, failure) && AfterWrite(channel, failure);
}

bool WriteLine(TextChannel& channel, std::string_view text, RunFailure* failure) {
  return Append(channel, text, failure) && Append(channel, kLineEnd, failure) &&
         AfterWrite(channel, failure);
}

bool FlushChannel(TextChannel& channel, RunFailure* failure) {
  if (channel.pending == 0) return true;
  const std::string_view text(channel.buffer, channel.pending);
  channel.pending = 0;
  HostFailure host;
  if (!HostWrite(channel.file, text, &host)) {
    return FailHostCall(channel.site, FileOp::kWrite, channel.name, host, failure);
  }
  return true;
}

bool CloseChannel(TextChannel& channel, RunFailure* failure) {
  if (!FlushChannel(channel, failure)) return false;
  HostFailure host;
  if (!HostClose(channel.file, &host)) {
    return FailHostCall(channel.site, FileOp::kClose, channel.name, host, failure);
  }
  return true;
}

namespace {

// The byte DOS text files may end with.
constexpr uint8_t kEndOfFile = 0x1A;

// Makes sure a byte is buffered unless the file has ended: *more false at
// the end.
bool Fill(HeaderReader& reader, bool* more, RunFailure* failure) {
  *more = false;
  if (reader.ended) return true;
  if (reader.next < reader.filled) {
    *more = true;
    return true;
  }
  size_t got = 0;
  HostFailure host;
  if (!HostRead(reader.file, reader.buffer, sizeof reader.buffer, &got, &host)) {
    return FailHostCall(FileSite::kHeader, FileOp::kRead, reader.name, host, failure);
  }
  reader.filled = got;
  reader.next = 0;
  if (got == 0) reader.ended = true;
  *more = got > 0;
  return true;
}

// *byte: the next byte without taking it, or -1 at the end (a 0x1A counts
// as the end).
bool Peek(HeaderReader& reader, int* byte, RunFailure* failure) {
  bool more = false;
  if (!Fill(reader, &more, failure)) return false;
  *byte = -1;
  if (!more) return true;
  if (reader.buffer[reader.next] == kEndOfFile) {
    reader.ended = true;
    return true;
  }
  *byte = reader.buffer[reader.next];
  return true;
}

}  // namespace

bool OpenHeaderReader(HeaderReader& reader, std::string_view name,
                      const DriveMap& drives) {
  reader.filled = 0;
  reader.next = 0;
  reader.ended = false;
  RunFailure ignored;
  return OpenDosFile(name, OpenMode::kReadOnly, drives, FileSite::kHeader, &reader.file,
                     &reader.name, &ignored);
}

void EndHeader(HeaderReader& reader) { reader.ended = true; }

bool HeaderAtEnd(HeaderReader& reader, bool* at_end, RunFailure* failure) {
  int byte = -1;
  if (!Peek(reader, &byte, failure)) return false;
  *at_end = byte < 0;
  return true;
}

bool ReadHeaderLine(HeaderReader& reader, CountedString* line, RunFailure* failure) {
  uint8_t text[CountedString::kCapacity];
  size_t length = 0;
  int byte = -1;
  for (;;) {
    if (!Peek(reader, &byte, failure)) return false;
    if (byte < 0) break;
    ++reader.next;
    if (byte == '\r') {
      if (!Peek(reader, &byte, failure)) return false;
      if (byte == '\n') ++reader.next;
      break;
    }
    if (length < sizeof text) text[length++] = static_cast<uint8_t>(byte);
  }
  *line = CountedString(text, length);
  return true;
}

bool CloseHeaderReader(HeaderReader& reader, RunFailure* failure) {
  HostFailure host;
  if (!HostClose(reader.file, &host)) {
    return FailHostCall(FileSite::kHeader, FileOp::kClose, reader.name, host, failure);
  }
  return true;
}

}  // namespace quibtrak
