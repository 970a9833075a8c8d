/*
 * Runs the command inside the test process on real directories and checks its exit status, its two
 * streams and the files it leaves behind. Command collects what one run gave; ExpectRunLines picks
 * the printed instructions apart, and NamesBelow lists a directory for exact comparison. Expected
 * caller logs come from WriteSampleCallerLog with the same count and seed, so these tests show
 * that the options reach the writer, not that the records themselves are right.
 */
#include "sample/sample_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The host's separator, as a string literal.
#ifdef _WIN32
#define SEP "\\"
#else
// Has to be a macro: the cases below rely on the compiler joining adjacent literals, as in "DATA"
// SEP "LASTCALL.DAT".
#define SEP "/"
#endif

using test::PathExists;
using test::ReadFile;
using test::ScratchDir;

// What one run of the command gave.
struct CommandResult {
  // Not one of the command's exit statuses (0, 1 and 2), so a result never filled in cannot pass
  // for a real one.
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
  // dir stands here without quotes, so it may hold only bytes that ShellWord leaves alone. It must
  // also be absolute with links resolved, because the command prints the resolved name.
  return "Run QuibTrak on it with:\n  cd " + dir + " && SYSTEM=" + dir + "/ ";
#endif
}

// Checks that out tells how to run QuibTrak on dir: the lines before the
// program, then the build's quibtrak by its absolute name, then "1 10".
void ExpectRunLines(const std::string& out, const std::string& dir) {
  const std::string before = RunLinesBeforeTheProgram(dir);
  const size_t at = out.find(before);
  // A failed ASSERT returns from this helper only, and the calling test goes on. It has to stop
  // here because adding to npos would wrap round and give a meaningless start.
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
  // The command runs inside the test binary, so QuibtrakProgram searches from that binary's
  // directory. It returns a resolved name, hence canonical on the expected side.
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

// A command line of the wrong shape ends in status 2 with the usage text; a well-formed option
// with an unacceptable value ends in status 1 with the message alone.
TEST(SampleCommandTest, RefusesCommandLinesItDoesNotUnderstand) {
  ScratchDir scratch;
  const std::string dir = scratch.Path("new");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // The numeric cases sit one past the limits. For 100000001 the reader has 10000000 when the last
  // digit 1 comes, and (100000000 - 1) / 10 is 9999999, so it refuses before multiplying.
  // "--callers=" has a value, an empty one, and fails as a bad value, while a trailing "--callers"
  // has none and is a usage error. "-5" is taken as the value of --callers although it begins with
  // a dash.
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
      {{dir, "--dos"}, kSampleExitUsage},
      {{dir, "--force=yes"}, kSampleExitUsage},
      {{dir, "--dos", "BBS"}, kSampleExitFailure},
      {{dir, "--dos", "/srv/bbs"}, kSampleExitFailure},
      {{dir, "--dos", "1:\\BBS"}, kSampleExitFailure},
      {{dir, "--dos", "C:BBS"}, kSampleExitFailure},
      {{dir, "--dos", "C:\\LONGERTHAN8"}, kSampleExitFailure},
      {{dir, "--dos", "C:\\BBS.DATA"}, kSampleExitFailure},
      {{dir, "--dos", "C:\\A.B.C"}, kSampleExitFailure},
      {{dir, "--dos", "C:\\BBS."}, kSampleExitFailure},
      {{dir, "--dos", "C:\\A B"}, kSampleExitFailure},
      {{dir, "--dos", "C:\\\\BBS"}, kSampleExitFailure},
      {{dir, "--dos=C:\\" + std::string(60, 'A')}, kSampleExitFailure},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    SCOPED_TRACE(shown);
    const CommandResult result = Command(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("quibtrak-sample: ")) << result.err;
    // Holds in both directions: the usage text must be there for status 2 and must be absent for
    // status 1.
    EXPECT_EQ(result.err.find("Usage:") != std::string::npos,
              c.status == kSampleExitUsage)
        << result.err;
    // Arguments are read to the end before a directory is made. The cases share one scratch
    // directory, so a single leak would show here.
    EXPECT_FALSE(PathExists(dir));
  }
}

TEST(SampleCommandTest, HelpShowsTheUsageAndWritesNothing) {
  // The first element spells out its type so that the loop can deduce a list of vectors; the bare
  // braces after it could not supply one. "--help" alone passes because parsing returns at once,
  // before directories are counted.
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
  const std::string dir = scratch.Path("boards/quiet");
  // Both rounds ask for the same sample, with the options in another order and form. The second
  // finds the installation the first one wrote, so it needs --force.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{dir, "--callers", "25", "--seed", "9"},
        {"--seed=9", "--callers=25", "--force", dir}}) {
    const CommandResult result = Command(args);
    ASSERT_EQ(result.status, kSampleExitOk) << result.err;
    EXPECT_EQ(result.err, "");
    ExpectRunLines(result.out, dir);
    // The count and seed must stay equal to those in the argument lists above.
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
  // The working directory belongs to the whole process, so it is put back before the status is
  // checked; a failed ASSERT there would otherwise leave later tests in the scratch directory.
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_EQ(result.status, kSampleExitOk) << result.err;
  const std::string dir = std::filesystem::canonical(scratch.Path("rel")).string();
  ExpectRunLines(result.out, dir);
  // Three records and nothing else: the log has no header or trailer.
  EXPECT_EQ(ReadFile(dir + "/DATA/lastcall.dat").size(), 3 * kCallerRecordSize);
}

TEST(SampleCommandTest, ADirectoryThatCannotBeMadeIsAFailure) {
  ScratchDir scratch;
  const std::string file = scratch.Path("plain");
  test::WriteFile(file, "");
  // An empty argument counts as a directory given, so it fails on creation with status 1, not as a
  // usage error. For "/below" the failure on the parent is ignored, and creating the last part
  // reports it.
  for (const std::string& dir : {file, file + "/below", std::string()}) {
    SCOPED_TRACE(dir);
    const CommandResult result = Command({dir});
    EXPECT_EQ(result.status, kSampleExitFailure);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("quibtrak-sample: ")) << result.err;
  }
}

// The names below dir, "/" between the parts, in byte order.
std::vector<std::string> NamesBelow(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    names.push_back(std::filesystem::relative(entry.path(), dir).generic_string());
  }
  // The iterator promises no order. In byte order capitals come before small letters, so
  // "CONFIG.1" precedes "Config.2", and the expected lists must be written that way.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SampleCommandTest, RefusesADirectoryHoldingAnInstallationUnlessForced) {
  // What the directory holds beforehand; what the refusal names (empty:
  // nothing of a BBS, the sample is written).
  struct Case {
    std::vector<std::string> files;
    std::string found;
  };
  // A "config." name at the top or a lastcall.dat in the data directory counts, whatever the case
  // of its letters. Statistics or a header alone, a log outside the data directory, and "CONFIG"
  // without an extension do not.
  const Case cases[] = {
      {{"CONFIG.1", "DATA/LASTCALL.DAT", "DATA/BBS1.DAT"},
       "CONFIG.1, DATA" SEP "LASTCALL.DAT"},
      {{"config.7"}, "config.7"},
      {{"Config.9", "Config.Bak"}, "Config.9, Config.Bak"},
      {{"data/lastcall.dat"}, "data" SEP "lastcall.dat"},
      {{"Data/LastCall.Dat"}, "Data" SEP "LastCall.Dat"},
      {{"DATA/BBS1.DAT", "LASTCALL.DAT", "CONFIG", "CONFIGS.TXT", "QUIBTRAK.HDR"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    ScratchDir scratch;
    const std::string dir = scratch.Path("bbs");
    scratch.MakeDir("bbs");
    for (const std::string& file : c.files) {
      std::filesystem::create_directories(
          std::filesystem::path(dir + "/" + file).parent_path());
      // Each file's text names the file, so the later comparison shows that it was neither
      // rewritten nor exchanged.
      test::WriteFile(dir + "/" + file, "the BBS's own " + file);
    }
    const CommandResult refused = Command({dir, "--callers", "2"});
    if (c.found.empty()) {
      EXPECT_EQ(refused.status, kSampleExitOk) << refused.err;
      continue;
    }
    EXPECT_EQ(refused.status, kSampleExitFailure);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "quibtrak-sample: " + std::filesystem::canonical(dir).string() +
                  " holds a BBS installation (" + c.found +
                  "): nothing written; choose an empty directory, or give "
                  "--force to write the sample over its files\n");
    // NamesBelow lists directories too, so their names are added. Two files in DATA add it twice,
    // and unique drops only neighbours, hence the sort first. The first case gives CONFIG.1, DATA,
    // DATA/BBS1.DAT, DATA/LASTCALL.DAT.
    std::vector<std::string> before = c.files;
    for (const std::string& file : c.files) {
      if (file.find('/') != std::string::npos)
        before.push_back(file.substr(0, file.find('/')));
    }
    std::sort(before.begin(), before.end());
    before.erase(std::unique(before.begin(), before.end()), before.end());
    EXPECT_EQ(NamesBelow(dir), before);
    for (const std::string& file : c.files) {
      EXPECT_EQ(ReadFile(dir + "/" + file), "the BBS's own " + file) << file;
    }
    const CommandResult forced = Command({dir, "--callers", "2", "--force"});
    EXPECT_EQ(forced.status, kSampleExitOk) << forced.err;
    EXPECT_EQ(forced.err, "");
  }
}

TEST(SampleCommandTest, ForcedOverAnInstallationItWritesOverTheNamesThatAreThere) {
  // Upper-case names as DOS left them: written over as they are, no
  // Config.1 or lastcall.dat beside them.
  ScratchDir scratch;
  const std::string dir = scratch.Path("bbs");
  std::filesystem::create_directories(dir + "/data");
  for (const char* file : {"CONFIG.1", "data/LASTCALL.DAT", "data/Bbs2.Dat"}) {
    test::WriteFile(dir + "/" + file, "old");
  }
  const CommandResult result = Command({"--force", dir, "--callers", "4", "--seed", "5"});
  ASSERT_EQ(result.status, kSampleExitOk) << result.err;
  EXPECT_EQ(NamesBelow(dir),
            (std::vector<std::string>{"CONFIG.1", "Config.2", "Config.3", "data",
                                      "data/Bbs2.Dat", "data/LASTCALL.DAT",
                                      "data/bbs1.dat", "data/bbs3.dat", "quibtrak.hdr"}));
  WriteSampleCallerLog(scratch.Path("expected.dat"), 4, 5);
  EXPECT_EQ(ReadFile(dir + "/data/LASTCALL.DAT"), ReadFile(scratch.Path("expected.dat")));
  const std::string config = ReadFile(dir + "/CONFIG.1");
  EXPECT_EQ(config.size(), 10000u);
  EXPECT_EQ(config, ReadFile(dir + "/Config.2"));
  // The data directory by the name it has.
  const std::string data_dir = std::filesystem::canonical(dir).string() + SEP "data" SEP;
  // The path is stored at offset 174 behind one byte holding its length, so one byte more than the
  // path is compared.
  EXPECT_EQ(config.substr(174, 1 + data_dir.size()),
            static_cast<char>(data_dir.size()) + data_dir);
}

TEST(SampleCommandTest, DosNamesForDosAndDosbox) {
  ScratchDir scratch;
  const std::string dir = scratch.Path("drive/bbs");
  // Small letters and a trailing backslash are accepted; the output and the files show the name as
  // C:\BBS.
  const CommandResult result = Command({dir, "--dos", "c:\\bbs\\", "--callers", "3"});
  ASSERT_EQ(result.status, kSampleExitOk) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(NamesBelow(dir),
            (std::vector<std::string>{"CONFIG.1", "CONFIG.2", "CONFIG.3", "DATA",
                                      "DATA/BBS1.DAT", "DATA/BBS2.DAT", "DATA/BBS3.DAT",
                                      "DATA/LASTCALL.DAT", "QUIBTRAK.HDR"}));
  const std::string config = ReadFile(dir + "/CONFIG.1");
  EXPECT_EQ(config.substr(174, 13),
            "\x0C"
            "C:\\BBS\\DATA\\");
  EXPECT_EQ(config[1539], 3);
  EXPECT_EQ(ReadFile(dir + "/DATA/LASTCALL.DAT").size(), 3 * kCallerRecordSize);
  // DOSBox's lines, drive C: the directory that holds bbs.
  const std::string root = std::filesystem::canonical(scratch.Path("drive")).string();
  EXPECT_NE(
      result.out.find(", with DOS names, as C:\\BBS.\n"
                      "Run QUIBTRAK.EXE on it in DOSBox (drive C: being " +
                      root + "):\n  mount c \"" + root +
                      "\"\n  C:\n  cd \\BBS\n  set SYSTEM=C:\\BBS\\\n  QUIBTRAK 1 10\n"
                      "or here, drive C: mapped to " +
                      root + ":\n"),
      std::string::npos)
      << result.out;
}

TEST(SampleCommandTest, ShellWordsAreQuotedOnlyWhenNeeded) {
  // Within single quotes a shell expands nothing, so $HOME stays literal. An apostrophe closes the
  // quotes, is written escaped, and opens them again. Empty text needs quotes, or the word would
  // vanish from the line.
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
