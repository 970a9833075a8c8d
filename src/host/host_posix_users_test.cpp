// The POSIX host's facts for the sysop: a file's owner, its name and mode,
// whether they refuse the user running (HostStat), and that user
// (host_posix_users.cpp), checked against files made for the test and the
// users root, nobody and an id the user database does not name.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/host.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ScratchDir;
using test::WriteFile;

// What HostStat tells of path for writing it, as "uid <owner> <name>
// <mode>" (its mode in four octal digits, its owner's name "-" when the
// user database has none), or "(none)" when it names no regular file or
// directory; *refused tells whether writing it is refused.
std::string Described(const std::string& path, bool* refused = nullptr) {
  HostFileInfo facts;
  facts.read_only = true;  // overwritten by every description
  if (!HostStat(path, StatOf::kNameForWriting, &facts) ||
      (facts.kind != FileKind::kRegular && facts.kind != FileKind::kDirectory)) {
    EXPECT_FALSE(facts.read_only) << path;
    return "(none)";
  }
  EXPECT_TRUE(facts.has_owner) << path;
  if (refused != nullptr) *refused = facts.read_only;
  HostUserName name;
  HostNameOfUser(facts.owner, &name);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts.mode));
  return "uid " + std::to_string(facts.owner) + " " +
         (name.Empty() ? std::string("-") : std::string(name.View())) + " " + mode;
}

// A file or directory by its owner's user id and name (root's, nobody's;
// none for a user id the user database does not name) and its mode, set-id
// and sticky bits included; a link, a FIFO and nothing are not described.
TEST(HostPosixTest, FilesAreDescribedByOwnerAndMode) {
  ScratchDir scratch;
  WriteFile(scratch.Path("report"), "x");
  ASSERT_EQ(chmod(scratch.Path("report").c_str(), 0640), 0);
  scratch.MakeDir("dir");
  ASSERT_EQ(chmod(scratch.Path("dir").c_str(), 01755), 0);
  ASSERT_EQ(symlink("report", scratch.Path("link").c_str()), 0);
  ASSERT_EQ(mkfifo(scratch.Path("fifo").c_str(), 0666), 0);
  EXPECT_EQ(Described(scratch.Path("link")), "(none)");
  EXPECT_EQ(Described(scratch.Path("fifo")), "(none)");
  EXPECT_EQ(Described(scratch.Path("missing")), "(none)");
  bool refused = true;
  const std::string report = Described(scratch.Path("report"), &refused);
  const std::string uid = "uid " + std::to_string(geteuid()) + " ";
  EXPECT_EQ(report.rfind(uid, 0), 0u) << report;
  EXPECT_TRUE(report.ends_with(" 0640")) << report;
  EXPECT_FALSE(refused) << "the owner may write it";
  refused = true;
  const std::string dir = Described(scratch.Path("dir"), &refused);
  EXPECT_TRUE(dir.ends_with(" 1755")) << dir;
  EXPECT_FALSE(refused);
  if (geteuid() != 0) GTEST_SKIP() << "the owners root, nobody and uid 64010 need root";
  EXPECT_EQ(report, "uid 0 root 0640");
  const struct {
    uid_t owner;
    const char* described;
  } owners[] = {
      {65534, "uid 65534 nobody 0640"},
      {64010, "uid 64010 - 0640"},
  };
  for (const auto& owner : owners) {
    ASSERT_EQ(chown(scratch.Path("report").c_str(), owner.owner, owner.owner), 0);
    ASSERT_EQ(chmod(scratch.Path("report").c_str(), 0640), 0);
    EXPECT_EQ(Described(scratch.Path("report"), &refused), owner.described);
    EXPECT_FALSE(refused) << "root may write it";
  }
  ASSERT_EQ(chmod(scratch.Path("report").c_str(), 06444), 0);
  EXPECT_EQ(Described(scratch.Path("report")), "uid 64010 - 6444");
}

// Writing is refused where the mode refuses it the user running: a file of
// another user's, a directory another user's mode keeps it out of.
TEST(HostPosixTest, DescriptionsTellWhetherTheModeRefusesTheUserRunning) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's run needs root";
  ScratchDir scratch;
  WriteFile(scratch.Path("report"), "x");
  ASSERT_EQ(chmod(scratch.Path("report").c_str(), 0644), 0);
  WriteFile(scratch.Path("open"), "x");
  ASSERT_EQ(chmod(scratch.Path("open").c_str(), 0666), 0);
  scratch.MakeDir("closed");
  ASSERT_EQ(chmod(scratch.Path("closed").c_str(), 0755), 0);
  const struct {
    const char* name;
    bool refused;
  } cases[] = {{"report", true}, {"open", false}, {"closed", true}, {"", false}};
  // Asked in a process running as uid 64010: its exit status tells.
  for (const auto& c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(64010) != 0 || setuid(64010) != 0) _exit(2);
      HostFileInfo facts;
      if (!HostStat(scratch.Path(c.name), StatOf::kNameForWriting, &facts)) _exit(3);
      _exit(facts.read_only ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.refused ? 1 : 0) << c.name;
  }
}

// The user running: its user id, and its name where it has one.
TEST(HostPosixTest, TheUserRunningIsDescribedByIdAndName) {
  HostUserFacts user;
  user.uid = geteuid() + 1;  // overwritten by every description
  ASSERT_TRUE(HostDescribeUser(&user));
  EXPECT_EQ(user.uid, geteuid());
  if (geteuid() != 0) GTEST_SKIP() << "the names of root and nobody need root";
  EXPECT_EQ(user.name.View(), "root");
  const struct {
    uid_t uid;
    const char* name;
  } users[] = {{65534, "nobody"}, {64010, ""}};
  for (const auto& c : users) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(c.uid) != 0 || setuid(c.uid) != 0) _exit(2);
      HostUserFacts described;
      described.name = HostUserName("(overwritten)");
      _exit(HostDescribeUser(&described) && described.uid == c.uid &&
                    described.name.View() == c.name
                ? 0
                : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.uid;
  }
}

// The owner of an open file of any kind, a FIFO's too, is its user id;
// user ids are named as the user database names them, or not at all.
TEST(HostPosixTest, OpenFilesTellTheirOwnerAndUsersTheirNames) {
  ScratchDir scratch;
  WriteFile(scratch.Path("header"), "x");
  ASSERT_EQ(mkfifo(scratch.Path("fifo").c_str(), 0666), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(scratch.Path("header").c_str(), 64010, 64010), 0);
    ASSERT_EQ(chown(scratch.Path("fifo").c_str(), 65534, 65534), 0);
  }
  const struct {
    const char* name;
    uid_t owner;  // as root
  } files[] = {{"header", 64010}, {"fifo", 65534}};
  for (const auto& f : files) {
    HostFile file;
    HostFailure failure;
    ASSERT_TRUE(HostOpen(scratch.Path(f.name), OpenMode::kReadOnly, &file, &failure))
        << f.name << ": " << failure.what;
    HostFileInfo open;
    EXPECT_TRUE(HostStatOpen(file, &open)) << f.name;
    EXPECT_TRUE(open.has_owner) << f.name;
    EXPECT_EQ(open.owner, root ? f.owner : geteuid()) << f.name;
    EXPECT_TRUE(HostClose(file, &failure)) << f.name;
  }
  HostUserName name("(overwritten)");
  EXPECT_TRUE(HostNameOfUser(0, &name));
  EXPECT_EQ(name.View(), "root");
  EXPECT_TRUE(HostNameOfUser(65534, &name));
  EXPECT_EQ(name.View(), "nobody");
  EXPECT_FALSE(HostNameOfUser(64010, &name));
  EXPECT_EQ(name.View(), "");
}

}  // namespace
}  // namespace quibtrak
