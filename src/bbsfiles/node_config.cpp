#include "bbsfiles/node_config.h"

#include "common/record_file.h"

namespace quibtrak {

NodeConfigFields DecodeNodeConfig(const NodeConfigRecord& record) {
  NodeConfigFields fields;
  fields.DataPath =
      DecodeCountedString(record.data(), record.size(), kDataPathOffset);
  fields.NodeCount = record[kNodeCountOffset];
  return fields;
}

void EncodeNodeConfig(const NodeConfigFields& fields, NodeConfigRecord& record) {
  EncodeCountedString(record.data(), record.size(), kDataPathOffset,
                      fields.DataPath);
  record[kNodeCountOffset] = fields.NodeCount;
}

CountedString NodeConfigName(const CountedString& system,
                             const CountedString& node) {
  return Concat(Concat(system, "\\Config."), node.View());
}

void ReadNodeConfig(const CountedString& system, const CountedString& node,
                    const DriveMap& drives, CountedString* data_path,
                    uint8_t* node_count) {
  RecordFile file;
  OpenRecordFile(file, NodeConfigName(system, node).View(),
                 kNodeConfigRecordSize, FileSite::kNodeConfig, drives);
  NodeConfigRecord record;
  ReadRecord(file, record.data());
  CloseRecordFile(file);
  const NodeConfigFields fields = DecodeNodeConfig(record);
  *data_path = fields.DataPath;
  *node_count = fields.NodeCount;
}

}  // namespace quibtrak
