// Runs the built quibtrak-view on small display files and checks the exact
// bytes it writes and the status it exits with.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/target_command.h"

#ifndef QUIBTRAK_VIEW_BIN
#error "QUIBTRAK_VIEW_BIN must name the quibtrak-view binary"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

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

// What one run of the program did.
struct RunResult {
  int status = -1;  // exit status, or -1 if it did not exit normally
  std::string out;
  std::string err;
};

// Returns the whole content of file `path`.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Writes `content` to file `path`.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Returns the environment of this process without NO_COLOR, plus
// NO_COLOR=`no_color` if given.
std::vector<std::string> ChildEnvironment(std::optional<std::string> no_color) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "NO_COLOR=", 9) != 0) env.emplace_back(*e);
  }
  if (no_color) env.push_back("NO_COLOR=" + *no_color);
  return env;
}

// Returns pointers to the strings of `strings`, ending in nullptr.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts quibtrak-view with `args`, the environment from `no_color`, and the
// file actions `actions`. Returns its pid, or -1.
pid_t Spawn(std::vector<std::string> args, std::optional<std::string> no_color,
            posix_spawn_file_actions_t* actions) {
  // A program built for another machine starts in the emulator.
  args = quibtrak::test::TargetCommand(QUIBTRAK_VIEW_BIN, args);
  std::vector<std::string> env = ChildEnvironment(std::move(no_color));
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), actions, nullptr, argv.data(),
                  envp.data()) != 0) {
    return -1;
  }
  return pid;
}

// Waits for `pid` and returns its exit status, or -1.
int Wait(pid_t pid) {
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// Test fixture that gives each test its own temporary directory.
class ViewEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "quibtrak-view-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
    WriteFile(dir_ / "quibtrak.pcb", kReport);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Returns the path of the report written in SetUp().
  std::string Report() const { return (dir_ / "quibtrak.pcb").string(); }

  // Runs quibtrak-view with `args`, standard input from `stdin_path`,
  // standard output to `stdout_path` (a file in dir_ if empty).
  RunResult RunView(std::vector<std::string> args,
              std::optional<std::string> no_color = std::nullopt,
              const std::string& stdin_path = "/dev/null",
              std::string stdout_path = "") {
    const bool capture_out = stdout_path.empty();
    if (capture_out) stdout_path = (dir_ / "stdout").string();
    const std::string stderr_path = (dir_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                     stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                     stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = Spawn(std::move(args), std::move(no_color), &actions);
    posix_spawn_file_actions_destroy(&actions);
    RunResult run;
    if (pid < 0) return run;
    run.status = Wait(pid);
    if (capture_out) run.out = ReadFile(stdout_path);
    run.err = ReadFile(stderr_path);
    return run;
  }

  fs::path dir_;
};

TEST_F(ViewEndToEnd, AnsiToAPipeDrawsTheSeparator) {
  const RunResult run = RunView({Report()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "\x1b[0;1;37;44m\u250C\u2500\u2510 Last <callers>\n"
            "\x1b[0;1;33;40m\u25A0 Bob & Al\n"
            "\x1b[0m" + kSep + "\x1b[0;1;33;40m\x1b[0;37;40mbye\n"
            "\n"
            "\x1b[0m");
}

// The plain text of kReport.
const std::string kPlainReport =
    "\u250C\u2500\u2510 Last <callers>\n"
    "\u25A0 Bob & Al\n" + kSep + "bye\n\n";

TEST_F(ViewEndToEnd, NoColorOptionWritesPlainText) {
  const RunResult run = RunView({"--no-color", Report()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kPlainReport);
}

TEST_F(ViewEndToEnd, NoColorEnvironmentWritesPlainTextUnlessEmpty) {
  EXPECT_EQ(RunView({Report()}, "1").out, kPlainReport);
  EXPECT_EQ(RunView({Report()}, "").out, RunView({Report()}).out);
  EXPECT_NE(RunView({Report()}, "").out, kPlainReport);
}

TEST_F(ViewEndToEnd, HtmlIgnoresNoColorEnvironment) {
  const RunResult run = RunView({"--html", Report()}, "1");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("<!DOCTYPE html>\n")) << run.out;
  EXPECT_NE(run.out.find("<title>" + Report() + "</title>"),
            std::string::npos);
  EXPECT_NE(run.out.find("<pre>\n<span class=\"f15 b1\">\u250C\u2500\u2510 "
                         "Last &lt;callers&gt;\n</span><span class=\"f14 b0\">"
                         "\u25A0 Bob &amp; Al\n</span></pre>\n<hr>\n"
                         "<pre>\nbye\n\n</pre>\n"),
            std::string::npos)
      << run.out;
}

TEST_F(ViewEndToEnd, DashReadsStandardInput) {
  const RunResult run = RunView({"--no-color", "-"}, std::nullopt, Report());
  EXPECT_EQ(run.status, 0);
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
  for (const std::string& arg : c.args) args.push_back(WithDir(arg, dir_));
  const RunResult run = RunView(args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_TRUE(run.out.starts_with(c.out_prefix)) << run.out;
  if (c.out_prefix.empty()) {
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(run.err, WithDir(c.err, dir_.string()));
}

const std::string kUsageError =
    "Usage: quibtrak-view [--html] [--no-color] FILE\n"
    "Try 'quibtrak-view --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewEndToEndCommand,
    testing::Values(
        CommandCase{"Version", {"--version"}, 0, "quibtrak-view 1.0\n", ""},
        CommandCase{"Help", {"--help"}, 0,
                    "Usage: quibtrak-view [--html] [--no-color] FILE\n", ""},
        CommandCase{"UnknownOption", {"--bogus", "DIR/quibtrak.pcb"}, 2, "",
                    "quibtrak-view: unrecognized option '--bogus'\n" +
                        kUsageError},
        CommandCase{"MissingFile", {"--html"}, 2, "",
                    "quibtrak-view: missing file operand\n" + kUsageError},
        CommandCase{"ExtraFile", {"DIR/quibtrak.pcb", "DIR/quibtrak.pcb"}, 2,
                    "", "quibtrak-view: extra operand 'DIR/quibtrak.pcb'\n" +
                            kUsageError},
        CommandCase{"NoSuchFile", {"DIR/nope.pcb"}, 1, "",
                    "quibtrak-view: DIR/nope.pcb: No such file or directory\n"},
        CommandCase{"Directory", {"DIR"}, 1, "",
                    "quibtrak-view: DIR: Is a directory\n"}),
    [](const testing::TestParamInfo<CommandCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(ViewEndToEnd, WriteErrorIsReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const RunResult run = RunView({Report()}, std::nullopt, "/dev/null", "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quibtrak-view: write error: No space left on device\n");
}

TEST_F(ViewEndToEnd, ClosedPipeEndsQuietly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody will read: every write fails with EPIPE
  const std::string stderr_path = (dir_ / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                   stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid = Spawn({Report()}, std::nullopt, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid), 1);  // not killed by SIGPIPE
  EXPECT_EQ(ReadFile(stderr_path), "");
}

TEST_F(ViewEndToEnd, TerminalGetsClearScreenEscape) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
  const pid_t pid = Spawn({Report()}, std::nullopt, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(slave);
  ASSERT_GT(pid, 0);

  // Read until the last writer closes the terminal (read fails with EIO).
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(master);
  EXPECT_EQ(Wait(pid), 0);
  // The terminal turns each "\n" into "\r\n" on its way out.
  EXPECT_NE(out.find("Bob & Al\r\n\x1b[2J\x1b[H\x1b[0;37;40mbye\r\n"),
            std::string::npos)
      << testing::PrintToString(out);
  EXPECT_EQ(out.find("[clear screen]"), std::string::npos);
}

}  // namespace
