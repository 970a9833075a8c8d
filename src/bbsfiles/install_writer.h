// Writes BBS files as the BBS itself stores them, from the same record
// layouts the program reads: for the sample installation and the
// benchmarks (the tests write their files at offsets of their own). Paths here are host
// paths; bytes the program does not read are written as 0. The byte layout of every
// record is written down in doc/file-formats.md.
#ifndef QUIBTRAK_BBSFILES_INSTALL_WRITER_H_
#define QUIBTRAK_BBSFILES_INSTALL_WRITER_H_

#include <string>
#include <string_view>
#include <vector>

#include "bbsfiles/caller_log.h"
#include "bbsfiles/node_config.h"
#include "bbsfiles/node_stats.h"

namespace quibtrak {

// Writes bytes to path, replacing it; throws std::runtime_error on failure.
void WriteHostFile(const std::string& path, std::string_view bytes);

// The bytes of a whole configuration file holding fields.
std::string NodeConfigBytes(const NodeConfigFields& fields);

// The 170 bytes of one caller record holding fields.
std::string CallerRecordBytes(const CallerFields& fields);

// The bytes of a caller log holding callers in order.
std::string CallerLogBytes(const std::vector<CallerFields>& callers);

// The 350 bytes of a statistics record holding fields.
std::string NodeStatsBytes(const NodeStatsFields& fields);

}  // namespace quibtrak

#endif  // QUIBTRAK_BBSFILES_INSTALL_WRITER_H_
