#include "report/formatters.h"

#include <string>

namespace quibtrak {

CountedString CutToFive(const CountedString& s) { return SubString(s, 1, 5); }

CountedString FormatTwoDigits(uint16_t n) {
  if (n < 10) {
    const char text[2] = {'0', static_cast<char>('0' + n)};
    return CountedString(std::string_view(text, sizeof text));
  }
  return NumberToText(n);
}

CountedString PadOrCut(const CountedString& s, uint8_t width) {
  if (s.Length() >= width) return SubString(s, 1, width);
  CountedString padded = s;
  padded.AppendRepeated(' ', width - s.Length());
  return padded;
}

CountedString FormatActions(const CallerFields& r) {
  const char text[8] = {
      '(',
      r.FlagD != 0 ? 'd' : '-',
      r.FlagU != 0 ? 'u' : '-',
      r.FlagP != 0 ? 'p' : '-',
      r.FlagR != 0 ? 'r' : '-',
      r.FlagS != 0 ? 's' : '-',
      r.FlagC1 != 0 || r.FlagC2 != 0 ? 'c' : r.FlagW != 0 ? 'w' : '-',
      ')',
  };
  return CountedString(std::string_view(text, sizeof text));
}

CountedString FormatSize(int32_t v) {
  CountedString text;
  if (v == 0) {
    text = CountedString("  -  ");
  } else {
    const CountedString t = NumberToText(v);
    const std::string_view digits = t.View();
    const size_t length = digits.size();
    if (length <= 3) {
      text = CountedString("  0kb");
    } else if (length <= 6) {
      text = CountedString(digits.substr(0, length - 3));
      text.Append("kb");
    } else if (length == 7) {
      text = CountedString(digits.substr(0, 1));
      text.Append(".");
      text.Append(digits.substr(1, 1));
      text.Append("mb");
    } else if (length <= 9) {
      text = CountedString(digits.substr(0, length - 6));
      text.Append("mb");
    } else {
      text = t;
    }
  }
  if (text.Length() >= 5) return text;
  CountedString padded;
  padded.AppendRepeated(' ', 5 - text.Length());
  padded.Append(text.View());
  return padded;
}

CountedString FormatThousands(int64_t v, int16_t width) {
  const CountedString t = NumberToText(v);
  std::string_view digits = t.View();
  std::string grouped;
  if (!digits.empty() && digits[0] == '-') {
    grouped.push_back('-');
    digits.remove_prefix(1);
  }
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  if (static_cast<int32_t>(grouped.size()) <= width) {
    grouped.insert(0, static_cast<size_t>(width) - grouped.size() + 1, ' ');
  }
  return CountedString(grouped);
}

namespace {

// True for a hexadecimal digit.
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// True for a character that may stand inside an "@...@" code.
bool IsCodeCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || c == ':';
}

// True when the "@" at text[at] begins a display code.
bool BeginsDisplayCode(std::string_view text, size_t at) {
  if (at + 3 < text.size() && (text[at + 1] == 'X' || text[at + 1] == 'x') &&
      IsHexDigit(text[at + 2]) && IsHexDigit(text[at + 3])) {
    return true;
  }
  size_t i = at + 1;
  while (i < text.size() && IsCodeCharacter(text[i])) ++i;
  return i > at + 1 && i < text.size() && text[i] == '@';
}

// Masks the display codes of s that begin and end at or after index from.
void MaskFrom(CountedString& s, size_t from) {
  const std::string_view text = s.View().substr(from);
  for (size_t at = text.find('@'); at != std::string_view::npos;
       at = text.find('@', at + 1)) {
    if (BeginsDisplayCode(text, at)) s.SetCodeAt(from + at, '?');
  }
}

}  // namespace

CountedString MaskDisplayCodes(const CountedString& s) {
  CountedString masked = s;
  MaskFrom(masked, 0);
  return masked;
}

void AppendMasked(CountedString& row, const CountedString& text) {
  const size_t from = row.Length();
  row.Append(text.View());
  MaskFrom(row, from);
}

}  // namespace quibtrak
