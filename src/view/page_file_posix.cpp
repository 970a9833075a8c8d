#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "view/page_file.h"

namespace quibtrak::view {

namespace {

// Returns the system's words for errnum.
std::string Reason(int errnum) { return std::strerror(errnum); }

// The signals that end the viewer while a page is written: the file written
// is removed first, then the signal takes its course.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// What the signal handler needs, kept where it can read it: the name of the
// file written (the one page being written), and the actions the signals
// had before, while the handler stands in for them.
char pending_name[4096];
volatile sig_atomic_t pending = 0;
struct sigaction earlier_actions[kEndingSignalCount];
bool handler_set[kEndingSignalCount] = {};

// Removes the file written, puts back the signal's earlier action and
// raises the signal again.
void OnEndingSignal(int signal_number) {
  if (pending) unlink(pending_name);
  pending = 0;
  for (int i = 0; i < kEndingSignalCount; ++i) {
    if (kEndingSignals[i] == signal_number) {
      sigaction(signal_number, &earlier_actions[i], nullptr);
    }
  }
  raise(signal_number);
}

// Makes the ending signals remove the file named `name` until KeepOnSignal
// (a signal the viewer was started to ignore stays ignored).
void RemoveOnSignal(const std::string& name) {
  if (name.size() >= sizeof pending_name) return;
  pending = 0;
  std::memcpy(pending_name, name.c_str(), name.size() + 1);
  pending = 1;
  for (int i = 0; i < kEndingSignalCount; ++i) {
    if (handler_set[i]) continue;
    if (sigaction(kEndingSignals[i], nullptr, &earlier_actions[i]) != 0) continue;
    if (earlier_actions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    handler_set[i] = sigaction(kEndingSignals[i], &action, nullptr) == 0;
  }
}

// Gives the ending signals their earlier actions back: no file to remove.
void KeepOnSignal() {
  pending = 0;
  for (int i = 0; i < kEndingSignalCount; ++i) {
    if (!handler_set[i]) continue;
    sigaction(kEndingSignals[i], &earlier_actions[i], nullptr);
    handler_set[i] = false;
  }
}

// Returns 64 random bits from the kernel; false when there are none to be
// had.
bool RandomBits(uint64_t* bits) {
  ssize_t got;
  do {
    got = getrandom(bits, sizeof *bits, 0);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof *bits)) return true;
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  got = read(fd, bits, sizeof *bits);
  close(fd);
  return got == static_cast<ssize_t>(sizeof *bits);
}

// The mode a new page gets: 0644 less the process's umask.
mode_t NewPageMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0644 & ~mask;
}

}  // namespace

PageFile::~PageFile() { Abandon(); }

bool PageFile::Open(const std::string& path, std::string* error) {
  Abandon();
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) {
    // A symbolic link is replaced itself, so what it points to is never
    // written: the new page gets a new page's mode.
    if (S_ISDIR(info.st_mode)) {
      *error = Reason(EISDIR);
      return false;
    }
    if (S_ISREG(info.st_mode)) {
      // Its mode carries over only from a page of the user running, of root
      // or of the directory's owner: another user's page (one planted in a
      // directory others may write) passes on none of its write bits.
      const size_t cut = path.rfind('/');
      const std::string dir = cut == std::string::npos ? "." : path.substr(0, cut + 1);
      struct stat dir_info;
      const bool trusted =
          info.st_uid == geteuid() || info.st_uid == 0 ||
          (stat(dir.c_str(), &dir_info) == 0 && dir_info.st_uid == info.st_uid);
      mode_ = trusted ? info.st_mode & 0777 : NewPageMode();
    } else if (S_ISLNK(info.st_mode)) {
      mode_ = NewPageMode();
    } else {
      // A FIFO, a device or a socket is never opened, nor replaced.
      *error = "not a regular file; left as it is";
      return false;
    }
  } else if (errno == ENOENT) {
    mode_ = NewPageMode();
  } else {
    *error = Reason(errno);
    return false;
  }
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  int err = EEXIST;
  for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
    uint64_t bits;
    if (!RandomBits(&bits)) {
      *error = "cannot create a file in its directory: no random numbers";
      return false;
    }
    char random_part[17];
    std::snprintf(random_part, sizeof random_part, "%016llx",
                  static_cast<unsigned long long>(bits));
    const std::string temp = dir + std::string(kPageTempPrefix) + random_part + ".tmp";
    int fd;
    do {
      fd = open(temp.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      path_ = path;
      temp_ = temp;
      handle_ = fd;
      RemoveOnSignal(temp_);
      return true;
    }
    err = errno;
  }
  *error = "cannot create a file in its directory: " + Reason(err);
  return false;
}

bool PageFile::Write(std::string_view bytes, std::string* error) {
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *error = "write error: " + Reason(put < 0 ? errno : ENOSPC);
      Abandon();
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

bool PageFile::Commit(std::string* error) {
  const int fd = static_cast<int>(handle_);
  if (fchmod(fd, static_cast<mode_t>(mode_)) != 0) {
    *error = "cannot set its mode: " + Reason(errno);
    Abandon();
    return false;
  }
  int err = fsync(fd) == 0 ? 0 : errno;
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  handle_ = -1;
  if (err != 0) {
    *error = "write error: " + Reason(err);
    Abandon();
    return false;
  }
  if (rename(temp_.c_str(), path_.c_str()) != 0) {
    *error = "cannot replace it: " + Reason(errno);
    Abandon();
    return false;
  }
  KeepOnSignal();
  // The rename itself reaches the disk with the directory.
  const size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  temp_.clear();
  return true;
}

void PageFile::Abandon() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
  if (!temp_.empty()) {
    KeepOnSignal();
    unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace quibtrak::view
