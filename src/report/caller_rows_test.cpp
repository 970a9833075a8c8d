// The rows made from the caller log's blocks before the report exists:
// against the plain reference row (fuzz/caller_row_reference.h) of each
// record, the last record first, for counts on both sides of every block
// edge, over a log of records laid out byte by byte at literal offsets.
#include "report/caller_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/caller_row_reference.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

// Record `i` of the test log: every text field of a length that changes
// with `i` (past its column's width too), an "@" now and then, node numbers
// up to 255, flags and sizes of every kind.
std::string TestRecord(uint32_t i) {
  std::string r(170, '\0');
  const auto put = [&r, i](size_t offset, size_t room, const std::string& text) {
    const size_t length = text.size() < room ? text.size() : room;
    r[offset] = static_cast<char>(length);
    std::memcpy(&r[offset + 1], text.data(), length);
  };
  r[0] = static_cast<char>(i % 256);
  const std::string number = std::to_string(i);
  put(1, 30, std::string(i % 19, 'h') + number + (i % 7 == 0 ? "@X1F" : ""));
  put(32, 39, "loc " + number + std::string(i % 23, 'l'));
  put(72, 8, std::string("20:01:33").substr(0, i % 9));
  put(81, 8, std::string("21:15:02").substr(0, (i + 4) % 9));
  put(97, 44, std::string("14400 baud").substr(0, i % 11));
  for (size_t flag = 142; flag <= 151; ++flag) {
    r[flag] = static_cast<char>((i >> (flag - 142)) & 1);
  }
  const int32_t sizes[] = {0, 7, 999, 1000, 65432, 1234567, 98765432, 2000000000, -5};
  const int32_t down = sizes[i % 9];
  const int32_t up = sizes[(i / 9) % 9];
  for (size_t b = 0; b < 4; ++b) {
    r[158 + b] = static_cast<char>(static_cast<uint32_t>(down) >> (8 * b));
    r[162 + b] = static_cast<char>(static_cast<uint32_t>(up) >> (8 * b));
  }
  return r;
}

// The reference rows of records `first` to `end` - 1, the last first.
std::string ReferenceRows(uint32_t first, uint32_t end) {
  std::string rows;
  for (uint32_t i = end; i-- > first;) {
    const std::string record = TestRecord(i);
    rows += reference::CallerRow(reinterpret_cast<const uint8_t*>(record.data()));
    rows += "\r\n";
  }
  return rows;
}

// What LoadCallerRows made of a log.
struct Made {
  bool loaded = false;
  RunFailure failure;
  std::string rows;
};

// Writes a log of `records` test records and `extra` more bytes, and makes
// the rows of `count` callers from it.
Made MakeRows(uint32_t records, size_t extra, int32_t count) {
  test::ScratchDir scratch;
  std::string log;
  for (uint32_t i = 0; i < records; ++i) log += TestRecord(i);
  log += std::string(extra, 'x');
  test::WriteFile(scratch.Path("lastcall.dat"), log);
  Made made;
  RecordFile file;
  EXPECT_TRUE(OpenCallerLog(test::HostFiles(), CountedString(scratch.path() + "/"), file,
                            &made.failure))
      << made.failure;
  CallerRows rows;
  made.loaded = LoadCallerRows(file, count, rows, &made.failure);
  if (!made.loaded) {
    RunFailure ignored;
    static_cast<void>(file.Close(&ignored));
  }
  made.rows.resize(static_cast<size_t>(rows.Length()));
  EXPECT_TRUE(HostLoadBytes(rows.Store(), 0, reinterpret_cast<uint8_t*>(made.rows.data()),
                            made.rows.size()));
  rows.Release();
  return made;
}

TEST(CallerRowsTest, TheLastRecordsRowsLastFirstOnBothSidesOfEveryBlockEdge) {
  // Blocks of 385 records are read from the end of a 1000-record log.
  struct Case {
    int32_t count;
    uint32_t first;  // the first record listed
  };
  const Case cases[] = {{1, 999},   {384, 616}, {385, 615}, {386, 614}, {770, 230},
                        {771, 229}, {999, 1},   {1000, 0},  {1001, 0},  {32767, 0}};
  for (const Case& c : cases) {
    const Made made = MakeRows(1000, 0, c.count);
    ASSERT_TRUE(made.loaded) << c.count << ": " << made.failure;
    EXPECT_EQ(made.rows, ReferenceRows(c.first, 1000)) << c.count;
  }
}

TEST(CallerRowsTest, CountsThatListNobodyAndACutLastRecord) {
  struct Case {
    uint32_t records;
    size_t extra;  // bytes of a last record cut short
    int32_t count;
    bool loaded;
    std::string rows;
  };
  const Case cases[] = {
      {5, 0, 0, true, ""},
      {5, 0, -3, true, ""},
      {0, 0, 10, true, ""},
      // Fewer callers than the log holds: the cut record is not read.
      {5, 60, 2, true, ReferenceRows(3, 5)},
      // All of them: the cut record's read is error 100.
      {5, 60, 5, false, ""},
      {0, 60, 1, false, ""},
  };
  for (const Case& c : cases) {
    const Made made = MakeRows(c.records, c.extra, c.count);
    EXPECT_EQ(made.loaded, c.loaded) << c.records << "+" << c.extra << " " << c.count;
    if (!c.loaded) {
      EXPECT_EQ(made.failure.number, 100) << made.failure;
      continue;
    }
    EXPECT_EQ(made.rows, c.rows) << c.records << "+" << c.extra << " " << c.count;
  }
}

}  // namespace
}  // namespace quibtrak
