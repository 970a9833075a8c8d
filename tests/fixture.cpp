#include "tests/fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "bbsfiles/install_writer.h"
#include "tests/target_command.h"

namespace quibtrak::test {

namespace {

// Removes path and everything below it.
void RemoveTree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Creates every directory on the way to the file path.
void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (mkdir(dir.c_str(), 0777) == 0) chmod(dir.c_str(), 0777);
  }
}

}  // namespace

TempDir::TempDir() {
  char pattern[] = "/tmp/quibtrak-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Open to the unprivileged user of the permission tests.
  chmod(path_.c_str(), 0777);
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::Path(const std::string& relative) const {
  return path_ + "/" + relative;
}

std::string TodayStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%y", &local);
  return text;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  MakeParents(path);
  WriteHostFile(path, bytes);
  // Writable by the unprivileged user of the permission tests, as the BBS's
  // own files are to the BBS.
  chmod(path.c_str(), 0666);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool FileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

CallerFields Caller(uint8_t node, const std::string& handle,
                    const std::string& location, const std::string& time_on,
                    const std::string& time_off, const std::string& baud,
                    const std::string& flags, int32_t up, int32_t down) {
  CallerFields caller;
  caller.NodeNumber = node;
  caller.Handle = CountedString(handle);
  caller.Location = CountedString(location);
  caller.TimeOn = CountedString(time_on);
  caller.TimeOff = CountedString(time_off);
  caller.Baud = CountedString(baud);
  for (char flag : flags) {
    switch (flag) {
      case 'd': caller.FlagD = 1; break;
      case 'u': caller.FlagU = 1; break;
      case 'p': caller.FlagP = 1; break;
      case 'x': caller.FlagR = 1; break;
      case 's': caller.FlagS = 1; break;
      case 'w': caller.FlagW = 1; break;
      case 'C': caller.FlagC1 = 1; break;
      case 'c': caller.FlagC2 = 1; break;
      default: ADD_FAILURE() << "unknown flag " << flag;
    }
  }
  caller.Up = up;
  caller.Down = down;
  return caller;
}

NodeStatsFields Stats(const std::string& date, int16_t calls_today,
                      int32_t down_today, int32_t up_today,
                      int16_t calls_yesterday, int32_t down_yesterday,
                      int32_t up_yesterday) {
  NodeStatsFields stats;
  stats.StatsDate = CountedString(date);
  stats.CallsToday = calls_today;
  stats.DownToday = down_today;
  stats.UpToday = up_today;
  stats.CallsYesterday = calls_yesterday;
  stats.DownYesterday = down_yesterday;
  stats.UpYesterday = up_yesterday;
  return stats;
}

std::string ConfigBytes(const std::string& data_path, uint8_t node_count) {
  NodeConfigFields fields;
  fields.DataPath = CountedString(data_path);
  fields.NodeCount = node_count;
  return NodeConfigBytes(fields);
}

uid_t UnprivilegedUid() { return geteuid() == 0 ? 65534 : geteuid(); }

RunResult RunQuibtrak(const RunOptions& options) {
  return RunProgram(QUIBTRAK_BIN, options);
}

RunResult RunProgram(const std::string& binary, const RunOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : options.env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // A program built for another machine starts in the emulator.
  std::vector<std::string> arg_strings = TargetCommand(binary, options.args);
  std::vector<char*> argv;
  for (std::string& arg : arg_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    if (null_in > STDIN_FILENO) close(null_in);
    if (options.close_stdout) close(STDOUT_FILENO);
    if (options.stdout_reader_gone) {
      int gone[2];
      if (pipe(gone) != 0) _exit(126);
      close(gone[0]);
      dup2(gone[1], STDOUT_FILENO);
      close(gone[1]);
    }
    // Only standard input, output and error go over to the program: a
    // descriptor the test runner left open would count against
    // max_open_files.
    close_range(3, ~0u, 0);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.max_address_space > 0) {
      rlimit limit{static_cast<rlim_t>(options.max_address_space),
                   static_cast<rlim_t>(options.max_address_space)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (options.max_file_size > 0) {
      rlimit limit{static_cast<rlim_t>(options.max_file_size),
                   static_cast<rlim_t>(options.max_file_size)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.max_open_files > 0) {
      rlimit limit{static_cast<rlim_t>(options.max_open_files),
                   static_cast<rlim_t>(options.max_open_files)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    if (options.unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        _exit(126);
      }
    }
    execve(arg_strings[0].c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  bool interrupted = false;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
        const size_t interrupt_at = options.interrupt_after_bytes != 0
                                        ? options.interrupt_after_bytes
                                        : options.interrupt_after_banner ? 8 * 81 : 0;
        if (interrupt_at != 0 && !interrupted && result.out.size() >= interrupt_at) {
          kill(pid, SIGINT);
          interrupted = true;
        }
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return files;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      for (auto& [below, state] : Snapshot(path)) files[below] = state;
    } else if (S_ISREG(info.st_mode)) {
      files[path] = std::to_string(info.st_mtim.tv_sec) + "." +
                    std::to_string(info.st_mtim.tv_nsec) + ":" + ReadFile(path);
    }
  }
  closedir(stream);
  return files;
}

std::string AfterBanner(const std::string& out) {
  size_t at = 0;
  for (int line = 0; line < 8; ++line) {
    const size_t end = out.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "banner line " << line + 1 << " is missing";
      return std::string();
    }
    EXPECT_EQ(end - at, 79u) << "banner line " << line + 1;
    for (size_t i = at; i < end; ++i) {
      EXPECT_TRUE(out[i] >= 0x20 && out[i] < 0x7F) << "banner line " << line + 1;
    }
    at = end + 2;
  }
  return out.substr(at);
}

Installation::Installation() {
  MakeParents(DataDir());
  MakeParents(RunDir() + "/");
}

void Installation::WriteConfig(uint8_t node_count, const std::string& node,
                               const std::string& data_path) {
  WriteFile(SystemValue() + "Config." + node,
            ConfigBytes(data_path.empty() ? DataDir() : data_path, node_count));
}

void Installation::WriteLog(const std::vector<CallerFields>& callers) {
  WriteFile(DataDir() + "lastcall.dat", CallerLogBytes(callers));
}

void Installation::WriteStats(unsigned n, const NodeStatsFields& stats) {
  WriteFile(DataDir() + "bbs" + std::to_string(n) + ".dat", NodeStatsBytes(stats));
}

void Installation::WriteHeader(const std::string& bytes) {
  WriteFile(RunDir() + "/quibtrak.hdr", bytes);
}

std::map<std::string, std::string> Installation::Environment() const {
  std::map<std::string, std::string> env = {{"SYSTEM", SystemValue()}};
  if (const char* tz = std::getenv("TZ")) env["TZ"] = tz;
  return env;
}

RunOptions Installation::Options(const std::vector<std::string>& args) const {
  RunOptions options;
  options.cwd = RunDir();
  options.args = args;
  options.env = Environment();
  return options;
}

RunResult Installation::Run(const std::vector<std::string>& args) const {
  return RunQuibtrak(Options(args));
}

std::string Status(const std::string& text) { return "\xFE " + text + "\r\n"; }

namespace expect {

std::string RunErrorLine(int number, const std::string& location) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return "Runtime error " + std::string(digits) + " at " + location + ".\r\n";
}

namespace {

// text right-aligned in width + 1 characters, as the box shows its figures.
std::string Figure(const std::string& text, size_t width) {
  return std::string(width + 1 - text.size(), ' ') + text;
}

}  // namespace

std::string TotalsBox(const std::string& up_today, const std::string& down_today,
                      const std::string& calls_today, const std::string& up_yesterday,
                      const std::string& down_yesterday,
                      const std::string& calls_yesterday) {
  return "@X01.---------v----------------------v------------------------v"
         "-------------------.\r\n"
         "@X01|@X06  today  @X01|@X06 UL: " + Figure(up_today, 15) +
         " @X01|@X06 DL: " + Figure(down_today, 17) + " @X01|@X06 calls: " +
         Figure(calls_today, 9) + " @X01|\r\n"
         "@X01|@X06yesterday@X01|@X06 UL: " + Figure(up_yesterday, 15) +
         " @X01|@X06 DL: " + Figure(down_yesterday, 17) + " @X01|@X06 calls: " +
         Figure(calls_yesterday, 9) + " @X01|\r\n"
         "@X01`---------^----------------------^------------------------^"
         "-------------------'@X07\r\n";
}

std::string ZeroBox() { return TotalsBox("0", "0", "0", "0", "0", "0"); }

}  // namespace expect

}  // namespace quibtrak::test
