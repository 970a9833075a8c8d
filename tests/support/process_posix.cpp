// Runs a program under test with fork and execve, its standard output and
// error collected through pipes (or a pseudo-terminal).
#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/target_command.h"

extern char** environ;

namespace quibtrak::test {

namespace {

// Sets the limit resource to value in a child; ends the child when refused.
void LimitOrExit(int resource, size_t value) {
  if (value == 0) return;
  rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  if (setrlimit(resource, &limit) != 0) _exit(126);
}

// Opens path as descriptor fd in a child; ends the child on failure.
void OpenAsOrExit(int fd, const std::string& path, int flags) {
  const int opened = open(path.c_str(), flags, 0666);
  if (opened < 0 || dup2(opened, fd) < 0) _exit(126);
  if (opened != fd) close(opened);
}

}  // namespace

std::map<std::string, std::string> InheritedEnvironment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals == nullptr) continue;
    env[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
  }
  return env;
}

RunResult RunProgram(const std::string& binary, const RunOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // A terminal for standard output: the program writes to its far side.
  // It is opened here, before the start, and closed once the program holds
  // it: its reads then fail (EIO) only when the program has closed it too.
  if (options.stdout_terminal) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    const int far_side = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (far_side < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    close(out_pipe[0]);
    close(out_pipe[1]);
    out_pipe[0] = terminal;
    out_pipe[1] = far_side;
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
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, options.interrupt_ignored ? SIG_IGN : SIG_DFL);
    if (!options.stdout_path.empty()) {
      OpenAsOrExit(STDOUT_FILENO, options.stdout_path, O_WRONLY | O_CREAT | O_TRUNC);
    } else {
      dup2(out_pipe[1], STDOUT_FILENO);
    }
    dup2(err_pipe[1], STDERR_FILENO);
    OpenAsOrExit(STDIN_FILENO, options.stdin_path, O_RDONLY);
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
    LimitOrExit(RLIMIT_AS, options.max_address_space);
    LimitOrExit(RLIMIT_FSIZE, options.max_file_size);
    LimitOrExit(RLIMIT_NOFILE, static_cast<size_t>(options.max_open_files));
    if (options.unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        _exit(126);
      }
    }
    if (options.run_as_uid != 0 && geteuid() == 0) {
      const uid_t id = static_cast<uid_t>(options.run_as_uid);
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(126);
    }
    if (options.run_as != 0) {
      if (setgroups(0, nullptr) != 0 || setgid(options.run_as) != 0 ||
          setuid(options.run_as) != 0) {
        _exit(126);
      }
    }
    if (options.alarm_seconds != 0) alarm(options.alarm_seconds);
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
                                    : options.interrupt_after_banner ? 8 * 81
                                                                     : 0;
        if (interrupt_at != 0 && !interrupted && result.out.size() >= interrupt_at) {
          kill(pid, options.interrupt_signal != 0 ? options.interrupt_signal : SIGINT);
          interrupted = true;
        }
      } else if (n == 0 || errno != EINTR) {
        // A terminal reports its last writer gone as a failed read (EIO).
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

}  // namespace quibtrak::test
