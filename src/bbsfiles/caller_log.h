// The caller log "lastcall.dat" in the data directory: the BBS appends one
// 170-byte record per call. The program lists the last records of it, the
// last call first, through a last-in first-out stack of record copies.
// The byte layout of the caller record is written down in doc/file-formats.md.
#ifndef QUIBTRAK_BBSFILES_CALLER_LOG_H_
#define QUIBTRAK_BBSFILES_CALLER_LOG_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/counted_string.h"
#include "common/dos_file.h"
#include "common/record_file.h"
#include "errors/run_error.h"
#include "host/host.h"
#include "host/record_store.h"

namespace quibtrak {

// Size of one caller record.
constexpr size_t kCallerRecordSize = 170;

// Field offsets of a caller record. Each text field has room up to where the
// next used field begins; its stored length byte is taken as it stands.
constexpr size_t kNodeNumberOffset = 0;
constexpr size_t kHandleOffset = 1;
constexpr size_t kLocationOffset = 32;
constexpr size_t kTimeOnOffset = 72;
constexpr size_t kTimeOffOffset = 81;
constexpr size_t kBaudOffset = 97;
constexpr size_t kFlagDOffset = 142;
constexpr size_t kFlagUOffset = 143;
constexpr size_t kFlagPOffset = 144;
constexpr size_t kFlagROffset = 145;
constexpr size_t kFlagWOffset = 146;
constexpr size_t kFlagC1Offset = 147;
constexpr size_t kFlagC2Offset = 148;
constexpr size_t kFlagSOffset = 151;
constexpr size_t kDownOffset = 158;
constexpr size_t kUpOffset = 162;

// One caller record, as stored.
using CallerRecord = std::array<uint8_t, kCallerRecordSize>;

// The fields of a caller record the program uses. A flag byte counts as set
// when it is not 0.
struct CallerFields {
  uint8_t NodeNumber = 0;
  CountedString Handle;
  CountedString Location;
  CountedString TimeOn;
  CountedString TimeOff;
  CountedString Baud;
  uint8_t FlagD = 0;
  uint8_t FlagU = 0;
  uint8_t FlagP = 0;
  uint8_t FlagR = 0;
  uint8_t FlagW = 0;
  uint8_t FlagC1 = 0;
  uint8_t FlagC2 = 0;
  uint8_t FlagS = 0;
  int32_t Down = 0;
  int32_t Up = 0;
};

// Takes the used fields from `record`.
CallerFields DecodeCallerRecord(const CallerRecord& record);

// Stores `fields` into `record` in offset order, leaving its other bytes as they
// are (a text longer than its room runs into the fields after it, which are
// then stored over it).
void EncodeCallerRecord(const CallerFields& fields, CallerRecord& record);

// The selected callers: a last-in first-out list of record copies, kept one
// after the other in a host record store (host.h) that grows when it is
// full.
class CallerList {
 public:
  CallerList() = default;
  CallerList(const CallerList&) = delete;
  CallerList& operator=(const CallerList&) = delete;

  // Makes the stack empty, keeping its memory.
  void Clear() { size_ = 0; }

  // Copies `record` onto the top of the stack; no memory for it, or a move
  // the memory refused, is error 203.
  [[nodiscard]] bool Push(const CallerRecord& record, RunFailure* failure);

  // Reads `count` records from `file` straight onto the stack, in file order,
  // so that the last one read is on top; no memory for them is error 203, a
  // read that gets less than the records error 100.
  [[nodiscard]] bool PushRecordsRead(RecordFile& file, uint64_t count,
                                     RunFailure* failure);

  // Copies the top entry into `record` and releases it; the stack is not
  // empty. A move the memory refused is error 203.
  [[nodiscard]] bool Pop(CallerRecord& record, RunFailure* failure);

  // True when the stack holds no entry.
  bool IsEmpty() const { return size_ == 0; }

  // Number of entries.
  uint64_t Size() const { return size_; }

  // Releases the stack's memory; it is empty again.
  void Release();

 private:
  // Makes room for at least `count` entries in all.
  bool Reserve(uint64_t count, RunFailure* failure);

  HostRecordStore store_;  // the records, the bottom one first
  uint64_t size_ = 0;      // entries in use
};

// Fills `*failure` for no memory left for the selected callers: error 203,
// and returns false.
bool FailNoCallerMemory(RunFailure* failure);

// Fills `*failure` for a move the memory holding the selected callers
// refused (DOS's extended memory): error 203, and returns false.
bool FailMemoryMove(RunFailure* failure);

// Opens `data_path` + "lastcall.dat" (found through `files`) into `file`. A
// failure here is one the run handles (the log is not there).
[[nodiscard]] bool OpenCallerLog(const FileContext& files, const CountedString& data_path,
                                 RecordFile& file, RunFailure* failure);

// Pushes the last `number_of_callers` records of the open log `file` (all of
// them when the log holds no more), seeking past the older ones, and closes
// it. A count of 0 or below pushes nothing and seeks nowhere once the log
// holds a whole record (a negative count whatever it holds). A failure
// leaves it open: nothing is cleaned up, the run ends.
[[nodiscard]] bool LoadCallers(RecordFile& file, int32_t number_of_callers,
                               CallerList& stack, RunFailure* failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_BBSFILES_CALLER_LOG_H_
