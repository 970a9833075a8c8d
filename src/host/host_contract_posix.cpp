// The host contract test's fixture over the POSIX host: real files in a
// scratch directory, made with the system's own calls.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "host/host_contract_fixture.h"
#include "tests/support/platform.h"
#include "tests/support/test_support.h"

namespace quibtrak::contract {

namespace {

// The user id another user's link is given: no account of this machine.
constexpr uid_t kAnotherUser = 64010;

// The scratch directory of the case running.
std::unique_ptr<test::ScratchDir> scratch;

// The child process holding a lock, and the pipe whose closing ends it.
pid_t holder = -1;
int release = -1;

}  // namespace

void Begin() { scratch = std::make_unique<test::ScratchDir>(); }

void End() { scratch.reset(); }

std::string Place(std::string_view name) {
  return name.empty() ? scratch->path() : scratch->Path(name);
}

void MakeFile(std::string_view name, std::string_view bytes) {
  test::WriteFile(Place(name), bytes);
  chmod(Place(name).c_str(), 0644);
}

void MakeDirectory(std::string_view name) { scratch->MakeDir(name); }

bool MakeLink(std::string_view name, std::string_view target, bool foreign) {
  if (foreign && geteuid() != 0) return false;
  const std::string path = Place(name);
  if (symlink(std::string(target).c_str(), path.c_str()) != 0) return false;
  return !foreign || lchown(path.c_str(), kAnotherUser, kAnotherUser) == 0;
}

bool MakeFifo(std::string_view name) { return mkfifo(Place(name).c_str(), 0644) == 0; }

bool HoldLockElsewhere(std::string_view name) {
  int ready[2];
  int ends[2];
  if (pipe(ready) != 0) return false;
  if (pipe(ends) != 0) {
    close(ready[0]);
    close(ready[1]);
    return false;
  }
  const std::string path = Place(name);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // The child takes the lock, says whether it has it, and holds it until
    // the pipe is closed.
    close(ready[0]);
    close(ends[1]);
    HostFile file;
    HostFailure failure;
    char held = HostOpen(path, OpenMode::kReadWriteLocked, &file, &failure) ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    while (read(ends[0], &held, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(ends[0]);
  char held = 'n';
  if (child < 0 || read(ready[0], &held, 1) != 1) held = 'n';
  close(ready[0]);
  holder = child;
  release = ends[1];
  if (held != 'y') ReleaseLock();
  return held == 'y';
}

void ReleaseLock() {
  if (release >= 0) close(release);
  release = -1;
  if (holder > 0) waitpid(holder, nullptr, 0);
  holder = -1;
}

bool Exists(std::string_view name) { return test::PathExists(Place(name)); }

std::string Bytes(std::string_view name) { return test::ReadFile(Place(name)); }

void SetEnvironment(std::string_view name, const char* value) {
  const std::string key(name);
  if (value == nullptr) {
    unsetenv(key.c_str());
  } else {
    setenv(key.c_str(), value, 1);
  }
}

CalendarDate Today() {
  std::tm local{};
  test::LocalTime(std::time(nullptr), &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace quibtrak::contract
