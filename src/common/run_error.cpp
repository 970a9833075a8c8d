/*
 * Reports a fatal error on standard output, adds any reason on standard error, then exits with the
 * error number.
 */
#include "common/run_error.h"

#include <cstdio>

#include "common/host.h"

namespace quibtrak {

std::string FormatRunErrorMessage(int number, ErrorSite site) {
  char text[64];
  // Number 2 at file 0x1200, op 0x10 gives "002 at 1200:0010"; even the widest values need only 49
  // characters.
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n",
                number, static_cast<unsigned>(site.file),
                static_cast<unsigned>(site.op));
  return text;
}

void WriteReasonLine(std::string_view reason) {
  if (reason.empty()) return;
  std::string line = "quibtrak: ";
  line.append(reason);
  line.push_back('\n');
  HostWriteStandardError(line);
}

void RunError(int number, ErrorSite site, std::string_view reason) {
  HostWriteStandardOutput(FormatRunErrorMessage(number, site));
  WriteReasonLine(reason);
  // Comes last, so both lines are written before the exit.
  HostExit(number);
}

}  // namespace quibtrak
