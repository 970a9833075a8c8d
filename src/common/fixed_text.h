// FixedText: text of at most N bytes kept in the object itself, cut without
// notice where it would grow longer. Paths, failure reasons and the host's
// own words for a failure travel in it, so that no text needs the heap.
#ifndef QUIBTRAK_COMMON_FIXED_TEXT_H_
#define QUIBTRAK_COMMON_FIXED_TEXT_H_

#include <cstddef>
#include <string_view>

namespace quibtrak {

template <size_t N>
class FixedText {
 public:
  // The most bytes the text holds.
  static constexpr size_t kCapacity = N;

  // The empty text.
  constexpr FixedText() = default;

  // Holds the first N bytes of text.
  constexpr explicit FixedText(std::string_view text) { Append(text); }

  // The bytes held (valid while this text lives and is not changed).
  constexpr std::string_view View() const { return std::string_view(bytes_, length_); }

  // Number of bytes held.
  constexpr size_t Length() const { return length_; }

  // True when no byte is held.
  constexpr bool Empty() const { return length_ == 0; }

  // The last byte held (the text is not empty).
  constexpr char Back() const { return bytes_[length_ - 1]; }

  // Appends text, cut at N bytes in all.
  constexpr void Append(std::string_view text) {
    for (size_t i = 0; i < text.size() && length_ < N; ++i) bytes_[length_++] = text[i];
  }

  // Appends one byte unless the text is full.
  constexpr void Push(char c) {
    if (length_ < N) bytes_[length_++] = c;
  }

  // Appends the decimal digits of value, with a "-" in front when negative.
  constexpr void AppendNumber(long long value) {
    char digits[24];
    size_t count = 0;
    unsigned long long magnitude = value < 0
                                       ? 0ull - static_cast<unsigned long long>(value)
                                       : static_cast<unsigned long long>(value);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) Push('-');
    while (count > 0) Push(digits[--count]);
  }

  // Same bytes as text.
  friend constexpr bool operator==(const FixedText& a, std::string_view b) {
    return a.View() == b;
  }

  // Makes the text empty.
  constexpr void Clear() { length_ = 0; }

  // Keeps the first length bytes (no more than are held).
  constexpr void Truncate(size_t length) {
    if (length < length_) length_ = length;
  }

  // The text with a byte 0 after it, for a host call that wants one (valid
  // until the text is changed).
  const char* CString() {
    bytes_[length_] = '\0';
    return bytes_;
  }

 private:
  char bytes_[N + 1] = {};  // one more, for CString's byte 0
  size_t length_ = 0;
};

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_FIXED_TEXT_H_
