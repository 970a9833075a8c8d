#include "common/text_channel.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ReadFile;
using test::ScratchDir;

// A channel created on name, failing the test when it is not.
class Created {
 public:
  explicit Created(const std::string& name) {
    // Fatal assertions cannot be used in a constructor, so a failed create is recorded and the
    // test body still runs.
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
  // Each round adds 999 and 302 bytes, so 200 rounds make 260200, nearly four blocks of 64 KiB.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(out.channel.WriteLine(piece, &out.failure)) << out.failure;
    char* room = nullptr;
    // Reserves the most a line may take but commits only 300 characters; the unused room must not
    // reach the file.
    ASSERT_TRUE(out.channel.ReserveLine(kLineRoom, &room, &out.failure));
    std::memset(room, 'r', 300);
    ASSERT_TRUE(out.channel.CommitLine(300, &out.failure)) << out.failure;
    expected += piece + "\r\n" + std::string(300, 'r') + "\r\n";
  }
  // The explicit length keeps the NUL, where a plain C string would end.
  ASSERT_TRUE(out.channel.WriteText(std::string_view("\0\xFF", 2), &out.failure));
  expected += std::string("\0\xFF", 2);
  ASSERT_TRUE(out.channel.Close(&out.failure)) << out.failure;
  EXPECT_EQ(ReadFile(scratch.Path("out.pcb")), expected);
}

TEST(TextChannelTest, CreateReplacesAnExistingFile) {
  ScratchDir scratch;
  test::WriteFile(scratch.Path("out.pcb"), std::string(5000, 'o'));
  Created out(scratch.Path("out.pcb"));
  ASSERT_TRUE(out.channel.WriteLine("new", &out.failure));
  ASSERT_TRUE(out.channel.Close(&out.failure)) << out.failure;
  EXPECT_EQ(ReadFile(scratch.Path("out.pcb")), "new\r\n");
}

#ifndef _WIN32
// Expects failure to be a refused write of the report name: 101 at
// 2000:0080.
void ExpectFullDisk(const RunFailure& failure, const std::string& name) {
  EXPECT_EQ(failure.number, 101);
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "2000:0080");
  // A host path, named once.
  EXPECT_EQ(failure.reason.View().rfind(name + ": ", 0), 0u) << failure;
}

// A limit of the process's file size for the guard's lifetime: to the
// program every write past it is a full disk (EFBIG, as ENOSPC, 101).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*signal_)(int) = SIG_DFL;
};
#endif

TEST(TextChannelTest, AFullDiskIsError101AtTheWriteThatHandsTheTextOver) {
#ifdef _WIN32
  GTEST_SKIP() << "the file-size limit is POSIX's";
#else
  ScratchDir scratch;
  const std::string name = scratch.Path("out.pcb");
  {
    Created out(name);
    const FileSizeLimit full(0);
    ASSERT_TRUE(out.channel.WriteLine("x", &out.failure));
    EXPECT_FALSE(out.channel.Flush(&out.failure));
    ExpectFullDisk(out.failure, name);
  }
  {
    Created out(name);
    const FileSizeLimit full(0);
    ASSERT_TRUE(out.channel.WriteLine("x", &out.failure));
    EXPECT_FALSE(out.channel.Close(&out.failure));
    ExpectFullDisk(out.failure, name);
  }
  {
    // A full write block is handed over without waiting for a flush.
    Created out(name);
    const FileSizeLimit full(0);
    EXPECT_TRUE(
        out.channel.WriteText(std::string(kReportWriteBlock - 1, 'x'), &out.failure));
    EXPECT_FALSE(out.channel.WriteText("x", &out.failure));
    ExpectFullDisk(out.failure, name);
    HostFailure ignored;
    HostFile file = out.channel.File();
    HostClose(file, &ignored);
  }
#endif
}

TEST(TextChannelTest, CreateInAMissingDirectoryIsError3AtTheCreate) {
  ScratchDir scratch;
  TextChannel channel;
  RunFailure failure;
  EXPECT_FALSE(channel.Create(test::HostFiles(), scratch.Path("nodir/out.pcb"),
                              FileSite::kReport, &failure));
  EXPECT_EQ(failure.number, 3);
  // The site names the create, not the open, since that is the operation this mode stands for.
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "2000:0070");
  EXPECT_NE(failure.reason.View().find("nodir"), std::string_view::npos) << failure;
}

}  // namespace
}  // namespace quibtrak
