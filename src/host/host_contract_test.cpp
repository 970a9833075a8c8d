// The host contract: what every host's primitives (host.h) do, one case per
// primitive or two, the same cases over each host. This source is linked
// over the POSIX host, over the in-memory host that stands in for the real
// ones in the run's in-process tests, and over the Windows host (run under
// Wine); host_contract_fixture.h lays the names out the host's own way.
// Where a host cannot do a thing, the case asks the host's own answers
// (kHostReplacesByName, kHostHasPipesAtNames, kHostTellsOwners, ...) and says
// so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/same_file.h"
#include "host/host.h"
#include "host/host_contract_fixture.h"
#include "host/record_store.h"

namespace quibtrak {
namespace {

using contract::Bytes;
using contract::Exists;
using contract::MakeDirectory;
using contract::MakeFile;
using contract::Place;

// Every case starts in an empty scratch directory of its own.
class HostContractTest : public ::testing::Test {
 protected:
  void SetUp() override { contract::Begin(); }
  void TearDown() override { contract::End(); }
};

// Reads what is left of file, a block of at most `block` bytes at a time, to
// the end (a read that gives nothing).
std::string ReadToEnd(HostFile& file, size_t block = 4) {
  std::string bytes;
  uint8_t buffer[16];
  for (;;) {
    size_t got = 99;
    HostFailure failure;
    if (!HostRead(file, buffer, block, &got, &failure)) {
      ADD_FAILURE() << "read failed: " << failure.what.View();
      return bytes;
    }
    if (got == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
}

// The names of the listing of dir that are length bytes long, sorted.
std::vector<std::string> NamesOfLength(const std::string& dir, size_t length) {
  std::vector<std::string> names;
  HostDirectory directory;
  if (!HostOpenDirectory(dir, &directory)) {
    ADD_FAILURE() << "cannot list " << dir;
    return names;
  }
  std::string_view name;
  while (HostNextEntry(directory, length, &name)) names.emplace_back(name);
  HostCloseDirectory(directory);
  std::sort(names.begin(), names.end());
  return names;
}

// The count bytes of store from offset on.
std::string Load(const HostRecordStore& store, uint64_t offset, size_t count) {
  std::string bytes(count, '\0');
  EXPECT_TRUE(
      HostLoadBytes(store, offset, reinterpret_cast<uint8_t*>(bytes.data()), count));
  return bytes;
}

// What path names, as `of` says; kind kNone when nothing.
HostFileInfo Stat(const std::string& path, StatOf of = StatOf::kName) {
  HostFileInfo info;
  const bool described = HostStat(path, of, &info);
  EXPECT_EQ(described, info.kind != FileKind::kNone) << path;
  return info;
}

// What the open file is.
HostFileInfo StatOpen(const HostFile& file) {
  HostFileInfo info;
  EXPECT_TRUE(HostStatOpen(file, &info));
  return info;
}

// Copies text into store at offset.
bool Store(HostRecordStore& store, uint64_t offset, std::string_view text) {
  return HostStoreBytes(store, offset, reinterpret_cast<const uint8_t*>(text.data()),
                        text.size());
}

TEST_F(HostContractTest, AMissingNameIsNotFoundAndAMissingDirectoryIsNoPath) {
  const struct {
    const char* name;
    OpenMode mode;
    HostErrorKind kind;
    HostOperation operation;
  } cases[] = {
      {"missing", OpenMode::kReadWrite, HostErrorKind::kNotFound, HostOperation::kOpen},
      {"missing", OpenMode::kReadOnly, HostErrorKind::kNotFound, HostOperation::kOpen},
      {"nodir/missing", OpenMode::kReadWrite, HostErrorKind::kPathNotFound,
       HostOperation::kOpen},
      {"nodir/missing", OpenMode::kReadOnly, HostErrorKind::kPathNotFound,
       HostOperation::kOpen},
      {"nodir/new", OpenMode::kCreate, HostErrorKind::kPathNotFound,
       HostOperation::kCreate},
  };
  for (const auto& c : cases) {
    HostFile file;
    HostFailure failure;
    EXPECT_FALSE(HostOpen(Place(c.name), c.mode, &file, &failure)) << c.name;
    EXPECT_EQ(failure.kind, c.kind) << c.name;
    EXPECT_EQ(failure.operation, c.operation) << c.name;
    EXPECT_FALSE(failure.what.Empty()) << c.name;
  }
  HostFile file;
  HostFailure failure;
  EXPECT_FALSE(HostOpen(Place("nodir/new"), OpenMode::kCreateNew, &file, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kPathNotFound);
  EXPECT_EQ(failure.operation, HostOperation::kCreate);
  EXPECT_FALSE(Exists("nodir"));

  // Nothing is there to describe, lock, list or remove.
  for (const StatOf of : {StatOf::kName, StatOf::kNameForWriting, StatOf::kLinkTarget}) {
    HostFileInfo info;
    info.kind = FileKind::kRegular;
    info.read_only = true;
    EXPECT_FALSE(HostStat(Place("missing"), of, &info)) << static_cast<int>(of);
    EXPECT_EQ(info.kind, FileKind::kNone) << static_cast<int>(of);
    EXPECT_FALSE(info.read_only) << static_cast<int>(of);
    EXPECT_FALSE(info.identity.known) << static_cast<int>(of);
  }
  EXPECT_FALSE(HostOpen(Place("missing"), OpenMode::kReadWriteLocked, &file, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kNotFound);
  EXPECT_EQ(failure.operation, HostOperation::kOpen);
  HostDirectory directory;
  EXPECT_FALSE(HostOpenDirectory(Place("missing"), &directory));
  EXPECT_FALSE(HostRemove(Place("missing")));
}

TEST_F(HostContractTest, ADirectoryOpenedAsAFileIsRefused) {
  MakeDirectory("dir");
  const struct {
    OpenMode mode;
    HostOperation operation;
  } cases[] = {
      {OpenMode::kReadWrite, HostOperation::kOpen},
      {OpenMode::kReadOnly, HostOperation::kOpen},
      {OpenMode::kCreate, HostOperation::kCreate},
  };
  for (const auto& c : cases) {
    HostFile file;
    HostFailure failure;
    EXPECT_FALSE(HostOpen(Place("dir"), c.mode, &file, &failure))
        << static_cast<int>(c.mode);
    EXPECT_EQ(failure.kind, HostErrorKind::kAccessDenied) << static_cast<int>(c.mode);
    EXPECT_EQ(failure.operation, c.operation) << static_cast<int>(c.mode);
  }
  HostFile file;
  HostFailure failure;
  EXPECT_FALSE(HostOpen(Place("dir"), OpenMode::kReadWriteLocked, &file, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kAccessDenied);
  EXPECT_EQ(failure.operation, HostOperation::kOpen);
  EXPECT_EQ(Stat(Place("dir")).kind, FileKind::kDirectory);
  EXPECT_EQ(Stat(Place("")).kind, FileKind::kDirectory);
  // The user running may make names in a directory of its own.
  const HostFileInfo dir = Stat(Place("dir"), StatOf::kNameForWriting);
  EXPECT_EQ(dir.kind, FileKind::kDirectory);
  EXPECT_FALSE(dir.read_only);
}

TEST_F(HostContractTest, ALinkOfTheUserRunningIsFollowedForReadingOnly) {
  MakeFile("data", "figures");
  if (!contract::MakeLink("own", "data", false)) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  ASSERT_TRUE(contract::MakeLink("dangling", "nowhere", false));
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(Place("own"), OpenMode::kReadOnly, &file, &failure))
      << failure.what.View();
  EXPECT_EQ(file.length, 7u);
  EXPECT_EQ(ReadToEnd(file), "figures");
  // The file is the link's target; the name of the link names the link.
  const HostFileInfo open = StatOpen(file);
  EXPECT_EQ(open.kind, FileKind::kRegular);
  EXPECT_TRUE(IsSameFile(open, Stat(Place("own"), StatOf::kLinkTarget)));
  EXPECT_EQ(Stat(Place("own"), StatOf::kLinkTarget).kind, FileKind::kRegular);
  EXPECT_TRUE(IsSameFile(open, Stat(Place("data"))));
  EXPECT_FALSE(IsSameFile(open, Stat(Place("own"))));
  EXPECT_TRUE(HostClose(file, &failure));

  for (const char* link : {"own", "dangling"}) {
    EXPECT_EQ(Stat(Place(link)).kind, FileKind::kLink) << link;
    // A link is no file to be written.
    const HostFileInfo named = Stat(Place(link), StatOf::kNameForWriting);
    EXPECT_EQ(named.kind, FileKind::kLink) << link;
    EXPECT_FALSE(named.read_only) << link;
  }

  // A file is never created or locked through a link, even one of the
  // user's own, dangling or not.
  for (const char* link : {"own", "dangling"}) {
    EXPECT_FALSE(HostOpen(Place(link), OpenMode::kCreate, &file, &failure)) << link;
    EXPECT_EQ(failure.kind, HostErrorKind::kLinkInTheWay) << link;
    EXPECT_EQ(failure.operation, HostOperation::kCreate) << link;
    EXPECT_FALSE(HostOpen(Place(link), OpenMode::kReadWriteLocked, &file, &failure))
        << link;
    EXPECT_EQ(failure.kind, HostErrorKind::kLinkInTheWay) << link;
  }
  EXPECT_FALSE(Exists("nowhere"));
  EXPECT_EQ(Bytes("data"), "figures");
}

TEST_F(HostContractTest, ALinkOfAnotherUserIsNeverFollowed) {
  HostUserFacts user;
  if (!kHostTellsOwners || !HostDescribeUser(&user)) {
    GTEST_SKIP() << "the host tells no users apart";
  }
  MakeFile("data", "figures");
  if (!contract::MakeLink("foreign", "data", true)) {
    GTEST_SKIP() << "another user's link needs root to be made";
  }
  for (const OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadWrite}) {
    HostFile file;
    HostFailure failure;
    EXPECT_FALSE(HostOpen(Place("foreign"), mode, &file, &failure));
    EXPECT_EQ(failure.kind, HostErrorKind::kAccessDenied);
    EXPECT_EQ(failure.operation, HostOperation::kOpen);
  }
  const HostFileInfo facts = Stat(Place("foreign"));
  EXPECT_EQ(facts.kind, FileKind::kLink);
  EXPECT_TRUE(facts.has_owner);
  EXPECT_FALSE(facts.mine);
  EXPECT_EQ(facts.owner, 64010u);
  HostFile file;
  HostFailure failure;
  EXPECT_FALSE(HostOpen(Place("foreign"), OpenMode::kReadWriteLocked, &file, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kLinkInTheWay);
  EXPECT_FALSE(HostOpen(Place("foreign"), OpenMode::kCreateNew, &file, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kNameTaken);
}

TEST_F(HostContractTest, ExclusiveCreationNeverTakesATakenName) {
  MakeFile("taken", "earlier");
  MakeDirectory("dir");
  std::vector<const char*> taken = {"taken", "dir"};
  if (contract::MakeLink("dangling", "nowhere", false)) taken.push_back("dangling");
  for (const char* name : taken) {
    HostFile file;
    HostFailure failure;
    EXPECT_FALSE(HostOpen(Place(name), OpenMode::kCreateNew, &file, &failure)) << name;
    EXPECT_EQ(failure.kind, HostErrorKind::kNameTaken) << name;
    EXPECT_EQ(failure.operation, HostOperation::kCreate) << name;
    EXPECT_TRUE(Exists(name)) << name;
  }
  EXPECT_EQ(Bytes("taken"), "earlier");
  EXPECT_EQ(Stat(Place("dir")).kind, FileKind::kDirectory);
  EXPECT_FALSE(Exists("nowhere"));

  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(Place("fresh"), OpenMode::kCreateNew, &file, &failure))
      << failure.what.View();
  EXPECT_TRUE(file.regular);
  EXPECT_TRUE(file.written);
  EXPECT_EQ(file.length, 0u);
  EXPECT_TRUE(Exists("fresh"));
  const HostFileInfo facts = StatOpen(file);
  EXPECT_EQ(facts.kind, FileKind::kRegular);
  EXPECT_TRUE(facts.mine);
  EXPECT_EQ(facts.links, 1u);
  // Readable by the user running alone.
  EXPECT_EQ(facts.mode & 077, 0u);
  EXPECT_TRUE(HostWrite(file, "new bytes", &failure));
  // Its own name is taken now.
  HostFile again;
  HostFailure refused;
  EXPECT_FALSE(HostOpen(Place("fresh"), OpenMode::kCreateNew, &again, &refused));
  EXPECT_EQ(refused.kind, HostErrorKind::kNameTaken);
  EXPECT_TRUE(HostClose(file, &failure));
  EXPECT_EQ(Bytes("fresh"), "new bytes");
}

TEST_F(HostContractTest, AFilesOwnerAndModeAreToldWhereTheHostTellsOwners) {
  MakeFile("data", "x");
  const HostFileInfo facts = Stat(Place("data"), StatOf::kNameForWriting);
  EXPECT_EQ(facts.kind, FileKind::kRegular);
  EXPECT_FALSE(facts.read_only);
  EXPECT_TRUE(facts.mine);
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(Place("data"), OpenMode::kReadOnly, &file, &failure));
  const HostFileInfo open = StatOpen(file);
  // The owner HostOpen told with the file is the one its description tells.
  EXPECT_EQ(file.owner_known, open.has_owner);
  EXPECT_EQ(file.owner, open.has_owner ? open.owner : 0);
  HostUserFacts user;
  HostUserName name;
  if (kHostTellsOwners && HostDescribeUser(&user)) {
    for (const HostFileInfo& info : {facts, open}) {
      EXPECT_TRUE(info.has_owner);
      EXPECT_EQ(info.owner, user.uid);
      EXPECT_EQ(info.mode, 0644u);
    }
    EXPECT_TRUE(HostNameOfUser(facts.owner, &name));
    EXPECT_EQ(name.View(), user.name.View());
    EXPECT_TRUE(HostNameOfUser(0, &name));
    EXPECT_EQ(name.View(), "root");
  } else {
    // No owners: only the read-only attribute.
    EXPECT_FALSE(facts.has_owner);
    EXPECT_FALSE(open.has_owner);
    EXPECT_FALSE(HostNameOfUser(0, &name));
    EXPECT_TRUE(name.Empty());
  }
  EXPECT_TRUE(HostClose(file, &failure));
}

TEST_F(HostContractTest, AFileIsGivenTheEarlierFilesPermissionsWithoutSetIdBits) {
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(Place("staged"), OpenMode::kCreateNew, &file, &failure));
  HostFileInfo earlier = StatOpen(file);
  HostUserFacts user;
  if (!kHostTellsOwners || !HostDescribeUser(&user)) {
    EXPECT_TRUE(HostClose(file, &failure));
    GTEST_SKIP() << "the host keeps the earlier file's attributes itself";
  }
  const struct {
    uint32_t earlier;
    uint32_t given;
  } cases[] = {{0640, 0640}, {0664, 0664}, {04755, 0755}, {07777, 0777}, {0600, 0600}};
  for (const auto& c : cases) {
    HostSetAttributes(file, {.permissions = c.earlier,
                             .give_owner = true,
                             .owner = earlier.owner,
                             .group = earlier.group});
    const HostFileInfo given = StatOpen(file);
    EXPECT_EQ(given.mode, c.given) << std::oct << c.earlier;
    EXPECT_EQ(given.owner, user.uid);
  }
  // A new file's mode: no more than asked, the umask taking bits away.
  HostSetAttributes(file, {.permissions = 0666, .less_creation_mask = true});
  const HostFileInfo fresh = StatOpen(file);
  EXPECT_EQ(fresh.mode & ~0666u, 0u) << std::oct << fresh.mode;
  EXPECT_EQ(fresh.owner, user.uid);
  EXPECT_TRUE(HostClose(file, &failure));
}

TEST_F(HostContractTest, RandomBytesDifferFromCallToCall) {
  uint8_t first[16] = {};
  uint8_t second[16] = {};
  HostRandomBytes(first, sizeof first);
  HostRandomBytes(second, sizeof second);
  EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
}

TEST_F(HostContractTest, PutInPlaceRenamesOntoAFreeNameAndReplacesAnEarlierFile) {
  if (!kHostReplacesByName) {
    GTEST_SKIP() << "the host creates its report over the earlier one";
  }
  HostFile file;
  HostFailure failure;
  // From a staged name that names nothing: nothing is put anywhere.
  ASSERT_TRUE(HostOpen(Place("made.tmp"), OpenMode::kCreateNew, &file, &failure));
  EXPECT_EQ(HostPutInPlace(file, Place("gone.tmp"), Place("report"), &failure),
            PutOutcome::kFailed);
  EXPECT_EQ(failure.kind, HostErrorKind::kNotFound);
  EXPECT_EQ(failure.operation, HostOperation::kCloseWritten);
  EXPECT_FALSE(Exists("report"));
  EXPECT_TRUE(HostClose(file, &failure));
  EXPECT_TRUE(HostRemove(Place("made.tmp")));
  // Onto a free name: renamed, the staged name gone.
  ASSERT_TRUE(HostOpen(Place("first.tmp"), OpenMode::kCreateNew, &file, &failure));
  ASSERT_TRUE(HostWrite(file, "first", &failure));
  EXPECT_TRUE(IsSameFile(Stat(Place("first.tmp")), StatOpen(file)));
  EXPECT_EQ(HostPutInPlace(file, Place("first.tmp"), Place("report"), &failure),
            PutOutcome::kRenamed)
      << failure.what.View();
  EXPECT_FALSE(Exists("first.tmp"));
  EXPECT_TRUE(HostClose(file, &failure));
  EXPECT_EQ(Bytes("report"), "first");

  // Over an earlier file: exchanged with it where the host can (the staged
  // name then holds the earlier file), else renamed over it; or refused, and
  // then the bytes are copied over it in place.
  ASSERT_TRUE(HostOpen(Place("second.tmp"), OpenMode::kCreateNew, &file, &failure));
  ASSERT_TRUE(HostWrite(file, "second", &failure));
  const PutOutcome outcome =
      HostPutInPlace(file, Place("second.tmp"), Place("report"), &failure);
  ASSERT_NE(outcome, PutOutcome::kFailed) << failure.what.View();
  if (outcome == PutOutcome::kRefused) {
    EXPECT_TRUE(HostCopyInPlace(file, 6, Place("report"), &failure))
        << failure.what.View();
  }
  HostFile reader;
  ASSERT_TRUE(HostOpen(Place("report"), OpenMode::kReadOnly, &reader, &failure));
  EXPECT_EQ(ReadToEnd(reader), "second");
  EXPECT_TRUE(HostClose(reader, &failure));
  EXPECT_TRUE(HostClose(file, &failure));
  EXPECT_EQ(Bytes("report"), "second");
  switch (outcome) {
    case PutOutcome::kExchanged:
      EXPECT_EQ(Bytes("second.tmp"), "first");
      break;
    case PutOutcome::kRenamed:
      EXPECT_FALSE(Exists("second.tmp"));
      break;
    default:
      EXPECT_EQ(Bytes("second.tmp"), "second");
      break;
  }
}

TEST_F(HostContractTest, ALockIsHeldUntilItsHolderClosesTheFile) {
  MakeFile("kept", "earlier");
  HostFile holder;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(Place("kept"), OpenMode::kReadWriteLocked, &holder, &failure));
  EXPECT_TRUE(holder.regular);
  EXPECT_TRUE(holder.written);
  // A second open asking the same is refused while the first holds it.
  HostFile second;
  EXPECT_FALSE(HostOpen(Place("kept"), OpenMode::kReadWriteLocked, &second, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kAccessDenied);
  EXPECT_EQ(failure.operation, HostOperation::kOpen);
  EXPECT_TRUE(HostClose(holder, &failure));
  ASSERT_TRUE(HostOpen(Place("kept"), OpenMode::kReadWriteLocked, &second, &failure));
  EXPECT_TRUE(HostClose(second, &failure));

  // A file created exclusively holds its lock from the start.
  HostFile made;
  ASSERT_TRUE(HostOpen(Place("made"), OpenMode::kCreateNew, &made, &failure));
  EXPECT_FALSE(HostOpen(Place("made"), OpenMode::kReadWriteLocked, &second, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kAccessDenied);
  EXPECT_TRUE(HostClose(made, &failure));
  ASSERT_TRUE(HostOpen(Place("made"), OpenMode::kReadWriteLocked, &second, &failure));
  EXPECT_TRUE(HostClose(second, &failure));
  EXPECT_EQ(Bytes("kept"), "earlier");
}

TEST_F(HostContractTest, ALockAnotherProcessHoldsIsRefusedUntilItEnds) {
  MakeFile("kept", "earlier");
  if (!contract::HoldLockElsewhere("kept")) {
    GTEST_SKIP() << "no other process can hold a lock here";
  }
  HostFile file;
  HostFailure failure;
  EXPECT_FALSE(HostOpen(Place("kept"), OpenMode::kReadWriteLocked, &file, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kAccessDenied);
  contract::ReleaseLock();
  ASSERT_TRUE(HostOpen(Place("kept"), OpenMode::kReadWriteLocked, &file, &failure));
  EXPECT_TRUE(HostClose(file, &failure));
}

TEST_F(HostContractTest, ReadsAtTheEndGiveNothing) {
  MakeFile("abc", "abc");
  MakeFile("empty", "");
  for (const OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadWrite}) {
    HostFile file;
    HostFailure failure;
    ASSERT_TRUE(HostOpen(Place("abc"), mode, &file, &failure)) << failure.what.View();
    EXPECT_TRUE(file.regular);
    EXPECT_FALSE(file.written);
    EXPECT_EQ(file.length, 3u);
    uint8_t buffer[8];
    size_t got = 0;
    ASSERT_TRUE(HostRead(file, buffer, 2, &got, &failure));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "ab");
    ASSERT_TRUE(HostRead(file, buffer, sizeof buffer, &got, &failure));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "c");
    for (int again = 0; again < 2; ++again) {
      got = 99;
      ASSERT_TRUE(HostRead(file, buffer, sizeof buffer, &got, &failure));
      EXPECT_EQ(got, 0u);
    }
    ASSERT_TRUE(HostSeek(file, 1, &failure));
    EXPECT_EQ(ReadToEnd(file), "bc");
    // Past the end is accepted, and reads nothing.
    ASSERT_TRUE(HostSeek(file, 100, &failure));
    EXPECT_EQ(ReadToEnd(file), "");
    EXPECT_TRUE(HostClose(file, &failure));
    EXPECT_EQ(file.handle, -1);
  }
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(Place("empty"), OpenMode::kReadOnly, &file, &failure));
  EXPECT_EQ(file.length, 0u);
  EXPECT_EQ(ReadToEnd(file), "");
  EXPECT_TRUE(HostClose(file, &failure));
}

TEST_F(HostContractTest, WritesGoWhereTheFileIsAndCutsEndAtThem) {
  MakeFile("bbs", "abcdef");
  MakeFile("over", "0123456789");
  HostFile file;
  HostFailure failure;
  // Read-write: written in place at the position.
  ASSERT_TRUE(HostOpen(Place("bbs"), OpenMode::kReadWrite, &file, &failure));
  ASSERT_TRUE(HostSeek(file, 2, &failure));
  EXPECT_TRUE(HostWrite(file, "XY", &failure)) << failure.what.View();
  EXPECT_TRUE(HostClose(file, &failure));
  EXPECT_EQ(Bytes("bbs"), "abXYef");
  // Read-only: no write.
  ASSERT_TRUE(HostOpen(Place("bbs"), OpenMode::kReadOnly, &file, &failure));
  EXPECT_FALSE(HostWrite(file, "zz", &failure));
  EXPECT_EQ(failure.operation, HostOperation::kWrite);
  EXPECT_TRUE(HostClose(file, &failure));
  EXPECT_EQ(Bytes("bbs"), "abXYef");
  // Created over an earlier, longer file: cut at what was written.
  ASSERT_TRUE(HostOpen(Place("over"), OpenMode::kCreate, &file, &failure));
  EXPECT_TRUE(file.written);
  EXPECT_TRUE(HostWrite(file, "ab", &failure));
  // Created for writing alone: not read.
  ASSERT_TRUE(HostSeek(file, 0, &failure));
  uint8_t byte = 0;
  size_t got = 0;
  EXPECT_FALSE(HostRead(file, &byte, 1, &got, &failure));
  EXPECT_EQ(failure.operation, HostOperation::kRead);
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(HostSeek(file, 2, &failure));
  EXPECT_TRUE(HostClose(file, &failure));
  EXPECT_EQ(Bytes("over"), "ab");

  // Cut at the write position; the bytes copied over another file in place.
  MakeFile("report", "a much longer earlier report");
  ASSERT_TRUE(HostOpen(Place("cut.tmp"), OpenMode::kCreateNew, &file, &failure));
  ASSERT_TRUE(HostWrite(file, "abcdef", &failure));
  ASSERT_TRUE(HostSeek(file, 3, &failure));
  uint64_t length = 0;
  ASSERT_TRUE(HostTruncateAtWritePosition(file, &length, &failure))
      << failure.what.View();
  EXPECT_EQ(length, 3u);
  EXPECT_TRUE(HostMayWrite(Place("report"), &failure)) << failure.what.View();
  ASSERT_TRUE(HostCopyInPlace(file, length, Place("report"), &failure))
      << failure.what.View();
  EXPECT_TRUE(HostClose(file, &failure));
  EXPECT_EQ(Bytes("cut.tmp"), "abc");
  EXPECT_EQ(Bytes("report"), "abc");
  EXPECT_TRUE(HostRemove(Place("cut.tmp")));
  EXPECT_FALSE(Exists("cut.tmp"));
  EXPECT_FALSE(HostRemove(Place("cut.tmp")));
}

TEST_F(HostContractTest, SameFileIsToldByWhatTheFileIsNotByItsName) {
  MakeFile("one", "1");
  MakeFile("two", "2");
  HostFile a;
  HostFile b;
  HostFile c;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(Place("one"), OpenMode::kReadOnly, &a, &failure));
  ASSERT_TRUE(HostOpen(Place("one"), OpenMode::kReadWrite, &b, &failure));
  ASSERT_TRUE(HostOpen(Place("two"), OpenMode::kReadOnly, &c, &failure));
  const HostFileInfo one = StatOpen(a);
  EXPECT_TRUE(one.identity.known);
  for (const StatOf of : {StatOf::kName, StatOf::kLinkTarget}) {
    EXPECT_TRUE(IsSameFile(one, Stat(Place("one"), of)));
    EXPECT_FALSE(IsSameFile(one, Stat(Place("two"), of)));
    EXPECT_FALSE(IsSameFile(one, Stat(Place("missing"), of)));
  }
  EXPECT_TRUE(IsSameFile(one, StatOpen(b)));
  EXPECT_FALSE(IsSameFile(one, StatOpen(c)));
  const HostFileInfo facts = StatOpen(c);
  EXPECT_EQ(facts.kind, FileKind::kRegular);
  EXPECT_EQ(facts.links, 1u);
  for (HostFile* file : {&a, &b, &c}) EXPECT_TRUE(HostClose(*file, &failure));
  // A closed file is described by nothing.
  HostFileInfo closed;
  EXPECT_FALSE(HostStatOpen(a, &closed));
  EXPECT_EQ(closed.kind, FileKind::kNone);
}

// A name is described as it is now: what this process made, put in place,
// made private or removed there since it was last described is seen.
TEST_F(HostContractTest, ANameIsDescribedAsItIsNow) {
  EXPECT_EQ(Stat(Place("made"), StatOf::kKind).kind, FileKind::kNone);
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(Place("made"), OpenMode::kCreateNew, &file, &failure));
  const HostFileInfo made = Stat(Place("made"));
  EXPECT_EQ(made.kind, FileKind::kRegular);
  EXPECT_TRUE(IsSameFile(made, StatOpen(file)));
  ASSERT_TRUE(HostWrite(file, "bytes", &failure));
  if (kHostReplacesByName) {
    EXPECT_EQ(Stat(Place("report"), StatOf::kKind).kind, FileKind::kNone);
    ASSERT_NE(HostPutInPlace(file, Place("made"), Place("report"), &failure),
              PutOutcome::kFailed)
        << failure.what.View();
    // (Which file it is is not asked here: Wine tells no volume of a handle
    // whose file was renamed.)
    EXPECT_EQ(Stat(Place("report")).kind, FileKind::kRegular);
    EXPECT_EQ(Stat(Place("made")).kind, FileKind::kNone);
  }
  EXPECT_TRUE(HostClose(file, &failure));
  const std::string name = kHostReplacesByName ? Place("report") : Place("made");
  EXPECT_EQ(Stat(name, StatOf::kKind).kind, FileKind::kRegular);
  EXPECT_TRUE(HostRemove(name));
  EXPECT_EQ(Stat(name).kind, FileKind::kNone);

  MakeFile("kept", "earlier");
  ASSERT_TRUE(HostOpen(Place("kept"), OpenMode::kReadWriteLocked, &file, &failure));
  const HostFileInfo before = Stat(Place("kept"), StatOf::kKind);
  HostSetAttributes(file, {.permissions = 0600});
  const HostFileInfo after = Stat(Place("kept"));
  EXPECT_TRUE(IsSameFile(after, StatOpen(file)));
  if (after.has_owner) {
    EXPECT_EQ(before.mode, 0644u);
    EXPECT_EQ(after.mode, 0600u);
  }
  EXPECT_TRUE(HostClose(file, &failure));
}

TEST_F(HostContractTest, AFifoOpensAtOnceAndReadsAsEmpty) {
  if (!kHostHasPipesAtNames) {
    GTEST_SKIP() << "the host's directories hold no FIFOs";
  }
  ASSERT_TRUE(contract::MakeFifo("fifo"));
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(Place("fifo"), OpenMode::kReadOnly, &file, &failure))
      << failure.what.View();
  EXPECT_FALSE(file.regular);
  EXPECT_EQ(file.length, 0u);
  EXPECT_EQ(ReadToEnd(file), "");
  EXPECT_FALSE(HostSeek(file, 1, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kBadSeek);
  EXPECT_TRUE(HostClose(file, &failure));
  // Never opened for writing: refused as having no reader (POSIX, when
  // nobody holds it open for reading), or as no regular file (POSIX once a
  // reader holds it, and the in-memory host, whose FIFOs stand for held ones).
  EXPECT_FALSE(HostOpen(Place("fifo"), OpenMode::kCreate, &file, &failure));
  EXPECT_TRUE(failure.kind == HostErrorKind::kNotReady ||
              failure.kind == HostErrorKind::kAccessDenied)
      << static_cast<int>(failure.kind) << " " << failure.what.View();
  EXPECT_FALSE(HostOpen(Place("fifo"), OpenMode::kReadWriteLocked, &file, &failure));
  EXPECT_EQ(failure.kind, HostErrorKind::kAccessDenied);
  EXPECT_EQ(Stat(Place("fifo")).kind, FileKind::kOther);
  const HostFileInfo fifo = Stat(Place("fifo"), StatOf::kNameForWriting);
  EXPECT_EQ(fifo.kind, FileKind::kOther);
  EXPECT_FALSE(fifo.read_only);
}

TEST_F(HostContractTest, AListingGivesTheNamesOfOneLengthOnly) {
  for (const char* name : {"a", "bb", "cc", "ddd"}) MakeFile(name, name);
  MakeDirectory("ee");
  MakeDirectory("sub");
  MakeFile("sub/x1", "");
  const struct {
    size_t length;
    std::vector<std::string> names;
  } cases[] = {
      {1, {"a"}},
      {2, {"bb", "cc", "ee"}},
      {3, {"ddd", "sub"}},
      {4, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesOfLength(Place(""), c.length), c.names) << c.length;
  }
  EXPECT_EQ(NamesOfLength(Place("sub"), 2), std::vector<std::string>{"x1"});
  // A file is no directory to list.
  HostDirectory directory;
  EXPECT_FALSE(HostOpenDirectory(Place("a"), &directory));
}

TEST_F(HostContractTest, ARecordStoreKeepsItsBytesWhenGrownAndTakesFileBytes) {
  HostRecordStore store;
  ASSERT_TRUE(HostReserveRecords(store, 5, 3, 0));
  EXPECT_NE(store.handle, 0u);
  EXPECT_EQ(store.record_size, 5u);
  EXPECT_EQ(store.capacity, 3u);
  ASSERT_TRUE(Store(store, 0, "abcde"));
  ASSERT_TRUE(Store(store, 5, "fghij"));
  ASSERT_TRUE(Store(store, 10, "klmno"));
  EXPECT_EQ(Load(store, 0, 15), "abcdefghijklmno");
  // The store's own memory, where the host has it in the process.
  if (uint8_t* at = HostStoreAddress(store, 5)) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(at), 5), "fghij");
    at[0] = 'F';
  } else {
    ASSERT_TRUE(Store(store, 5, "F"));
  }
  EXPECT_EQ(Load(store, 4, 3), "eFg");

  // Grown, the first records kept.
  ASSERT_TRUE(HostReserveRecords(store, 5, 10, 2));
  EXPECT_EQ(store.capacity, 10u);
  EXPECT_EQ(Load(store, 0, 10), "abcdeFghij");
  ASSERT_TRUE(Store(store, 45, "vwxyz"));
  EXPECT_EQ(Load(store, 45, 5), "vwxyz");
  // More than any machine has: refused, the store as it was.
  const HostRecordStore before = store;
  EXPECT_FALSE(HostReserveRecords(store, 5, uint64_t{1} << 50, 10));
  EXPECT_EQ(store.handle, before.handle);
  EXPECT_EQ(store.capacity, 10u);
  EXPECT_EQ(store.record_size, 5u);
  EXPECT_EQ(Load(store, 0, 10), "abcdeFghij");

  // Read into the store from a file, to its end; written from it to another.
  MakeFile("log", "0123456789");
  HostFile file;
  HostFailure failure;
  ASSERT_TRUE(HostOpen(Place("log"), OpenMode::kReadOnly, &file, &failure));
  size_t got = 0;
  ASSERT_TRUE(HostReadIntoStore(file, store, 20, 4, &got, &failure));
  EXPECT_EQ(got, 4u);
  ASSERT_TRUE(HostSeek(file, 8, &failure));
  ASSERT_TRUE(HostReadIntoStore(file, store, 24, 10, &got, &failure));
  EXPECT_EQ(got, 2u);
  got = 99;
  ASSERT_TRUE(HostReadIntoStore(file, store, 26, 10, &got, &failure));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(HostClose(file, &failure));
  EXPECT_EQ(Load(store, 20, 6), "012389");
  ASSERT_TRUE(HostOpen(Place("out"), OpenMode::kCreateNew, &file, &failure));
  EXPECT_TRUE(HostWriteFromStore(file, store, 20, 6, &failure));
  EXPECT_TRUE(HostWriteFromStore(file, store, 0, 0, &failure));
  EXPECT_TRUE(HostClose(file, &failure));
  EXPECT_EQ(Bytes("out"), "012389");

  HostReleaseRecords(store);
  EXPECT_EQ(store.handle, 0u);
  EXPECT_EQ(store.capacity, 0u);
}

TEST_F(HostContractTest, TheEnvironmentGivesWhatIsSetForTheWholeRun) {
  contract::SetEnvironment("QUIBTRAK_CONTRACT_A", "C:\\BBS\\");
  contract::SetEnvironment("QUIBTRAK_CONTRACT_B", "second");
  contract::SetEnvironment("QUIBTRAK_CONTRACT_C", nullptr);
  std::string_view a;
  std::string_view b;
  std::string_view c = "untouched";
  ASSERT_TRUE(HostEnvironment("QUIBTRAK_CONTRACT_A", &a));
  ASSERT_TRUE(HostEnvironment("QUIBTRAK_CONTRACT_B", &b));
  EXPECT_FALSE(HostEnvironment("QUIBTRAK_CONTRACT_C", &c));
  EXPECT_EQ(c, "untouched");
  // An earlier answer stays valid after later ones.
  EXPECT_EQ(a, "C:\\BBS\\");
  EXPECT_EQ(b, "second");
  // Set to nothing is set.
  contract::SetEnvironment("QUIBTRAK_CONTRACT_C", "");
  ASSERT_TRUE(HostEnvironment("QUIBTRAK_CONTRACT_C", &c));
  EXPECT_EQ(c, "");
  for (const char* name :
       {"QUIBTRAK_CONTRACT_A", "QUIBTRAK_CONTRACT_B", "QUIBTRAK_CONTRACT_C"}) {
    contract::SetEnvironment(name, nullptr);
  }
  EXPECT_FALSE(HostEnvironment("QUIBTRAK_CONTRACT_A", &a));
}

TEST_F(HostContractTest, TheDateIsTodays) {
  const CalendarDate before = contract::Today();
  const CalendarDate date = HostLocalDate();
  const CalendarDate after = contract::Today();
  const auto same = [](const CalendarDate& x, const CalendarDate& y) {
    return x.year == y.year && x.month == y.month && x.day == y.day;
  };
  // Either side of a midnight that falls between.
  EXPECT_TRUE(same(date, before) || same(date, after))
      << date.year << "-" << date.month << "-" << date.day;
}

}  // namespace
}  // namespace quibtrak
