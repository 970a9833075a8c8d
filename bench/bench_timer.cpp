// bench_timer [--alternate] [--no-sync] [--pause MS] RUNS WARMUP COMMANDFILE:
// runs the
// commands of COMMANDFILE side by side, WARMUP untimed rounds then RUNS timed
// ones, each round running every command once, and prints each command's
// wall times, minor page faults and peak memory.
//
// Order: each round shuffles the commands, or with --alternate runs them in
// the file's order, so that a file of two commands runs them strictly
// alternating (A B A B ...). Sync: before each run the file systems are
// synced (untimed), so that no command pays for the write-back of the one
// before it; --no-sync leaves that out, and each command then meets the
// system as the commands before it left it. --pause MS waits MS
// milliseconds (untimed) before each run, so that what the command before
// left running in the background (write-back) can end first.
// The clock runs from just before fork() to just after wait4(), so every
// command pays the same process start-up and exit. Every command gets the
// same environment: the timer's own without LANG, LANGUAGE and any LC_
// variable (so that no command loads a locale), plus its own NAME=VALUE
// words.
//
// A COMMANDFILE line: LABEL TAB DIR TAB STDOUT TAB WORDS, WORDS separated by
// single spaces. The command runs in DIR with standard output on the file
// STDOUT (created or truncated each run); leading NAME=VALUE words set
// environment variables, the next word is the program (looked up in PATH
// when it has no "/") and the rest are its arguments. Lines that are empty
// or begin with "#" are skipped.
//
// Output, one line per command: LABEL TAB median TAB min TAB max TAB first
// quartile TAB third quartile (wall times in microseconds) TAB median minor
// page faults TAB median peak resident set in KiB. With --alternate, then
// one line per pair of commands (the first and second, the third and
// fourth, ...): "ratio" TAB LABEL_A/LABEL_B TAB median TAB min TAB max TAB
// first quartile TAB third quartile of A's time over B's in the same round.
// A command that exits with a status other than 0 stops the run with
// status 1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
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
  std::vector<double> faults;     // minor page faults of each timed run
  std::vector<double> peak_kib;   // peak resident set of each timed run
};

// What one run of a command took.
struct RunResult {
  double micros = 0;
  double minor_faults = 0;
  double peak_kib = 0;
};

// The timer's environment without LANG, LANGUAGE and the LC_ variables.
std::vector<std::string> BaseEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("LANG=", 0) == 0 || text.rfind("LANGUAGE=", 0) == 0 ||
        text.rfind("LC_", 0) == 0) {
      continue;
    }
    env.push_back(text);
  }
  return env;
}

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
      std::fprintf(stderr, "bench_timer: not 4 tab-separated fields: %s\n", line.c_str());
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

// Runs command once with the environment base and its own assignments;
// exits when it cannot be started or fails.
RunResult RunOnce(const Command& command, const std::vector<std::string>& base) {
  std::vector<char*> argv;
  for (const std::string& word : command.argv) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<std::string> env_text = base;
  for (const std::string& assignment : command.env) {
    const std::string name = assignment.substr(0, assignment.find('=') + 1);
    env_text.erase(
        std::remove_if(env_text.begin(), env_text.end(),
                       [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
        env_text.end());
    env_text.push_back(assignment);
  }
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench_timer: fork");
    std::exit(1);
  }
  if (pid == 0) {
    if (chdir(command.dir.c_str()) != 0) _exit(126);
    const int fd = open(command.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    close(fd);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("bench_timer: wait4");
      std::exit(1);
    }
  }
  RunResult result;
  result.micros = (Now() - start) * 1e6;
  result.minor_faults = static_cast<double>(usage.ru_minflt);
  result.peak_kib = static_cast<double>(usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr,
                 "bench_timer: %s: exit status %d (126: no dir or "
                 "stdout, 127: no program)\n",
                 command.label.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::exit(1);
  }
  return result;
}

// The value a fraction q of the way through the sorted values (not empty),
// between neighbours where it falls between two.
double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const auto low = static_cast<size_t>(at);
  const size_t high = low + 1 < values.size() ? low + 1 : low;
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// The median of values (not empty).
double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

// Prints median, min, max and the two quartiles of values, tab-separated,
// with digits decimals.
void PrintSpread(const std::vector<double>& values, int digits) {
  std::printf("\t%.*f\t%.*f\t%.*f\t%.*f\t%.*f", digits, Median(values), digits,
              *std::min_element(values.begin(), values.end()), digits,
              *std::max_element(values.begin(), values.end()), digits,
              Quantile(values, 0.25), digits, Quantile(values, 0.75));
}

}  // namespace

int main(int argc, char** argv) {
  bool alternate = false;
  bool sync_between = true;
  int pause_ms = 0;
  int first = 1;
  for (; first < argc && argv[first][0] == '-' && argv[first][1] == '-'; ++first) {
    const std::string option = argv[first];
    if (option == "--alternate") {
      alternate = true;
    } else if (option == "--no-sync") {
      sync_between = false;
    } else if (option == "--pause" && first + 1 < argc) {
      pause_ms = std::atoi(argv[++first]);
    } else {
      std::fprintf(stderr, "bench_timer: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (argc - first != 3) {
    std::fputs(
        "usage: bench_timer [--alternate] [--no-sync] [--pause MS] RUNS WARMUP "
        "COMMANDFILE\n",
        stderr);
    return 2;
  }
  const int runs = std::atoi(argv[first]);
  const int warmup = std::atoi(argv[first + 1]);
  if (runs < 1 || warmup < 0) {
    std::fputs("bench_timer: RUNS must be at least 1, WARMUP at least 0\n", stderr);
    return 2;
  }
  std::vector<Command> commands = ReadCommands(argv[first + 2]);
  const std::vector<std::string> base = BaseEnvironment();
  std::vector<size_t> order(commands.size());
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 shuffler(20250101);  // the same orders on every run
  for (int round = 0; round < warmup + runs; ++round) {
    if (!alternate) std::shuffle(order.begin(), order.end(), shuffler);
    for (const size_t k : order) {
      if (sync_between) sync();
      if (pause_ms > 0) usleep(static_cast<useconds_t>(pause_ms) * 1000);
      const RunResult result = RunOnce(commands[k], base);
      if (round >= warmup) {
        commands[k].micros.push_back(result.micros);
        commands[k].faults.push_back(result.minor_faults);
        commands[k].peak_kib.push_back(result.peak_kib);
      }
    }
  }
  for (const Command& command : commands) {
    std::printf("%s", command.label.c_str());
    PrintSpread(command.micros, 1);
    std::printf("\t%.0f\t%.0f\n", Median(command.faults), Median(command.peak_kib));
  }
  if (alternate) {
    for (size_t k = 0; k + 1 < commands.size(); k += 2) {
      std::vector<double> ratios;
      for (size_t i = 0; i < commands[k].micros.size(); ++i) {
        ratios.push_back(commands[k].micros[i] / commands[k + 1].micros[i]);
      }
      std::printf("ratio\t%s/%s", commands[k].label.c_str(),
                  commands[k + 1].label.c_str());
      PrintSpread(ratios, 3);
      std::printf("\n");
    }
  }
  return 0;
}
