#include "common/text_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ExitLikeChild;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Every line the header reader gives for a file holding bytes.
std::vector<std::string> HeaderLines(const std::string& bytes) {
  ScratchDir scratch;
  WriteFile(scratch.Path("quibtrak.hdr"), bytes);
  HeaderReader reader;
  std::vector<std::string> lines;
  if (!OpenHeaderReader(reader, scratch.Path("quibtrak.hdr"), test::HostDrives())) {
    ADD_FAILURE() << "header did not open";
    return lines;
  }
  while (!HeaderAtEnd(reader) && lines.size() < 10) {
    lines.emplace_back(ReadHeaderLine(reader).View());
  }
  CloseHeaderReader(reader);
  return lines;
}

struct HeaderCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(HeaderReaderTest, SplitsLinesAtCarriageReturns) {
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
      {"CR LF split over blocks", block_filler + "\r\nnext\r\n",
       {block_filler.substr(0, 255), "next"}},
  };
  for (const HeaderCase& c : cases) {
    EXPECT_EQ(HeaderLines(c.bytes), c.lines) << c.label;
  }
}

TEST(HeaderReaderTest, MissingFileDoesNotOpen) {
  ScratchDir scratch;
  HeaderReader reader;
  EXPECT_FALSE(OpenHeaderReader(reader, scratch.Path("quibtrak.hdr"), test::HostDrives()));
  EXPECT_FALSE(OpenHeaderReader(reader, scratch.path(), test::HostDrives()));  // a directory
}

TEST(TextChannelTest, FileChannelWritesExactBytes) {
  ScratchDir scratch;
  TextChannel channel;
  CreateTextFile(channel, scratch.Path("out.pcb"), FileSite::kReport, test::HostDrives());
  std::string expected;
  WriteText(channel, "ab");
  WriteLine(channel, "cd");
  WriteLine(channel, "");
  expected += "abcd\r\n\r\n";
  // Well past one write block, in pieces that do not divide it.
  const std::string piece(997, 'p');
  for (int i = 0; i < 200; ++i) {
    WriteLine(channel, piece);
    expected += piece + "\r\n";
  }
  WriteText(channel, std::string_view("\0\xFF", 2));
  expected += std::string("\0\xFF", 2);
  CloseChannel(channel);
  EXPECT_EQ(ReadFile(scratch.Path("out.pcb")), expected);
}

TEST(TextChannelTest, CreateTruncatesAnExistingFile) {
  ScratchDir scratch;
  WriteFile(scratch.Path("out.pcb"), std::string(5000, 'o'));
  TextChannel channel;
  CreateTextFile(channel, scratch.Path("out.pcb"), FileSite::kReport, test::HostDrives());
  WriteLine(channel, "new");
  CloseChannel(channel);
  EXPECT_EQ(ReadFile(scratch.Path("out.pcb")), "new\r\n");
}

TEST(TextChannelDeathTest, FullDiskEndsTheRunWithError101) {
  QUIBTRAK_SKIP_WITHOUT_FORK();
  EXPECT_EXIT(ExitLikeChild([] {
                TextChannel channel;
                CreateTextFile(channel, "/dev/full", FileSite::kReport, test::HostDrives());
                WriteLine(channel, "x");
                FlushChannel(channel);
              }),
              ::testing::ExitedWithCode(101),
              "quibtrak: /dev/full.*stdout: Runtime error 101 at 2000:0080\\.");
  EXPECT_EXIT(ExitLikeChild([] {
                TextChannel channel;
                CreateTextFile(channel, "/dev/full", FileSite::kReport, test::HostDrives());
                WriteLine(channel, "x");
                CloseChannel(channel);
              }),
              ::testing::ExitedWithCode(101),
              "stdout: Runtime error 101 at 2000:0080\\.");
  // A full write block is handed over without waiting for a flush.
  EXPECT_EXIT(ExitLikeChild([] {
                TextChannel channel;
                CreateTextFile(channel, "/dev/full", FileSite::kReport, test::HostDrives());
                WriteText(channel, std::string(kReportWriteBlock, 'x'));
                _exit(0);
              }),
              ::testing::ExitedWithCode(101), "");
}

TEST(TextChannelDeathTest, CreateInAMissingDirectoryEndsTheRun) {
  QUIBTRAK_SKIP_WITHOUT_FORK();
  ScratchDir scratch;
  const std::string name = scratch.Path("nodir/out.pcb");
  EXPECT_EXIT(ExitLikeChild(
                  [&] {
                    TextChannel channel;
                    CreateTextFile(channel, name, FileSite::kReport, test::HostDrives());
                  },
                  scratch.path()),
              ::testing::ExitedWithCode(3),
              "stdout: Runtime error 003 at 2000:0070\\.");
}

}  // namespace
}  // namespace quibtrak
