/*
 * Runs the sample command in-process and checks its exit status, both output streams and the files
 * it leaves on disk. Tests pass an argument list to Command, which hands back a CommandResult;
 * those that expect success then give its text to ExpectRunLines, which rebuilds the expected
 * how-to lines and compares the program name in them with the build's own. Files go under a
 * ScratchDir, and caller logs are judged against a log written directly by the library or by their
 * size. Quoting of shell words is tested on its own.
 */
#include "sample/sample_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bbsfiles/caller_log.h"
#include "sample/sample_installation.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::PathExists;
using test::ReadFile;
using test::ScratchDir;

// What one run of the command gave.
struct CommandResult {
  // No exit status of the command is negative, so a result that was never filled in matches none
  // of them.
  int status = -1;
  std::string out;
  std::string err;
};

// The lines that tell how to run QuibTrak on the installation in dir, up to
// the name of the program. On Windows they are cmd.exe's, the directory
// shown as the system names it, with backslashes only.
std::string RunLinesBeforeTheProgram(const std::string& dir) {
#ifdef _WIN32
  std::string shown = dir;
  for (char& c : shown) {
    if (c == '/') c = '\\';
  }
  return "Run QuibTrak on it with:\n  cd /d " + shown + "\n  set SYSTEM=" + shown +
         "\\\n  ";
#else
  // The directory stands here without quotes, so dir may hold only bytes that ShellWord leaves as
  // they are; a blank in it would make the search fail.
  return "Run QuibTrak on it with:\n  cd " + dir + " && SYSTEM=" + dir + "/ ";
#endif
}

// Checks that out tells how to run QuibTrak on dir: the lines before the
// program, then the build's quibtrak by its absolute name, then "1 10".
void ExpectRunLines(const std::string& out, const std::string& dir) {
  // A failed ASSERT below leaves only this function, and the calling test carries on with its next
  // check.
  const std::string before = RunLinesBeforeTheProgram(dir);
  const size_t at = out.find(before);
  ASSERT_NE(at, std::string::npos) << out;
  const size_t start = at + before.size();
  const size_t end = out.find(" 1 10\n", start);
  ASSERT_NE(end, std::string::npos) << out;
  const std::string program = out.substr(start, end - start);
#ifdef _WIN32
  // The build's quibtrak.exe, named by the drive that holds it.
  EXPECT_EQ(program.substr(1, 2), ":\\") << out;
  EXPECT_TRUE(program.ends_with("\\src\\run\\quibtrak.exe")) << out;
  EXPECT_TRUE(PathExists(program)) << out;
#else
  // The command prints a name with links resolved, so the expected one is resolved too; canonical
  // throws if the program has not been built.
  EXPECT_EQ(program, std::filesystem::canonical(QUIBTRAK_BIN).string()) << out;
#endif
}

// Runs the command on args.
CommandResult Command(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  CommandResult result;
  result.status = RunSampleCommand(args, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

TEST(SampleCommandTest, RefusesCommandLinesItDoesNotUnderstand) {
  ScratchDir scratch;
  const std::string dir = scratch.Path("new");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // A missing or unknown word gives the usage status, an unacceptable value the failure status.
  // "-5" counts as a value because the word after an option is taken whatever it starts with.
  // 100000001 and 4294967296 are each one above their option's limit, and "0x10" stops at the x.
  const Case cases[] = {
      {{}, kSampleExitUsage},
      {{dir, scratch.Path("other")}, kSampleExitUsage},
      {{"--bogus", dir}, kSampleExitUsage},
      {{"-x", dir}, kSampleExitUsage},
      {{dir, "--callers"}, kSampleExitUsage},
      {{dir, "--seed"}, kSampleExitUsage},
      {{dir, "--callers", "many"}, kSampleExitFailure},
      {{dir, "--callers", "-5"}, kSampleExitFailure},
      {{dir, "--callers="}, kSampleExitFailure},
      {{dir, "--callers=100000001"}, kSampleExitFailure},
      {{dir, "--seed", "4294967296"}, kSampleExitFailure},
      {{dir, "--seed=0x10"}, kSampleExitFailure},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    SCOPED_TRACE(shown);
    const CommandResult result = Command(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("quibtrak-sample: ")) << result.err;
    // Compares two truths: the usage text must appear for the usage status and must be absent for
    // a bad value.
    EXPECT_EQ(result.err.find("Usage:") != std::string::npos,
              c.status == kSampleExitUsage)
        << result.err;
    EXPECT_FALSE(PathExists(dir));
  }
}

TEST(SampleCommandTest, HelpShowsTheUsageAndWritesNothing) {
  // The last case has a directory before the option: parsing returns at --help, before directories
  // are counted, and the command prints the usage before it would create one.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"somewhere", "--help"}}) {
    const CommandResult result = Command(args);
    EXPECT_EQ(result.status, kSampleExitOk);
    EXPECT_TRUE(result.out.starts_with("Usage: quibtrak-sample DIR")) << result.out;
    EXPECT_EQ(result.err, "");
  }
  EXPECT_FALSE(PathExists("somewhere"));
}

TEST(SampleCommandTest, WritesTheInstallationAndTellsHowToRunQuibtrak) {
  ScratchDir scratch;
  // Neither level exists yet, so the command has to create "boards" before "quiet".
  const std::string dir = scratch.Path("boards/quiet");
  // Both spellings ask for the same 25 callers and seed 9. The second pass writes into the
  // directory the first one made, so existing directories must be accepted.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{dir, "--callers", "25", "--seed", "9"},
        {"--seed=9", "--callers=25", dir}}) {
    const CommandResult result = Command(args);
    ASSERT_EQ(result.status, kSampleExitOk) << result.err;
    EXPECT_EQ(result.err, "");
    ExpectRunLines(result.out, dir);
    // Records depend on index and seed alone, not on the date, so a second log with the same count
    // and seed must match byte for byte.
    WriteSampleCallerLog(scratch.Path("expected.dat"), 25, 9);
    EXPECT_EQ(ReadFile(dir + "/DATA/lastcall.dat"),
              ReadFile(scratch.Path("expected.dat")));
    for (const char* name : {"Config.1", "Config.2", "Config.3", "quibtrak.hdr",
                             "DATA/bbs1.dat", "DATA/bbs2.dat", "DATA/bbs3.dat"}) {
      EXPECT_TRUE(PathExists(dir + "/" + name)) << name;
    }
  }
}

TEST(SampleCommandTest, ARelativeDirectoryIsShownAbsolute) {
  ScratchDir scratch;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(scratch.path().c_str()), 0);
  const CommandResult result = Command({"rel", "--callers", "3"});
  // The working directory belongs to the whole process, so it is restored before the status check,
  // which could end the test early.
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_EQ(result.status, kSampleExitOk) << result.err;
  const std::string dir = std::filesystem::canonical(scratch.Path("rel")).string();
  ExpectRunLines(result.out, dir);
  // The log is bare fixed-size records, so three callers give exactly three record lengths.
  EXPECT_EQ(ReadFile(dir + "/DATA/lastcall.dat").size(), 3 * kCallerRecordSize);
}

TEST(SampleCommandTest, ADirectoryThatCannotBeMadeIsAFailure) {
  ScratchDir scratch;
  const std::string file = scratch.Path("plain");
  test::WriteFile(file, "");
  // A plain file in the way fails at the last directory, as failures on the way there are passed
  // over. The empty name still counts as one directory when parsed, so it is refused on creation,
  // with the failure status and not the usage one.
  for (const std::string& dir : {file, file + "/below", std::string()}) {
    SCOPED_TRACE(dir);
    const CommandResult result = Command({dir});
    EXPECT_EQ(result.status, kSampleExitFailure);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("quibtrak-sample: ")) << result.err;
  }
}

TEST(SampleCommandTest, ShellWordsAreQuotedOnlyWhenNeeded) {
  // Inside single quotes a quote cannot be escaped, so it's becomes 'it'\''s': close, an escaped
  // quote, reopen. The empty text needs '' or the word would vanish from the command line.
  const std::pair<std::string, std::string> cases[] = {
      {"/tmp/boards/quiet-1.0/", "/tmp/boards/quiet-1.0/"},
      {"/tmp/a b/", "'/tmp/a b/'"},
      {"/tmp/it's", "'/tmp/it'\\''s'"},
      {"/tmp/$HOME", "'/tmp/$HOME'"},
      {"", "''"},
  };
  for (const auto& [text, word] : cases) EXPECT_EQ(ShellWord(text), word) << text;
}

}  // namespace
}  // namespace quibtrak
