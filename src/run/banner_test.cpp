/*
 * Checks the unscrambling arithmetic on small strings held in this process, and then the banner as
 * the bytes that a child process leaves in a file. The first test passes its own shifts to
 * Unscramble; the second goes through ShowBanner and the stored lines, so it also covers the shift
 * and the width they were built with.
 */
#include "run/banner.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ReadFile;
using test::ScratchDir;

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
  ScratchDir scratch;
  const std::string path = scratch.Path("console.txt");
  ASSERT_EQ(test::RunInChildProcess([&] {
              const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
              // Status 3 fails the comparison with 0 below, and _exit skips the exit handlers the
              // child inherited from this process.
              if (fd < 0 || dup2(fd, 1) < 0) _exit(3);
              close(fd);
              ConsoleChannel console;
              ShowBanner(console);
            }),
            0);

  const std::string text = ReadFile(path);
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
      // Where char is signed, a byte from 0x80 up is negative and already fails the first half.
      EXPECT_TRUE(c >= 0x20 && c < 0x7F)
          << "byte " << int{static_cast<uint8_t>(c)} << " in " << line;
    }
  }
  EXPECT_NE(lines[1].find("Quibtrakery"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("v1.0beta"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace quibtrak
