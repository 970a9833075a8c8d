#include "common/record_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ExitLikeChild;
using test::ScratchDir;
using test::WriteFile;

constexpr size_t kRecord = 170;

// count records of kRecord bytes, record i filled with the byte i % 251
// (a prime, so neighbouring blocks differ), followed by extra bytes 0xEE.
std::string NumberedRecords(size_t count, size_t extra = 0) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    bytes.append(kRecord, static_cast<char>(i % 251));
  }
  bytes.append(extra, '\xEE');
  return bytes;
}

class RecordFileTest : public ::testing::Test {
 protected:

  // Opens scratch_/name, failing the test when it does not open.
  void Open(RecordFile& file, const std::string& name) {
    int error_number = -1;
    std::string reason;
    ASSERT_TRUE(TryOpenRecordFile(file, scratch_.Path(name), kRecord,
                                  FileSite::kCallerLog, test::HostDrives(), &error_number,
                                  &reason))
        << reason;
  }

  ScratchDir scratch_;
};

using RecordFileDeathTest = RecordFileTest;

struct LengthCase {
  size_t bytes;
  uint64_t records;
  bool at_end_after_records;
};

TEST_F(RecordFileDeathTest, WholeRecordsThenEndOrAShortRead) {
  QUIBTRAK_SKIP_WITHOUT_FORK();
  const LengthCase cases[] = {
      {0, 0, true}, {100, 0, false}, {170, 1, true},
      {200, 1, false}, {340, 2, true},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + "-byte file");
    WriteFile(scratch_.Path("log"),
               NumberedRecords(c.records, c.bytes - c.records * kRecord));
    RecordFile file;
    Open(file, "log");
    EXPECT_EQ(RecordCount(file), c.records);
    EXPECT_EQ(AtEnd(file), c.bytes == 0);
    std::vector<uint8_t> record(kRecord);
    for (uint64_t i = 0; i < c.records; ++i) {
      ReadRecord(file, record.data());
      EXPECT_EQ(record, std::vector<uint8_t>(kRecord, static_cast<uint8_t>(i)));
    }
    EXPECT_EQ(AtEnd(file), c.at_end_after_records);
    if (!c.at_end_after_records) {
      EXPECT_EXIT(ExitLikeChild([&] { ReadRecord(file, record.data()); },
                                scratch_.path()),
                  ::testing::ExitedWithCode(100),
                  "quibtrak: .*log.*170-byte record.*"
                  "stdout: Runtime error 100 at 1100:0040\\.\r\n$");
    }
    CloseRecordFile(file);
  }
}

TEST_F(RecordFileTest, SeekAnywhereIncludingPastTheEnd) {
  WriteFile(scratch_.Path("log"), NumberedRecords(2));
  RecordFile file;
  Open(file, "log");
  std::vector<uint8_t> record(kRecord);

  SeekRecord(file, 5);
  EXPECT_TRUE(AtEnd(file));
  SeekRecord(file, 1);
  EXPECT_FALSE(AtEnd(file));
  ReadRecord(file, record.data());
  EXPECT_EQ(record[0], 1);
  EXPECT_TRUE(AtEnd(file));
  SeekRecord(file, 0);
  ReadRecord(file, record.data());
  EXPECT_EQ(record[kRecord - 1], 0);
  CloseRecordFile(file);
}

TEST_F(RecordFileTest, RecordsAcrossTheReadBlockBoundaryComeOutWhole) {
  // 1000 records are 170000 bytes: record 385 straddles the first 64 KiB.
  constexpr size_t kCount = 1000;
  static_assert(kCount * kRecord > 2 * kRecordReadBlock);
  WriteFile(scratch_.Path("log"), NumberedRecords(kCount));
  RecordFile file;
  Open(file, "log");
  ASSERT_EQ(RecordCount(file), kCount);
  std::vector<uint8_t> record(kRecord);
  for (size_t i = 0; i < kCount; ++i) {
    ReadRecord(file, record.data());
    ASSERT_EQ(record, std::vector<uint8_t>(kRecord, static_cast<uint8_t>(i % 251)))
        << "record " << i;
  }
  EXPECT_TRUE(AtEnd(file));

  // A seek drops what is buffered and reads from the new place.
  SeekRecord(file, 3);
  ReadRecord(file, record.data());
  EXPECT_EQ(record[0], 3);
  SeekRecord(file, 770);
  for (size_t i = 770; i < 775; ++i) {
    ReadRecord(file, record.data());
    ASSERT_EQ(record[0], i % 251) << "record " << i;
  }
  CloseRecordFile(file);
}

TEST_F(RecordFileDeathTest, ManyRecordsAtOnceAfterBufferedOnesOrShortOfThem) {
  constexpr size_t kCount = 1000;
  WriteFile(scratch_.Path("log"), NumberedRecords(kCount, 60));
  RecordFile file;
  Open(file, "log");
  std::vector<uint8_t> record(kRecord);
  // One record through the read block leaves the rest of the block
  // buffered; the next 900 come partly from it, partly straight from the
  // file.
  ReadRecord(file, record.data());
  EXPECT_EQ(record[0], 0);
  std::vector<uint8_t> many(900 * kRecord);
  ReadRecords(file, many.data(), 900);
  for (size_t i = 0; i < 900; ++i) {
    ASSERT_EQ(std::vector<uint8_t>(many.begin() + i * kRecord,
                                   many.begin() + (i + 1) * kRecord),
              std::vector<uint8_t>(kRecord, static_cast<uint8_t>((i + 1) % 251)))
        << "record " << i + 1;
  }
  ReadRecord(file, record.data());
  EXPECT_EQ(record[0], 901 % 251);
  // 98 whole records are left, and 60 bytes: 99 records are a short read.
  QUIBTRAK_SKIP_WITHOUT_FORK();
  EXPECT_EXIT(ExitLikeChild([&] { ReadRecords(file, many.data(), 99); },
                            scratch_.path()),
              ::testing::ExitedWithCode(100),
              "stdout: Runtime error 100 at 1100:0040\\.\r\n$");
  ReadRecords(file, many.data(), 98);
  EXPECT_EQ(many[97 * kRecord], (kCount - 1) % 251);
  EXPECT_FALSE(AtEnd(file));
  CloseRecordFile(file);
}

struct OpenFailureCase {
  const char* name;   // under the scratch directory
  int error_number;
};

TEST_F(RecordFileTest, OpenFailuresGiveTheDosErrorNumber) {
  scratch_.MakeDir("dir");
  const OpenFailureCase cases[] = {
      {"missing.dat", 2},
      {"nodir/missing.dat", 3},
      {"nodir/deeper/missing.dat", 3},
      {"dir", 5},
  };
  for (const OpenFailureCase& c : cases) {
    RecordFile file;
    int error_number = 0;
    std::string reason;
    EXPECT_FALSE(TryOpenRecordFile(file, scratch_.Path(c.name), kRecord,
                                   FileSite::kCallerLog, test::HostDrives(), &error_number,
                                   &reason));
    EXPECT_EQ(error_number, c.error_number) << c.name;
    EXPECT_NE(reason.find(scratch_.Path(c.name)), std::string::npos) << reason;
  }
}

TEST_F(RecordFileDeathTest, FailedOpenOfAFileThatMustExistEndsTheRun) {
  QUIBTRAK_SKIP_WITHOUT_FORK();
  const std::string name = scratch_.Path("missing.dat");
  EXPECT_EXIT(ExitLikeChild(
                  [&] {
                    RecordFile file;
                    OpenRecordFile(file, name, kRecord, FileSite::kNodeConfig,
                                   test::HostDrives());
                  },
                  scratch_.path()),
              ::testing::ExitedWithCode(2),
              "quibtrak: .*missing\\.dat.*"
              "stdout: Runtime error 002 at 1000:0010\\.\r\n$");
}

}  // namespace
}  // namespace quibtrak
