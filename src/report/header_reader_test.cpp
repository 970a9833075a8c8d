/*
 * Checks line splitting by writing byte strings to a scratch file and reading them back through
 * HeaderReader. HeaderLines makes one such round trip, asking AtEnd before each ReadLine as the
 * report's copy loop does, and the table test compares its result with the lines expected. A
 * second test covers names that must not open.
 */
#include "report/header_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ScratchDir;
using test::WriteFile;

// Every line the header reader gives for a file holding bytes.
std::vector<std::string> HeaderLines(const std::string& bytes) {
  ScratchDir scratch;
  WriteFile(scratch.Path("quibtrak.hdr"), bytes);
  HeaderReader reader;
  std::vector<std::string> lines;
  if (!reader.Open(test::HostFiles(), scratch.Path("quibtrak.hdr"))) {
    // The ASSERT_ macros need a function returning void, so this one records the failure and
    // returns by hand.
    ADD_FAILURE() << "header did not open";
    return lines;
  }
  RunFailure failure;
  bool at_end = false;
  CountedString line;
  // The bound stops the loop should the reader never report its end; no case here expects more
  // than two lines.
  while (lines.size() < 10) {
    if (!reader.AtEnd(&at_end, &failure)) ADD_FAILURE() << failure;
    if (at_end) break;
    if (!reader.ReadLine(&line, &failure)) ADD_FAILURE() << failure;
    lines.emplace_back(line.View());
  }
  EXPECT_TRUE(reader.Close(&failure)) << failure;
  return lines;
}

struct HeaderCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(HeaderReaderTest, SplitsLinesAtCarriageReturns) {
  // 45 characters more than the 255 a line keeps, so the case shows both the cut and the skip to
  // the next line.
  const std::string long_line(300, 'L');
  // Puts a CR as the last byte of the first 64 KiB block, its LF first of
  // the next.
  const std::string block_filler(64 * 1024 - 1, 'b');
  const HeaderCase cases[] = {
      {"CR LF between", "A\r\nB", {"A", "B"}},
      {"lone LF is a character", "A\nB\r\n", {"A\nB"}},
      {"empty file", "", {}},
      {"0x1A ends the file", std::string("A\r\n\x1A") + "junk", {"A"}},
      {"0x1A inside a line", std::string("A\x1A") + "B", {"A"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"long line cut", long_line + "\r\nX", {long_line.substr(0, 255), "X"}},
      {"lone CR at the end", "A\rB\r", {"A", "B"}},
      {"CR LF split over blocks",
       block_filler + "\r\nnext\r\n",
       {block_filler.substr(0, 255), "next"}},
  };
  for (const HeaderCase& c : cases) {
    EXPECT_EQ(HeaderLines(c.bytes), c.lines) << c.label;
  }
}

TEST(HeaderReaderTest, MissingFileDoesNotOpen) {
  ScratchDir scratch;
  HeaderReader reader;
  EXPECT_FALSE(reader.Open(test::HostFiles(), scratch.Path("quibtrak.hdr")));
  EXPECT_FALSE(reader.Open(test::HostFiles(), scratch.path()));  // a directory
}

}  // namespace
}  // namespace quibtrak
