#include "bbsfiles/caller_log.h"

#include <new>

#include "common/coding.h"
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

void Clear(CallerList& stack) { stack.entries.clear(); }

void Push(CallerList& stack, const CallerRecord& record) {
  try {
    stack.entries.push_back(record);
  } catch (const std::bad_alloc&) {
    RunError(kErrorHeapOverflow, ErrorSite{FileSite::kCallerLog, FileOp::kAllocate},
             "no memory left for the caller list");
  }
}

void Pop(CallerList& stack, CallerRecord& record) {
  record = stack.entries.back();
  stack.entries.pop_back();
}

bool IsEmpty(const CallerList& stack) { return stack.entries.empty(); }

namespace {

// Reserves room for count entries; no memory ends the run with error 203.
void Reserve(CallerList& stack, uint64_t count) {
  try {
    stack.entries.reserve(static_cast<size_t>(count));
  } catch (const std::exception&) {
    RunError(kErrorHeapOverflow, ErrorSite{FileSite::kCallerLog, FileOp::kAllocate},
             "no memory left for the caller list");
  }
}

}  // namespace

LoadOutcome LoadCallers(const CountedString& data_path, int32_t number_of_callers,
                        const DriveMap& drives, TextChannel& console,
                        CallerList& stack, std::string* reason) {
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
  CallerRecord record;
  if (static_cast<int64_t>(number_of_callers) < static_cast<int64_t>(size)) {
    // A count of 0 or below reads nothing; a negative one seeks past the end.
    const int64_t first = static_cast<int64_t>(size) - number_of_callers;
    SeekRecord(file, static_cast<uint64_t>(first));
    if (number_of_callers > 0) Reserve(stack, static_cast<uint64_t>(number_of_callers));
    for (int32_t i = 0; i < number_of_callers; ++i) {
      ReadRecord(file, record.data());
      Push(stack, record);
    }
  } else {
    Reserve(stack, size);
    SeekRecord(file, 0);
    while (!AtEnd(file)) {
      ReadRecord(file, record.data());
      Push(stack, record);
    }
  }
  CloseRecordFile(file);
  return LoadOutcome::kLoaded;
}

}  // namespace quibtrak
