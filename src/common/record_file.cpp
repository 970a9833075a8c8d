#include "common/record_file.h"

#include <cstring>

#include "common/dos_file.h"

namespace quibtrak {

namespace {

// The largest single read asked of the host.
constexpr uint64_t kLargestRead = uint64_t{1} << 30;

// Fills *failure for a read of file that got less than a whole record.
bool FailShortRead(const RecordFile& file, RunFailure* failure) {
  FixedText<48> what("a read got less than a whole ");
  what.AppendNumber(static_cast<long long>(file.record_size));
  what.Append("-byte record");
  return FailOnFile(file.site, FileOp::kRead, file.name, kErrorShortRead, what.View(),
                    failure);
}

// at_most, or less for a regular file: only its bytes from position from up
// to its length when it was opened (records appended during the run are not
// seen).
uint64_t Readable(const RecordFile& file, uint64_t from, uint64_t at_most) {
  if (!file.file.regular) return at_most;
  const uint64_t unread = from < file.file.length ? file.file.length - from : 0;
  return unread < at_most ? unread : at_most;
}

// Reads into into the bytes of the file from position from on: waits for at
// least at_least bytes and takes at most at_most (Readable). *done is the
// bytes read, fewer than at_least only at the end.
bool ReadBytes(RecordFile& file, uint8_t* into, uint64_t from, uint64_t at_least,
               uint64_t at_most, uint64_t* done, RunFailure* failure) {
  at_most = Readable(file, from, at_most);
  *done = 0;
  while (*done < at_least && *done < at_most) {
    const uint64_t left = at_most - *done;
    const size_t ask = static_cast<size_t>(left < kLargestRead ? left : kLargestRead);
    size_t got = 0;
    HostFailure host;
    if (!HostRead(file.file, into + *done, ask, &got, &host)) {
      return FailHostCall(file.site, FileOp::kRead, file.name, host, failure);
    }
    if (got == 0) break;
    *done += got;
  }
  return true;
}

}  // namespace

bool OpenRecordFile(RecordFile& file, std::string_view name, size_t record_size,
                    FileSite site, const DriveMap& drives, RunFailure* failure) {
  file.record_size = record_size;
  file.site = site;
  file.position = 0;
  file.buffered = 0;
  file.buffer_start = 0;
  return OpenDosFile(name, OpenMode::kReadWrite, drives, site, &file.file, &file.name,
                     failure);
}

uint64_t RecordCount(const RecordFile& file) {
  return file.file.length / file.record_size;
}

bool SeekRecord(RecordFile& file, uint64_t index, RunFailure* failure) {
  const uint64_t target = index * static_cast<uint64_t>(file.record_size);
  if (target == file.position) return true;
  HostFailure host;
  if (!HostSeek(file.file, target, &host)) {
    return FailHostCall(file.site, FileOp::kSeek, file.name, host, failure);
  }
  file.position = target;
  file.buffered = 0;
  file.buffer_start = 0;
  return true;
}

bool ReadRecord(RecordFile& file, uint8_t* record, RunFailure* failure) {
  const size_t size = file.record_size;
  uint64_t got = 0;
  if (size > sizeof file.buffer) {
    // Larger than the buffer (the node configuration): straight into record.
    if (!ReadBytes(file, record, file.position, size, size, &got, failure)) return false;
    if (got < size) return FailShortRead(file, failure);
    file.position += size;
    return true;
  }
  if (file.buffered < size) {
    // Keep what is left, then refill behind it.
    std::memmove(file.buffer, file.buffer + file.buffer_start, file.buffered);
    file.buffer_start = 0;
    if (!ReadBytes(file, file.buffer + file.buffered, file.position + file.buffered,
                   size - file.buffered, sizeof file.buffer - file.buffered, &got,
                   failure)) {
      return false;
    }
    file.buffered += static_cast<size_t>(got);
    if (file.buffered < size) return FailShortRead(file, failure);
  }
  std::memcpy(record, file.buffer + file.buffer_start, size);
  file.buffer_start += size;
  file.buffered -= size;
  file.position += size;
  return true;
}

bool ReadRecordsIntoStore(RecordFile& file, HostRecordStore& store, uint64_t offset,
                          uint64_t count, RunFailure* failure) {
  if (count == 0) return true;
  const uint64_t total = count * file.record_size;
  // First what the buffer holds, then the rest straight from the file.
  const size_t from_buffer =
      static_cast<size_t>(file.buffered < total ? file.buffered : total);
  HostStoreBytes(store, offset, file.buffer + file.buffer_start, from_buffer);
  file.buffer_start += from_buffer;
  file.buffered -= from_buffer;
  uint64_t done = from_buffer;
  const uint64_t readable = from_buffer + Readable(file, file.position + from_buffer,
                                                   total - from_buffer);
  while (done < readable) {
    const uint64_t left = readable - done;
    const size_t ask = static_cast<size_t>(left < kLargestRead ? left : kLargestRead);
    size_t got = 0;
    HostFailure host;
    if (!HostReadIntoStore(file.file, store, offset + done, ask, &got, &host)) {
      return FailHostCall(file.site, FileOp::kRead, file.name, host, failure);
    }
    if (got == 0) break;
    done += got;
  }
  if (done < total) return FailShortRead(file, failure);
  file.position += total;
  return true;
}

bool AtEnd(const RecordFile& file) {
  if (file.file.regular) return file.position >= file.file.length;
  // A pipe or device has no length to compare with: it is never at end, so
  // reading it waits for its bytes and fails with 100 when they stop short.
  return false;
}

bool CloseRecordFile(RecordFile& file, RunFailure* failure) {
  HostFailure host;
  if (!HostClose(file.file, &host)) {
    return FailHostCall(file.site, FileOp::kClose, file.name, host, failure);
  }
  return true;
}

}  // namespace quibtrak
