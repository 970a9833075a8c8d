#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "common/same_file.h"
#include "errors/error_mapping.h"
#include "host/host.h"
#include "host/host_tools.h"
#include "host/record_store.h"
#include "replace/report_replace.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

struct OpenFailureCase {
  const char* name;  // under the scratch directory
  OpenMode mode;
  int number;  // the run-error number DOS would give
};

TEST(HostPosixTest, OpenFailuresGiveTheDosNumbers) {
  ScratchDir scratch;
  scratch.MakeDir("dir");
  ASSERT_EQ(symlink("nowhere", scratch.Path("dangling").c_str()), 0);
  ASSERT_EQ(symlink("dir", scratch.Path("to-dir").c_str()), 0);
  const OpenFailureCase cases[] = {
      {"missing.dat", OpenMode::kReadWrite, 2},
      {"missing.dat", OpenMode::kReadOnly, 2},
      {"nodir/missing.dat", OpenMode::kReadWrite, 3},
      {"nodir/report.pcb", OpenMode::kCreate, 3},
      {"dir", OpenMode::kReadWrite, 5},
      {"dir", OpenMode::kReadOnly, 5},
      {"dir", OpenMode::kCreate, 5},
      {"dangling", OpenMode::kReadWrite, 2},
      {"dangling", OpenMode::kCreate, 5},
      {"to-dir", OpenMode::kCreate, 5},
  };
  for (const OpenFailureCase& c : cases) {
    HostFile file;
    HostFailure failure;
    EXPECT_FALSE(HostOpen(scratch.Path(c.name), c.mode, &file, &failure)) << c.name;
    EXPECT_EQ(RunErrorNumber(failure), c.number) << c.name;
    EXPECT_FALSE(failure.what.Empty()) << c.name;
  }
  EXPECT_FALSE(test::PathExists(scratch.Path("nowhere")));
}

TEST(HostPosixTest, ReportIsNotCreatedThroughASymbolicLink) {
  ScratchDir scratch;
  WriteFile(scratch.Path("bbs1.dat"), "figures");
  ASSERT_EQ(symlink("bbs1.dat", scratch.Path("quibtrak.pcb").c_str()), 0);
  HostFile file;
  HostFailure failure;
  EXPECT_FALSE(
      HostOpen(scratch.Path("quibtrak.pcb"), OpenMode::kCreate, &file, &failure));
  EXPECT_EQ(RunErrorNumber(failure), 5);
  EXPECT_NE(failure.what.View().find("symbolic link"), std::string_view::npos)
      << failure.what;
  EXPECT_EQ(ReadFile(scratch.Path("bbs1.dat")), "figures");
}

// Failures the host tells itself, the system having refused nothing of the
// kind: a name longer than a host path, a directory opened as a file, more
// links than are followed, a link another user owns; each of its kind, in
// the words the system has for such a failure.
TEST(HostPosixTest, FailuresTheHostDecidesHaveTheirKindAndWords) {
  ScratchDir scratch;
  scratch.MakeDir("dir");
  WriteFile(scratch.Path("data"), "figures");
  ASSERT_EQ(symlink("loop2", scratch.Path("loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", scratch.Path("loop2").c_str()), 0);
  ASSERT_EQ(symlink(std::string(2000, 'a').c_str(), scratch.Path("far").c_str()), 0);
  // chain<n> leads through n links to data.
  std::string next = "data";
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "chain" + std::to_string(i);
    ASSERT_EQ(symlink(next.c_str(), scratch.Path(name).c_str()), 0);
    next = name;
  }
  ASSERT_EQ(symlink("data", scratch.Path("foreign").c_str()), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(lchown(scratch.Path("foreign").c_str(), 64010, 64010), 0);
  }
  const std::string too_long(1100, 'n');
  const struct {
    std::string path;
    OpenMode mode;
    HostErrorKind kind;
    int number;
    const char* what;
  } cases[] = {
      {scratch.Path(too_long), OpenMode::kReadOnly, HostErrorKind::kPathNotFound, 3,
       "File name too long"},
      {scratch.Path(too_long), OpenMode::kCreate, HostErrorKind::kPathNotFound, 3,
       "File name too long"},
      {scratch.Path("far"), OpenMode::kReadOnly, HostErrorKind::kPathNotFound, 3,
       "File name too long"},
      {scratch.Path("dir"), OpenMode::kReadOnly, HostErrorKind::kAccessDenied, 5,
       "Is a directory"},
      {scratch.Path("loop1"), OpenMode::kReadOnly, HostErrorKind::kLinkInTheWay, 3,
       "Too many levels of symbolic links"},
      {scratch.Path("chain9"), OpenMode::kReadWrite, HostErrorKind::kLinkInTheWay, 3,
       "Too many levels of symbolic links"},
      {scratch.Path("foreign"), OpenMode::kReadOnly,
       root ? HostErrorKind::kAccessDenied : HostErrorKind::kNone, root ? 5 : 0,
       root ? "a symbolic link of another user's stands at the name" : ""},
  };
  for (const auto& c : cases) {
    HostFile file;
    HostFailure failure;
    const bool opened = HostOpen(c.path, c.mode, &file, &failure);
    EXPECT_EQ(opened, c.kind == HostErrorKind::kNone) << c.path;
    if (opened) {
      HostClose(file, &failure);
      continue;
    }
    EXPECT_EQ(failure.kind, c.kind) << c.path;
    EXPECT_EQ(RunErrorNumber(failure), c.number) << c.path;
    EXPECT_EQ(failure.what.View(), c.what) << c.path;
    EXPECT_NE(failure.kind, HostErrorKind::kNameTaken) << c.path;
  }
  // Eight links are followed.
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(scratch.Path("chain8"), OpenMode::kReadOnly, &file, &failure))
      << failure.what;
  EXPECT_EQ(file.length, 7u);
  HostClose(file, &failure);
}

TEST(HostPosixTest, ReadOnlyFileRefusedUnlessRoot) {
  ScratchDir scratch;
  const std::string path = scratch.Path("bbs1.dat");
  WriteFile(path, "");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  HostFile file;
  HostFailure failure;
  const bool opened = HostOpen(path, OpenMode::kReadWrite, &file, &failure);
  if (geteuid() == 0) {
    // Root's opens are not refused for permissions, on Linux as ever.
    EXPECT_TRUE(opened);
    HostClose(file, &failure);
  } else {
    EXPECT_FALSE(opened);
    EXPECT_EQ(RunErrorNumber(failure), 5);
  }
  // The read-only open the header file uses works either way.
  HostFile reader;
  EXPECT_TRUE(HostOpen(path, OpenMode::kReadOnly, &reader, &failure));
  HostClose(reader, &failure);
}

TEST(HostPosixTest, WriteToAFullDiskIsShortWrite) {
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen("/dev/full", OpenMode::kCreate, &file, &failure)) << failure.what;
  EXPECT_FALSE(file.regular);
  EXPECT_FALSE(HostWrite(file, "x", &failure));
  EXPECT_EQ(RunErrorNumber(failure), 101);
  EXPECT_EQ(failure.kind, HostErrorKind::kNoSpace);
  HostClose(file, &failure);
}

TEST(HostPosixTest, LengthAndSeekAreSixtyFourBit) {
  ScratchDir scratch;
  const std::string path = scratch.Path("sparse");
  WriteFile(path, "");
  const uint64_t length = (uint64_t{1} << 32) + 5;
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(length)), 0);
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(path, OpenMode::kReadOnly, &file, &failure));
  EXPECT_TRUE(file.regular);
  EXPECT_EQ(file.length, length);
  ASSERT_TRUE(HostSeek(file, length - 2, &failure));
  uint8_t bytes[4];
  size_t got = 0;
  ASSERT_TRUE(HostRead(file, bytes, sizeof bytes, &got, &failure));
  EXPECT_EQ(got, 2u);
  HostClose(file, &failure);
}

TEST(HostPosixTest, MakeDirectoryAcceptsOneThatIsThere) {
  ScratchDir scratch;
  HostFailure failure;
  EXPECT_TRUE(HostMakeDirectory(scratch.Path("d"), &failure));
  EXPECT_TRUE(HostMakeDirectory(scratch.Path("d"), &failure));
  HostFileInfo info;
  EXPECT_TRUE(HostStat(scratch.Path("d"), StatOf::kName, &info));
  EXPECT_EQ(info.kind, FileKind::kDirectory);
  EXPECT_FALSE(HostMakeDirectory(scratch.Path("no/d"), &failure));
}

TEST(HostPosixTest, ProgramFileIsTheRunningProgram) {
  std::string file;
  HostFailure failure;
  ASSERT_TRUE(HostProgramFile(&file, &failure)) << failure.what;
  char* expected = realpath(QUIBTRAK_COMMON_TEST_FILE, nullptr);
  ASSERT_NE(expected, nullptr) << QUIBTRAK_COMMON_TEST_FILE;
  EXPECT_EQ(file, expected);
  std::free(expected);
}

// How a process that writes a file over an earlier one ends.
enum class Ending { kClose, kExit, kInterrupt, kCloseThenExit };

// In a child process: prepares it for a run, writes text to path as the
// report is written, and ends as ending says. Returns the child's wait status.
int WriteInChild(const std::string& path, const std::string& text, Ending ending) {
  const pid_t pid = fork();
  if (pid == 0) {
    HostStartProcess();
    HostFile file;
    HostFailure failure;
    if (!OpenReport(path, FileOwner(), &file, &failure)) _exit(90);
    if (!HostWrite(file, text, &failure)) _exit(91);
    switch (ending) {
      case Ending::kClose:
        _exit(CloseReport(file, &failure) ? 0 : 92);
      case Ending::kExit:
        ExitAfterPublishing(7);
      case Ending::kInterrupt:
        raise(SIGINT);
        _exit(93);
      case Ending::kCloseThenExit:
        if (!CloseReport(file, &failure)) _exit(92);
        ExitAfterPublishing(8);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The names in dir, sorted.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return names;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(stream);
  std::sort(names.begin(), names.end());
  return names;
}

// The report's name holds the earlier report until it is published whole:
// at the close, or at an exit after a run error; Ctrl-C leaves the earlier
// one. Beside it stays only the file the next run writes into.
TEST(HostPosixTest, ReportIsPublishedWholeOrNotAtAll) {
  struct Case {
    const char* name;
    bool there;           // a report is in the place before
    std::string earlier;  // its bytes
    Ending ending;
    int exit_status;
    bool published;  // the name holds the new report afterwards
  };
  const std::string long_one(100000, 'o');
  const Case cases[] = {
      {"longer one, closed", true, long_one, Ending::kClose, 0, true},
      {"longer one, run error", true, long_one, Ending::kExit, 7, true},
      {"longer one, Ctrl-C", true, long_one, Ending::kInterrupt, 255, false},
      {"longer one, closed, then an exit", true, long_one, Ending::kCloseThenExit, 8,
       true},
      {"shorter one, closed", true, "old", Ending::kClose, 0, true},
      {"shorter one, run error", true, "old", Ending::kExit, 7, true},
      {"empty one, Ctrl-C", true, "", Ending::kInterrupt, 255, false},
      {"none, closed", false, "", Ending::kClose, 0, true},
      {"none, run error", false, "", Ending::kExit, 7, true},
      {"none, Ctrl-C", false, "", Ending::kInterrupt, 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string path = scratch.Path("quibtrak.pcb");
    if (c.there) {
      WriteFile(path, c.earlier);
      ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    }
    const int status = WriteInChild(path, "new report\r\n", c.ending);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_status);
    if (c.published) {
      EXPECT_EQ(ReadFile(path), "new report\r\n");
    } else if (c.there) {
      EXPECT_EQ(ReadFile(path), c.earlier);
    } else {
      EXPECT_FALSE(test::PathExists(path));
    }
    if (c.there) {
      struct stat after;
      ASSERT_EQ(stat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & 07777, 0640u);
    }
    for (const std::string& name : NamesIn(scratch.path())) {
      EXPECT_TRUE(name == "quibtrak.pcb" || name == "qtreport.tmp") << name;
    }
  }
}

// A reader that opened the report reads that report whole, however many
// runs publish a new one meanwhile.
TEST(HostPosixTest, AReaderKeepsReadingTheReportItOpened) {
  ScratchDir scratch;
  const std::string path = scratch.Path("quibtrak.pcb");
  const std::string earlier(100000, 'e');
  WriteFile(path, earlier);
  const int reader = open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  for (const char* text : {"first\r\n", "second\r\n", "third\r\n"}) {
    const int status = WriteInChild(path, text, Ending::kClose);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(path), text);
  }
  std::string read_back(earlier.size() + 1, '\0');
  EXPECT_EQ(pread(reader, read_back.data(), read_back.size(), 0),
            static_cast<ssize_t>(earlier.size()));
  read_back.resize(earlier.size());
  EXPECT_EQ(read_back, earlier);
  close(reader);
}

// A run ended before it published leaves the kept file it wrote; the next
// run writes over it. Every other name beside the report is left alone, and
// no run looks for them: a kept name held by something else than a file of
// the user running with one name (another file's second name, a link, a
// FIFO) is passed over, as is one whose lock another process holds.
TEST(HostPosixTest, KeptFilesOfEndedRunsAreWrittenOverAndOtherNamesLeftAlone) {
  ScratchDir scratch;
  const std::string report = scratch.Path("quibtrak.pcb");
  WriteFile(report, "earlier");
  WriteFile(scratch.Path("qtreport.tmp"), "left by an ended run");
  WriteFile(scratch.Path("elsewhere"), "a file of its own");
  ASSERT_EQ(link(scratch.Path("elsewhere").c_str(), scratch.Path("qtrepor1.tmp").c_str()),
            0);
  ASSERT_EQ(symlink("elsewhere", scratch.Path("qtrepor2.tmp").c_str()), 0);
  ASSERT_EQ(mkfifo(scratch.Path("qtrepor3.tmp").c_str(), 0666), 0);
  for (const char* name : {"qt00abcd.tmp", "qt0123456789ab.tmp", "qtnotpid.tmp"}) {
    WriteFile(scratch.Path(name), "leftover");
  }
  const std::vector<std::string> before = NamesIn(scratch.path());
  // The first run writes over the ended run's kept file.
  int status = WriteInChild(report, "first", Ending::kClose);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(report), "first");
  EXPECT_EQ(ReadFile(scratch.Path("qtreport.tmp")), "earlier");
  EXPECT_EQ(NamesIn(scratch.path()), before);
  // With the kept file's lock held elsewhere, a run writes a file of random
  // name, which is gone once the report is in its place.
  const int held = open(scratch.Path("qtreport.tmp").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  status = WriteInChild(report, "second", Ending::kClose);
  close(held);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(report), "second");
  EXPECT_EQ(ReadFile(scratch.Path("qtreport.tmp")), "earlier");
  EXPECT_EQ(ReadFile(scratch.Path("elsewhere")), "a file of its own");
  EXPECT_EQ(NamesIn(scratch.path()), before);
}

TEST(HostPosixTest, RecordStoresOfEverySizeHoldTheirBytesAndKeepThemWhenGrown) {
  // Small stores, the edge where large blocks begin, and the caller stack of
  // 32767 records; each grown to twice its size, keeping what it held.
  const uint64_t counts[] = {1, 3, 6168, 6169, 12337, 32767};
  for (const uint64_t count : counts) {
    HostRecordStore store;
    ASSERT_TRUE(HostReserveRecords(store, 170, count, 0)) << count;
    const size_t bytes = static_cast<size_t>(count) * 170;
    std::vector<uint8_t> pattern(bytes);
    for (size_t i = 0; i < bytes; ++i) pattern[i] = static_cast<uint8_t>(i * 31);
    EXPECT_TRUE(HostStoreBytes(store, 0, pattern.data(), bytes));
    ASSERT_TRUE(HostReserveRecords(store, 170, count * 2, count)) << count;
    EXPECT_EQ(store.capacity, count * 2);
    std::vector<uint8_t> back(bytes);
    EXPECT_TRUE(HostLoadBytes(store, 0, back.data(), bytes));
    EXPECT_EQ(back, pattern) << count;
    EXPECT_TRUE(HostStoreBytes(store, bytes, pattern.data(), bytes));
    EXPECT_TRUE(HostLoadBytes(store, bytes, back.data(), bytes));
    EXPECT_EQ(back, pattern) << count;
    HostReleaseRecords(store);
    EXPECT_EQ(store.capacity, 0u);
  }
  // A store larger than memory can hold is refused, and keeps what it had.
  HostRecordStore store;
  ASSERT_TRUE(HostReserveRecords(store, 170, 16, 0));
  EXPECT_FALSE(HostReserveRecords(store, 170, UINT64_MAX / 100, 16));
  EXPECT_EQ(store.capacity, 16u);
  HostReleaseRecords(store);
}

}  // namespace
}  // namespace quibtrak

namespace quibtrak {
namespace {

TEST(HostPosixTest, SameFileUnderAnotherNameByEitherKindOfLink) {
  test::ScratchDir scratch;
  test::WriteFile(scratch.Path("report"), "earlier");
  test::WriteFile(scratch.Path("other"), "earlier");
  ASSERT_EQ(link(scratch.Path("report").c_str(), scratch.Path("hard").c_str()), 0);
  ASSERT_EQ(symlink("report", scratch.Path("soft").c_str()), 0);
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(scratch.Path("report"), OpenMode::kReadOnly, &file, &failure))
      << failure.what;
  HostFileInfo open;
  ASSERT_TRUE(HostStatOpen(file, &open));
  const std::pair<const char*, bool> cases[] = {
      {"report", true}, {"hard", true}, {"soft", true}, {"other", false}, {"none", false},
  };
  for (const auto& [name, same] : cases) {
    HostFileInfo named;
    HostStat(scratch.Path(name), StatOf::kLinkTarget, &named);
    EXPECT_EQ(IsSameFile(open, named), same) << name;
  }
  ASSERT_TRUE(HostClose(file, &failure));
}

// While a report is written, both the earlier report at its name and the
// file it is being written into are the report; once it is in its place,
// the file it was written into is, and the earlier one no longer.
TEST(HostPosixTest, AReportBeingWrittenIsTheEarlierReportAndTheFileWritten) {
  test::ScratchDir scratch;
  const std::string report = scratch.Path("quibtrak.pcb");
  test::WriteFile(report, "earlier");
  test::WriteFile(scratch.Path("other"), "earlier");
  HostFile written;
  HostFailure failure;
  ASSERT_TRUE(OpenReport(report, FileOwner(), &written, &failure)) << failure.what;
  struct Case {
    const char* name;  // opened while the report is written
    bool same_while_written;
    bool same_after;
  };
  const Case cases[] = {
      {"quibtrak.pcb", true, false},
      {"qtreport.tmp", true, true},
      {"other", false, false},
  };
  HostFile readers[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(
        HostOpen(scratch.Path(cases[i].name), OpenMode::kReadOnly, &readers[i], &failure))
        << cases[i].name << ": " << failure.what;
    EXPECT_EQ(IsTheReport(readers[i], report), cases[i].same_while_written)
        << cases[i].name;
  }
  ASSERT_TRUE(HostWrite(written, "new report\r\n", &failure)) << failure.what;
  ASSERT_TRUE(CloseReport(written, &failure)) << failure.what;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(IsTheReport(readers[i], report), cases[i].same_after) << cases[i].name;
    ASSERT_TRUE(HostClose(readers[i], &failure));
  }
}

// The names of a listing of one length: each name of that length once, in
// a directory of many more entries than one read of the kernel's hands out,
// names of the same record size but another length (5 to 11 bytes beside
// 12), names that hold a longer one's leading letters, and neither "." nor
// "..".
TEST(HostPosixTest, AListingGivesTheNamesOfOneLengthOnly) {
  ScratchDir scratch;
  std::vector<std::string> twelve;
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SCREEN%05d.PCB", i);  // 15 bytes
    WriteFile(scratch.Path(name), "");
  }
  for (const char* name : {"quibtrak.hdr", "QuibTrak.Hdr", "abcde", "abcdefghijk",
                           "quibtrak.hd", "quibtrak.hdrx", "a"}) {
    WriteFile(scratch.Path(name), "");
  }
  ASSERT_EQ(mkdir(scratch.Path("QUIBTRAK.HDR").c_str(), 0755), 0);
  struct Case {
    size_t length;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {12, {"QUIBTRAK.HDR", "QuibTrak.Hdr", "quibtrak.hdr"}},
      {11, {"abcdefghijk", "quibtrak.hd"}},
      {5, {"abcde"}},
      {1, {"a"}},
      {2, {}},
      {40, {}},
  };
  for (const Case& c : cases) {
    HostDirectory listing;
    ASSERT_TRUE(HostOpenDirectory(scratch.path(), &listing));
    std::vector<std::string> names;
    std::string_view name;
    while (HostNextEntry(listing, c.length, &name)) names.emplace_back(name);
    HostCloseDirectory(listing);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.length;
  }
  HostDirectory listing;
  ASSERT_TRUE(HostOpenDirectory(scratch.path(), &listing));
  size_t screens = 0;
  std::string_view name;
  while (HostNextEntry(listing, 15, &name)) {
    ASSERT_EQ(name.substr(0, 6), "SCREEN");
    ++screens;
  }
  HostCloseDirectory(listing);
  EXPECT_EQ(screens, 3000u);
}

// Taking a kept file changes nothing of it (its mode is the same after
// OpenMode::kReadWriteLocked); only HostSetAttributes, called once the file
// is known to be the one meant, makes it the runner's alone.
TEST(HostPosixTest, AKeptFileIsMadePrivateOnlyWhenAsked) {
  ScratchDir scratch;
  const std::string kept = scratch.Path("qtreport.tmp");
  WriteFile(kept, "an earlier report");
  ASSERT_EQ(chmod(kept.c_str(), 0664), 0);
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(kept, OpenMode::kReadWriteLocked, &file, &failure))
      << failure.what;
  struct stat info;
  ASSERT_EQ(stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
  HostSetAttributes(file, {.permissions = 0600});
  ASSERT_EQ(stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_TRUE(HostClose(file, &failure)) << failure.what;
}

// A FIFO at the name the bytes would be copied over, held open by a reader
// that never reads, is refused at once and never written.
TEST(HostPosixTest, CopyInPlaceNeverWritesIntoAFifo) {
  ScratchDir scratch;
  const std::string fifo = scratch.Path("quibtrak.pcb");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(
      HostOpen(scratch.Path("qtreport.tmp"), OpenMode::kCreateNew, &file, &failure));
  ASSERT_TRUE(HostWrite(file, "new report\r\n", &failure));
  EXPECT_FALSE(HostCopyInPlace(file, 12, fifo, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kAccessDenied);
  char byte;
  EXPECT_EQ(read(held, &byte, 1), -1);
  EXPECT_EQ(errno, EAGAIN);
  close(held);
  EXPECT_TRUE(HostClose(file, &failure));
}

}  // namespace
}  // namespace quibtrak
