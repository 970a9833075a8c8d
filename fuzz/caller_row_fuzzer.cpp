// A report row from any 170 bytes: DecodeCallerRecord and FormatCallerRow.
// The row's columns have the widths the titles promise, the callers' texts
// reach it with every display code disarmed and nothing else changed, and
// no display code is left anywhere in the row.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bbsfiles/caller_log.h"
#include "report/report.h"

namespace {

// Ends the run with a message libFuzzer keeps next to the input.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "caller_row: %s\n", what);
  std::abort();
}

// True for a hexadecimal digit.
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True for a character allowed between the two "@" of an "@NAME@" code.
bool IsNameCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || c == ':';
}

// True when text holds a display code the BBS would act on: "@X" or "@x"
// and two hexadecimal digits, or "@", name characters and "@".
bool HasDisplayCode(std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '@') continue;
    if (at + 3 < text.size() && (text[at + 1] == 'X' || text[at + 1] == 'x') &&
        IsHex(text[at + 2]) && IsHex(text[at + 3])) {
      return true;
    }
    size_t end = at + 1;
    while (end < text.size() && IsNameCharacter(text[end])) ++end;
    if (end > at + 1 && end < text.size() && text[end] == '@') return true;
  }
  return false;
}

// Checks that shown is typed as the column shows it (cut, or padded with
// spaces to width when width is not 0) with some "@" turned into "?" and
// nothing else changed, and that it carries no display code.
void CheckCallerText(std::string_view shown, std::string_view typed, size_t width,
                     const char* column) {
  std::string expected(typed);
  if (width != 0) expected.resize(width, ' ');
  if (shown.size() != expected.size()) Fail(column);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != expected[i] && !(shown[i] == '?' && expected[i] == '@')) {
      Fail(column);
    }
  }
  if (HasDisplayCode(shown)) Fail(column);
}

// The part of row from at, length characters long, moving at past it and
// the one separator character sep that must follow it (0: none follows).
std::string_view TakeColumn(std::string_view row, size_t& at, size_t length,
                            char sep) {
  if (at + length > row.size()) Fail("row shorter than its columns");
  const std::string_view part = row.substr(at, length);
  at += length;
  if (sep != 0) {
    if (at >= row.size() || row[at] != sep) Fail("separator missing");
    ++at;
  }
  return part;
}

}  // namespace

// One input: the caller record's bytes (shorter inputs are padded with 0).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quibtrak::CallerRecord record{};
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  const quibtrak::CallerFields caller = quibtrak::DecodeCallerRecord(record);
  const quibtrak::CountedString formatted = quibtrak::FormatCallerRow(caller);
  const std::string_view row = formatted.View();

  // Column by column, with the lengths the texts give them.
  const std::string_view baud = caller.Baud.View().substr(0, 5);
  const std::string_view time_on = caller.TimeOn.View().substr(0, 5);
  const std::string_view time_off = caller.TimeOff.View().substr(0, 5);
  const std::string node = caller.NodeNumber < 10
                               ? "0" + std::to_string(caller.NodeNumber)
                               : std::to_string(caller.NodeNumber);
  size_t at = 0;
  CheckCallerText(TakeColumn(row, at, baud.size(), ' '), baud, 0, "baud");
  if (TakeColumn(row, at, node.size(), ' ') != node) Fail("node");
  CheckCallerText(TakeColumn(row, at, 15, ' '), caller.Handle.View(), 15, "handle");
  CheckCallerText(TakeColumn(row, at, 21, ' '), caller.Location.View(), 21,
                  "location");
  CheckCallerText(TakeColumn(row, at, time_on.size(), '-'), time_on, 0, "time on");
  CheckCallerText(TakeColumn(row, at, time_off.size(), ' '), time_off, 0,
                  "time off");
  const std::string_view actions = TakeColumn(row, at, 8, ' ');
  if (actions.front() != '(' || actions.back() != ')') Fail("actions");

  // The two sizes: at least 5 characters each, 11 at most ("-2147483648").
  const std::string_view sizes = row.substr(at);
  const size_t space = sizes.find(' ', 5);
  if (sizes.size() < 11 || sizes.size() > 23) Fail("size columns");
  if (space == std::string_view::npos || space > 11 || sizes.size() - space - 1 < 5) {
    Fail("size columns");
  }
  if (row.size() < 64 || row.size() > 92) Fail("row length");
  if (HasDisplayCode(row)) Fail("display code in the row");
  return 0;
}
