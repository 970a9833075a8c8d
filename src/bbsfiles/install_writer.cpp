/*
 * Turns field structs into fixed-size binary strings through the record encoders; disk is touched
 * only when such bytes are handed to WriteHostFile.
 */
#include "bbsfiles/install_writer.h"

#include <cstdio>
#include <stdexcept>

namespace quibtrak {

namespace {

// The bytes of record as a string.
template <size_t N>
std::string RecordBytes(const std::array<uint8_t, N>& record) {
  std::string bytes(N, '\0');
  for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<char>(record[i]);
  return bytes;
}

}  // namespace

void WriteHostFile(const std::string& path, std::string_view bytes) {
  // Binary mode keeps bytes such as 0x0A from being translated on hosts that do so.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the test so that the file is closed even after a short write; its flush
  // can fail too.
  if (std::fclose(file) != 0 || !written) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string NodeConfigBytes(const NodeConfigFields& fields) {
  NodeConfigRecord record{};
  EncodeNodeConfig(fields, record);
  return RecordBytes(record);
}

std::string CallerRecordBytes(const CallerFields& fields) {
  // Zeroed first because the encoder leaves unused bytes, such as 149 and 150, untouched.
  CallerRecord record{};
  EncodeCallerRecord(fields, record);
  return RecordBytes(record);
}

std::string CallerLogBytes(const std::vector<CallerFields>& callers) {
  std::string bytes;
  // Three callers take 510 bytes; none give an empty log.
  bytes.reserve(callers.size() * kCallerRecordSize);
  for (const CallerFields& caller : callers) bytes += CallerRecordBytes(caller);
  return bytes;
}

std::string NodeStatsBytes(const NodeStatsFields& fields) {
  NodeStatsRecord record{};
  EncodeNodeStats(fields, record);
  return RecordBytes(record);
}

}  // namespace quibtrak
