#include "run/banner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

struct UnscrambleCase {
  std::string stored;
  uint8_t shift;
  std::string plain;
};

// The subtraction wraps below zero: code 1 less 3 is 254, so \x01 becomes \xFE, and a zero byte
// less 1 becomes \xFF. The 255-character case fills a line completely.
TEST(BannerTest, UnscrambleSubtractsTheShiftModulo256) {
  const UnscrambleCase cases[] = {
      {"DEF", 3, "ABC"},
      {"\x01\x02", 3, "\xFE\xFF"},
      {std::string(1, '\0'), 1, "\xFF"},
      {"same", 0, "same"},
      {"", 0xA7, ""},
      {std::string(255, '\xA7'), 0xA7, std::string(255, '\0')},
  };
  for (const UnscrambleCase& c : cases) {
    CountedString line(c.stored);
    Unscramble(line, c.shift);
    EXPECT_EQ(line.Length(), c.stored.size());
    EXPECT_EQ(line.View(), c.plain) << '"' << c.stored << "\" by " << int{c.shift};
  }
}

TEST(BannerTest, ShowsEightPlainLinesOf79Characters) {
  QUIBTRAK_SKIP_WITHOUT_FORK();
  // The banner is unscrambled in place, so a process can show it only once:
  // a child shows it on a standard output that is a file, and this process
  // reads what it wrote.
  const std::string text = test::StandardOutputOfChild([] {
    ConsoleChannel console;
    ShowBanner(console);
  });
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unterminated line";
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), 8u) << text;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.size(), 79u) << line;
    for (char c : line) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7F)
          << "byte " << int{static_cast<uint8_t>(c)} << " in " << line;
    }
  }
  EXPECT_NE(lines[1].find("Quibtrakery"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("v1.0beta"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace quibtrak
