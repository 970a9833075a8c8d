// The POSIX side of the test support: directories, file status, the working
// directory and the child process of a death test.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/platform.h"
#include "tests/support/test_support.h"

namespace quibtrak::test {

ScratchDir::ScratchDir() {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/quibtrak-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Open to the unprivileged user of the permission tests.
  chmod(path_.c_str(), 0777);
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

void ScratchDir::MakeDir(std::string_view relative) const {
  if (mkdir(Path(relative).c_str(), 0777) != 0) {
    throw std::runtime_error("mkdir failed: " + Path(relative));
  }
}

HeldFifo::HeldFifo(const std::string& path) {
  struct stat info;
  // Something already at the path is kept, so a FIFO that exists can be held as well.
  if (lstat(path.c_str(), &info) != 0 && mkfifo(path.c_str(), 0666) != 0) {
    throw std::runtime_error("mkfifo failed: " + path);
  }
  // On Linux, opening a FIFO for both reading and writing does not wait for a peer, and while fd_
  // stays open the FIFO has both a reader and a writer.
  fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot hold the FIFO " + path);
}

HeldFifo::~HeldFifo() { close(fd_); }

// Works depth first, since rmdir takes only an empty directory. lstat keeps a symbolic link from
// being followed: the link goes, its target stays. A missing path is no error.
void RemoveTree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    // A test may have taken the permissions away.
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

void MakeParents(const std::string& path) {
  // Starting at 1 skips the root's slash, and the last part is not made: "/a/b/c" gives "/a" and
  // "/a/b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    // The umask may cut mkdir's mode, hence the chmod; a directory that was already there keeps
    // its permissions.
    if (mkdir(dir.c_str(), 0777) == 0) chmod(dir.c_str(), 0777);
  }
}

void MakeWritableByAll(const std::string& path) { chmod(path.c_str(), 0666); }

void LocalTime(std::time_t t, std::tm* local) { localtime_r(&t, local); }

bool PathExists(const std::string& path) {
  struct stat info;
  // A dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

WorkingDirectory::WorkingDirectory(const std::string& dir) {
  char* old = getcwd(nullptr, 0);
  if (old == nullptr) throw std::runtime_error("getcwd failed");
  old_ = old;
  std::free(old);
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
}

WorkingDirectory::~WorkingDirectory() {
  if (chdir(old_.c_str()) != 0) std::perror("chdir back");
}

int RunInChildProcess(const std::function<void()>& body) {
  // Output still buffered at the fork would be in both processes and could be written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    body();
    // _exit skips atexit handlers and stdio flushing, so body must flush what it prints through
    // stdio.
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // Death by signal is reported as a shell does: SIGABRT, 6, gives 134.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string StandardOutputOfChild(const std::function<void()>& body) {
  ScratchDir scratch;
  const std::string path = scratch.Path("stdout.txt");
  EXPECT_EQ(RunInChildProcess([&] {
              // Redirected in the child only; the parent's standard output stays as it was.
              const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
              if (fd < 0 || dup2(fd, 1) < 0) _exit(3);
              close(fd);
              body();
            }),
            0);
  return ReadFile(path);
}

std::string WrittenSoFar(const HostFile& file) {
  const int fd = static_cast<int>(file.handle);
  // Asks for the offset without moving it; pread below leaves it alone too, so writing can go on
  // afterwards.
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (end < 0) throw std::runtime_error("cannot tell where the file is being written");
  std::string bytes(static_cast<size_t>(end), '\0');
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n =
        pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot read back the file being written");
    done += static_cast<size_t>(n);
  }
  return bytes;
}

}  // namespace quibtrak::test
