// Runs the built quibtrak-view on small display files and checks the exact
// bytes it writes and the status it exits with.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_support.h"
#include "tests/target_command.h"

#ifndef QUIBTRAK_VIEW_BIN
#error "QUIBTRAK_VIEW_BIN must name the quibtrak-view binary"
#endif

namespace {

// A small report as the main program writes it: colours, a screen clear,
// box characters, CR LF line ends and the closing 0x01 line.
const std::string kReport =
    "@X1F\xDA\xC4\xBF Last <callers>\r\n"
    "@X0E\xFE Bob & Al\r\n"
    "@CLS@@X07bye\r\n"
    "\x01\r\n";

// The line drawn where the screen would clear.
const std::string kSep =
    "-------------------------------- [clear screen] "
    "--------------------------------\n";

using quibtrak::test::RunResult;
using quibtrak::test::ScratchDir;
using quibtrak::test::WriteFile;

// Options for a run of quibtrak-view with args, standard input from
// stdin_path, this process's environment without NO_COLOR, plus
// NO_COLOR=no_color if given.
quibtrak::test::RunOptions ViewOptions(std::vector<std::string> args,
                                       std::optional<std::string> no_color,
                                       const std::string& stdin_path = "/dev/null") {
  quibtrak::test::RunOptions options;
  options.args = std::move(args);
  options.env = quibtrak::test::InheritedEnvironment();
  options.env.erase("NO_COLOR");
  if (no_color) options.env["NO_COLOR"] = *no_color;
  options.stdin_path = stdin_path;
  return options;
}

// Test fixture that gives each test its own temporary directory holding
// kReport.
class ViewEndToEnd : public testing::Test {
 protected:
  void SetUp() override { WriteFile(Report(), kReport); }

  // Returns the path of the report written in SetUp().
  std::string Report() const { return dir_.Path("quibtrak.pcb"); }

  // Runs quibtrak-view with `args`, standard input from `stdin_path`,
  // standard output to `stdout_path` (collected if empty).
  RunResult RunView(std::vector<std::string> args,
                    std::optional<std::string> no_color = std::nullopt,
                    const std::string& stdin_path = "/dev/null",
                    const std::string& stdout_path = "") {
    quibtrak::test::RunOptions options =
        ViewOptions(std::move(args), std::move(no_color), stdin_path);
    options.stdout_path = stdout_path;
    return quibtrak::test::RunProgram(QUIBTRAK_VIEW_BIN, options);
  }

  ScratchDir dir_;
};

TEST_F(ViewEndToEnd, AnsiToAPipeDrawsTheSeparator) {
  const RunResult run = RunView({Report()});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "\x1b[0;1;37;44m\u250C\u2500\u2510 Last <callers>\n"
            "\x1b[0;1;33;40m\u25A0 Bob & Al\n"
            "\x1b[0m" +
                kSep +
                "\x1b[0;1;33;40m\x1b[0;37;40mbye\n"
                "\n"
                "\x1b[0m");
}

// The plain text of kReport.
const std::string kPlainReport =
    "\u250C\u2500\u2510 Last <callers>\n"
    "\u25A0 Bob & Al\n" +
    kSep + "bye\n\n";

TEST_F(ViewEndToEnd, NoColorOptionWritesPlainText) {
  const RunResult run = RunView({"--no-color", Report()});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, kPlainReport);
}

TEST_F(ViewEndToEnd, NoColorEnvironmentWritesPlainTextUnlessEmpty) {
  EXPECT_EQ(RunView({Report()}, "1").out, kPlainReport);
  EXPECT_EQ(RunView({Report()}, "").out, RunView({Report()}).out);
  EXPECT_NE(RunView({Report()}, "").out, kPlainReport);
}

TEST_F(ViewEndToEnd, HtmlIgnoresNoColorEnvironment) {
  const RunResult run = RunView({"--html", Report()}, "1");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.out.starts_with("<!DOCTYPE html>\n")) << run.out;
  EXPECT_NE(run.out.find("<title>" + Report() + "</title>"), std::string::npos);
  EXPECT_NE(run.out.find("<pre>\n<span class=\"f15 b1\">\u250C\u2500\u2510 "
                         "Last &lt;callers&gt;\n</span><span class=\"f14 b0\">"
                         "\u25A0 Bob &amp; Al\n</span></pre>\n<hr>\n"
                         "<pre>\nbye\n\n</pre>\n"),
            std::string::npos)
      << run.out;
}

TEST_F(ViewEndToEnd, DashReadsStandardInput) {
  const RunResult run = RunView({"--no-color", "-"}, std::nullopt, Report());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, kPlainReport);
}

// A command line and what the program must answer.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;  // "DIR" stands for the test directory
  int status;
  std::string out_prefix;
  std::string err;  // "DIR" stands for the test directory
};

// Names the case in test output.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class ViewEndToEndCommand : public ViewEndToEnd,
                            public testing::WithParamInterface<CommandCase> {};

// Returns `text` with every "DIR" replaced by `dir`.
std::string WithDir(std::string text, const std::string& dir) {
  for (size_t at = text.find("DIR"); at != std::string::npos;
       at = text.find("DIR", at + dir.size())) {
    text.replace(at, 3, dir);
  }
  return text;
}

TEST_P(ViewEndToEndCommand, Answers) {
  const CommandCase& c = GetParam();
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(WithDir(arg, dir_.path()));
  const RunResult run = RunView(args);
  EXPECT_EQ(run.exit_status, c.status);
  EXPECT_TRUE(run.out.starts_with(c.out_prefix)) << run.out;
  if (c.out_prefix.empty()) {
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(run.err, WithDir(c.err, dir_.path()));
}

const std::string kUsageError =
    "Usage: quibtrak-view [--html] [--no-color] [--output PAGE] FILE\n"
    "Try 'quibtrak-view --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewEndToEndCommand,
    testing::Values(
        CommandCase{"Version", {"--version"}, 0, "quibtrak-view 1.0\n", ""},
        CommandCase{"Help",
                    {"--help"},
                    0,
                    "Usage: quibtrak-view [--html] [--no-color] [--output PAGE] FILE\n",
                    ""},
        CommandCase{"UnknownOption",
                    {"--bogus", "DIR/quibtrak.pcb"},
                    2,
                    "",
                    "quibtrak-view: unrecognized option '--bogus'\n" + kUsageError},
        CommandCase{"MissingFile",
                    {"--html"},
                    2,
                    "",
                    "quibtrak-view: missing file operand\n" + kUsageError},
        CommandCase{"ExtraFile",
                    {"DIR/quibtrak.pcb", "DIR/quibtrak.pcb"},
                    2,
                    "",
                    "quibtrak-view: extra operand 'DIR/quibtrak.pcb'\n" + kUsageError},
        CommandCase{"NoSuchFile",
                    {"DIR/nope.pcb"},
                    1,
                    "",
                    "quibtrak-view: DIR/nope.pcb: No such file or directory\n"},
        CommandCase{"Directory", {"DIR"}, 1, "", "quibtrak-view: DIR: Is a directory\n"}),
    [](const testing::TestParamInfo<CommandCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(ViewEndToEnd, WriteErrorIsReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const RunResult run = RunView({Report()}, std::nullopt, "/dev/null", "/dev/full");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "quibtrak-view: write error: No space left on device\n");
}

TEST_F(ViewEndToEnd, ClosedPipeEndsQuietly) {
  // Nobody will read: every write fails with EPIPE.
  quibtrak::test::RunOptions options = ViewOptions({Report()}, std::nullopt);
  options.stdout_reader_gone = true;
  const RunResult run = quibtrak::test::RunProgram(QUIBTRAK_VIEW_BIN, options);
  EXPECT_EQ(run.signal, 0);  // not killed by SIGPIPE
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
}

TEST_F(ViewEndToEnd, TerminalGetsClearScreenEscape) {
  const int probe = posix_openpt(O_RDWR | O_NOCTTY);
  if (probe < 0) GTEST_SKIP() << "no pseudo-terminal";
  close(probe);
  quibtrak::test::RunOptions options = ViewOptions({Report()}, std::nullopt);
  options.stdout_terminal = true;
  const RunResult run = quibtrak::test::RunProgram(QUIBTRAK_VIEW_BIN, options);
  EXPECT_EQ(run.exit_status, 0);
  // The terminal turns each "\n" into "\r\n" on its way out.
  EXPECT_NE(run.out.find("Bob & Al\r\n\x1b[2J\x1b[H\x1b[0;37;40mbye\r\n"),
            std::string::npos)
      << testing::PrintToString(run.out);
  EXPECT_EQ(run.out.find("[clear screen]"), std::string::npos);
}

// A display file of any size is shown in blocks, in bounded memory: 40 MB
// (4 MB of a report, the rest zero bytes, which are not shown) within 64 MB
// of address space, in every form.
TEST_F(ViewEndToEnd, AnyLengthIsShownInBoundedMemory) {
#ifdef QUIBTRAK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#endif
  if (quibtrak::test::UnderEmulation()) {
    GTEST_SKIP() << quibtrak::test::NotUnderEmulation(
        "an address-space limit binds the emulator");
  }
  std::string text;
  while (text.size() < (4u << 20)) text += kReport;
  const std::string big = dir_.Path("big.pcb");
  WriteFile(big, text);
  ASSERT_EQ(truncate(big.c_str(), 40 << 20), 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{big},
                                               {"--no-color", big},
                                               {"--html", big},
                                               {"--html", "-"}}) {
    quibtrak::test::RunOptions options =
        ViewOptions(args, std::nullopt, args.back() == "-" ? big : "/dev/null");
    options.stdout_path = "/dev/null";
    options.max_address_space = 64 << 20;
    const RunResult run = quibtrak::test::RunProgram(QUIBTRAK_VIEW_BIN, options);
    EXPECT_EQ(run.signal, 0) << args.front();
    EXPECT_EQ(run.exit_status, 0) << args.front() << ": " << run.err;
  }
}

// The page's title is UTF-8 whatever the file's name: a name that is UTF-8
// already stays as it is, any other is read as code page 437.
TEST_F(ViewEndToEnd, HtmlTitleIsUtf8ForEveryName) {
  struct Case {
    const char* name;
    const char* title;
  };
  const Case cases[] = {
      {"caf\xC3\xA9.pcb", "caf\xC3\xA9.pcb"},  // UTF-8 "café"
      {"caf\x82.pcb", "caf\xC3\xA9.pcb"},      // code page 437 "café"
      {"\xDA\xC4\xBF.pcb", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90.pcb"},  // a box top
      {"\xC3.pcb", "\xE2\x94\x9C.pcb"},  // a cut UTF-8 lead byte
  };
  for (const Case& c : cases) {
    const std::string path = dir_.Path(c.name);
    WriteFile(path, kReport);
    const RunResult run = RunView({"--html", path});
    EXPECT_EQ(run.exit_status, 0) << c.title;
    EXPECT_NE(run.out.find("<title>" + dir_.Path(c.title) + "</title>"),
              std::string::npos)
        << testing::PrintToString(run.out.substr(0, 300));
  }
}

}  // namespace
