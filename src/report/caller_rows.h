// The report's caller rows, made before the report exists: the selected
// records of the caller log are read in blocks from its end and each block
// is formatted into rows (CR LF ended, the last caller first), which are kept
// in a host store until the report is written.
#ifndef QUIBTRAK_REPORT_CALLER_ROWS_H_
#define QUIBTRAK_REPORT_CALLER_ROWS_H_

#include <cstddef>
#include <cstdint>

#include "bbsfiles/caller_log.h"
#include "common/record_file.h"
#include "common/text_channel.h"
#include "errors/run_error.h"
#include "host/host.h"
#include "host/record_store.h"
#include "report/formatters.h"

namespace quibtrak {

// Most bytes one caller's row takes, its line end included.
constexpr size_t kCallerRowBytes = kMaxCallerRowLength + 2;

// Records of the caller log read and formatted at once.
constexpr size_t kLogBlockRecords = kRecordReadBlock / kCallerRecordSize;

#ifdef QUIBTRAK_HOST_DOS

// On DOS the selected records themselves are kept, on the caller stack in
// extended memory (else DOS memory), and each is formatted as the report is
// written (WriteCallerRows): the program's 64 KiB of code has no room for a
// second way of reading the log, and the list fits in DOS memory exactly as
// far as it always has.
using CallerRows = CallerList;

// LoadCallers, under the name the run calls on every host.
[[nodiscard]] inline bool LoadCallerRows(RecordFile& file, int32_t number_of_callers,
                                         CallerRows& rows, RunFailure* failure) {
  return LoadCallers(file, number_of_callers, rows, failure);
}

#else

// Room a caller takes in the store: its row. The store also holds, at its
// end, the block of records being formatted, in memory that the rows'
// memory pages in anyway.
constexpr size_t kCallerRoomInStore = kCallerRowBytes;

// The rows of the selected callers, one after the other in a host store.
class CallerRows {
 public:
  CallerRows() = default;
  CallerRows(const CallerRows&) = delete;
  CallerRows& operator=(const CallerRows&) = delete;

  // Makes room for the rows of `count` callers in all, keeping those made,
  // and for a block of up to `count` of their records at
  // the end; no memory for them is error 203.
  [[nodiscard]] bool Reserve(uint64_t count, RunFailure* failure);

  // Where a block of records is to be read: the end of the store's room
  // where the host gives its address (past every row's room), else
  // `scratch`.
  uint8_t* BlockPlace(uint8_t* scratch) {
    if (block_room_ == 0) return scratch;
    uint8_t* const place = HostStoreAddress(store_, store_.capacity - block_room_);
    return place != nullptr ? place : scratch;
  }

  // Where the next rows are to be formatted, with room for `count` rows
  // (within the room reserved) and kCallerRowRoom beyond the last one's
  // start: the store's own memory where the host gives its address, else
  // `scratch`.
  char* Place(char* scratch) {
    uint8_t* const place = HostStoreAddress(store_, length_);
    return place != nullptr ? reinterpret_cast<char*>(place) : scratch;
  }

  // Appends the `length` bytes of whole rows at `text` (a Place, or any
  // other bytes, within the room reserved), the last of them `last_row`
  // bytes long; a move the memory refused is error 203.
  [[nodiscard]] bool Append(const char* text, size_t length, size_t last_row,
                            RunFailure* failure);

  // True when no row is kept.
  bool IsEmpty() const { return length_ == 0; }

  // Bytes of the rows kept.
  uint64_t Length() const { return length_; }

  // Bytes of the last row kept, its line end included (0 when none is).
  size_t LastRowLength() const { return last_row_; }

  // The store they are kept in, from its byte 0 on.
  const HostRecordStore& Store() const { return store_; }

  // Releases the store; no row is kept.
  void Release();

 private:
  HostRecordStore store_;  // the rows' bytes
  uint64_t length_ = 0;    // bytes in use
  size_t last_row_ = 0;    // bytes of the last row
  size_t block_room_ = 0;  // bytes for a block at the end of the room
};

// Formats the rows of the last `number_of_callers` records of the open log
// `file` (every record when it holds no more), the last first, onto `rows`,
// and closes the log. What the log must give, and the failures, are those of
// LoadCallers (caller_log.h): a count of 0 or below lists nobody once the
// log holds a whole record, a short read is error 100, a log that is no
// regular file is read whole. A failure leaves it open.
[[nodiscard]] bool LoadCallerRows(RecordFile& file, int32_t number_of_callers,
                                  CallerRows& rows, RunFailure* failure);

// Formats the rows of every caller of `stack`, the top one first, onto
// `rows`, leaving the stack empty and released.
[[nodiscard]] bool FormatStackedRows(CallerList& stack, CallerRows& rows,
                                     RunFailure* failure);

#endif  // QUIBTRAK_HOST_DOS

}  // namespace quibtrak

#endif  // QUIBTRAK_REPORT_CALLER_ROWS_H_
