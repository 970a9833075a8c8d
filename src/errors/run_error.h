// RunFailure: what ends a run on a failure that nothing handles, handed back
// as a value from every call that can fail, up to the run, which alone
// shows it ("Runtime error NNN at SSSS:OOOO.") and ends the run with NNN.
#ifndef QUIBTRAK_ERRORS_RUN_ERROR_H_
#define QUIBTRAK_ERRORS_RUN_ERROR_H_

#include <cstdint>
#include <string_view>

#include "common/fixed_text.h"
#include "errors/error_numbers.h"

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
  FileSite file{};
  FileOp op{};
};

// Why a run failed, for the sysop: "DOSNAME (HOSTPATH): what went wrong".
#ifdef QUIBTRAK_HOST_DOS
using FailureReason = FixedText<200>;
#else
using FailureReason = FixedText<1400>;
#endif

// A failure that ends the run: its run-error number, where it happened and
// why. A number of 0 is no failure.
struct RunFailure {
  int number = 0;
  ErrorSite site;
  FailureReason reason;
};

// Sets *failure to number at site with reason; returns false, so that a
// failing call can end with `return FailRun(...)`.
bool FailRun(RunFailure* failure, int number, ErrorSite site, std::string_view reason);

// The run-error message: "Runtime error NNN at SSSS:OOOO." and CR LF, the
// number as FormatErrorNumber writes it, the location as FormatErrorSite.
using RunErrorMessage = FixedText<40>;
RunErrorMessage FormatRunErrorMessage(int number, ErrorSite site);

// The run-error number `number` (0 or more) in decimal, at least three digits
// with zeros in front: "002", "101", "1000".
FixedText<10> FormatErrorNumber(int number);

// The location alone, "SSSS:OOOO": the file and the operation in four
// upper-case hexadecimal digits each.
FixedText<9> FormatErrorSite(ErrorSite site);

}  // namespace quibtrak

#endif  // QUIBTRAK_ERRORS_RUN_ERROR_H_
