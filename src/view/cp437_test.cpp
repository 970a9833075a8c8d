#include "view/cp437.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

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
  EXPECT_EQ(Cp437ToUtf8(GetParam().cp437), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewCp437,
    testing::Values(
        Cp437Case{"", ""}, Cp437Case{"Plain ASCII @X1F", "Plain ASCII @X1F"},
        Cp437Case{"\xFE", "\u25A0"},                                          // ■
        Cp437Case{"\xC4\xB3\xDB", "\u2500\u2502\u2588"},                      // ─│█
        Cp437Case{"\xC9\xCD\xBB\xC8\xBC", "\u2554\u2550\u2557\u255A\u255D"},  // ╔═╗╚╝
        Cp437Case{"\xB0\xB1\xB2", "\u2591\u2592\u2593"},                      // ░▒▓
        Cp437Case{"\x80\x81\xE1\xFF", "\u00C7\u00FC\u00DF\u00A0"},  // Çüß, nbsp
        // The control bytes and DEL stay what they are in ASCII.
        Cp437Case{std::string("\x00\x01\x0D\x0A\x1B\x1F\x7F", 7),
                  std::string("\x00\x01\x0D\x0A\x1B\x1F\x7F", 7)},
        Cp437Case{"\x9B\x9C\x9D\x9E\x9F", "\u00A2\u00A3\u00A5\u20A7\u0192"},  // ¢£¥₧ƒ
        Cp437Case{"\xA9\xAA\xAD\xAE\xAF", "\u2310\u00AC\u00A1\u00AB\u00BB"},  // ⌐¬¡«»
        Cp437Case{"\xB5\xC6\xD1\xDC\xDF", "\u2561\u255E\u2564\u2584\u2580"},  // ╡╞╤▄▀
        Cp437Case{"\xE0\xE3\xE4\xE6\xEA", "\u03B1\u03C0\u03A3\u00B5\u03A9"},  // απΣµΩ
        Cp437Case{"\xEC\xEF\xF0\xF4\xF5", "\u221E\u2229\u2261\u2320\u2321"},  // ∞∩≡⌠⌡
        Cp437Case{"\xF8\xF9\xFA\xFB\xFC\xFD",
                  "\u00B0\u2219\u00B7\u221A\u207F\u00B2"}));  // °∙·√ⁿ²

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
    const std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(CodePoints(utf8), 1) << "byte " << byte;
    if (byte >= 0x80) {
      EXPECT_GT(utf8.size(), 1u) << "byte " << byte;
    }
  }
}

// No two bytes become the same character, and a text is converted byte by
// byte: the 256 bytes at once are the 256 of them one at a time.
TEST(ViewCp437All, EveryByteHasACharacterOfItsOwn) {
  std::string all;
  std::string one_by_one;
  std::set<std::string> seen;
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    all += one;
    const std::string utf8 = Cp437ToUtf8(one);
    EXPECT_TRUE(seen.insert(utf8).second) << "byte " << byte << " repeats an earlier one";
    one_by_one += utf8;
  }
  EXPECT_EQ(Cp437ToUtf8(all), one_by_one);
}

// The name of an HTML page's title: valid UTF-8 on POSIX hosts as it stands,
// any other name (and on Windows every name) read as code page 437.
TEST(ViewCp437FileName, IsReadAsUtf8OrCodePage437) {
  EXPECT_EQ(FileNameAsUtf8("plain.pcb"), "plain.pcb");
  EXPECT_EQ(FileNameAsUtf8("\x8E\x99.pcb"), "\u00C4\u00D6.pcb");  // ÄÖ
#ifdef _WIN32
  EXPECT_EQ(FileNameAsUtf8("\xC3\x84.pcb"), "\u251C\u00E4.pcb");  // ├ä
#else
  EXPECT_EQ(FileNameAsUtf8("\xC3\x84.pcb"), "\u00C4.pcb");  // Ä, already UTF-8
#endif
}

}  // namespace
}  // namespace quibtrak::view
