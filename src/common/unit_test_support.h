// Helpers shared by the unit tests: a scratch directory that goes away with
// the test, whole-file reads, a working-directory switch, and a way for death
// tests to clean up and show what the dying code wrote on standard output.
#ifndef QUIBTRAK_COMMON_UNIT_TEST_SUPPORT_H_
#define QUIBTRAK_COMMON_UNIT_TEST_SUPPORT_H_

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quibtrak::testing_support {

// Removes path and everything under it; quietly does nothing when it is gone.
inline void RemoveTree(const std::string& path) {
  nftw(
      path.c_str(),
      [](const char* entry, const struct stat*, int, struct FTW*) {
        std::remove(entry);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

// A fresh directory under /tmp, removed with its content when destroyed.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/quibtrak-unit-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() { RemoveTree(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory, without a trailing "/".
  const std::string& path() const { return path_; }

  // path() + "/" + relative.
  std::string Path(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
  }

  // Creates the directory relative (its parent must exist).
  void MakeDir(std::string_view relative) const {
    if (mkdir(Path(relative).c_str(), 0777) != 0) {
      throw std::runtime_error("mkdir failed: " + Path(relative));
    }
  }

 private:
  std::string path_;
};

// The whole content of the host file path; empty when it cannot be read.
inline std::string ReadHostFile(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  std::fclose(file);
  return bytes;
}

// True when path names an existing entry.
inline bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Makes dir the working directory for the guard's lifetime.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) {
    char* old = getcwd(nullptr, 0);
    if (old == nullptr) throw std::runtime_error("getcwd failed");
    old_ = old;
    std::free(old);
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
  }
  ~WorkingDirectory() {
    if (chdir(old_.c_str()) != 0) std::perror("chdir back");
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string old_;
};

// For the statement of a death test. A "threadsafe" death test runs the test
// body again in a fresh process, scratch directory and all, and code that
// ends the run leaves no destructor to remove it. So: runs body in a child
// process with its standard output caught, removes remove_dir, writes
// "stdout: " and the caught text on standard error (after whatever body
// wrote there) and exits with the child's status.
template <typename Body>
[[noreturn]] void ExitLikeChild(Body body, const std::string& remove_dir = "") {
  char out_name[] = "/tmp/quibtrak-unit-out-XXXXXX";
  const int out_fd = mkstemp(out_name);
  if (out_fd < 0) _exit(250);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) _exit(251);
  if (pid == 0) {
    dup2(out_fd, STDOUT_FILENO);
    body();
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  close(out_fd);
  const std::string text = "stdout: " + ReadHostFile(out_name);
  unlink(out_name);
  if (!remove_dir.empty()) RemoveTree(remove_dir);
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace quibtrak::testing_support

#endif  // QUIBTRAK_COMMON_UNIT_TEST_SUPPORT_H_
