#include "common/record_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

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
    RunFailure failure;
    ASSERT_TRUE(file.Open(test::HostFiles(), scratch_.Path(name), kRecord,
                          FileSite::kCallerLog, &failure))
        << failure;
  }

  // Closes file, failing the test when the close fails.
  void Close(RecordFile& file) {
    RunFailure failure;
    EXPECT_TRUE(file.Close(&failure)) << failure;
  }

  ScratchDir scratch_;
};

// Expects failure to be a short read of the caller log: 100 at 1100:0040,
// the reason naming the file and the record size.
void ExpectShortRead(const RunFailure& failure) {
  EXPECT_EQ(failure.number, 100);
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "1100:0040");
  EXPECT_NE(failure.reason.View().find("log"), std::string_view::npos) << failure;
  EXPECT_NE(failure.reason.View().find("170-byte record"), std::string_view::npos)
      << failure;
}

struct LengthCase {
  size_t bytes;
  uint64_t records;
  bool at_end_after_records;
};

TEST_F(RecordFileTest, WholeRecordsThenEndOrAShortRead) {
  const LengthCase cases[] = {
      {0, 0, true}, {100, 0, false}, {170, 1, true}, {200, 1, false}, {340, 2, true},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + "-byte file");
    WriteFile(scratch_.Path("log"),
              NumberedRecords(c.records, c.bytes - c.records * kRecord));
    RecordFile file;
    Open(file, "log");
    EXPECT_EQ(file.RecordCount(), c.records);
    EXPECT_EQ(file.AtEnd(), c.bytes == 0);
    std::vector<uint8_t> record(kRecord);
    RunFailure failure;
    for (uint64_t i = 0; i < c.records; ++i) {
      ASSERT_TRUE(file.ReadRecord(record.data(), &failure)) << failure;
      EXPECT_EQ(record, std::vector<uint8_t>(kRecord, static_cast<uint8_t>(i)));
    }
    EXPECT_EQ(file.AtEnd(), c.at_end_after_records);
    if (!c.at_end_after_records) {
      EXPECT_FALSE(file.ReadRecord(record.data(), &failure));
      ExpectShortRead(failure);
    }
    Close(file);
  }
}

TEST_F(RecordFileTest, SeekAnywhereIncludingPastTheEnd) {
  WriteFile(scratch_.Path("log"), NumberedRecords(2));
  RecordFile file;
  Open(file, "log");
  std::vector<uint8_t> record(kRecord);
  RunFailure failure;

  ASSERT_TRUE(file.SeekRecord(5, &failure)) << failure;
  EXPECT_TRUE(file.AtEnd());
  ASSERT_TRUE(file.SeekRecord(1, &failure)) << failure;
  EXPECT_FALSE(file.AtEnd());
  ASSERT_TRUE(file.ReadRecord(record.data(), &failure)) << failure;
  EXPECT_EQ(record[0], 1);
  EXPECT_TRUE(file.AtEnd());
  ASSERT_TRUE(file.SeekRecord(0, &failure)) << failure;
  ASSERT_TRUE(file.ReadRecord(record.data(), &failure)) << failure;
  EXPECT_EQ(record[kRecord - 1], 0);
  Close(file);
}

TEST_F(RecordFileTest, RecordsAcrossTheReadBlockBoundaryComeOutWhole) {
  // 1000 records are 170000 bytes: record 385 straddles the first 64 KiB.
  constexpr size_t kCount = 1000;
  static_assert(kCount * kRecord > 2 * kRecordReadBlock);
  WriteFile(scratch_.Path("log"), NumberedRecords(kCount));
  RecordFile file;
  Open(file, "log");
  ASSERT_EQ(file.RecordCount(), kCount);
  std::vector<uint8_t> record(kRecord);
  RunFailure failure;
  for (size_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(file.ReadRecord(record.data(), &failure)) << failure;
    ASSERT_EQ(record, std::vector<uint8_t>(kRecord, static_cast<uint8_t>(i % 251)))
        << "record " << i;
  }
  EXPECT_TRUE(file.AtEnd());

  // A seek drops what is buffered and reads from the new place.
  ASSERT_TRUE(file.SeekRecord(3, &failure)) << failure;
  ASSERT_TRUE(file.ReadRecord(record.data(), &failure)) << failure;
  EXPECT_EQ(record[0], 3);
  ASSERT_TRUE(file.SeekRecord(770, &failure)) << failure;
  for (size_t i = 770; i < 775; ++i) {
    ASSERT_TRUE(file.ReadRecord(record.data(), &failure)) << failure;
    ASSERT_EQ(record[0], i % 251) << "record " << i;
  }
  Close(file);
}

TEST_F(RecordFileTest, ARecordLargerThanTheReadBlockIsReadWhole) {
  // Records of 70000 bytes: more than the read block holds.
  constexpr size_t kLarge = 70000;
  static_assert(kLarge > kRecordReadBlock);
  std::string bytes(kLarge, 'A');
  bytes.append(kLarge, 'B');
  bytes.append(100, 'C');
  WriteFile(scratch_.Path("large"), bytes);
  RecordFile file;
  RunFailure failure;
  ASSERT_TRUE(file.Open(test::HostFiles(), scratch_.Path("large"), kLarge,
                        FileSite::kNodeConfig, &failure))
      << failure;
  EXPECT_EQ(file.RecordCount(), 2u);
  std::vector<uint8_t> record(kLarge);
  ASSERT_TRUE(file.ReadRecord(record.data(), &failure)) << failure;
  EXPECT_EQ(record, std::vector<uint8_t>(kLarge, 'A'));
  ASSERT_TRUE(file.ReadRecord(record.data(), &failure)) << failure;
  EXPECT_EQ(record, std::vector<uint8_t>(kLarge, 'B'));
  EXPECT_FALSE(file.AtEnd());
  EXPECT_FALSE(file.ReadRecord(record.data(), &failure));
  EXPECT_EQ(failure.number, 100);
  EXPECT_EQ(FormatErrorSite(failure.site).View(), "1000:0040");
  EXPECT_NE(failure.reason.View().find("70000-byte record"), std::string_view::npos)
      << failure;
  EXPECT_TRUE(file.Close(&failure)) << failure;
}

// The first byte of record index of store.
uint8_t FirstByteOf(const HostRecordStore& store, uint64_t index) {
  uint8_t byte = 0;
  EXPECT_TRUE(HostLoadBytes(store, index * kRecord, &byte, 1));
  return byte;
}

TEST_F(RecordFileTest, ManyRecordsAtOnceAfterBufferedOnesOrShortOfThem) {
  constexpr size_t kCount = 1000;
  WriteFile(scratch_.Path("log"), NumberedRecords(kCount, 60));
  RecordFile file;
  Open(file, "log");
  std::vector<uint8_t> record(kRecord);
  RunFailure failure;
  HostRecordStore store;
  ASSERT_TRUE(HostReserveRecords(store, kRecord, 901, 0));
  // One record through the read block leaves the rest of the block
  // buffered; the next 900 come partly from it, partly straight from the
  // file, and go after a first record kept in the store.
  ASSERT_TRUE(file.ReadRecord(record.data(), &failure)) << failure;
  EXPECT_EQ(record[0], 0);
  EXPECT_TRUE(HostStoreBytes(store, 0, record.data(), kRecord));
  ASSERT_TRUE(file.ReadRecordsIntoStore(store, kRecord, 900, &failure)) << failure;
  std::vector<uint8_t> stored(kRecord);
  for (size_t i = 0; i <= 900; ++i) {
    EXPECT_TRUE(HostLoadBytes(store, i * kRecord, stored.data(), kRecord));
    ASSERT_EQ(stored, std::vector<uint8_t>(kRecord, static_cast<uint8_t>(i % 251)))
        << "record " << i;
  }
  ASSERT_TRUE(file.ReadRecord(record.data(), &failure)) << failure;
  EXPECT_EQ(record[0], 901 % 251);
  // 98 whole records are left, and 60 bytes: 99 records are a short read.
  EXPECT_FALSE(file.ReadRecordsIntoStore(store, 0, 99, &failure));
  ExpectShortRead(failure);
  HostReleaseRecords(store);
  Close(file);

  // The same 98 records and no more, read from a fresh open.
  RecordFile again;
  Open(again, "log");
  ASSERT_TRUE(again.SeekRecord(902, &failure)) << failure;
  ASSERT_TRUE(HostReserveRecords(store, kRecord, 98, 0));
  ASSERT_TRUE(again.ReadRecordsIntoStore(store, 0, 98, &failure)) << failure;
  EXPECT_EQ(FirstByteOf(store, 97), (kCount - 1) % 251);
  EXPECT_FALSE(again.AtEnd());
  HostReleaseRecords(store);
  Close(again);
}

struct OpenFailureCase {
  const char* name;  // under the scratch directory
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
    RunFailure failure;
    EXPECT_FALSE(file.Open(test::HostFiles(), scratch_.Path(c.name), kRecord,
                           FileSite::kNodeStats, &failure));
    EXPECT_EQ(failure.number, c.error_number) << c.name;
    EXPECT_EQ(FormatErrorSite(failure.site).View(), "1200:0010") << c.name;
    EXPECT_NE(failure.reason.View().find(scratch_.Path(c.name)), std::string_view::npos)
        << failure;
  }
}

}  // namespace
}  // namespace quibtrak
