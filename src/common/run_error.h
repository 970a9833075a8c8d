// RunError: how the run ends on a file failure that nothing handles. The
// message "Runtime error NNN at SSSS:OOOO." goes straight to standard output,
// a reason for the sysop to standard error, and the process exits with NNN
// at once, cleaning nothing up.
#ifndef QUIBTRAK_COMMON_RUN_ERROR_H_
#define QUIBTRAK_COMMON_RUN_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error_numbers.h"

namespace quibtrak {

// Which file a failing operation worked on: the segment of the location.
enum class FileSite : uint16_t {
  kNodeConfig = 0x1000,
  kCallerLog = 0x1100,
  kNodeStats = 0x1200,
  kReport = 0x2000,
  kHeader = 0x2100,
};

// Which operation failed: the offset of the location.
enum class FileOp : uint16_t {
  kOpen = 0x0010,
  kSeek = 0x0030,
  kRead = 0x0040,
  kClose = 0x0060,
  kCreate = 0x0070,
  kWrite = 0x0080,
  kAllocate = 0x0090,
};

// The code location shown in a run-error message.
struct ErrorSite {
  FileSite file;
  FileOp op;
};

// "Runtime error NNN at SSSS:OOOO." and CR LF: the number in three decimal
// digits, the location in upper-case hexadecimal.
std::string FormatRunErrorMessage(int number, ErrorSite site);

// Writes the run-error message to standard output, reason (when not empty)
// as a "quibtrak: " line to standard error, and exits with number.
[[noreturn]] void RunError(int number, ErrorSite site, std::string_view reason);

// Writes reason as a "quibtrak: " line to standard error (nothing when it is
// empty), the way every failure tells the sysop why.
void WriteReasonLine(std::string_view reason);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_RUN_ERROR_H_
