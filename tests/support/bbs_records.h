// The BBS's files as the tests write them: every byte placed at an offset
// written out here, apart from the program's own record layouts, so that a
// reader with a field in the wrong place fails against them. Fields are
// stored in offset order into a record of 0 bytes; a text longer than its
// room runs on over the fields after it, which are then stored over it, and
// nothing runs past the record's end.
#ifndef QUIBTRAK_TESTS_SUPPORT_BBS_RECORDS_H_
#define QUIBTRAK_TESTS_SUPPORT_BBS_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbsfiles/caller_log.h"
#include "bbsfiles/node_stats.h"

namespace quibtrak::test {

// Places bytes into record at offset, cut at the record's end.
void PutBytes(std::string& record, size_t offset, std::string_view bytes);

// The length byte and characters of text (at most 255 of them).
std::string CountedBytes(std::string_view text);

// The 2 little-endian bytes of value.
std::string Int16Bytes(int16_t value);

// The 4 little-endian bytes of value.
std::string Int32Bytes(int32_t value);

// The 10000 bytes of a node configuration naming data_path and node_count.
std::string ConfigBytes(std::string_view data_path, uint8_t node_count);

// The 170 bytes of a caller record holding caller.
std::string CallerBytes(const CallerFields& caller);

// A caller log holding callers in order.
std::string LogBytes(const std::vector<CallerFields>& callers);

// The 350 bytes of a statistics record holding stats.
std::string StatsBytes(const NodeStatsFields& stats);

}  // namespace quibtrak::test

#endif  // QUIBTRAK_TESTS_SUPPORT_BBS_RECORDS_H_
