#include "bbsfiles/caller_log.h"

#include <cstdint>
#include <cstring>

#include "common/coding.h"
#include "common/host.h"
#include "common/record_file.h"
#include "common/messages.h"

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

// Ends the run: no memory left for the caller stack.
[[noreturn]] void FailNoMemory() {
  RunError(kErrorHeapOverflow, ErrorSite{FileSite::kCallerLog, FileOp::kAllocate},
           "no memory left for the caller list");
}

}  // namespace

CallerStack::~CallerStack() {
  HostReleaseBlock(block_, capacity_ * kCallerRecordSize);
}

void CallerStack::Reserve(uint64_t count) {
  if (count <= capacity_) return;
  if (count > SIZE_MAX / kCallerRecordSize) FailNoMemory();
  const auto capacity = static_cast<size_t>(count);
  uint8_t* const block = HostAllocateBlock(capacity * kCallerRecordSize);
  if (block == nullptr) FailNoMemory();
  if (size_ > 0) std::memcpy(block, block_, size_ * kCallerRecordSize);
  HostReleaseBlock(block_, capacity_ * kCallerRecordSize);
  block_ = block;
  capacity_ = capacity;
}

void Clear(CallerStack& stack) { stack.size_ = 0; }

void Push(CallerStack& stack, const CallerRecord& record) {
  if (stack.size_ == stack.capacity_) {
    stack.Reserve(stack.capacity_ < 16 ? 16 : uint64_t{stack.capacity_} * 2);
  }
  std::memcpy(stack.block_ + stack.size_ * kCallerRecordSize, record.data(),
              kCallerRecordSize);
  ++stack.size_;
}

void PushRecordsRead(CallerStack& stack, RecordFile& file, uint64_t count) {
  if (count == 0) return;
  stack.Reserve(uint64_t{stack.size_} + count);
  ReadRecords(file, stack.block_ + stack.size_ * kCallerRecordSize, count);
  stack.size_ += static_cast<size_t>(count);
}

void Pop(CallerStack& stack, CallerRecord& record) {
  --stack.size_;
  std::memcpy(record.data(), stack.block_ + stack.size_ * kCallerRecordSize,
              kCallerRecordSize);
}

bool IsEmpty(const CallerStack& stack) { return stack.size_ == 0; }

size_t StackSize(const CallerStack& stack) { return stack.size_; }

LoadOutcome LoadCallers(const CountedString& data_path, int32_t number_of_callers,
                        const DriveMap& drives, TextChannel& console,
                        CallerStack& stack, std::string* reason) {
  RecordFile file;
  int error_number = 0;
  if (!TryOpenRecordFile(file, Concat(data_path, "lastcall.dat").View(),
                         kCallerRecordSize, FileSite::kCallerLog, drives,
                         &error_number, reason)) {
    return LoadOutcome::kLogNotOpened;
  }
  WriteStatus(console, kMessageGettingCallers);
  Clear(stack);
  const uint64_t size = RecordCount(file);
  if (static_cast<int64_t>(number_of_callers) < static_cast<int64_t>(size)) {
    // A count of 0 or below reads nothing; a negative one seeks past the end.
    const int64_t first = static_cast<int64_t>(size) - number_of_callers;
    SeekRecord(file, static_cast<uint64_t>(first));
    if (number_of_callers > 0) {
      PushRecordsRead(stack, file, static_cast<uint64_t>(number_of_callers));
    }
  } else {
    // Every whole record, then whatever is left: a partial last record fails
    // its read with 100, and a pipe is read record by record to its end.
    SeekRecord(file, 0);
    PushRecordsRead(stack, file, size);
    CallerRecord record;
    while (!AtEnd(file)) {
      ReadRecord(file, record.data());
      Push(stack, record);
    }
  }
  CloseRecordFile(file);
  return LoadOutcome::kLoaded;
}

}  // namespace quibtrak
