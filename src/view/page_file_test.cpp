#include "view/page_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quibtrak::view {
namespace {

using quibtrak::test::NamesIn;
using quibtrak::test::ReadFile;
using quibtrak::test::ScratchDir;
using quibtrak::test::WriteFile;

// Writes `bytes` into the page `path` through a PageFile and commits it;
// fails the test on any failure.
void WritePage(const std::string& path, const std::string& bytes) {
  PageFile page;
  std::string error;
  ASSERT_TRUE(page.Open(path, &error)) << error;
  ASSERT_TRUE(page.Write(bytes, &error)) << error;
  ASSERT_TRUE(page.Commit(&error)) << error;
}

TEST(ViewPageFile, ANewPageHoldsWhatWasWrittenAndNothingElseIsLeft) {
  ScratchDir dir;
  const std::string path = dir.Path("page.html");
  PageFile page;
  std::string error;
  ASSERT_TRUE(page.Open(path, &error)) << error;
  ASSERT_TRUE(page.Write("<p>one</p>\n", &error)) << error;
  ASSERT_TRUE(page.Write("<p>two</p>\n", &error)) << error;
  // Nothing has the page's name until the page is complete.
  EXPECT_FALSE(quibtrak::test::PathExists(path));
  ASSERT_TRUE(page.Commit(&error)) << error;
  EXPECT_EQ(page.TempPath(), "");
  EXPECT_EQ(ReadFile(path), "<p>one</p>\n<p>two</p>\n");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"page.html"});
}

TEST(ViewPageFile, AnEarlierPageIsReplacedWhole) {
  ScratchDir dir;
  const std::string path = dir.Path("page.html");
  WriteFile(path, std::string(100000, 'x'));
  WritePage(path, "short\n");
  EXPECT_EQ(ReadFile(path), "short\n");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"page.html"});
}

TEST(ViewPageFile, AnAbandonedPageLeavesTheEarlierOneAsItWas) {
  ScratchDir dir;
  const std::string path = dir.Path("page.html");
  WriteFile(path, "earlier\n");
  {
    PageFile page;
    std::string error;
    ASSERT_TRUE(page.Open(path, &error)) << error;
    ASSERT_TRUE(page.Write("half a pa", &error)) << error;
    EXPECT_TRUE(quibtrak::test::PathExists(page.TempPath()));
    page.Abandon();
    EXPECT_EQ(page.TempPath(), "");
    page.Abandon();  // a second time does nothing
  }
  {
    // Destroyed uncommitted: abandoned.
    PageFile page;
    std::string error;
    ASSERT_TRUE(page.Open(path, &error)) << error;
    ASSERT_TRUE(page.Write("half a pa", &error)) << error;
  }
  EXPECT_EQ(ReadFile(path), "earlier\n");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"page.html"});
}

TEST(ViewPageFile, TheFileWrittenIsBesideThePageUnderANameOfItsOwn) {
  ScratchDir dir;
  dir.MakeDir("www");
  const std::string path = dir.Path("www/page.html");
  PageFile first;
  PageFile second;
  std::string error;
  ASSERT_TRUE(first.Open(path, &error)) << error;
  ASSERT_TRUE(second.Open(path, &error)) << error;
  const std::string beside = dir.Path("www/.quibtrak-view-");
  for (const std::string& temp : {first.TempPath(), second.TempPath()}) {
    // The prefix, 16 hexadecimal digits of random bits, ".tmp".
    ASSERT_EQ(temp.size(), beside.size() + 20) << temp;
    EXPECT_EQ(temp.substr(0, beside.size()), beside);
    EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
    EXPECT_EQ(temp.find_first_not_of("0123456789abcdef", beside.size()), temp.size() - 4)
        << temp;
  }
  EXPECT_NE(first.TempPath(), second.TempPath());
}

// A name where no page can go: nothing is created, and what stands there
// stays.
TEST(ViewPageFile, NoPageWhereItCannotGo) {
  ScratchDir dir;
  dir.MakeDir("page.html");
  PageFile page;
  std::string error;
  EXPECT_FALSE(page.Open(dir.Path("page.html"), &error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("page.html")));
  error.clear();
  EXPECT_FALSE(page.Open(dir.Path("gone/page.html"), &error));
  EXPECT_TRUE(error.starts_with("cannot create a file in its directory: ")) << error;
#ifndef _WIN32
  EXPECT_EQ(error, "cannot create a file in its directory: No such file or directory");
#endif
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"page.html"});
}

#ifndef _WIN32

// Sets the umask for the guard's lifetime.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(umask(mask)) {}
  ~Umask() { umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// The permission and set-id bits of path.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return static_cast<mode_t>(-1);
  return info.st_mode & 07777;
}

// The mode a page gets: from the umask, or from the page it replaces.
struct ModeCase {
  const char* name;
  mode_t mask;    // the umask of the run
  bool earlier;   // a page is there already
  mode_t before;  // its mode
  mode_t after;   // the new page's mode
};

// Names the case in test output.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ViewPageFileMode : public testing::TestWithParam<ModeCase> {};

TEST_P(ViewPageFileMode, IsTheEarlierPagesWithoutSpecialBitsOrANewPages) {
  const ModeCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.Path("page.html");
  if (c.earlier) {
    WriteFile(path, "earlier\n");
    ASSERT_EQ(chmod(path.c_str(), c.before), 0);
    ASSERT_EQ(ModeOf(path), c.before);
  }
  Umask mask(c.mask);
  PageFile page;
  std::string error;
  ASSERT_TRUE(page.Open(path, &error)) << error;
  // Readable by its owner alone while it is written.
  EXPECT_EQ(ModeOf(page.TempPath()), 0600u);
  ASSERT_TRUE(page.Write("page\n", &error)) << error;
  ASSERT_TRUE(page.Commit(&error)) << error;
  EXPECT_EQ(ModeOf(path), c.after);
  EXPECT_EQ(ReadFile(path), "page\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewPageFileMode,
    testing::Values(
        ModeCase{"NewWithUmask022", 022, false, 0, 0644},
        ModeCase{"NewWithUmask002", 002, false, 0, 0644},
        ModeCase{"NewWithUmask027", 027, false, 0, 0640},
        ModeCase{"NewWithUmask077", 077, false, 0, 0600},
        ModeCase{"EarlierGroupWritable", 022, true, 0664, 0664},
        ModeCase{"EarlierPrivate", 022, true, 0600, 0600},
        ModeCase{"EarlierReadOnly", 077, true, 0444, 0444},
        ModeCase{"EarlierSetUid", 022, true, 04755, 0755},
        ModeCase{"EarlierSetGid", 022, true, 02664, 0664},
        ModeCase{"EarlierSticky", 022, true, 01666, 0666}),
    [](const testing::TestParamInfo<ModeCase>& info) {
      return std::string(info.param.name);
    });
// clang-format on

// A symbolic link in the page's place is replaced itself, whoever owns it:
// what it points to is never written, and the page gets a new page's mode.
TEST(ViewPageFile, ASymbolicLinkIsReplacedNotFollowed) {
  ScratchDir dir;
  const std::string target = dir.Path("target");
  WriteFile(target, "not the viewer's\n");
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    std::string points_to;
    bool other_owner;
  };
  const Case cases[] = {
      {"own.html", target, false},
      {"others.html", target, true},
      {"dangling.html", dir.Path("nothing"), true},
  };
  Umask mask(022);
  for (const Case& c : cases) {
    if (c.other_owner && !root) continue;
    const std::string path = dir.Path(c.name);
    ASSERT_EQ(symlink(c.points_to.c_str(), path.c_str()), 0) << c.name;
    if (c.other_owner) {
      ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0) << c.name;
    }
    WritePage(path, "page\n");
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << c.name;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << c.name;
    EXPECT_EQ(info.st_mode & 07777, 0644u) << c.name;
    EXPECT_EQ(ReadFile(path), "page\n") << c.name;
  }
  EXPECT_EQ(ReadFile(target), "not the viewer's\n");
  EXPECT_EQ(ModeOf(target), 0666u);
  EXPECT_FALSE(quibtrak::test::PathExists(dir.Path("nothing")));
}

// A FIFO or a device in the page's place is never opened (opening a FIFO
// with no reader would wait for one) and stays as it is.
TEST(ViewPageFile, AFifoOrADeviceIsLeftAsItIs) {
  ScratchDir dir;
  const std::string fifo = dir.Path("fifo.html");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  std::vector<std::string> nodes = {fifo};
  const std::string device = dir.Path("device.html");
  // The device node of /dev/null; a machine that lets nobody make one
  // (a container without the capability) checks the FIFO alone.
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) nodes.push_back(device);
  for (const std::string& path : nodes) {
    struct stat before;
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    PageFile page;
    std::string error;
    EXPECT_FALSE(page.Open(path, &error)) << path;
    EXPECT_EQ(error, "not a regular file; left as it is") << path;
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << path;
    EXPECT_EQ(after.st_ino, before.st_ino) << path;
  }
  std::vector<std::string> names;
  for (const std::string& path : nodes)
    names.push_back(path.substr(dir.path().size() + 1));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(NamesIn(dir.path()), names);
}

// A signal that ends the viewer while it writes the page removes the file
// written first, as the host's clean-up after every ending signal does (the
// viewer starts as the run does); the earlier page stays. Ctrl-C ends it
// with status 255, the others by the signal.
TEST(ViewPageFile, ASignalWhileWritingLeavesNothingBehind) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    ScratchDir dir;
    const std::string path = dir.Path("page.html");
    WriteFile(path, "earlier\n");
    const int status = quibtrak::test::RunInChildProcess([&] {
      signal(signal_number, SIG_DFL);
      quibtrak::HostStartProcess();
      PageFile page;
      std::string error;
      if (!page.Open(path, &error) || !page.Write("half a pa", &error)) _exit(1);
      raise(signal_number);
      _exit(2);
    });
    EXPECT_EQ(status, signal_number == SIGINT ? 255 : 128 + signal_number);
    EXPECT_EQ(ReadFile(path), "earlier\n");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"page.html"});
  }
}

#endif  // !_WIN32

}  // namespace
}  // namespace quibtrak::view
