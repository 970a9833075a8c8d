/*
 * Turns the node configuration file into the two values the program uses and back. Reading goes
 * from the joined file name to one whole record, which is decoded only after the file has been
 * read and closed without failure.
 */
#include "bbsfiles/node_config.h"

#include "common/record_file.h"

namespace quibtrak {

NodeConfigFields DecodeNodeConfig(const NodeConfigRecord& record) {
  NodeConfigFields fields;
  fields.DataPath = DecodeCountedString(record.data(), record.size(), kDataPathOffset);
  fields.NodeCount = record[kNodeCountOffset];
  return fields;
}

void EncodeNodeConfig(const NodeConfigFields& fields, NodeConfigRecord& record) {
  EncodeCountedString(record.data(), record.size(), kDataPathOffset, fields.DataPath);
  record[kNodeCountOffset] = fields.NodeCount;
}

// No separator is checked or added: "C:\BBS" and "1" give "C:\BBS\Config.1", and a system value
// ending in a backslash would give two in a row.
CountedString NodeConfigName(const CountedString& system, const CountedString& node) {
  return Concat(Concat(system, "\\Config."), node.View());
}

bool ReadNodeConfig(const FileContext& files, const CountedString& system,
                    const CountedString& node, CountedString* data_path,
                    uint8_t* node_count, RunFailure* failure, FileOwner* owner) {
  RecordFile file;
  NodeConfigRecord record;
  if (!file.Open(files, NodeConfigName(system, node).View(), kNodeConfigRecordSize,
                 FileSite::kNodeConfig, failure)) {
    return false;
  }
  // Asked while the file is still open, so the owner may be set even when the read below then
  // fails; the path and count are not.
  if (owner != nullptr) *owner = OwnerOfOpenFile(file.File());
  if (!file.ReadRecord(record.data(), failure) || !file.Close(failure)) return false;
  const NodeConfigFields fields = DecodeNodeConfig(record);
  *data_path = fields.DataPath;
  *node_count = fields.NodeCount;
  return true;
}

}  // namespace quibtrak
