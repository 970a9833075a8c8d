// The POSIX host's facts for the sysop: the user running, with the names
// the user database gives the user ids.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "host/host.h"
#include "host/posix_internal.h"

namespace quibtrak {

namespace {

// The user database the name of a user id is looked up in.
constexpr char kUserDatabase[] = "/etc/passwd";

// True when line, an entry of the user database ("name:password:uid:..."),
// is user id uid's; its name in *name.
bool EntryOfUser(std::string_view line, uid_t uid, std::string_view* name) {
  const size_t first = line.find(':');
  if (first == 0 || first == std::string_view::npos) return false;
  const size_t second = line.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  const size_t third = line.find(':', second + 1);
  if (third == std::string_view::npos || third == second + 1) return false;
  unsigned long long id = 0;
  for (size_t i = second + 1; i < third; ++i) {
    if (line[i] < '0' || line[i] > '9' || id > 0xFFFFFFFFull) return false;
    id = id * 10 + static_cast<unsigned>(line[i] - '0');
  }
  if (id != uid) return false;
  *name = line.substr(0, first);
  return true;
}

// The name the user database gives user id uid in *name; false, with *name
// left empty, when it names none or cannot be read. The database is read
// here: the program is linked statically, and the C library's look-up
// (getpwuid_r) would need its shared modules at run time.
bool FindUserName(uid_t uid, HostUserName* name) {
  int fd;
  do {
    fd = open(kUserDatabase, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  // Lines are gathered in line; a longer one is no entry of interest.
  char line[512];
  size_t used = 0;
  bool overlong = false;
  bool found = false;
  char block[4096];
  size_t total = 0;
  constexpr size_t kMostRead = size_t{4} << 20;
  while (!found && total < kMostRead) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    const bool at_end = n <= 0;
    const size_t got = at_end ? 0 : static_cast<size_t>(n);
    total += got;
    for (size_t i = 0; i <= got && !found; ++i) {
      // The end of the file ends its last line.
      if (i == got && !at_end) break;
      const bool line_end = i == got || block[i] == '\n';
      if (!line_end) {
        if (used < sizeof line) {
          line[used++] = block[i];
        } else {
          overlong = true;
        }
        continue;
      }
      std::string_view entry_name;
      if (!overlong && EntryOfUser(std::string_view(line, used), uid, &entry_name)) {
        *name = HostUserName(entry_name);
        found = true;
      }
      used = 0;
      overlong = false;
    }
    if (at_end) break;
  }
  close(fd);
  return found;
}

}  // namespace

bool HostNameOfUser(uint32_t uid, HostUserName* name) {
  *name = HostUserName();
  return FindUserName(static_cast<uid_t>(uid), name);
}

bool HostDescribeUser(HostUserFacts* user) {
  *user = HostUserFacts();
  const uid_t uid = geteuid();
  user->uid = static_cast<uint32_t>(uid);
  FindUserName(uid, &user->name);
  return true;
}

}  // namespace quibtrak
