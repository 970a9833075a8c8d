/*
 * Builds whole records as byte strings: each builder starts from a string of its record's full
 * size and hands text and integers, already turned into bytes, to PutBytes with a fixed offset.
 * PutBytes never changes the string's length, so the offsets stay valid whatever was stored
 * before. The order of the calls counts, since a later one overwrites what an overlong earlier
 * text left there.
 */
#include "tests/support/bbs_records.h"

namespace quibtrak::test {

void PutBytes(std::string& record, size_t offset, std::string_view bytes) {
  if (offset >= record.size()) return;
  const size_t room = record.size() - offset;
  // As many bytes go out as come in, which keeps the length: 8 bytes at offset 165 of a 170-byte
  // record replace the last 5 and lose 3.
  record.replace(offset, bytes.size() < room ? bytes.size() : room,
                 bytes.substr(0, room));
}

std::string CountedBytes(std::string_view text) {
  // One byte holds the length, so 256 would be stored as 0 without the cut.
  if (text.size() > 255) text = text.substr(0, 255);
  return std::string(1, static_cast<char>(text.size())) + std::string(text);
}

std::string Int16Bytes(int16_t value) {
  const uint16_t bits = static_cast<uint16_t>(value);
  return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

std::string Int32Bytes(int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  return {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
          static_cast<char>((bits >> 16) & 0xFF), static_cast<char>(bits >> 24)};
}

std::string ConfigBytes(std::string_view data_path, uint8_t node_count) {
  std::string record(10000, '\0');
  PutBytes(record, 174, CountedBytes(data_path));
  PutBytes(record, 1539, std::string(1, static_cast<char>(node_count)));
  return record;
}

std::string CallerBytes(const CallerFields& caller) {
  std::string record(170, '\0');
  auto put_byte = [&record](size_t offset, uint8_t value) {
    PutBytes(record, offset, std::string(1, static_cast<char>(value)));
  };
  put_byte(0, caller.NodeNumber);
  PutBytes(record, 1, CountedBytes(caller.Handle.View()));
  // The handle before it has room for 30 characters, bytes 2 to 31.
  PutBytes(record, 32, CountedBytes(caller.Location.View()));
  PutBytes(record, 72, CountedBytes(caller.TimeOn.View()));
  PutBytes(record, 81, CountedBytes(caller.TimeOff.View()));
  PutBytes(record, 97, CountedBytes(caller.Baud.View()));
  put_byte(142, caller.FlagD);
  put_byte(143, caller.FlagU);
  put_byte(144, caller.FlagP);
  put_byte(145, caller.FlagR);
  put_byte(146, caller.FlagW);
  put_byte(147, caller.FlagC1);
  put_byte(148, caller.FlagC2);
  put_byte(151, caller.FlagS);
  PutBytes(record, 158, Int32Bytes(caller.Down));
  PutBytes(record, 162, Int32Bytes(caller.Up));
  return record;
}

std::string LogBytes(const std::vector<CallerFields>& callers) {
  std::string log;
  // Nothing separates the records, so caller n, counted from 0, begins at byte 170 * n.
  for (const CallerFields& caller : callers) log += CallerBytes(caller);
  return log;
}

std::string StatsBytes(const NodeStatsFields& stats) {
  std::string record(350, '\0');
  PutBytes(record, 0, CountedBytes(stats.StatsDate.View()));
  PutBytes(record, 10, Int16Bytes(stats.CallsToday));
  PutBytes(record, 18, Int32Bytes(stats.DownToday));
  PutBytes(record, 22, Int32Bytes(stats.UpToday));
  PutBytes(record, 104, Int16Bytes(stats.CallsYesterday));
  PutBytes(record, 114, Int32Bytes(stats.DownYesterday));
  PutBytes(record, 118, Int32Bytes(stats.UpYesterday));
  return record;
}

}  // namespace quibtrak::test
