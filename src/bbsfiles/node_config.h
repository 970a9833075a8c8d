// The node configuration file "Config.<node>" in the BBS's home directory.
// Its first 10000 bytes form one record; the program uses two fields of it.
// The byte layout of the node configuration is written down in doc/file-formats.md.
#ifndef QUIBTRAK_BBSFILES_NODE_CONFIG_H_
#define QUIBTRAK_BBSFILES_NODE_CONFIG_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/counted_string.h"
#include "common/dos_file.h"
#include "common/file_owner.h"
#include "errors/run_error.h"

namespace quibtrak {

// Size of the configuration record.
constexpr size_t kNodeConfigRecordSize = 10000;

// Offset of DataPath: the data directory, a prefix of data file names.
constexpr size_t kDataPathOffset = 174;

// Offset of NodeCount: the number of nodes, unsigned 8-bit.
constexpr size_t kNodeCountOffset = 1539;

// One configuration record, as stored.
using NodeConfigRecord = std::array<uint8_t, kNodeConfigRecordSize>;

// The fields of a configuration record the program uses.
struct NodeConfigFields {
  CountedString DataPath;
  uint8_t NodeCount = 0;
};

// Takes the used fields from `record`.
NodeConfigFields DecodeNodeConfig(const NodeConfigRecord& record);

// Stores `fields` into `record`, leaving its other bytes as they are.
void EncodeNodeConfig(const NodeConfigFields& fields, NodeConfigRecord& record);

// The configuration file's name: the SYSTEM value, "\Config." and the node
// argument as typed, joined as they stand.
CountedString NodeConfigName(const CountedString& system, const CountedString& node);

// Reads "Config.<node>" under `system`, found through `files`: sets
// `*data_path` and `*node_count`, and `*owner`, when given, to whose the
// file is (the BBS's own user, where the host tells owners). No failure is
// handled here.
[[nodiscard]] bool ReadNodeConfig(const FileContext& files, const CountedString& system,
                                  const CountedString& node, CountedString* data_path,
                                  uint8_t* node_count, RunFailure* failure,
                                  FileOwner* owner = nullptr);

}  // namespace quibtrak

#endif  // QUIBTRAK_BBSFILES_NODE_CONFIG_H_
