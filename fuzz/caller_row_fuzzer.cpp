// A report row from any 170 bytes: the row the program formats straight
// from the record must be the plain reference's row byte for byte, and no
// display code may be left anywhere in it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bbsfiles/caller_log.h"
#include "fuzz/caller_row_reference.h"
#include "report/formatters.h"

namespace {

// Ends the run with a message libFuzzer keeps next to the input.
[[noreturn]] void Fail(const char* what, const std::string& got,
                       const std::string& expected) {
  std::fprintf(stderr, "caller_row: %s\n  got      \"%s\"\n  expected \"%s\"\n", what,
               got.c_str(), expected.c_str());
  std::abort();
}

}  // namespace

// One input: the caller record's bytes (shorter inputs are padded with 0).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quibtrak::CallerRecord record{};
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  const std::string expected = quibtrak::reference::CallerRow(record.data());

  // The row room filled with a byte that must not show through.
  char room[quibtrak::kCallerRowRoom];
  std::memset(room, '@', sizeof room);
  const size_t length = quibtrak::FormatCallerRowInto(record.data(), room);
  const std::string fast(room, length);
  if (length > quibtrak::kMaxCallerRowLength) Fail("row too long", fast, expected);
  if (fast != expected) Fail("row differs from the reference", fast, expected);

  for (size_t at = 0; at < expected.size(); ++at) {
    if (quibtrak::reference::CodeBeginsAt(fast, at)) {
      Fail("display code in the row", fast, expected);
    }
  }
  return 0;
}
