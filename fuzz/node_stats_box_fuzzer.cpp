// The totals box from any 350 bytes: DecodeNodeStats, AddNodeStats once
// per node of an installation of up to 255 such nodes, FormatTotalsBox.
// Without its colour codes every line of the box is 79 characters wide when
// the figures fit their room, and each figure reads back as its sum.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bbsfiles/node_stats.h"
#include "report/formatters.h"

namespace {

// Ends the run with a message libFuzzer keeps next to the input.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "node_stats_box: %s\n", what);
  std::abort();
}

// True for a hexadecimal digit.
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// line without its "@Xhh" colour codes.
std::string WithoutColourCodes(std::string_view line) {
  std::string plain;
  for (size_t i = 0; i < line.size(); ++i) {
    if (i + 3 < line.size() && line[i] == '@' && line[i + 1] == 'X' &&
        IsHex(line[i + 2]) && IsHex(line[i + 3])) {
      i += 3;
    } else {
      plain.push_back(line[i]);
    }
  }
  return plain;
}

// Characters v takes grouped in threes with commas, its sign included.
size_t GroupedLength(int64_t v) {
  const std::string digits = std::to_string(v);
  const size_t sign = v < 0 ? 1 : 0;
  const size_t count = digits.size() - sign;
  return sign + count + (count - 1) / 3;
}

// Checks that field (the text between two "|" of a figures line) is
// " <label> ", the figure right-aligned in width + 1 characters when it
// fits, and " "; and that the figure, its commas in place, is v.
void CheckFigure(std::string_view field, std::string_view label, int16_t width,
                 int64_t v) {
  const std::string prefix = " " + std::string(label) + " ";
  if (field.substr(0, prefix.size()) != prefix || field.back() != ' ') Fail("label");
  std::string_view figure = field.substr(prefix.size());
  figure.remove_suffix(1);
  const size_t grouped = GroupedLength(v);
  const size_t expected = grouped <= static_cast<size_t>(width) ? width + 1u : grouped;
  if (figure.size() != expected) Fail("figure width");
  std::string_view text = figure.substr(figure.size() - grouped);
  if (figure.substr(0, figure.size() - grouped).find_first_not_of(' ') !=
      std::string_view::npos) {
    Fail("figure padding");
  }
  std::string digits;
  if (!text.empty() && text.front() == '-') {
    digits.push_back('-');
    text.remove_prefix(1);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    // Commas stand where three digits follow up to the next comma or the end.
    const size_t from_end = text.size() - i;
    if (from_end % 4 == 0) {
      if (text[i] != ',') Fail("comma out of place");
    } else {
      digits.push_back(text[i]);
    }
  }
  if (digits != std::to_string(v)) Fail("figure is not the sum");
}

// Checks one figures line of the box.
void CheckFiguresLine(std::string_view plain, std::string_view label, int64_t up,
                      int64_t down, int64_t calls) {
  // "|label| UL: ... | DL: ... | calls: ... |"
  std::string_view fields[4];
  std::string_view rest = plain;
  if (rest.empty() || rest.front() != '|' || rest.back() != '|') Fail("frame");
  rest.remove_prefix(1);
  for (std::string_view& field : fields) {
    const size_t bar = rest.find('|');
    if (bar == std::string_view::npos) Fail("frame");
    field = rest.substr(0, bar);
    rest.remove_prefix(bar + 1);
  }
  if (!rest.empty() || fields[0] != label) Fail("frame");
  CheckFigure(fields[1], "UL:", 15, up);
  CheckFigure(fields[2], "DL:", 17, down);
  CheckFigure(fields[3], "calls:", 9, calls);
}

}  // namespace

// One input: a statistics record (shorter inputs are padded with 0); the
// byte after it, when there is one, says how many nodes carry these figures.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quibtrak::NodeStatsRecord record{};
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  const unsigned nodes = size > record.size() ? data[record.size()] : 1;
  const quibtrak::NodeStatsFields node = quibtrak::DecodeNodeStats(record);
  quibtrak::DailyTotals totals;
  for (unsigned n = 0; n < nodes; ++n) quibtrak::AddNodeStats(totals, node);
  if (totals.UpToday != int64_t{node.UpToday} * nodes ||
      totals.CallsYesterday != int64_t{node.CallsYesterday} * nodes) {
    Fail("sums wrap");
  }

  const auto box = quibtrak::FormatTotalsBox(totals);
  std::string plain[4];
  for (size_t i = 0; i < 4; ++i) plain[i] = WithoutColourCodes(box[i].View());
  CheckFiguresLine(plain[1], "  today  ", totals.UpToday, totals.DownToday,
                   totals.CallsToday);
  CheckFiguresLine(plain[2], "yesterday", totals.UpYesterday, totals.DownYesterday,
                   totals.CallsYesterday);
  const bool fits = [&totals] {
    return GroupedLength(totals.UpToday) <= 15 && GroupedLength(totals.DownToday) <= 17 &&
           GroupedLength(totals.CallsToday) <= 9 &&
           GroupedLength(totals.UpYesterday) <= 15 &&
           GroupedLength(totals.DownYesterday) <= 17 &&
           GroupedLength(totals.CallsYesterday) <= 9;
  }();
  if (plain[0].size() != 79 || plain[3].size() != 79) Fail("rule lines");
  if (fits && (plain[1].size() != 79 || plain[2].size() != 79)) {
    Fail("lines of unequal length");
  }
  return 0;
}
