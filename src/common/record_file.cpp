#include "common/record_file.h"

#include <cstring>

#include "common/dos_file.h"

namespace quibtrak {

void RecordFile::Start(const HostFile& opened, size_t record_size,
                       FileSite site) {
  file_ = opened;
  record_size_ = record_size;
  site_ = site;
  position_ = 0;
  buffer_capacity_ = record_size > kRecordReadBlock ? record_size : kRecordReadBlock;
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(buffer_capacity_);
  buffered_ = 0;
  buffer_start_ = 0;
}

void RecordFile::Fail(FileOp op, const HostFailure& failure) const {
  FailHostCall(ErrorSite{site_, op}, name_, failure);
}

void RecordFile::FailShortRead() const {
  RunError(kErrorShortRead, ErrorSite{site_, FileOp::kRead},
           FailureReason(name_, "a read got less than a whole " +
                                    std::to_string(record_size_) +
                                    "-byte record"));
}

void OpenRecordFile(RecordFile& file, std::string_view name, size_t record_size,
                    FileSite site, const DriveMap& drives) {
  HostFile opened;
  OpenDosFile(name, OpenMode::kReadWrite, drives, site, &opened, &file.name_);
  file.Start(opened, record_size, site);
}

bool TryOpenRecordFile(RecordFile& file, std::string_view name,
                       size_t record_size, FileSite site,
                       const DriveMap& drives, int* number,
                       std::string* reason) {
  HostFile opened;
  if (!TryOpenDosFile(name, OpenMode::kReadWrite, drives, &opened, &file.name_,
                      number, reason)) {
    return false;
  }
  file.Start(opened, record_size, site);
  return true;
}

uint64_t RecordCount(const RecordFile& file) {
  return file.file_.length / file.record_size_;
}

void SeekRecord(RecordFile& file, uint64_t index) {
  const uint64_t target = index * static_cast<uint64_t>(file.record_size_);
  if (target == file.position_) return;
  HostFailure failure;
  if (!HostSeek(file.file_, target, &failure)) file.Fail(FileOp::kSeek, failure);
  file.position_ = target;
  file.buffered_ = 0;
  file.buffer_start_ = 0;
}

uint64_t RecordFile::ReadBytes(uint8_t* into, uint64_t from, uint64_t at_least,
                               uint64_t at_most) {
  if (file_.regular) {
    const uint64_t unread = from < file_.length ? file_.length - from : 0;
    if (unread < at_most) at_most = unread;
  }
  uint64_t done = 0;
  while (done < at_least && done < at_most) {
    const uint64_t left = at_most - done;
    const size_t ask = static_cast<size_t>(left < (1u << 30) ? left : (1u << 30));
    size_t got = 0;
    HostFailure failure;
    if (!HostRead(file_, into + done, ask, &got, &failure)) Fail(FileOp::kRead, failure);
    if (got == 0) break;
    done += got;
  }
  return done;
}

void ReadRecord(RecordFile& file, uint8_t* record) {
  if (file.buffered_ < file.record_size_) {
    // Keep what is left, then refill behind it.
    std::memmove(file.buffer_.get(), file.buffer_.get() + file.buffer_start_,
                 file.buffered_);
    file.buffer_start_ = 0;
    file.buffered_ += static_cast<size_t>(file.ReadBytes(
        file.buffer_.get() + file.buffered_, file.position_ + file.buffered_,
        file.record_size_ - file.buffered_, file.buffer_capacity_ - file.buffered_));
    if (file.buffered_ < file.record_size_) file.FailShortRead();
  }
  std::memcpy(record, file.buffer_.get() + file.buffer_start_, file.record_size_);
  file.buffer_start_ += file.record_size_;
  file.buffered_ -= file.record_size_;
  file.position_ += file.record_size_;
}

void ReadRecords(RecordFile& file, uint8_t* records, uint64_t count) {
  if (count == 0) return;
  const uint64_t total = count * file.record_size_;
  // First what the buffer holds, then the rest straight from the file.
  const size_t from_buffer =
      static_cast<size_t>(file.buffered_ < total ? file.buffered_ : total);
  std::memcpy(records, file.buffer_.get() + file.buffer_start_, from_buffer);
  file.buffer_start_ += from_buffer;
  file.buffered_ -= from_buffer;
  const uint64_t rest = total - from_buffer;
  if (rest > 0 && file.ReadBytes(records + from_buffer, file.position_ + from_buffer,
                                 rest, rest) < rest) {
    file.FailShortRead();
  }
  file.position_ += total;
}

bool AtEnd(const RecordFile& file) {
  if (file.file_.regular) return file.position_ >= file.file_.length;
  // A pipe or device has no length to compare with: it is never at end, so
  // reading it waits for its bytes and fails with 100 when they stop short.
  return false;
}

void CloseRecordFile(RecordFile& file) {
  file.buffer_.reset();
  HostFailure failure;
  if (!HostClose(file.file_, &failure)) file.Fail(FileOp::kClose, failure);
}

}  // namespace quibtrak
