/*
 * Splits a DOS text file into lines without loading it whole. AtEnd and ReadLine look at the next
 * byte through Peek, which has Fill read another block once the buffer is used up. A read of zero
 * bytes and a 0x1A both set ended_, which then holds until the next Open. Failed reads and closes
 * are reported through RunFailure, while Open only answers false.
 */
#include "report/header_reader.h"

namespace quibtrak {

namespace {

// The byte DOS text files may end with.
constexpr uint8_t kEndOfFile = 0x1A;

}  // namespace

bool HeaderReader::Fill(bool* more, RunFailure* failure) {
  *more = false;
  // Tested before the buffer, so that bytes still buffered behind a 0x1A, or when ReadAsEmpty is
  // called, are not handed out.
  if (ended_) return true;
  if (next_ < filled_) {
    *more = true;
    return true;
  }
  size_t got = 0;
  HostFailure host;
  if (!HostRead(file_, buffer_, sizeof buffer_, &got, &host)) {
    return FailHostCall(FileSite::kHeader, FileOp::kRead, name_, host, failure);
  }
  filled_ = got;
  next_ = 0;
  if (got == 0) ended_ = true;
  *more = got > 0;
  return true;
}

bool HeaderReader::Peek(int* byte, RunFailure* failure) {
  bool more = false;
  if (!Fill(&more, failure)) return false;
  *byte = -1;
  if (!more) return true;
  if (buffer_[next_] == kEndOfFile) {
    ended_ = true;
    return true;
  }
  *byte = buffer_[next_];
  return true;
}

bool HeaderReader::Open(const FileContext& files, std::string_view name,
                        FileOwner* owner) {
  filled_ = 0;
  next_ = 0;
  ended_ = false;
  if (owner != nullptr) *owner = FileOwner();
  RunFailure ignored;
  if (!files.Open(name, OpenMode::kReadOnly, FileSite::kHeader, &file_, &name_,
                  &ignored)) {
    return false;
  }
  if (owner != nullptr) *owner = OwnerOfOpenFile(file_);
  // A FIFO, a device or a directory at the name is no header: it could hold
  // the run up for good, or never end.
  if (file_.regular) return true;
  HostFailure host;
  [[maybe_unused]] const bool closed = HostClose(file_, &host);
  return false;
}

bool HeaderReader::AtEnd(bool* at_end, RunFailure* failure) {
  int byte = -1;
  if (!Peek(&byte, failure)) return false;
  *at_end = byte < 0;
  return true;
}

bool HeaderReader::ReadLine(CountedString* line, RunFailure* failure) {
  uint8_t text[CountedString::kCapacity];
  size_t length = 0;
  int byte = -1;
  for (;;) {
    if (!Peek(&byte, failure)) return false;
    if (byte < 0) break;
    ++next_;
    if (byte == '\r') {
      // Peeks again instead of looking at buffer_[next_], since the LF may be the first byte of
      // the next block. When the CR is the last byte, Peek gives -1 and nothing more is taken.
      if (!Peek(&byte, failure)) return false;
      if (byte == '\n') ++next_;
      break;
    }
    if (length < sizeof text) text[length++] = static_cast<uint8_t>(byte);
  }
  *line = CountedString(text, length);
  return true;
}

bool HeaderReader::Close(RunFailure* failure) {
  HostFailure host;
  if (!HostClose(file_, &host)) {
    return FailHostCall(FileSite::kHeader, FileOp::kClose, name_, host, failure);
  }
  return true;
}

}  // namespace quibtrak
