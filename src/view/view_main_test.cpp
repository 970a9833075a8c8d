// Runs the built quibtrak-view on small display files and checks the exact
// bytes it writes and the status it exits with.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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

using quibtrak::test::NamesIn;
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

// A FIFO that another process holds open, and so never ends, is refused at
// once whether it is shown or made a page of; no page is written. (Standard
// input is read whatever it is.)
TEST_F(ViewEndToEnd, AHeldFifoIsRefusedAtOnce) {
  const std::string fifo = dir_.Path("held.pcb");
  const std::string page = dir_.Path("page.html");
  const quibtrak::test::HeldFifo held(fifo);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{fifo},
        std::vector<std::string>{"--html", "--output", page, fifo}}) {
    quibtrak::test::RunOptions options = ViewOptions(args, std::nullopt);
    options.alarm_seconds = 10;  // ends a viewer that waits on the FIFO
    const RunResult run = quibtrak::test::RunProgram(QUIBTRAK_VIEW_BIN, options);
    EXPECT_EQ(run.signal, 0) << "the viewer waited until it was ended";
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quibtrak-view: " + fifo + ": not a regular file\n");
  }
  EXPECT_FALSE(quibtrak::test::PathExists(page));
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
    "Usage: quibtrak-view [--html] [--no-color] [--output PAGE] [--title TEXT] "
    "FILE\n"
    "Try 'quibtrak-view --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewEndToEndCommand,
    testing::Values(
        CommandCase{"Version", {"--version"}, 0, "quibtrak-view 1.0\n", ""},
        CommandCase{
            "Help",
            {"--help"},
            0,
            "Usage: quibtrak-view [--html] [--no-color] [--output PAGE] [--title TEXT] "
            "FILE\n",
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
        CommandCase{"Directory", {"DIR"}, 1, "", "quibtrak-view: DIR: Is a directory\n"},
        CommandCase{"Device",
                    {"/dev/null"},
                    1,
                    "",
                    "quibtrak-view: /dev/null: not a regular file\n"}),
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

// --title titles the page instead of the file's name: escaped, in UTF-8 as
// a name is (code page 437 where it is not UTF-8), empty when given so, for
// standard input too; without --html it changes nothing.
TEST_F(ViewEndToEnd, HtmlTitleIsTheTitleGiven) {
  struct Case {
    std::vector<std::string> args;
    const char* title;  // what stands between <title> and </title>
  };
  const std::vector<Case> cases = {
      {{"--html", "--title", "Last <callers> & \"friends\" 'x'", Report()},
       "Last &lt;callers&gt; &amp; &quot;friends&quot; &#39;x&#39;"},
      {{"--title=G\xC3\xB6teborg", "--html", Report()}, "G\xC3\xB6teborg"},
      {{"--html", "--title=G\x94teborg", Report()}, "G\xC3\xB6teborg"},
      {{"--html", "--title=", Report()}, ""},
      {{"--html", "--title", "Piped", "-"}, "Piped"},  // the report as standard input
  };
  for (const Case& c : cases) {
    const RunResult run =
        RunView(c.args, std::nullopt, c.args.back() == "-" ? Report() : "/dev/null");
    EXPECT_EQ(run.exit_status, 0) << c.title << ": " << run.err;
    EXPECT_NE(run.out.find(std::string("\n<title>") + c.title + "</title>\n"),
              std::string::npos)
        << testing::PrintToString(run.out.substr(0, 300));
  }
  for (const char* form : {"--no-color", "--output=-"}) {
    EXPECT_EQ(RunView({form, "--title", "T", Report()}).out,
              RunView({form, Report()}).out)
        << form;
  }
}

// --output writes into the page what standard output would get, in every
// form (a file gets what a pipe gets), and standard output stays empty.
TEST_F(ViewEndToEnd, OutputWritesThePageInTheFormAsked) {
  const std::string page = dir_.Path("page");
  const std::string html = RunView({"--html", Report()}).out;
  ASSERT_TRUE(html.starts_with("<!DOCTYPE html>\n")) << html;
  struct Case {
    std::vector<std::string> args;
    std::string page;
  };
  const std::vector<Case> cases = {
      {{"--html", "--output", page, Report()}, html},
      {{"--output=" + page, "--html", Report()}, html},
      {{"--no-color", "--output", page, Report()}, kPlainReport},
      {{"--output", page, Report()}, RunView({Report()}).out},
  };
  for (const Case& c : cases) {
    const RunResult run = RunView(c.args);
    EXPECT_EQ(run.exit_status, 0) << c.args[0];
    EXPECT_EQ(run.out, "") << c.args[0];
    EXPECT_EQ(run.err, "") << c.args[0];
    EXPECT_EQ(quibtrak::test::ReadFile(page), c.page) << c.args[0];
    EXPECT_EQ(NamesIn(dir_.path()), (std::vector<std::string>{"page", "quibtrak.pcb"}));
  }
  // "-" is standard output.
  const RunResult run = RunView({"--html", "--output", "-", Report()});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, html);
}

// Runs of two reports, one short, one long, replace the page forty times
// while a reader (a child process) reads it over and over: every read is
// one page whole, never a mixture or a part, and no run leaves a file
// behind.
TEST_F(ViewEndToEnd, OutputReplacesThePageInOneStep) {
  const std::string short_report = Report();
  const std::string long_report = dir_.Path("long.pcb");
  std::string text;
  while (text.size() < 300000) text += kReport;
  WriteFile(long_report, text);
  const std::string short_page = RunView({"--html", short_report}).out;
  const std::string long_page = RunView({"--html", long_report}).out;
  ASSERT_GT(long_page.size(), 500000u);  // written in many blocks
  ASSERT_TRUE(short_page.ends_with("</html>\n"));
  ASSERT_TRUE(long_page.ends_with("</html>\n"));
  const std::string page = dir_.Path("www/lastcallers.html");
  dir_.MakeDir("www");
  ASSERT_EQ(RunView({"--html", "--output", page, short_report}).exit_status, 0);

  int stop[2];
  int counts[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(counts), 0);
  std::fflush(nullptr);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // The reader: until the stop pipe closes, reads the page whole and
    // counts the reads that are neither page.
    close(stop[1]);
    close(counts[0]);
    long reads = 0;
    long odd = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      pollfd done = {stop[0], POLLIN, 0};
      if (poll(&done, 1, 0) > 0) break;
      const int fd = open(page.c_str(), O_RDONLY);
      if (fd < 0) {
        ++odd;
        continue;
      }
      std::string bytes;
      ssize_t n;
      while ((n = read(fd, buffer.data(), buffer.size())) > 0) {
        bytes.append(buffer.data(), static_cast<size_t>(n));
      }
      close(fd);
      ++reads;
      if (bytes != short_page && bytes != long_page) ++odd;
    }
    const std::string tally = std::to_string(reads) + " " + std::to_string(odd);
    if (write(counts[1], tally.data(), tally.size()) < 0) _exit(1);
    _exit(0);
  }
  close(stop[0]);
  close(counts[1]);
  for (int round = 0; round < 40; ++round) {
    const std::string& report = round % 2 == 0 ? long_report : short_report;
    const RunResult run = RunView({"--html", "--output", page, report});
    EXPECT_EQ(run.exit_status, 0) << round << ": " << run.err;
    EXPECT_EQ(quibtrak::test::ReadFile(page), round % 2 == 0 ? long_page : short_page)
        << round;
  }
  close(stop[1]);
  std::string tally;
  char buffer[64];
  ssize_t n;
  while ((n = read(counts[0], buffer, sizeof buffer)) > 0) {
    tally.append(buffer, static_cast<size_t>(n));
  }
  close(counts[0]);
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  long reads = 0;
  long odd = -1;
  ASSERT_EQ(std::sscanf(tally.c_str(), "%ld %ld", &reads, &odd), 2) << tally;
  RecordProperty("reads", std::to_string(reads));
  EXPECT_GT(reads, 0);
  EXPECT_EQ(odd, 0) << "of " << reads << " reads";
  EXPECT_EQ(NamesIn(dir_.Path("www")), std::vector<std::string>{"lastcallers.html"});
}

// A page that cannot be written: the run fails with status 1 and says why,
// and the page's directory is left as it was, the earlier page whole and no
// file of the run's left.
struct PageFailureCase {
  const char* name;
  std::function<void(const ScratchDir&)> setup;  // makes DIR/www and what is in it
  std::string page;                              // below DIR
  std::string report;                            // below DIR
  bool unprivileged;                             // run as nobody
  std::string err;                               // "DIR" stands for the test directory
  size_t max_file_size = 0;                      // a file-size limit when not 0
};

// Names the case in test output.
void PrintTo(const PageFailureCase& c, std::ostream* os) { *os << c.name; }

class ViewEndToEndPageFailure : public ViewEndToEnd,
                                public testing::WithParamInterface<PageFailureCase> {};

TEST_P(ViewEndToEndPageFailure, LeavesThePageAsItWas) {
  const PageFailureCase& c = GetParam();
  if (c.unprivileged && geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
  dir_.MakeDir("www");
  c.setup(dir_);
  const std::string www = dir_.Path("www");
  const std::vector<std::string> before = NamesIn(www);
  const std::string page = dir_.Path(c.page);
  struct stat page_before {};
  const bool page_there = lstat(page.c_str(), &page_before) == 0;
  const std::string earlier =
      page_there && S_ISREG(page_before.st_mode) ? quibtrak::test::ReadFile(page) : "";

  quibtrak::test::RunOptions options =
      ViewOptions({"--html", "--output", page, dir_.Path(c.report)}, std::nullopt);
  options.unprivileged = c.unprivileged;
  options.max_file_size = c.max_file_size;
  const RunResult run = quibtrak::test::RunProgram(QUIBTRAK_VIEW_BIN, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, WithDir(c.err, dir_.path()));
  EXPECT_EQ(NamesIn(www), before);
  struct stat page_after {};
  EXPECT_EQ(lstat(page.c_str(), &page_after) == 0, page_there);
  if (page_there) {
    EXPECT_EQ(page_after.st_ino, page_before.st_ino);
    EXPECT_EQ(page_after.st_mode, page_before.st_mode);
    if (S_ISREG(page_before.st_mode)) {
      EXPECT_EQ(quibtrak::test::ReadFile(page), earlier);
    }
  }
}

// An earlier page in DIR/www, owned by root.
void EarlierPage(const ScratchDir& dir) {
  WriteFile(dir.Path("www/lastcallers.html"), "<p>earlier</p>\n");
  chmod(dir.Path("www/lastcallers.html").c_str(), 0644);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewEndToEndPageFailure,
    testing::Values(
        PageFailureCase{"DirectoryNotWritable",
                        [](const ScratchDir& dir) {
                          EarlierPage(dir);
                          chmod(dir.Path("www").c_str(), 0755);
                        },
                        "www/lastcallers.html", "quibtrak.pcb", true,
                        "quibtrak-view: DIR/www/lastcallers.html: cannot create a file "
                        "in its directory: Permission denied\n"
                        "quibtrak-view: the directory DIR/www belongs to root (mode "
                        "0755): the user running (uid 65534, nobody) may not create "
                        "files there\n"},
        PageFailureCase{"DirectoryMissing", [](const ScratchDir&) {},
                        "www/gone/lastcallers.html", "quibtrak.pcb", false,
                        "quibtrak-view: DIR/www/gone/lastcallers.html: cannot create a "
                        "file in its directory: No such file or directory\n"},
        // A shared directory (sticky, as /tmp is) lets nobody replace
        // another user's file: the file written is removed again.
        PageFailureCase{"AnotherUsersPageInAStickyDirectory",
                        [](const ScratchDir& dir) {
                          EarlierPage(dir);
                          chmod(dir.Path("www").c_str(), 01777);
                        },
                        "www/lastcallers.html", "quibtrak.pcb", true,
                        "quibtrak-view: DIR/www/lastcallers.html: cannot replace it: "
                        "Operation not permitted\n"},
        PageFailureCase{"Fifo",
                        [](const ScratchDir& dir) {
                          mkfifo(dir.Path("www/lastcallers.html").c_str(), 0666);
                        },
                        "www/lastcallers.html", "quibtrak.pcb", false,
                        "quibtrak-view: DIR/www/lastcallers.html: not a regular file; "
                        "left as it is\n"},
        PageFailureCase{
            "PageIsADirectory",
            [](const ScratchDir& dir) { dir.MakeDir("www/lastcallers.html"); },
            "www/lastcallers.html", "quibtrak.pcb", false,
            "quibtrak-view: DIR/www/lastcallers.html: Is a directory\n"},
        // The write fails half-way, as on a full disk.
        PageFailureCase{"WriteFailsHalfWay", EarlierPage, "www/lastcallers.html",
                        "quibtrak.pcb", false,
                        "quibtrak-view: DIR/www/lastcallers.html: write error: File too "
                        "large\n",
                        1000},
        PageFailureCase{"ReportMissing", EarlierPage, "www/lastcallers.html", "nope.pcb",
                        false,
                        "quibtrak-view: DIR/nope.pcb: No such file or directory\n"}),
    [](const testing::TestParamInfo<PageFailureCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
