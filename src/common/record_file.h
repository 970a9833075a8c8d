// RecordFile: a BBS file read as records of one fixed size. Reads are served
// from a block buffer, so a run of records costs a few large reads rather
// than one system call per record. Every operation that can fail returns
// false with the failure filled in.
#ifndef QUIBTRAK_COMMON_RECORD_FILE_H_
#define QUIBTRAK_COMMON_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/dos_name.h"
#include "common/host.h"
#include "common/run_error.h"

namespace quibtrak {

// Bytes the read buffer holds. A record larger than that is read straight
// into the caller's buffer.
#ifdef QUIBTRAK_HOST_DOS
constexpr size_t kRecordReadBlock = 2048;
#else
constexpr size_t kRecordReadBlock = 64 * 1024;
#endif

// An open record file and its read position. Its fields are kept by the
// functions below.
struct RecordFile {
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  HostFile file;
  size_t record_size = 0;
  FileSite site{};          // which file, for run-error locations
  MappedPath name;          // for failure reasons
  uint64_t position = 0;    // byte position of the next record
  size_t buffered = 0;      // bytes in buffer not yet handed out
  size_t buffer_start = 0;  // index of the first of them
  uint8_t buffer[kRecordReadBlock];
};

// Opens the existing file `name` for records of `record_size` bytes, asking for
// read-write access as the BBS's own tools do.
[[nodiscard]] bool OpenRecordFile(RecordFile& file, std::string_view name,
                                  size_t record_size, FileSite site,
                                  const DriveMap& drives, RunFailure* failure);

// Number of whole records in the file.
uint64_t RecordCount(const RecordFile& file);

// Moves to record `index` (0 the first); past the end is accepted.
[[nodiscard]] bool SeekRecord(RecordFile& file, uint64_t index, RunFailure* failure);

// Reads one whole record into `record` (record_size bytes) and advances;
// fewer bytes than a record is error 100.
[[nodiscard]] bool ReadRecord(RecordFile& file, uint8_t* record, RunFailure* failure);

// Reads `count` whole records into `store` from byte `offset` on and advances,
// the bytes not yet buffered straight into the store in large reads; fewer
// bytes than that is error 100.
[[nodiscard]] bool ReadRecordsIntoStore(RecordFile& file, HostRecordStore& store,
                                        uint64_t offset, uint64_t count,
                                        RunFailure* failure);

// True when the position is at or past the file's length.
bool AtEnd(const RecordFile& file);

// Closes the file.
[[nodiscard]] bool CloseRecordFile(RecordFile& file, RunFailure* failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_RECORD_FILE_H_
