// bench_timer RUNS WARMUP COMMANDFILE: runs the commands of COMMANDFILE
// side by side, WARMUP untimed rounds then RUNS timed ones, each round
// running every command once in a shuffled order, and prints each command's
// wall times.
// The clock runs from just before fork() to just after waitpid(), so every
// command pays the same process start-up and exit. Before each run the
// file systems are synced (untimed): no command pays for the write-back of
// the one before it, as a report refreshed every few minutes would not.
//
// A COMMANDFILE line: LABEL TAB DIR TAB STDOUT TAB WORDS, WORDS separated by
// single spaces. The command runs in DIR with standard output on the file
// STDOUT (created or truncated each run); leading NAME=VALUE words set
// environment variables, the next word is the program (looked up in PATH
// when it has no "/") and the rest are its arguments. Lines that are empty
// or begin with "#" are skipped.
//
// Output, one line per command: LABEL TAB median TAB min TAB max, in
// microseconds. A command that exits with a status other than 0 stops the
// run with status 1.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One command to time.
struct Command {
  std::string label;
  std::string dir;
  std::string stdout_path;
  std::vector<std::string> env;   // NAME=VALUE
  std::vector<std::string> argv;  // program and arguments
  std::vector<double> micros;     // wall time of each timed run
};

// True for a word that sets an environment variable: NAME=VALUE.
bool IsAssignment(const std::string& word) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i) {
    const char c = word[i];
    if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
          (i > 0 && c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// text split at every separator.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

// The commands of the command file at path; exits on a malformed line.
std::vector<Command> ReadCommands(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "bench_timer: cannot read %s\n", path);
    std::exit(2);
  }
  std::vector<Command> commands;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Split(line, '\t');
    if (fields.size() != 4) {
      std::fprintf(stderr, "bench_timer: not 4 tab-separated fields: %s\n",
                   line.c_str());
      std::exit(2);
    }
    Command command;
    command.label = fields[0];
    command.dir = fields[1];
    command.stdout_path = fields[2];
    for (const std::string& word : Split(fields[3], ' ')) {
      if (word.empty()) continue;
      if (command.argv.empty() && IsAssignment(word)) {
        command.env.push_back(word);
      } else {
        command.argv.push_back(word);
      }
    }
    if (command.argv.empty()) {
      std::fprintf(stderr, "bench_timer: no program: %s\n", line.c_str());
      std::exit(2);
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

// Seconds on the monotonic clock.
double Now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs command once and returns its wall time in microseconds; exits when
// it cannot be started or fails.
double RunOnce(const Command& command) {
  std::vector<char*> argv;
  for (const std::string& word : command.argv) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench_timer: fork");
    std::exit(1);
  }
  if (pid == 0) {
    if (chdir(command.dir.c_str()) != 0) _exit(126);
    const int fd = open(command.stdout_path.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    close(fd);
    for (const std::string& assignment : command.env) {
      putenv(const_cast<char*>(assignment.c_str()));
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("bench_timer: waitpid");
      std::exit(1);
    }
  }
  const double micros = (Now() - start) * 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_timer: %s: exit status %d (126: no dir or "
                 "stdout, 127: no program)\n",
                 command.label.c_str(),
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::exit(1);
  }
  return micros;
}

// The median of values (not empty).
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: bench_timer RUNS WARMUP COMMANDFILE\n", stderr);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const int warmup = std::atoi(argv[2]);
  if (runs < 1 || warmup < 0) {
    std::fputs("bench_timer: RUNS must be at least 1, WARMUP at least 0\n", stderr);
    return 2;
  }
  std::vector<Command> commands = ReadCommands(argv[3]);
  std::vector<size_t> order(commands.size());
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 shuffler(20250101);  // the same orders on every run
  for (int round = 0; round < warmup + runs; ++round) {
    std::shuffle(order.begin(), order.end(), shuffler);
    for (const size_t k : order) {
      sync();
      const double micros = RunOnce(commands[k]);
      if (round >= warmup) commands[k].micros.push_back(micros);
    }
  }
  for (const Command& command : commands) {
    std::printf("%s\t%.1f\t%.1f\t%.1f\n", command.label.c_str(),
                Median(command.micros),
                *std::min_element(command.micros.begin(), command.micros.end()),
                *std::max_element(command.micros.begin(), command.micros.end()));
  }
  return 0;
}
