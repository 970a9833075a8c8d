// TextToNumber over any text of up to 255 bytes, checked against a second,
// independent reading of the BBS's number rule, and NumberToText read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/counted_string.h"

namespace {

// Ends the run with a message libFuzzer keeps next to the input.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "text_to_number: %s\n", what);
  std::abort();
}

// text without the leading zeros of its digits ("" stays "").
std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// True when every byte of text is in the characters of set.
bool AllOf(std::string_view text, std::string_view set) {
  return text.find_first_not_of(set) == std::string_view::npos;
}

// The rule, read a second way: strip the spaces, the sign and the "$", then
// judge the remaining digit string by its significant length and its
// comparison with the range's end points, as a person would.
int32_t ReferenceNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() == '$') {
    text.remove_prefix(1);
    if (text.empty() || !AllOf(text, "0123456789abcdefABCDEF")) return 0;
    const std::string_view significant = WithoutLeadingZeros(text);
    if (significant.size() > 8) return 0;
    const std::string digits(significant.empty() ? "0" : significant);
    const unsigned long pattern = std::strtoul(digits.c_str(), nullptr, 16);
    const uint32_t bits = static_cast<uint32_t>(pattern);
    return static_cast<int32_t>(negative ? ~bits + 1u : bits);
  }
  if (text.empty() || !AllOf(text, "0123456789")) return 0;
  const std::string_view significant = WithoutLeadingZeros(text);
  const std::string_view limit = negative ? "2147483648" : "2147483647";
  if (significant.size() > limit.size() ||
      (significant.size() == limit.size() && significant > limit)) {
    return 0;
  }
  const std::string digits(significant.empty() ? "0" : significant);
  const long long magnitude = std::strtoll(digits.c_str(), nullptr, 10);
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

// One input: the text is the first 255 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const quibtrak::CountedString text(data, size);
  const int32_t value = quibtrak::TextToNumber(text);
  if (value != ReferenceNumber(text.View())) Fail("differs from the reference");

  // Every 32-bit value written out reads back as itself.
  if (size >= 4) {
    int32_t v;
    std::memcpy(&v, data, sizeof v);
    if (quibtrak::TextToNumber(quibtrak::NumberToText(v)) != v) {
      Fail("NumberToText does not read back");
    }
  }
  return 0;
}
