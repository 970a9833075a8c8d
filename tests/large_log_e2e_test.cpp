// Caller logs past 2 GiB and past 4 GiB: the last records are found by a
// 64-bit seek and listed, and only the end of the log is read. The logs are
// sparse (a hole, then a few records written at the end), so they cost
// almost no disk space; a file system that refuses the length skips the
// tests.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixture.h"
#include "tests/support/bbs_records.h"

namespace quibtrak::test {
namespace {

using expect::kCollecting;
using expect::kDefaultHeader;
using expect::kDefaultHeaderNote;
using expect::kGetting;
using expect::kTitles;

// Bytes of one caller record.
constexpr uint64_t kRecordBytes = 170;

// Bytes at one offset of a record.
struct Piece {
  size_t offset;
  std::string bytes;
};

// A 170-byte caller record: zero bytes with the pieces laid over them.
std::string Record(const std::vector<Piece>& pieces) {
  std::string record(kRecordBytes, '\0');
  for (const Piece& piece : pieces) PutBytes(record, piece.offset, piece.bytes);
  return record;
}

// The last five records of every log, in file order, written out byte by
// byte: node number at 0, then length-prefixed handle
// (1), location (32), log-on time (72), log-off time (81) and speed (97),
// the flag bytes d u p r w c c at 142 to 148 and s at 151, and the
// little-endian download (158) and upload (162) sizes. Bytes the listing
// does not use are filled in places, and must not show.
const std::vector<std::string> kTailRecords = {
    // Record count - 5: only listed when more than four are asked for.
    Record({{0, "\x02"},
            {1, "\x07Mallory"},
            {32, "\x06Hidden"},
            {72,
             "\x05"
             "12:00"},
            {81,
             "\x05"
             "12:01"},
            {97,
             "\x04"
             "9600"},
            {158, std::string("\x01\x00\x00\x00", 4)},
            {162, std::string("\x01\x00\x00\x00", 4)}}),
    // Record count - 4.
    Record({{0, "\x07"},
            {1,
             "\x05"
             "CarolXXXXXXXXXXXXXXXXXXXXXXXXX"},
            {32, "\x09Leeds, UK"},
            {72,
             "\x08"
             "06:30:00"},
            {81,
             "\x08"
             "07:02:10"},
            {97,
             "\x04"
             "2400"},
            {143, "\x01"},
            {146, "\x01"},
            {149, "\xFF\xFF"},
            {158, std::string("\xE7\x03\x00\x00", 4)},    // 999
            {162, std::string("\xE8\x03\x00\x00", 4)}}),  // 1000
    // Record count - 3.
    Record({{0, "\x0C"},
            {1,
             "\x11"
             "Dave the Wanderer"},
            {32, "\x08Timbuktu"},
            {72,
             "\x08"
             "23:59:59"},
            {81,
             "\x08"
             "00:00:30"},
            {97,
             "\x06"
             "115200"},
            {142, "\x01"},
            {144, "\x01"},
            {145, "\x01"},
            {147, "\x01"},
            {151, "\x01"},
            {158, std::string("\x87\xD6\x12\x00", 4)},    // 1234567
            {162, std::string("\xF1\xFB\x09\x00", 4)}}),  // 654321
    // Record count - 2.
    Record({{0, "\x01"},
            {1,
             "\x03"
             "Bob"},
            {32, "\x0DSomewhere, XX"},
            {72,
             "\x08"
             "20:01:33"},
            {81,
             "\x08"
             "20:15:02"},
            {97,
             "\x05"
             "14400"},
            {142, "\x01"},
            {151, "\x01"},
            {152, "\x7F\x7F\x7F\x7F\x7F\x7F"},
            {158, std::string("\x00\x40\x1F\x00", 4)},    // 2048000
            {162, std::string("\x00\x00\x00\x00", 4)}}),  // 0
    // Record count - 1, the last call.
    Record({{0, "\x03"},
            {1,
             "\x03"
             "Eve"},
            {32, "\x07Nowhere"},
            {72,
             "\x04"
             "7:05"},
            {81,
             "\x04"
             "7:10"},
            {97,
             "\x05"
             "Local"},
            {146, "\x01"},
            {148, "\x01"},
            {158, std::string("\xFB\xFF\xFF\xFF", 4)},  // -5
            {162, std::string("\x15\xCD\x5B\x07", 4)},  // 123456789
            {166, "\xAA\xBB\xCC\xDD"}}),
};

// The report rows of kTailRecords, the last call first.
const std::vector<std::string> kTailRows = {
    "Local 03 Eve             Nowhere               7:05-7:10 (-----c) 123mb   0kb\r\n",
    "14400 01 Bob             Somewhere, XX         20:01-20:15 (d---s-)   -   2.0mb\r\n",
    "11520 12 Dave the Wander Timbuktu              23:59-00:00 (d-prsc) 654kb 1.2mb\r\n",
    "2400 07 Carol           Leeds, UK             06:30-07:02 (-u---w)   1kb   0kb\r\n",
    "9600 02 Mallory         Hidden                12:00-12:01 (------)   0kb   0kb\r\n",
};

// The row of a record of zero bytes (from the log's hole).
const std::string kZeroRow = " 00" + std::string(39, ' ') + "- (------)   -     -  \r\n";

// Lengths of the logs, in records: the first just past 2^31 bytes, the
// second just past 2^32 bytes, each with the records of kTailRecords wholly
// past that mark.
constexpr uint64_t kPast2GiB = 12632263;  // 2,147,484,710 bytes
constexpr uint64_t kPast4GiB = 25264524;  // 4,294,969,080 bytes

// An installation whose caller log holds records records, all zero bytes
// but the last ones (kTailRecords).
class LargeLogInstallation : public Installation {
 public:
  // Writes the log; returns an empty text, or why the log cannot be made.
  std::string WriteLargeLog(uint64_t records) {
    WriteConfig(0);
    const std::string path = DataDir() + "lastcall.dat";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::string("cannot create the log: ") + std::strerror(errno);
    const uint64_t length = records * kRecordBytes;
    if (ftruncate(fd, static_cast<off_t>(length)) != 0) {
      const int err = errno;
      close(fd);
      return "the file system in /tmp cannot hold a sparse file of " +
             std::to_string(length) + " bytes: " + std::strerror(err);
    }
    std::string tail;
    for (const std::string& record : kTailRecords) tail += record;
    const uint64_t at = length - tail.size();
    const ssize_t written = pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(at));
    close(fd);
    EXPECT_EQ(written, static_cast<ssize_t>(tail.size()));
    return std::string();
  }
};

// The report of a run listing rows, with no node statistics to sum.
std::string ReportWith(const std::vector<std::string>& rows) {
  std::string report = kDefaultHeader + kTitles;
  for (const std::string& row : rows) report += row;
  return report + expect::ZeroBox() + expect::kClosing;
}

// The bytes this process and its reaped children have read so far (the
// kernel's rchar count); false when the host does not count them.
bool ReadCharCount(uint64_t* count) {
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") {
      *count = value;
      return true;
    }
  }
  return false;
}

TEST(LargeLogEndToEnd, LastRecordsOfALogPastTwoAndFourGiB) {
  struct Case {
    std::string name;
    uint64_t records;
    std::string count;              // the second argument
    std::vector<std::string> rows;  // the listed rows, in report order
  };
  const std::vector<std::string> last_four(kTailRows.begin(), kTailRows.begin() + 4);
  std::vector<std::string> last_twelve = kTailRows;
  last_twelve.insert(last_twelve.end(), 7, kZeroRow);
  const std::vector<Case> cases = {
      {"past 2 GiB, last 4", kPast2GiB, "4", last_four},
      {"past 2 GiB, last 1", kPast2GiB, "1", {kTailRows[0]}},
      {"past 4 GiB, last 4", kPast4GiB, "4", last_four},
      // The eleventh record from the end straddles the 4 GiB mark.
      {"past 4 GiB, last 12", kPast4GiB, "12", last_twelve},
  };
  for (const Case& c : cases) {
    LargeLogInstallation bbs;
    const std::string refused = bbs.WriteLargeLog(c.records);
    if (!refused.empty()) GTEST_SKIP() << refused;
    const RunResult run = bbs.Run({"1", c.count});
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(AfterBanner(run.out),
              kGetting + kDefaultHeaderNote + kCollecting + "Ok\r\n")
        << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(bbs.Report(), ReportWith(c.rows)) << c.name;
  }
}

TEST(LargeLogEndToEnd, OnlyTheEndOfALogPastFourGiBIsRead) {
  uint64_t before = 0;
  if (!ReadCharCount(&before)) {
    GTEST_SKIP() << "this kernel keeps no read count in /proc/self/io";
  }
  LargeLogInstallation bbs;
  const std::string refused = bbs.WriteLargeLog(kPast4GiB);
  if (!refused.empty()) GTEST_SKIP() << refused;
  ASSERT_TRUE(ReadCharCount(&before));
  const RunResult run = bbs.Run({"1", "4"});
  uint64_t after = 0;
  ASSERT_TRUE(ReadCharCount(&after));
  EXPECT_EQ(run.exit_status, 0);
  // What the run read, its output pipes and (under an emulator) the
  // emulator's own loading included: well under a megabyte, against a
  // log of over 4 GiB.
  EXPECT_LT(after - before, uint64_t{1} << 20);
}

}  // namespace
}  // namespace quibtrak::test
