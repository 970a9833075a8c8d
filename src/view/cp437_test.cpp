#include "view/cp437.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quibtrak::view {
namespace {

struct Cp437Case {
  std::string cp437;
  std::string utf8;
};

// Shows the case's bytes in test output.
void PrintTo(const Cp437Case& c, std::ostream* os) {
  *os << testing::PrintToString(c.cp437);
}

class ViewCp437 : public testing::TestWithParam<Cp437Case> {};

TEST_P(ViewCp437, ConvertsToUtf8) {
  std::string utf8;
  std::string error;
  ASSERT_TRUE(Cp437ToUtf8(GetParam().cp437, &utf8, &error)) << error;
  EXPECT_EQ(utf8, GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewCp437,
    testing::Values(
        Cp437Case{"", ""}, Cp437Case{"Plain ASCII @X1F", "Plain ASCII @X1F"},
        Cp437Case{"\xFE", "\u25A0"},                                          // ■
        Cp437Case{"\xC4\xB3\xDB", "\u2500\u2502\u2588"},                      // ─│█
        Cp437Case{"\xC9\xCD\xBB\xC8\xBC", "\u2554\u2550\u2557\u255A\u255D"},  // ╔═╗╚╝
        Cp437Case{"\xB0\xB1\xB2", "\u2591\u2592\u2593"},                      // ░▒▓
        Cp437Case{"\x80\x81\xE1\xFF", "\u00C7\u00FC\u00DF\u00A0"}));  // Çüß, nbsp

// Counts the code points in valid UTF-8 `text`: the bytes that do not
// continue a multi-byte sequence.
int CodePoints(const std::string& text) {
  int count = 0;
  for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

TEST(ViewCp437All, EveryShownByteBecomesOneCharacter) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    std::string utf8;
    std::string error;
    ASSERT_TRUE(Cp437ToUtf8(std::string(1, static_cast<char>(byte)), &utf8, &error))
        << "byte " << byte << ": " << error;
    EXPECT_EQ(CodePoints(utf8), 1) << "byte " << byte;
    if (byte >= 0x80) {
      EXPECT_GT(utf8.size(), 1u) << "byte " << byte;
    }
  }
}

}  // namespace
}  // namespace quibtrak::view
