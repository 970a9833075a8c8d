// RecordFile: a BBS file read as records of one fixed size. Reads are served
// from a block buffer, so a run of records costs a few large reads rather
// than one system call per record. Every operation that can fail returns
// false with the failure filled in.
#ifndef QUIBTRAK_COMMON_RECORD_FILE_H_
#define QUIBTRAK_COMMON_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/dos_file.h"
#include "common/dos_name.h"
#include "common/run_error.h"
#include "host/host.h"

namespace quibtrak {

// Bytes the read buffer holds. A record larger than that is read straight
// into the caller's buffer.
#ifdef QUIBTRAK_HOST_DOS
constexpr size_t kRecordReadBlock = 2048;
#else
constexpr size_t kRecordReadBlock = 64 * 1024;
#endif

// An open record file and its read position.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens the existing file `name` (found through `files`) for records of
  // `record_size` bytes, asking for read-write access as the BBS's own tools
  // do; a failure is `site`'s.
  [[nodiscard]] bool Open(const FileContext& files, std::string_view name,
                          size_t record_size, FileSite site, RunFailure* failure);

  // Number of whole records in the file.
  uint64_t RecordCount() const;

  // Moves to record `index` (0 the first); past the end is accepted.
  [[nodiscard]] bool SeekRecord(uint64_t index, RunFailure* failure);

  // Reads one whole record into `record` (record_size bytes) and advances;
  // fewer bytes than a record is error 100.
  [[nodiscard]] bool ReadRecord(uint8_t* record, RunFailure* failure);

  // Reads `count` whole records into `store` from byte `offset` on and
  // advances, the bytes not yet buffered straight into the store in large
  // reads; fewer bytes than that is error 100.
  [[nodiscard]] bool ReadRecordsIntoStore(HostRecordStore& store, uint64_t offset,
                                          uint64_t count, RunFailure* failure);

  // True when the position is at or past the file's length.
  bool AtEnd() const;

  // Closes the file.
  [[nodiscard]] bool Close(RunFailure* failure);

  // The open host file, for asking the host about it.
  const HostFile& File() const { return file_; }

 private:
  // Fills *failure for a read that got less than a whole record.
  bool FailShortRead(RunFailure* failure) const;
  // `at_most`, or less for a regular file: only its bytes from position
  // `from` up to its length when it was opened (records appended during the
  // run are not seen).
  uint64_t Readable(uint64_t from, uint64_t at_most) const;
  // Reads into `into` the bytes of the file from position `from` on: waits
  // for at least `at_least` bytes and takes at most `at_most`. `*done` is the
  // bytes read, fewer than `at_least` only at the end.
  bool ReadBytes(uint8_t* into, uint64_t from, uint64_t at_least, uint64_t at_most,
                 uint64_t* done, RunFailure* failure);

  HostFile file_;
  size_t record_size_ = 0;
  FileSite site_{};          // which file, for run-error locations
  MappedPath name_;          // for failure reasons
  uint64_t position_ = 0;    // byte position of the next record
  size_t buffered_ = 0;      // bytes in buffer_ not yet handed out
  size_t buffer_start_ = 0;  // index of the first of them
  uint8_t buffer_[kRecordReadBlock];
};

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_RECORD_FILE_H_
