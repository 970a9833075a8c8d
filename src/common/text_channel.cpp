/*
 * Collects text in buffer_ and hands it to the host in blocks, so that small writes cost few host
 * calls. Create binds the file, the write methods add at pending_, and Flush empties the buffer;
 * Close flushes before it closes. Failures are reported with the site and name that Create stored.
 */
#include "common/text_channel.h"

#include <cstring>

#include "common/dos_file.h"
#include "errors/error_numbers.h"
#include "replace/report_replace.h"

namespace quibtrak {

namespace {

// The line end.
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

bool TextChannel::Append(std::string_view bytes, RunFailure* failure) {
  while (!bytes.empty()) {
    // Flushes only when the whole buffer is full, beyond the block mark, so a short line crossing
    // that mark still goes out in one piece.
    if (pending_ == sizeof buffer_ && !Flush(failure)) return false;
    const size_t room = sizeof buffer_ - pending_;
    const size_t count = bytes.size() < room ? bytes.size() : room;
    std::memcpy(buffer_ + pending_, bytes.data(), count);
    pending_ += count;
    bytes.remove_prefix(count);
  }
  return true;
}

bool TextChannel::AfterWrite(RunFailure* failure) {
  // With a block of 65536, 65535 pending bytes wait and one more triggers the flush.
  return pending_ < kReportWriteBlock || Flush(failure);
}

bool TextChannel::Create(const FileContext& files, std::string_view name, FileSite site,
                         RunFailure* failure) {
  site_ = site;
  pending_ = 0;
  return files.Open(name, OpenMode::kCreate, site, &file_, &name_, failure);
}

bool TextChannel::WriteText(std::string_view text, RunFailure* failure) {
  return Append(text, failure) && AfterWrite(failure);
}

bool TextChannel::WriteLine(std::string_view text, RunFailure* failure) {
  return Append(text, failure) && Append(kLineEnd, failure) && AfterWrite(failure);
}

bool TextChannel::Flush(RunFailure* failure) {
  if (pending_ == 0) return true;
  const std::string_view text(buffer_, pending_);
  // Reset before the write: the view still covers the bytes, and text whose write fails is dropped
  // rather than sent again by a later Flush or Close.
  pending_ = 0;
  HostFailure host;
  if (!HostWrite(file_, text, &host)) {
    return FailHostCall(site_, FileOp::kWrite, name_, host, failure);
  }
  return true;
}

bool TextChannel::WriteFromStore(const HostRecordStore& store, uint64_t offset,
                                 uint64_t count, bool collect, RunFailure* failure) {
  if (collect) {
    // pending_ grows only after the load succeeds, so a refused move leaves the earlier pending
    // text intact.
    if (!HostLoadBytes(store, offset, reinterpret_cast<uint8_t*>(buffer_ + pending_),
                       static_cast<size_t>(count))) {
      return FailOnFile(site_, FileOp::kWrite, name_, kErrorHeapOverflow,
                        "the memory holding the text refused a move", failure);
    }
    pending_ += static_cast<size_t>(count);
    return true;
  }
  // Earlier text must reach the file first, or the store's bytes would land ahead of it.
  if (!Flush(failure)) return false;
  HostFailure host;
  if (!HostWriteFromStore(file_, store, offset, count, &host)) {
    return FailHostCall(site_, FileOp::kWrite, name_, host, failure);
  }
  return true;
}

bool TextChannel::Close(RunFailure* failure) {
  if (!Flush(failure)) return false;
  HostFailure host;
  if (!CloseReport(file_, &host)) {
    return FailHostCall(site_, FileOp::kClose, name_, host, failure);
  }
  return true;
}

}  // namespace quibtrak
