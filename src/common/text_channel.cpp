#include "common/text_channel.h"

#include <unistd.h>

#include <cerrno>

#include "common/host_file.h"

namespace quibtrak {

namespace {

// Hands the pending text of a file channel over, ending the run on failure.
void WritePending(TextChannel& channel) {
  if (channel.pending.empty()) return;
  if (!WriteAll(channel.fd, channel.pending)) {
    const int err = errno;
    RunError(kErrorShortWrite, ErrorSite{channel.site, FileOp::kWrite},
             FailureReason(channel.name, HostReason(err)));
  }
  channel.pending.clear();
}

// After a write: the console hands its text over at once (a console that
// nobody reads any more, a closed pipe say, does not stop the run); a file
// channel once its buffer is full.
void AfterWrite(TextChannel& channel) {
  if (channel.console) {
    WriteAll(channel.fd, channel.pending);
    channel.pending.clear();
  } else if (channel.pending.size() >= kReportWriteBlock) {
    WritePending(channel);
  }
}

}  // namespace

void OpenConsole(TextChannel& channel) {
  channel.fd = STDOUT_FILENO;
  channel.console = true;
  channel.pending.clear();
}

void CreateTextFile(TextChannel& channel, std::string_view name,
                    FileSite site) {
  OpenedFile opened = OpenDosFile(name, OpenMode::kCreate);
  if (opened.fd < 0) {
    RunError(opened.error_number, ErrorSite{site, FileOp::kCreate},
             opened.reason);
  }
  channel.fd = opened.fd;
  channel.console = false;
  channel.site = site;
  channel.name = std::move(opened.name);
  channel.pending.clear();
  channel.pending.reserve(kReportWriteBlock + 512);
}

void WriteText(TextChannel& channel, std::string_view text) {
  channel.pending.append(text);
  AfterWrite(channel);
}

void WriteLine(TextChannel& channel, std::string_view text) {
  channel.pending.append(text);
  channel.pending.append("\r\n");
  AfterWrite(channel);
}

void FlushChannel(TextChannel& channel) {
  if (!channel.console) WritePending(channel);
}

void CloseChannel(TextChannel& channel) {
  if (channel.console) return;
  WritePending(channel);
  const int fd = channel.fd;
  channel.fd = -1;
  if (close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    RunError(err == ENOSPC || err == EDQUOT || err == EIO ? kErrorShortWrite
                                                          : IoErrorNumber(err),
             ErrorSite{channel.site, FileOp::kClose},
             FailureReason(channel.name, HostReason(err)));
  }
}

namespace {

// Bytes of the header file read at once.
constexpr size_t kHeaderReadBlock = 64 * 1024;

// The byte DOS text files may end with.
constexpr uint8_t kEndOfFile = 0x1A;

// Makes sure a byte is buffered unless the file has ended; returns false at
// the end.
bool FillHeader(HeaderReader& reader) {
  if (reader.ended) return false;
  if (reader.next < reader.filled) return true;
  ssize_t n;
  do {
    n = read(reader.fd, reader.buffer.get(), kHeaderReadBlock);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int err = errno;
    RunError(IoErrorNumber(err), ErrorSite{FileSite::kHeader, FileOp::kRead},
             FailureReason(reader.name, HostReason(err)));
  }
  reader.filled = static_cast<size_t>(n);
  reader.next = 0;
  if (n == 0) reader.ended = true;
  return n > 0;
}

// Returns the next byte without taking it, or -1 at the end (a 0x1A counts
// as the end).
int PeekHeader(HeaderReader& reader) {
  if (!FillHeader(reader)) return -1;
  const uint8_t byte = reader.buffer[reader.next];
  if (byte == kEndOfFile) {
    reader.ended = true;
    return -1;
  }
  return byte;
}

}  // namespace

bool OpenHeaderReader(HeaderReader& reader, std::string_view name) {
  OpenedFile opened = OpenDosFile(name, OpenMode::kReadOnly);
  if (opened.fd < 0) return false;
  reader.fd = opened.fd;
  reader.name = std::move(opened.name);
  reader.buffer = std::make_unique_for_overwrite<uint8_t[]>(kHeaderReadBlock);
  reader.filled = 0;
  reader.next = 0;
  reader.ended = false;
  return true;
}

bool HeaderAtEnd(HeaderReader& reader) { return PeekHeader(reader) < 0; }

CountedString ReadHeaderLine(HeaderReader& reader) {
  uint8_t line[CountedString::kCapacity];
  size_t length = 0;
  for (int byte = PeekHeader(reader); byte >= 0; byte = PeekHeader(reader)) {
    ++reader.next;
    if (byte == '\r') {
      if (PeekHeader(reader) == '\n') ++reader.next;
      break;
    }
    if (length < sizeof line) line[length++] = static_cast<uint8_t>(byte);
  }
  return CountedString(line, length);
}

void CloseHeaderReader(HeaderReader& reader) {
  const int fd = reader.fd;
  reader.fd = -1;
  reader.buffer.reset();
  if (close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    RunError(IoErrorNumber(err), ErrorSite{FileSite::kHeader, FileOp::kClose},
             FailureReason(reader.name, HostReason(err)));
  }
}

}  // namespace quibtrak
