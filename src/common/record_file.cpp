#include "common/record_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/host_file.h"

namespace quibtrak {

namespace {

// Ends the run for the host error err of operation op on file.
[[noreturn]] void FailIo(const RecordFile& file, FileOp op, int err) {
  RunError(IoErrorNumber(err), ErrorSite{file.site, op},
           FailureReason(file.name, HostReason(err)));
}

// Ends the run because a read got less than a whole record.
[[noreturn]] void FailShortRead(const RecordFile& file) {
  RunError(kErrorShortRead, ErrorSite{file.site, FileOp::kRead},
           FailureReason(file.name, "a read got less than a whole " +
                                        std::to_string(file.record_size) +
                                        "-byte record"));
}

}  // namespace

bool OpenRecordFile(RecordFile& file, std::string_view name, size_t record_size,
                    FileSite site, int* error_number, std::string* reason) {
  OpenedFile opened = OpenDosFile(name, OpenMode::kReadWrite);
  if (opened.fd < 0) {
    if (error_number == nullptr) {
      RunError(opened.error_number, ErrorSite{site, FileOp::kOpen},
               opened.reason);
    }
    *error_number = opened.error_number;
    *reason = opened.reason;
    return false;
  }
  file.fd = opened.fd;
  file.record_size = record_size;
  file.site = site;
  file.name = std::move(opened.name);
  file.regular = opened.regular;
  file.length = opened.length;
  file.position = 0;
  file.buffer_capacity = record_size > kRecordReadBlock ? record_size
                                                        : kRecordReadBlock;
  file.buffer = std::make_unique_for_overwrite<uint8_t[]>(file.buffer_capacity);
  file.buffered = 0;
  file.buffer_start = 0;
  return true;
}

uint64_t RecordCount(const RecordFile& file) {
  return file.length / file.record_size;
}

void SeekRecord(RecordFile& file, uint64_t index) {
  const uint64_t target = index * file.record_size;
  if (target == file.position) return;
  if (lseek(file.fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    FailIo(file, FileOp::kSeek, errno);
  }
  file.position = target;
  file.buffered = 0;
  file.buffer_start = 0;
}

void ReadRecord(RecordFile& file, uint8_t* record) {
  if (file.buffered < file.record_size) {
    // Keep what is left, then refill behind it. A regular file is read only
    // as far as its length when it was opened, so records appended during
    // the run do not change what this run sees.
    std::memmove(file.buffer.get(), file.buffer.get() + file.buffer_start,
                 file.buffered);
    file.buffer_start = 0;
    uint64_t wanted = file.buffer_capacity - file.buffered;
    if (file.regular) {
      const uint64_t unread = file.position + file.buffered < file.length
                                  ? file.length - file.position - file.buffered
                                  : 0;
      if (unread < wanted) wanted = unread;
    }
    while (file.buffered < file.record_size && wanted > 0) {
      const ssize_t n =
          read(file.fd, file.buffer.get() + file.buffered, wanted);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailIo(file, FileOp::kRead, errno);
      if (n == 0) break;
      file.buffered += static_cast<size_t>(n);
      wanted -= static_cast<uint64_t>(n);
    }
    if (file.buffered < file.record_size) FailShortRead(file);
  }
  std::memcpy(record, file.buffer.get() + file.buffer_start, file.record_size);
  file.buffer_start += file.record_size;
  file.buffered -= file.record_size;
  file.position += file.record_size;
}

bool AtEnd(const RecordFile& file) {
  if (file.regular) return file.position >= file.length;
  // A pipe or device has no length to compare with: it is never at end, so
  // reading it waits for its bytes and fails with 100 when they stop short.
  return false;
}

void CloseRecordFile(RecordFile& file) {
  const int fd = file.fd;
  file.fd = -1;
  file.buffer.reset();
  if (close(fd) != 0 && errno != EINTR) FailIo(file, FileOp::kClose, errno);
}

}  // namespace quibtrak

