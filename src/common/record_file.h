// RecordFile: a BBS file read as records of one fixed size. Reads are served
// from a block buffer, so a run of records costs a few large reads rather
// than one system call per record. Every failure ends the run (RunError).
#ifndef QUIBTRAK_COMMON_RECORD_FILE_H_
#define QUIBTRAK_COMMON_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/dos_name.h"
#include "common/run_error.h"

namespace quibtrak {

// An open record file and its read position.
struct RecordFile {
  int fd = -1;
  size_t record_size = 0;
  FileSite site{};             // which file, for run-error locations
  HostName name;               // for failure reasons
  bool regular = false;        // a regular file: its length is known
  uint64_t length = 0;         // bytes, as the file stood when opened
  uint64_t position = 0;       // byte position of the next record
  std::unique_ptr<uint8_t[]> buffer;
  size_t buffer_capacity = 0;
  size_t buffered = 0;         // bytes in buffer not yet handed out
  size_t buffer_start = 0;     // index of the first of them
};

// Bytes the read buffer holds at most (at least one record).
constexpr size_t kRecordReadBlock = 64 * 1024;

// Opens the existing file name for records of record_size bytes, asking for
// read-write access as the BBS's own tools do. On failure stores the
// run-error number in *error_number and the reason in *reason and returns
// false; error_number may be null, making every failure a run error.
bool OpenRecordFile(RecordFile& file, std::string_view name, size_t record_size,
                    FileSite site, int* error_number, std::string* reason);

// Number of whole records in the file.
uint64_t RecordCount(const RecordFile& file);

// Moves to record index (0 the first); past the end is accepted.
void SeekRecord(RecordFile& file, uint64_t index);

// Reads one whole record into record (record_size bytes) and advances;
// fewer bytes than a record end the run with error 100.
void ReadRecord(RecordFile& file, uint8_t* record);

// True when the position is at or past the file's length.
bool AtEnd(const RecordFile& file);

// Closes the file.
void CloseRecordFile(RecordFile& file);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_RECORD_FILE_H_
