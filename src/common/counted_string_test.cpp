/*
 * Checks CountedString and its helper functions at the edges of their rules: the cut at 255
 * characters, byte 0, indexes outside the text, and numbers at the ends of their range. Where one
 * function takes many inputs, a table of cases runs through a loop that streams the input into the
 * expectation, so a failure names its row. The last two tests lay strings out in 10-byte records
 * too short for some of them.
 */
#include "common/counted_string.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace quibtrak {
namespace {

TEST(CountedStringTest, HoldsAtMost255Characters) {
  const std::string long_text(300, 'x');
  EXPECT_EQ(CountedString(long_text).View(), long_text.substr(0, 255));

  const CountedString half(std::string(200, 'a'));
  // 255 - 200 = 55 places are left, so 55 of the 200 b's fit.
  const CountedString joined = Concat(half, std::string(200, 'b'));
  EXPECT_EQ(joined.Length(), 255u);
  EXPECT_EQ(joined.View(), std::string(200, 'a') + std::string(55, 'b'));

  CountedString appended(std::string(250, 'c'));
  appended.Append("0123456789");
  EXPECT_EQ(appended.View(), std::string(250, 'c') + "01234");
}

TEST(CountedStringTest, ByteZeroIsAnOrdinaryCharacter) {
  // The length 3 has to be given: a view made from the bare literal would end at byte 0 and hold
  // just "a", the very text compared against below.
  const CountedString s(std::string_view("a\0b", 3));
  EXPECT_EQ(s.Length(), 3u);
  EXPECT_FALSE(s == CountedString("a"));
}

TEST(CountedStringTest, StoreIntoCutsToTheFieldCapacity) {
  EXPECT_EQ(StoreInto(CountedString("01-05-1996"), 8).View(), "01-05-19");
  EXPECT_EQ(StoreInto(CountedString("short"), 8).View(), "short");
}

struct SubStringCase {
  const char* text;
  int32_t index;
  int32_t count;
  const char* expected;
};

TEST(CountedStringTest, SubString) {
  // Indexes 0 and -9 count as 1 and leave the count whole, so both give "12". The largest int32_t
  // index is here because adding the count 1 to it would overflow in 32 bits.
  const SubStringCase cases[] = {
      {"12345", 1, 5, "12345"},
      {"12345", 2, 3, "234"},
      {"12345", 7, 2, ""},
      {"12345", 6, 1, ""},
      {"12345", 4, 5, "45"},
      {"12345", 0, 2, "12"},
      {"12345", -9, 2, "12"},
      {"12345", 2, -1, ""},
      {"12345", 5, 0, ""},
      {"", 1, 1, ""},
      {"12345", std::numeric_limits<int32_t>::max(), 1, ""},
  };
  for (const SubStringCase& c : cases) {
    EXPECT_EQ(SubString(CountedString(c.text), c.index, c.count).View(), c.expected)
        << '"' << c.text << "\" from " << c.index << " count " << c.count;
  }
}

TEST(CountedStringTest, NumberToText) {
  // The smallest int64_t has no positive counterpart, so its digits cannot be had by negating it
  // in the same type.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {-5, "-5"},
      {1000000, "1000000"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(NumberToText(value).View(), expected) << value;
  }
}

struct TextToNumberCase {
  const char* text;
  int32_t expected;
};

TEST(CountedStringTest, TextToNumber) {
  // The sign decides the range: 2147483648 is one too many, while -2147483648 just fits.
  // Hexadecimal is limited by value and not by digit count, so "$0000000FF" is 255 but
  // "$100000000" needs 33 bits and gives 0.
  const TextToNumberCase cases[] = {
      {"abc", 0},
      {"25", 25},
      {"  25", 25},
      {"25 ", 0},
      {"$1F", 31},
      {"$1f", 31},
      {"+7", 7},
      {"-7", -7},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$80000000", std::numeric_limits<int32_t>::min()},
      {"$0000000FF", 255},
      {"$100000000", 0},
      {"$123456789", 0},
      {"$1G", 0},
      {"-", 0},
      {"+", 0},
      {"$", 0},
      {"-$", 0},
      {"", 0},
      {"   ", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"99999999999999999999", 0},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-2147483649", 0},
      {"0000000000025", 25},
      {"1x", 0},
      {"\t5", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"$-5", 0},
  };
  for (const TextToNumberCase& c : cases) {
    EXPECT_EQ(TextToNumber(CountedString(c.text)), c.expected) << '"' << c.text << '"';
  }
}

// Text that is a number, 0 included, is told from text that is none,
// which gives 0 too.
TEST(CountedStringTest, ParseNumberTellsANumberFromText) {
  struct Case {
    const char* text;
    bool is_number;
    int32_t value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"$0", true, 0},
      {"  -5", true, -5},
      {"70000", true, 70000},
      {"$FFFFFFFF", true, -1},
      {"-2147483648", true, std::numeric_limits<int32_t>::min()},
      {"ten", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"5 ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 12345, so a ParseNumber that left the value unwritten would fail here, also
    // for text that is no number.
    int32_t value = 12345;
    EXPECT_EQ(ParseNumber(CountedString(c.text), &value), c.is_number)
        << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(CountedStringTest, DecodeTakesTheLengthByteAsStoredAndCutsAtRecordEnd) {
  std::array<uint8_t, 10> record{};
  record[2] = 3;
  record[3] = 'a';
  record[4] = 'b';
  record[5] = 'c';
  record[6] = 'd';
  EXPECT_EQ(DecodeCountedString(record.data(), record.size(), 2).View(), "abc");

  record[2] = 200;  // more than the 7 bytes left after the length byte
  for (size_t i = 3; i < record.size(); ++i) record[i] = 'x';
  EXPECT_EQ(DecodeCountedString(record.data(), record.size(), 2).View(), "xxxxxxx");

  // No bytes follow index 9, so the stored 5 still yields an empty string.
  record[9] = 5;  // the length byte is the record's last byte
  EXPECT_EQ(DecodeCountedString(record.data(), record.size(), 9).Length(), 0u);
}

TEST(CountedStringTest, EncodeRoundTripsAndLeavesOutWhatRunsPastTheEnd) {
  std::array<uint8_t, 10> record;
  // A filler other than 0 lets the whole-array comparison show that the bytes around the string
  // are neither changed nor zeroed.
  record.fill(0xEE);
  EncodeCountedString(record.data(), record.size(), 1, CountedString("hey"));
  const std::array<uint8_t, 10> expected = {0xEE, 3,    'h',  'e',  'y',
                                            0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(record, expected);
  EXPECT_EQ(DecodeCountedString(record.data(), record.size(), 1).View(), "hey");

  // The characters go to indexes 7 to 9, so "def" finds no room; decoding then reads length 6 but
  // takes the three bytes left.
  EncodeCountedString(record.data(), record.size(), 6, CountedString("abcdef"));
  EXPECT_EQ(record[6], 6);  // the length byte stays that of the string
  EXPECT_EQ(record[7], 'a');
  EXPECT_EQ(record[9], 'c');
  EXPECT_EQ(DecodeCountedString(record.data(), record.size(), 6).View(), "abc");
}

}  // namespace
}  // namespace quibtrak
