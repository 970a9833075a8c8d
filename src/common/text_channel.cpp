#include "common/text_channel.h"

#include <cstring>

#include "common/dos_file.h"

namespace quibtrak {

namespace {

// Bytes of a channel's buffer: a full block and room for one more line.
constexpr size_t kChannelBuffer = kReportWriteBlock + kLineRoom + 2;

// The line end.
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void TextChannel::WritePending() {
  if (pending_ == 0) return;
  const std::string_view text(buffer_.get(), pending_);
  pending_ = 0;
  if (console_) {
    HostWriteStandardOutput(text);
    return;
  }
  HostFailure failure;
  if (!HostWrite(file_, text, &failure)) {
    FailHostCall(ErrorSite{site_, FileOp::kWrite}, name_, failure);
  }
}

void TextChannel::AfterWrite() {
  if (console_ || pending_ >= kReportWriteBlock) WritePending();
}

void TextChannel::EnsureBuffer() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kChannelBuffer);
}

void TextChannel::Append(std::string_view bytes) {
  EnsureBuffer();
  while (!bytes.empty()) {
    if (pending_ == kChannelBuffer) WritePending();
    const size_t room = kChannelBuffer - pending_;
    const size_t count = bytes.size() < room ? bytes.size() : room;
    std::memcpy(buffer_.get() + pending_, bytes.data(), count);
    pending_ += count;
    bytes.remove_prefix(count);
  }
}

void OpenConsole(TextChannel& channel) {
  channel.file_ = HostStandardOutput();
  channel.console_ = true;
  channel.pending_ = 0;
}

void CreateTextFile(TextChannel& channel, std::string_view name, FileSite site,
                    const DriveMap& drives) {
  OpenDosFile(name, OpenMode::kCreate, drives, site, &channel.file_,
              &channel.name_);
  channel.console_ = false;
  channel.site_ = site;
  channel.pending_ = 0;
  channel.EnsureBuffer();
}

void WriteText(TextChannel& channel, std::string_view text) {
  channel.Append(text);
  channel.AfterWrite();
}

void WriteLine(TextChannel& channel, std::string_view text) {
  channel.Append(text);
  channel.Append(kLineEnd);
  channel.AfterWrite();
}

char* TextChannel::MakeRoom(size_t most) {
  EnsureBuffer();
  if (most > kLineRoom) most = kLineRoom;
  if (kChannelBuffer - pending_ < most + kLineEnd.size()) WritePending();
  return buffer_.get() + pending_;
}

void FlushChannel(TextChannel& channel) {
  if (!channel.console_) channel.WritePending();
}

void CloseChannel(TextChannel& channel) {
  if (channel.console_) return;
  channel.WritePending();
  HostFailure failure;
  if (!HostClose(channel.file_, &failure)) {
    FailHostCall(ErrorSite{channel.site_, FileOp::kClose}, channel.name_,
                 failure);
  }
}

namespace {

// Bytes of the header file read at once.
constexpr size_t kHeaderReadBlock = 64 * 1024;

// The byte DOS text files may end with.
constexpr uint8_t kEndOfFile = 0x1A;

}  // namespace

bool HeaderReader::Fill() {
  if (ended_) return false;
  if (next_ < filled_) return true;
  size_t got = 0;
  HostFailure failure;
  if (!HostRead(file_, buffer_.get(), kHeaderReadBlock, &got, &failure)) {
    FailHostCall(ErrorSite{FileSite::kHeader, FileOp::kRead}, name_, failure);
  }
  filled_ = got;
  next_ = 0;
  if (got == 0) ended_ = true;
  return got > 0;
}

int HeaderReader::Peek() {
  if (!Fill()) return -1;
  const uint8_t byte = buffer_[next_];
  if (byte == kEndOfFile) {
    ended_ = true;
    return -1;
  }
  return byte;
}

bool OpenHeaderReader(HeaderReader& reader, std::string_view name,
                      const DriveMap& drives) {
  int number = 0;
  std::string reason;
  if (!TryOpenDosFile(name, OpenMode::kReadOnly, drives, &reader.file_,
                      &reader.name_, &number, &reason)) {
    return false;
  }
  reader.buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kHeaderReadBlock);
  reader.filled_ = 0;
  reader.next_ = 0;
  reader.ended_ = false;
  return true;
}

bool HeaderAtEnd(HeaderReader& reader) { return reader.Peek() < 0; }

CountedString ReadHeaderLine(HeaderReader& reader) {
  uint8_t line[CountedString::kCapacity];
  size_t length = 0;
  for (int byte = reader.Peek(); byte >= 0; byte = reader.Peek()) {
    ++reader.next_;
    if (byte == '\r') {
      if (reader.Peek() == '\n') ++reader.next_;
      break;
    }
    if (length < sizeof line) line[length++] = static_cast<uint8_t>(byte);
  }
  return CountedString(line, length);
}

void CloseHeaderReader(HeaderReader& reader) {
  reader.buffer_.reset();
  HostFailure failure;
  if (!HostClose(reader.file_, &failure)) {
    FailHostCall(ErrorSite{FileSite::kHeader, FileOp::kClose}, reader.name_,
                 failure);
  }
}

}  // namespace quibtrak
