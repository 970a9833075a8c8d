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
#include "common/run_error.h"
#include "common/text_channel.h"
#include "host/host.h"
#include "report/formatters.h"

namespace quibtrak {

// Most bytes one caller's row takes, its line end included.
constexpr size_t kCallerRowBytes = kMaxCallerRowLength + 2;

// Room a caller takes in the store. On DOS the rows are given the room the
// records themselves took, so that a list fits in DOS memory (without XMS)
// exactly as far as it always has, and fails with 203 where it did.
#ifdef QUIBTRAK_HOST_DOS
constexpr size_t kCallerRoomInStore = kCallerRecordSize;
#else
constexpr size_t kCallerRoomInStore = kCallerRowBytes;
#endif

// Records of the caller log read and formatted at once.
constexpr size_t kLogBlockRecords = kRecordReadBlock / kCallerRecordSize;

// The rows of the selected callers, one after the other in a host store.
class CallerRows {
 public:
  CallerRows() = default;
  CallerRows(const CallerRows&) = delete;
  CallerRows& operator=(const CallerRows&) = delete;

  // Makes room for the rows of `count` callers in all, keeping those made;
  // no memory for them is error 203.
  [[nodiscard]] bool Reserve(uint64_t count, RunFailure* failure);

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

}  // namespace quibtrak

#endif  // QUIBTRAK_REPORT_CALLER_ROWS_H_
