#include "report/caller_rows.h"

#include "errors/error_numbers.h"

// The DOS build keeps the records themselves (caller_rows.h).
#ifndef QUIBTRAK_HOST_DOS

namespace quibtrak {

namespace {

// One block of the log as read, and its rows as formatted, outside the
// stack.
struct RowBlock {
  uint8_t records[kLogBlockRecords * kCallerRecordSize];
  // Room for the rows of a block; the last row's room is kCallerRowRoom,
  // larger than a row.
  char rows[kLogBlockRecords * kCallerRowBytes + kCallerRowRoom];
};

// Formats records `first` to `end` - 1 of `file`, read a block at a time
// from the end, onto `rows`.
bool FormatFromEnd(RecordFile& file, uint64_t first, uint64_t end, CallerRows& rows,
                   RowBlock& block, RunFailure* failure) {
  while (end > first) {
    const uint64_t left = end - first;
    const size_t count =
        left < kLogBlockRecords ? static_cast<size_t>(left) : kLogBlockRecords;
    end -= count;
    uint8_t* const records = rows.BlockPlace(block.records);
    if (!file.SeekRecord(end, failure) || !file.ReadRecords(records, count, failure)) {
      return false;
    }
    // Formatted in place where the store is the process's own memory.
    char* const out = rows.Place(block.rows);
    size_t last_row = 0;
    const size_t length = FormatCallerRows(records, count, out, &last_row);
    if (!rows.Append(out, length, last_row, failure)) return false;
  }
  return true;
}

}  // namespace

bool CallerRows::Reserve(uint64_t count, RunFailure* failure) {
  constexpr size_t kMostBlock = kLogBlockRecords * kCallerRecordSize;
  if (count > (UINT64_MAX - kCallerRowRoom - kMostBlock) / kCallerRoomInStore) {
    return FailNoCallerMemory(failure);
  }
  const size_t block_room = count < kLogBlockRecords
                                ? static_cast<size_t>(count) * kCallerRecordSize
                                : kMostBlock;
  // Room beyond the last row for the fixed-size pieces a row is written in.
  const uint64_t bytes = count * kCallerRoomInStore + kCallerRowRoom + block_room;
  if (bytes <= store_.capacity) return true;
  if (!HostReserveRecords(store_, 1, bytes, length_)) return FailNoCallerMemory(failure);
  block_room_ = block_room;
  return true;
}

bool CallerRows::Append(const char* text, size_t length, size_t last_row,
                        RunFailure* failure) {
  const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(text);
  if (bytes != HostStoreAddress(store_, length_) &&
      !HostStoreBytes(store_, length_, bytes, length)) {
    return FailMemoryMove(failure);
  }
  length_ += length;
  last_row_ = last_row;
  return true;
}

void CallerRows::Release() {
  HostReleaseRecords(store_);
  length_ = 0;
  last_row_ = 0;
  block_room_ = 0;
}

bool LoadCallerRows(RecordFile& file, int32_t number_of_callers, CallerRows& rows,
                    RunFailure* failure) {
  if (!file.IsRegular()) {
    // A pipe or device has no end to read back from: read whole onto a
    // stack, as it comes, then formatted from its top.
    CallerList stack;
    return LoadCallers(file, number_of_callers, stack, failure) &&
           FormatStackedRows(stack, rows, failure);
  }
  static RowBlock block;
  const uint64_t size = file.RecordCount();
  const bool all = static_cast<int64_t>(number_of_callers) >= static_cast<int64_t>(size);
  // Fewer than the log holds: a count of 0 or below reads nothing and moves
  // nowhere.
  if (!all && number_of_callers <= 0) return file.Close(failure);
  const uint64_t count = all ? size : static_cast<uint64_t>(number_of_callers);
  if (!rows.Reserve(count, failure) ||
      !FormatFromEnd(file, size - count, size, rows, block, failure)) {
    return false;
  }
  // Every whole record: a partial last record then fails its read with 100.
  if (all && size * kCallerRecordSize < file.Length() &&
      (!file.SeekRecord(size, failure) || !file.ReadRecord(block.records, failure))) {
    return false;
  }
  return file.Close(failure);
}

bool FormatStackedRows(CallerList& stack, CallerRows& rows, RunFailure* failure) {
  static RowBlock block;
  if (!rows.Reserve(stack.Size(), failure)) return false;
  CallerRecord record;
  while (!stack.IsEmpty()) {
    if (!stack.Pop(record, failure)) return false;
    char* const row = rows.Place(block.rows);
    size_t length = 0;
    FormatCallerRows(record.data(), 1, row, &length);
    if (!rows.Append(row, length, length, failure)) return false;
  }
  stack.Release();
  return true;
}

}  // namespace quibtrak

#endif  // QUIBTRAK_HOST_DOS
