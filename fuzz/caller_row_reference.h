// A plain reference for the report row of one 170-byte caller record, kept
// apart from the program's own formatter and written the slow, obvious way:
// fields taken at their literal offsets, the texts as std::string, the size
// rule on the decimal text, display codes found by a second reading of the
// masking rule. The caller_row fuzzer and the report tests compare the
// program's rows against it.
#ifndef QUIBTRAK_FUZZ_CALLER_ROW_REFERENCE_H_
#define QUIBTRAK_FUZZ_CALLER_ROW_REFERENCE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace quibtrak::reference {

// The first at most max characters of the counted text whose length byte
// is record[offset].
inline std::string Text(const uint8_t* record, size_t offset, size_t max) {
  size_t length = record[offset];
  if (length > max) length = max;
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>(record[offset + 1 + i]);
  return text;
}

// text with spaces added to width characters.
inline std::string Padded(std::string text, size_t width) {
  while (text.size() < width) text += ' ';
  return text;
}

// True for a hexadecimal digit.
inline bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True for a letter, a digit or ":".
inline bool IsNameCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == ':';
}

// True when a display code begins at text[at]: "@", "X" or "x", two
// hexadecimal digits; or "@", at least one name character, "@".
inline bool CodeBeginsAt(const std::string& text, size_t at) {
  if (text[at] != '@') return false;
  if (at + 3 < text.size() && (text[at + 1] == 'X' || text[at + 1] == 'x') &&
      IsHex(text[at + 2]) && IsHex(text[at + 3])) {
    return true;
  }
  size_t end = at + 1;
  while (end < text.size() && IsNameCharacter(text[end])) ++end;
  return end > at + 1 && end < text.size() && text[end] == '@';
}

// text with the "@" of every display code in it made "?".
inline std::string Masked(const std::string& text) {
  std::string masked = text;
  for (size_t at = 0; at < text.size(); ++at) {
    if (CodeBeginsAt(text, at)) masked[at] = '?';
  }
  return masked;
}

// The size column of v, by the rule on its decimal text.
inline std::string Size(int32_t v) {
  if (v == 0) return "  -  ";
  const std::string t = std::to_string(v);
  const size_t n = t.size();
  std::string text;
  if (n <= 3) {
    text = "  0kb";
  } else if (n <= 6) {
    text = t.substr(0, n - 3) + "kb";
  } else if (n == 7) {
    text = t.substr(0, 1) + "." + t.substr(1, 1) + "mb";
  } else if (n <= 9) {
    text = t.substr(0, n - 6) + "mb";
  } else {
    text = t;
  }
  while (text.size() < 5) text = " " + text;
  return text;
}

// The signed 32-bit little-endian value at record[offset].
inline int32_t Int32At(const uint8_t* record, size_t offset) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) bits |= uint32_t{record[offset + i]} << (8 * i);
  return static_cast<int32_t>(bits);
}

// The report row of the caller record at record (170 bytes).
inline std::string CallerRow(const uint8_t* record) {
  const int node = record[0];
  std::string row = Masked(Text(record, 97, 5));
  row += ' ';
  row += node < 10 ? "0" + std::to_string(node) : std::to_string(node);
  row += ' ';
  row += Masked(Padded(Text(record, 1, 15), 15));
  row += ' ';
  row += Masked(Padded(Text(record, 32, 21), 21));
  row += ' ';
  row += Masked(Text(record, 72, 5));
  row += '-';
  row += Masked(Text(record, 81, 5));
  row += ' ';
  row += '(';
  row += record[142] != 0 ? 'd' : '-';
  row += record[143] != 0 ? 'u' : '-';
  row += record[144] != 0 ? 'p' : '-';
  row += record[145] != 0 ? 'r' : '-';
  row += record[151] != 0 ? 's' : '-';
  row += record[147] != 0 || record[148] != 0 ? 'c' : record[146] != 0 ? 'w' : '-';
  row += ')';
  row += ' ';
  row += Size(Int32At(record, 162));
  row += ' ';
  row += Size(Int32At(record, 158));
  return row;
}

}  // namespace quibtrak::reference

#endif  // QUIBTRAK_FUZZ_CALLER_ROW_REFERENCE_H_
