#include "report/formatters.h"

#include <string>

namespace quibtrak {

CountedString CutToFive(const CountedString& s) { return SubString(s, 1, 5); }

CountedString FormatTwoDigits(uint16_t n) {
  CountedString text = NumberToText(n);
  if (text.Length() == 1) return Concat(CountedString("0"), text.View());
  return text;
}

CountedString PadOrCut(const CountedString& s, uint8_t width) {
  if (s.Length() >= width) return SubString(s, 1, width);
  std::string padded(s.View());
  padded.append(width - s.Length(), ' ');
  return CountedString(padded);
}

CountedString FormatActions(const CallerFields& r) {
  std::string text = "(";
  text.push_back(r.FlagD != 0 ? 'd' : '-');
  text.push_back(r.FlagU != 0 ? 'u' : '-');
  text.push_back(r.FlagP != 0 ? 'p' : '-');
  text.push_back(r.FlagR != 0 ? 'r' : '-');
  text.push_back(r.FlagS != 0 ? 's' : '-');
  if (r.FlagC1 != 0 || r.FlagC2 != 0) {
    text.push_back('c');
  } else {
    text.push_back(r.FlagW != 0 ? 'w' : '-');
  }
  text.push_back(')');
  return CountedString(text);
}

CountedString FormatSize(int32_t v) {
  std::string text;
  if (v == 0) {
    text = "  -  ";
  } else {
    const std::string t(NumberToText(v).View());
    const size_t length = t.size();
    if (length <= 3) {
      text = "  0kb";
    } else if (length <= 6) {
      text = t.substr(0, length - 3) + "kb";
    } else if (length == 7) {
      text = t.substr(0, 1) + "." + t.substr(1, 1) + "mb";
    } else if (length <= 9) {
      text = t.substr(0, length - 6) + "mb";
    } else {
      text = t;
    }
  }
  while (text.size() < 5) text.insert(text.begin(), ' ');
  return CountedString(text);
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

}  // namespace

CountedString MaskDisplayCodes(const CountedString& s) {
  CountedString masked = s;
  const std::string_view text = s.View();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '@' && BeginsDisplayCode(text, i)) masked.SetCodeAt(i, '?');
  }
  return masked;
}

}  // namespace quibtrak
