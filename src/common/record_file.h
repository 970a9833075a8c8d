// RecordFile: a BBS file read as records of one fixed size. Reads are served
// from a block buffer, so a run of records costs a few large reads rather
// than one system call per record. Every failure past the open ends the run
// (RunError).
#ifndef QUIBTRAK_COMMON_RECORD_FILE_H_
#define QUIBTRAK_COMMON_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/dos_name.h"
#include "common/host.h"
#include "common/run_error.h"

namespace quibtrak {

// Bytes the read buffer holds at most (at least one record).
constexpr size_t kRecordReadBlock = 64 * 1024;

// An open record file and its read position.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens the existing file name for records of record_size bytes, asking for
  // read-write access as the BBS's own tools do; a failure ends the run.
  friend void OpenRecordFile(RecordFile& file, std::string_view name,
                             size_t record_size, FileSite site,
                             const DriveMap& drives);

  // The same for a file whose absence the run handles: returns false with
  // the run-error number in *number and the reason in *reason.
  friend bool TryOpenRecordFile(RecordFile& file, std::string_view name,
                                size_t record_size, FileSite site,
                                const DriveMap& drives, int* number,
                                std::string* reason);

  // Number of whole records in the file.
  friend uint64_t RecordCount(const RecordFile& file);

  // Moves to record index (0 the first); past the end is accepted.
  friend void SeekRecord(RecordFile& file, uint64_t index);

  // Reads one whole record into record (record_size bytes) and advances;
  // fewer bytes than a record end the run with error 100.
  friend void ReadRecord(RecordFile& file, uint8_t* record);

  // Reads count whole records into records (count times record_size bytes)
  // and advances, the bytes not yet buffered straight into records in large
  // reads; fewer bytes than that end the run with error 100.
  friend void ReadRecords(RecordFile& file, uint8_t* records, uint64_t count);

  // True when the position is at or past the file's length.
  friend bool AtEnd(const RecordFile& file);

  // Closes the file.
  friend void CloseRecordFile(RecordFile& file);

 private:
  // Takes over the opened file and sets up the read buffer.
  void Start(const HostFile& opened, size_t record_size, FileSite site);
  // Ends the run for failure of the operation op.
  [[noreturn]] void Fail(FileOp op, const HostFailure& failure) const;
  // Ends the run because a read got less than a whole record.
  [[noreturn]] void FailShortRead() const;
  // Reads into into, the bytes of the file from position from on: waits for
  // at least at_least bytes and takes at most at_most, a regular file only up
  // to its length when it was opened (records appended during the run are not
  // seen). Returns the bytes read, fewer than at_least only at the end; a
  // refused read ends the run.
  uint64_t ReadBytes(uint8_t* into, uint64_t from, uint64_t at_least,
                     uint64_t at_most);

  HostFile file_;
  size_t record_size_ = 0;
  FileSite site_{};             // which file, for run-error locations
  MappedPath name_;             // for failure reasons
  uint64_t position_ = 0;       // byte position of the next record
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_capacity_ = 0;
  size_t buffered_ = 0;         // bytes in buffer not yet handed out
  size_t buffer_start_ = 0;     // index of the first of them
};

// The file's operations, declared at namespace scope as well so that a
// qualified call finds them.
void OpenRecordFile(RecordFile& file, std::string_view name, size_t record_size,
                    FileSite site, const DriveMap& drives);
bool TryOpenRecordFile(RecordFile& file, std::string_view name, size_t record_size,
                       FileSite site, const DriveMap& drives, int* number,
                       std::string* reason);
uint64_t RecordCount(const RecordFile& file);
void SeekRecord(RecordFile& file, uint64_t index);
void ReadRecord(RecordFile& file, uint8_t* record);
void ReadRecords(RecordFile& file, uint8_t* records, uint64_t count);
bool AtEnd(const RecordFile& file);
void CloseRecordFile(RecordFile& file);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_RECORD_FILE_H_
