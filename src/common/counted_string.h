// CountedString: the BBS's text type, a length byte and up to 255
// single-byte characters. Every text the program handles is one; anything that
// would grow longer is cut without notice. Characters are plain bytes (code
// page 437 on the BBS machine): no byte is special, byte 0 included.
#ifndef QUIBTRAK_COMMON_COUNTED_STRING_H_
#define QUIBTRAK_COMMON_COUNTED_STRING_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace quibtrak {

class CountedString {
 public:
  // The largest number of characters a CountedString holds.
  static constexpr size_t kCapacity = 255;

  // The empty string.
  constexpr CountedString() {
    if (std::is_constant_evaluated()) chars_.fill('\0');
  }

  // Holds the first 255 bytes of text.
  constexpr explicit CountedString(std::string_view text)
      : length_(static_cast<uint8_t>(text.size() < kCapacity ? text.size() : kCapacity)) {
    if (std::is_constant_evaluated()) chars_.fill('\0');
    CopyChars(text.data(), length_, 0);
  }

  // Holds the first 255 of count bytes at bytes.
  constexpr CountedString(const uint8_t* bytes, size_t count)
      : length_(static_cast<uint8_t>(count < kCapacity ? count : kCapacity)) {
    if (std::is_constant_evaluated()) {
      chars_.fill('\0');
      for (size_t i = 0; i < length_; ++i) chars_[i] = static_cast<char>(bytes[i]);
    } else if (length_ > 0) {
      std::memcpy(chars_.data(), bytes, length_);
    }
  }

  // Copies only the characters in use.
  constexpr CountedString(const CountedString& other) : length_(other.length_) {
    if (std::is_constant_evaluated()) chars_.fill('\0');
    CopyChars(other.chars_.data(), length_, 0);
  }

  // Copies only the characters in use.
  constexpr CountedString& operator=(const CountedString& other) {
    length_ = other.length_;
    CopyChars(other.chars_.data(), length_, 0);
    return *this;
  }

  // Number of characters, 0 to 255.
  constexpr size_t Length() const { return length_; }

  // The characters as a byte view (valid while this string lives).
  constexpr std::string_view View() const {
    return std::string_view(chars_.data(), length_);
  }

  // The character code at index (counted from 0, below Length()).
  constexpr uint8_t CodeAt(size_t index) const {
    return static_cast<uint8_t>(chars_[index]);
  }

  // Replaces the character code at index (below Length()).
  constexpr void SetCodeAt(size_t index, uint8_t code) {
    chars_[index] = static_cast<char>(code);
  }

  // Appends text in place, cut to 255 characters.
  constexpr void Append(std::string_view text) {
    const size_t room = kCapacity - length_;
    const size_t count = text.size() < room ? text.size() : room;
    CopyChars(text.data(), count, length_);
    length_ = static_cast<uint8_t>(length_ + count);
  }

  // Appends count copies of c in place, cut to 255 characters.
  constexpr void AppendRepeated(char c, size_t count) {
    const size_t room = kCapacity - length_;
    if (count > room) count = room;
    std::fill_n(chars_.data() + length_, count, c);
    length_ = static_cast<uint8_t>(length_ + count);
  }

  // Same length and the same bytes.
  friend constexpr bool operator==(const CountedString& a, const CountedString& b) {
    return a.View() == b.View();
  }

 private:
  // Copies count bytes from source to the characters from index at on.
  constexpr void CopyChars(const char* source, size_t count, size_t at) {
    if (std::is_constant_evaluated()) {
      std::copy_n(source, count, chars_.data() + at);
    } else if (count > 0) {
      std::memcpy(chars_.data() + at, source, count);
    }
  }

  uint8_t length_ = 0;
  // Only the first length_ characters are meaningful; the rest is left
  // unset at run time (and zero while compiling).
  std::array<char, kCapacity> chars_;
};

// The first `count` bytes of `text` (all of it when it is shorter). Unlike
// string_view's substr, it never throws.
constexpr std::string_view Prefix(std::string_view text, size_t count) {
  return std::string_view(text.data(), count < text.size() ? count : text.size());
}

// The bytes of `text` from index `start` on (none when `start` is past its end).
constexpr std::string_view Tail(std::string_view text, size_t start) {
  return start < text.size() ? std::string_view(text.data() + start, text.size() - start)
                             : std::string_view();
}

// The index of the first byte `c` in `text` from index `from` on, or npos. A
// plain loop: string_view's find calls the C library's memchr.
constexpr size_t FindByte(std::string_view text, char c, size_t from = 0) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

// The bytes of the C string `text` up to its byte 0. A plain loop:
// string_view's constructor calls the C library's strlen.
constexpr std::string_view CStringView(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return std::string_view(text, length);
}

// a followed by b, cut to 255 characters.
CountedString Concat(const CountedString& a, std::string_view b);

// s cut to its first capacity characters (a field of smaller capacity).
CountedString StoreInto(const CountedString& s, size_t capacity);

// The characters of s from index (counted from 1) on, at most count of them.
// An index below 1 counts as 1, an index past the end gives the empty string,
// a negative count counts as 0.
CountedString SubString(const CountedString& s, int32_t index, int32_t count);

// Decimal text of value with a leading "-" when negative; 0 gives "0".
CountedString NumberToText(int64_t value);

// The BBS's text-to-number rule: spaces (0x20) at the start are skipped, then
// an optional "+" or "-", then decimal digits within the signed 32-bit range,
// or "$" and hexadecimal digits giving a 32-bit pattern read as signed (a "-"
// negates it), running to the end of the text. Anything else gives 0.
int32_t TextToNumber(const CountedString& s);

// The same rule, telling a number from text that is none: true with
// `*value` set when `s` is a number, false with `*value` 0 when it is not.
bool ParseNumber(const CountedString& s, int32_t* value);

// The value of hexadecimal digit c (either case), or -1 when c is none.
int HexDigitValue(char c);

// The CountedString stored at `offset` of a record of `record_size` bytes: the
// length byte as stored, the characters cut at the record's end.
CountedString DecodeCountedString(const uint8_t* record, size_t record_size,
                                  size_t offset);

// Stores `s` at `offset` of a record of `record_size` bytes, its length byte first;
// characters that would run past the record's end are left out, the stored
// length byte stays that of s.
void EncodeCountedString(uint8_t* record, size_t record_size, size_t offset,
                         const CountedString& s);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_COUNTED_STRING_H_
