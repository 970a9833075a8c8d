#include "common/text_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// A channel created on name, failing the test when it is not.
class Created {
 public:
  explicit Created(const std::string& name) {
    EXPECT_TRUE(channel.Create(test::HostFiles(), name, FileSite::kReport, &failure))
        << failure;
  }

  TextChannel channel;
  RunFailure failure;
};

TEST(TextChannelTest, FileChannelWritesExactBytes) {
  ScratchDir scratch;
  Created out(scratch.Path("out.pcb"));
  std::string expected;
  ASSERT_TRUE(out.channel.WriteText("ab", &out.failure));
  ASSERT_TRUE(out.channel.WriteLine("cd", &out.failure));
  ASSERT_TRUE(out.channel.WriteLine("", &out.failure));
  expected += "abcd\r\n\r\n";
  // Well past one write block, in pieces that do not divide it, and rows
  // laid straight into the buffer between them.
  const std::string piece(997, 'p');
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(out.channel.WriteLine(piece, &out.failure)) << out.failure;
    char* room = nullptr;
    ASSERT_TRUE(out.channel.ReserveLine(kLineRoom, &room, &out.failure));
    std::memset(room, 'r', 300);
    ASSERT_TRUE(out.channel.CommitLine(300, &out.failure)) << out.failure;
    expected += piece + "\r\n" + std::string(300, 'r') + "\r\n";
  }
  ASSERT_TRUE(out.channel.WriteText(std::string_view("\0\xFF", 2), &out.failure));
  expected += std::string("\0\xFF", 2);
  ASSERT_TRUE(out.channel.Close(&out.failure)) << out.failure;
  EXPECT_EQ(ReadFile(scratch.Path("out.pcb")), expected);
}

TEST(TextChannelTest, CreateReplacesAnExistingFile) {
  ScratchDir scratch;
  WriteFile(scratch.Path("out.pcb"), std::string(5000, 'o'));
  Created out(scratch.Path("out.pcb"));
  ASSERT_TRUE(out.channel.WriteLine("new", &out.failure));
  ASSERT_TRUE(out.channel.Close(&out.failure)) << out.failure;
  EXPECT_EQ(ReadFile(scratch.Path("out.pcb")), "new\r\n");
}

// Expects failure to be a refused write of /dev/full: 101 at 2000:0080.
void ExpectFullDisk(const RunFailure& failure) {
  EXPECT_EQ(failure.number, 101);
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "2000:0080");
  // A host path, named once.
  EXPECT_EQ(failure.reason.View().rfind("/dev/full: ", 0), 0u) << failure;
}

TEST(TextChannelTest, AFullDiskIsError101AtTheWriteThatHandsTheTextOver) {
#ifdef _WIN32
  GTEST_SKIP() << "/dev/full is Linux's";
#endif
  {
    Created out("/dev/full");
    ASSERT_TRUE(out.channel.WriteLine("x", &out.failure));
    EXPECT_FALSE(out.channel.Flush(&out.failure));
    ExpectFullDisk(out.failure);
  }
  {
    Created out("/dev/full");
    ASSERT_TRUE(out.channel.WriteLine("x", &out.failure));
    EXPECT_FALSE(out.channel.Close(&out.failure));
    ExpectFullDisk(out.failure);
  }
  {
    // A full write block is handed over without waiting for a flush.
    Created out("/dev/full");
    EXPECT_TRUE(
        out.channel.WriteText(std::string(kReportWriteBlock - 1, 'x'), &out.failure));
    EXPECT_FALSE(out.channel.WriteText("x", &out.failure));
    ExpectFullDisk(out.failure);
    HostFailure ignored;
    HostFile file = out.channel.File();
    HostClose(file, &ignored);
  }
}

TEST(TextChannelTest, CreateInAMissingDirectoryIsError3AtTheCreate) {
  ScratchDir scratch;
  TextChannel channel;
  RunFailure failure;
  EXPECT_FALSE(channel.Create(test::HostFiles(), scratch.Path("nodir/out.pcb"),
                              FileSite::kReport, &failure));
  EXPECT_EQ(failure.number, 3);
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "2000:0070");
  EXPECT_NE(failure.reason.View().find("nodir"), std::string_view::npos) << failure;
}

}  // namespace
}  // namespace quibtrak
