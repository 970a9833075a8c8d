#include "bbsfiles/caller_log.h"

#include <cstdint>
#include <cstring>

#include "common/coding.h"
#include "common/host.h"
#include "common/record_file.h"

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

namespace {

// Fills *failure: no memory left for the caller stack.
bool FailNoMemory(RunFailure* failure) {
  return Fail(failure, kErrorHeapOverflow, ErrorSite{FileSite::kCallerLog, FileOp::kAllocate},
              "no memory left for the caller list");
}

// Makes room for at least count entries in all.
bool Reserve(CallerStack& stack, uint64_t count, RunFailure* failure) {
  if (count <= stack.store.capacity) return true;
  if (!HostReserveRecords(stack.store, kCallerRecordSize, count, stack.size)) {
    return FailNoMemory(failure);
  }
  return true;
}

}  // namespace

void Clear(CallerStack& stack) { stack.size = 0; }

bool Push(CallerStack& stack, const CallerRecord& record, RunFailure* failure) {
  if (stack.size == stack.store.capacity) {
    const uint64_t grown = stack.store.capacity < 16 ? 16 : stack.store.capacity * 2;
    if (!Reserve(stack, grown, failure)) return false;
  }
  HostStoreBytes(stack.store, stack.size * kCallerRecordSize, record.data(),
                 kCallerRecordSize);
  ++stack.size;
  return true;
}

bool PushRecordsRead(CallerStack& stack, RecordFile& file, uint64_t count,
                     RunFailure* failure) {
  if (count == 0) return true;
  if (!Reserve(stack, stack.size + count, failure)) return false;
  if (!ReadRecordsIntoStore(file, stack.store, stack.size * kCallerRecordSize, count,
                            failure)) {
    return false;
  }
  stack.size += count;
  return true;
}

void Pop(CallerStack& stack, CallerRecord& record) {
  --stack.size;
  HostLoadBytes(stack.store, stack.size * kCallerRecordSize, record.data(),
                kCallerRecordSize);
}

bool IsEmpty(const CallerStack& stack) { return stack.size == 0; }

void ReleaseStack(CallerStack& stack) {
  HostReleaseRecords(stack.store);
  stack.size = 0;
}

namespace {

// Pushes the selected records of the open log.
bool PushSelected(RecordFile& file, int32_t number_of_callers, CallerStack& stack,
                  RunFailure* failure) {
  Clear(stack);
  const uint64_t size = RecordCount(file);
  if (static_cast<int64_t>(number_of_callers) < static_cast<int64_t>(size)) {
    // A count of 0 or below reads nothing; a negative one seeks past the end.
    const int64_t first = static_cast<int64_t>(size) - number_of_callers;
    if (!SeekRecord(file, static_cast<uint64_t>(first), failure)) return false;
    return number_of_callers <= 0 ||
           PushRecordsRead(stack, file, static_cast<uint64_t>(number_of_callers), failure);
  }
  // Every whole record, then whatever is left: a partial last record fails
  // its read with 100, and a pipe is read record by record to its end.
  if (!SeekRecord(file, 0, failure) || !PushRecordsRead(stack, file, size, failure)) {
    return false;
  }
  CallerRecord record;
  while (!AtEnd(file)) {
    if (!ReadRecord(file, record.data(), failure) || !Push(stack, record, failure)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool OpenCallerLog(const CountedString& data_path, const DriveMap& drives,
                   RecordFile& file, RunFailure* failure) {
  return OpenRecordFile(file, Concat(data_path, "lastcall.dat").View(), kCallerRecordSize,
                        FileSite::kCallerLog, drives, failure);
}

bool LoadCallers(RecordFile& file, int32_t number_of_callers, CallerStack& stack,
                 RunFailure* failure) {
  return PushSelected(file, number_of_callers, stack, failure) &&
         CloseRecordFile(file, failure);
}

}  // namespace quibtrak
