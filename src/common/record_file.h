// RecordFile: a BBS file read as records of one fixed size, each read
// straight into the caller's memory (a record, a block of records, a record
// store): the file holds no buffer of its own, so it is small enough for any
// stack frame. Every operation that can fail returns false with the failure
// filled in.
#ifndef QUIBTRAK_COMMON_RECORD_FILE_H_
#define QUIBTRAK_COMMON_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/dos_file.h"
#include "common/dos_name.h"
#include "errors/run_error.h"
#include "host/host.h"
#include "host/record_store.h"

namespace quibtrak {

// Bytes of records read at once where a run of records is read into a block
// of memory (the caller log's rows are made from such blocks).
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
  // `record_size` bytes, asking for read-write access to a regular file as
  // the BBS's own tools do; where a name may hold a FIFO, a socket or a
  // device (kHostHasPipesAtNames), such a file is opened read-only, so that
  // its reads end when its writers close. A failure is `site`'s.
  [[nodiscard]] bool Open(const FileContext& files, std::string_view name,
                          size_t record_size, FileSite site, RunFailure* failure);

  // Number of whole records in the file.
  uint64_t RecordCount() const;

  // Moves to record `index` (0 the first); past the end is accepted.
  [[nodiscard]] bool SeekRecord(uint64_t index, RunFailure* failure);

  // Reads one whole record into `record` (record_size bytes) and advances;
  // fewer bytes than a record is error 100.
  [[nodiscard]] bool ReadRecord(uint8_t* record, RunFailure* failure) {
    return ReadRecords(record, 1, failure);
  }

  // Reads `count` whole records into `records` (count * record_size bytes)
  // and advances; fewer bytes than that is error 100.
  [[nodiscard]] bool ReadRecords(uint8_t* records, uint64_t count, RunFailure* failure);

  // Reads `count` whole records into `store` from byte `offset` on and
  // advances, straight into the store in large reads; fewer bytes than that
  // is error 100.
  [[nodiscard]] bool ReadRecordsIntoStore(HostRecordStore& store, uint64_t offset,
                                          uint64_t count, RunFailure* failure);

  // True when the position is at or past the file's length.
  bool AtEnd() const;

  // True for a regular file, whose length is known (not a pipe or device).
  bool IsRegular() const { return file_.regular; }

  // The length of a regular file when it was opened (0 for any other).
  uint64_t Length() const { return file_.length; }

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
  FileSite site_{};        // which file, for run-error locations
  MappedPath name_;        // for failure reasons
  uint64_t position_ = 0;  // byte position of the next record
};

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_RECORD_FILE_H_
