/*
 * Joins, cuts and converts counted strings, and moves them in and out of binary records as a
 * length byte followed by characters. Cuts and record accesses are clamped to the data available
 * instead of failing. Number parsing does report failure, and `TextToNumber` builds on it for
 * callers content with zero.
 */
#include "common/counted_string.h"

namespace quibtrak {

CountedString Concat(const CountedString& a, std::string_view b) {
  CountedString result = a;
  result.Append(b);
  return result;
}

CountedString StoreInto(const CountedString& s, size_t capacity) {
  return CountedString(Prefix(s.View(), capacity));
}

CountedString SubString(const CountedString& s, int32_t index, int32_t count) {
  // Raising a low index to 1 leaves `count` as it is, so index -3 with count 2 still gives the
  // first two characters.
  if (index < 1) index = 1;
  if (count < 0) count = 0;
  const size_t start = static_cast<size_t>(index) - 1;
  if (start >= s.Length()) return CountedString();
  return CountedString(Prefix(Tail(s.View(), start), static_cast<size_t>(count)));
}

CountedString NumberToText(int64_t value) {
  // Work in unsigned so that the smallest 64-bit value has a magnitude.
  uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The longest text, that of the smallest 64-bit value, takes 20 characters: 19 digits and the
  // sign.
  char digits[24];
  size_t n = sizeof digits;
  // Digits come out lowest first, so the buffer fills from its end. The test stands after the body
  // so that 0 yields "0".
  do {
    digits[--n] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--n] = '-';
  return CountedString(std::string_view(digits + n, sizeof digits - n));
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts leading spaces, one sign, then decimal digits or "$" with hex digits. Anything after the
// digits, even a space, makes it fail, and `*value` is then 0.
bool ParseNumber(const CountedString& s, int32_t* value) {
  *value = 0;
  const std::string_view text = s.View();
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return false;
    uint32_t pattern = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) return false;
      // Tested before the shift, so leading zeros don't count: "$FFFFFFFF" passes and gives -1,
      // while "$100000000" is refused at its last digit.
      if (pattern > 0x0FFFFFFFu) return false;  // more than 32 significant bits
      pattern = pattern << 4 | static_cast<uint32_t>(digit);
    }
    const uint32_t bits = negative ? 0u - pattern : pattern;
    *value = static_cast<int32_t>(bits);
    return true;
  }
  // Nothing but spaces or a lone sign is no number.
  if (i == text.size()) return false;
  // The magnitude may reach 2^31 for a negative value.
  const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checking after each digit keeps the magnitude far from 64-bit overflow however long the text
    // is. "2147483648" fails here, "-2147483648" passes.
    if (magnitude > limit) return false;
  }
  const uint32_t bits =
      negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
  *value = static_cast<int32_t>(bits);
  return true;
}

// The result is ignored on purpose of the zero default: bad text and a real "0" look the same to
// the caller.
int32_t TextToNumber(const CountedString& s) {
  int32_t value = 0;
  ParseNumber(s, &value);
  return value;
}

CountedString DecodeCountedString(const uint8_t* record, size_t record_size,
                                  size_t offset) {
  if (offset >= record_size) return CountedString();
  size_t length = record[offset];
  const size_t room = record_size - offset - 1;
  // A length may claim more than the record holds: in 170 bytes, offset 97 leaves room for 72
  // characters, so a length of 255 becomes 72.
  if (length > room) length = room;
  return CountedString(record + offset + 1, length);
}

void EncodeCountedString(uint8_t* record, size_t record_size, size_t offset,
                         const CountedString& s) {
  if (offset >= record_size) return;
  // The length byte keeps the full length even where the record's end cuts the characters off;
  // decoding clamps it again.
  record[offset] = static_cast<uint8_t>(s.Length());
  for (size_t i = 0; i < s.Length() && offset + 1 + i < record_size; ++i) {
    record[offset + 1 + i] = s.CodeAt(i);
  }
}

}  // namespace quibtrak
