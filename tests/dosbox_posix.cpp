#include "tests/dosbox.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quibtrak::test {
namespace {

// A session never takes more than this many seconds; a run takes about one.
constexpr const char* kTimeoutSeconds = "120";

// The config that keeps dosbox quiet and fast: no window, no sound, the
// fastest emulated CPU and nothing of its own at start-up.
// A session's own [dos] lines come before [autoexec].
constexpr const char* kConfig =
    "[sdl]\r\noutput=surface\r\n"
    "[dosbox]\r\nmemsize=16\r\n"
    "[cpu]\r\ncycles=max\r\n"
    "[mixer]\r\nnosound=true\r\n"
    "[speaker]\r\npcspeaker=false\r\n";
constexpr const char* kAutoexec = "[autoexec]\r\n";

// Writes text to path as it is.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// True when path exists.
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string FindDosbox() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/dosbox";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string DosboxMissing() {
  return "dosbox is not installed (Debian: apt-get install dosbox); "
         "the tests against a real DOS are not run";
}

DosboxProcess StartDosbox(const DosboxSession& session) {
  const std::string dosbox = FindDosbox();
  if (dosbox.empty()) throw std::runtime_error("dosbox not found");
  const std::string config = session.work_dir + "/dosbox.conf";
  std::string config_text = kConfig;
  if (!session.dos_config.empty()) config_text += "[dos]\r\n" + session.dos_config;
  WriteText(config, config_text + kAutoexec);
  std::string batch;
  for (const std::string& line : session.batch) batch += line + "\r\n";
  batch += "exit\r\n";  // a batch file started by -c replaces the -c commands after it
  WriteText(session.batch_dir + "/RUN.BAT", batch);

  std::vector<std::string> args = {"timeout", "-k",    "5",   kTimeoutSeconds,
                                   dosbox,    "-conf", config};
  for (const auto& [letter, dir] : session.drives) {
    args.push_back("-c");
    args.push_back(std::string("mount ") + letter + " \"" + dir + "\"");
  }
  args.push_back("-c");
  args.push_back(std::string(1, session.batch_drive) + ":\\RUN.BAT");

  DosboxProcess process;
  process.log_path = session.work_dir + "/dosbox.log";
  // dosbox keeps its own settings under HOME: a scratch one leaves the
  // user's alone. No window and no sound.
  std::vector<std::string> env = {"HOME=" + session.work_dir, "SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    if (name != "HOME" && name != "SDL_VIDEODRIVER" && name != "SDL_AUDIODRIVER") {
      env.push_back(variable);
    }
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  process.pid = fork();
  if (process.pid < 0) throw std::runtime_error("fork failed");
  if (process.pid == 0) {
    const int log = open(process.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDONLY);
    if (log < 0 || null < 0 || dup2(null, 0) < 0 || dup2(log, 1) < 0 ||
        dup2(log, 2) < 0) {
      _exit(127);
    }
    if (session.unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        _exit(126);
      }
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return process;
}

int WaitDosbox(DosboxProcess& process) {
  if (process.pid < 0) return -1;
  int status = 0;
  while (waitpid(process.pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  process.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunDosbox(const DosboxSession& session) {
  DosboxProcess process = StartDosbox(session);
  return WaitDosbox(process);
}

bool WaitForFileFromDos(const std::string& path, const DosboxProcess& process) {
  // The timeout around dosbox bounds this loop: once it ends, the file
  // either is there or will never come.
  for (;;) {
    if (Exists(path)) return true;
    siginfo_t info = {};
    if (process.pid < 0 ||
        waitid(P_PID, process.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0) {
      return Exists(path);  // dosbox ended (or cannot be waited for)
    }
    const timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace quibtrak::test
