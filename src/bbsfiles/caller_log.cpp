#include "bbsfiles/caller_log.h"

#include <cstdint>
#include <cstring>

#include "common/coding.h"
#include "common/record_file.h"
#include "host/host.h"
#include "host/record_store.h"

namespace quibtrak {

CallerFields DecodeCallerRecord(const CallerRecord& record) {
  const uint8_t* bytes = record.data();
  CallerFields fields;
  fields.NodeNumber = DecodeU8(bytes + kNodeNumberOffset);
  fields.Handle = DecodeCountedString(bytes, record.size(), kHandleOffset);
  fields.Location = DecodeCountedString(bytes, record.size(), kLocationOffset);
  fields.TimeOn = DecodeCountedString(bytes, record.size(), kTimeOnOffset);
  fields.TimeOff = DecodeCountedString(bytes, record.size(), kTimeOffOffset);
  fields.Baud = DecodeCountedString(bytes, record.size(), kBaudOffset);
  fields.FlagD = DecodeU8(bytes + kFlagDOffset);
  fields.FlagU = DecodeU8(bytes + kFlagUOffset);
  fields.FlagP = DecodeU8(bytes + kFlagPOffset);
  fields.FlagR = DecodeU8(bytes + kFlagROffset);
  fields.FlagW = DecodeU8(bytes + kFlagWOffset);
  fields.FlagC1 = DecodeU8(bytes + kFlagC1Offset);
  fields.FlagC2 = DecodeU8(bytes + kFlagC2Offset);
  fields.FlagS = DecodeU8(bytes + kFlagSOffset);
  fields.Down = DecodeI32(bytes + kDownOffset);
  fields.Up = DecodeI32(bytes + kUpOffset);
  return fields;
}

void EncodeCallerRecord(const CallerFields& fields, CallerRecord& record) {
  uint8_t* bytes = record.data();
  bytes[kNodeNumberOffset] = fields.NodeNumber;
  EncodeCountedString(bytes, record.size(), kHandleOffset, fields.Handle);
  EncodeCountedString(bytes, record.size(), kLocationOffset, fields.Location);
  EncodeCountedString(bytes, record.size(), kTimeOnOffset, fields.TimeOn);
  EncodeCountedString(bytes, record.size(), kTimeOffOffset, fields.TimeOff);
  EncodeCountedString(bytes, record.size(), kBaudOffset, fields.Baud);
  bytes[kFlagDOffset] = fields.FlagD;
  bytes[kFlagUOffset] = fields.FlagU;
  bytes[kFlagPOffset] = fields.FlagP;
  bytes[kFlagROffset] = fields.FlagR;
  bytes[kFlagWOffset] = fields.FlagW;
  bytes[kFlagC1Offset] = fields.FlagC1;
  bytes[kFlagC2Offset] = fields.FlagC2;
  bytes[kFlagSOffset] = fields.FlagS;
  EncodeI32(bytes + kDownOffset, fields.Down);
  EncodeI32(bytes + kUpOffset, fields.Up);
}

bool FailNoCallerMemory(RunFailure* failure) {
  return FailRun(failure, kErrorHeapOverflow,
                 ErrorSite{FileSite::kCallerLog, FileOp::kAllocate},
                 "no memory left for the caller list");
}

bool FailMemoryMove(RunFailure* failure) {
  return FailRun(failure, kErrorHeapOverflow,
                 ErrorSite{FileSite::kCallerLog, FileOp::kAllocate},
                 "the memory holding the caller list refused a move");
}

bool CallerList::Reserve(uint64_t count, RunFailure* failure) {
  if (count <= store_.capacity) return true;
  if (!HostReserveRecords(store_, kCallerRecordSize, count, size_)) {
    return FailNoCallerMemory(failure);
  }
  return true;
}

bool CallerList::Push(const CallerRecord& record, RunFailure* failure) {
  if (size_ == store_.capacity) {
    const uint64_t grown = store_.capacity < 16 ? 16 : store_.capacity * 2;
    if (!Reserve(grown, failure)) return false;
  }
  if (!HostStoreBytes(store_, size_ * kCallerRecordSize, record.data(),
                      kCallerRecordSize)) {
    return FailMemoryMove(failure);
  }
  ++size_;
  return true;
}

bool CallerList::PushRecordsRead(RecordFile& file, uint64_t count, RunFailure* failure) {
  if (count == 0) return true;
  if (!Reserve(size_ + count, failure)) return false;
  if (!file.ReadRecordsIntoStore(store_, size_ * kCallerRecordSize, count, failure)) {
    return false;
  }
  size_ += count;
  return true;
}

bool CallerList::Pop(CallerRecord& record, RunFailure* failure) {
  --size_;
  if (!HostLoadBytes(store_, size_ * kCallerRecordSize, record.data(),
                     kCallerRecordSize)) {
    return FailMemoryMove(failure);
  }
  return true;
}

void CallerList::Release() {
  HostReleaseRecords(store_);
  size_ = 0;
}

namespace {

// Pushes the selected records of the open log.
bool PushSelected(RecordFile& file, int32_t number_of_callers, CallerList& stack,
                  RunFailure* failure) {
  stack.Clear();
  const uint64_t size = file.RecordCount();
  if (static_cast<int64_t>(number_of_callers) < static_cast<int64_t>(size)) {
    // A count of 0 or below reads nothing and moves nowhere: the position
    // past the end it would name is of no use, and for a large negative
    // count lies beyond what a host can seek to (DOS's positions are
    // 32-bit), or on a pipe, which cannot be sought at all.
    if (number_of_callers <= 0) return true;
    // The first record listed lies inside the file: its position is below
    // the file's length, whatever the count.
    const uint64_t count = static_cast<uint64_t>(number_of_callers);
    return file.SeekRecord(size - count, failure) &&
           stack.PushRecordsRead(file, count, failure);
  }
  // Every whole record, then whatever is left: a partial last record fails
  // its read with 100, and a pipe is read record by record to its end.
  if (!file.SeekRecord(0, failure) || !stack.PushRecordsRead(file, size, failure)) {
    return false;
  }
  CallerRecord record;
  while (!file.AtEnd()) {
    if (!file.ReadRecord(record.data(), failure) || !stack.Push(record, failure)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool OpenCallerLog(const FileContext& files, const CountedString& data_path,
                   RecordFile& file, RunFailure* failure) {
  return file.Open(files, Concat(data_path, "lastcall.dat").View(), kCallerRecordSize,
                   FileSite::kCallerLog, failure);
}

bool LoadCallers(RecordFile& file, int32_t number_of_callers, CallerList& stack,
                 RunFailure* failure) {
  return PushSelected(file, number_of_callers, stack, failure) && file.Close(failure);
}

}  // namespace quibtrak
