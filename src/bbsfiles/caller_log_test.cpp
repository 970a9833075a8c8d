#include "bbsfiles/caller_log.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/bbs_records.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

using test::ScratchDir;
using test::WriteFile;

// A caller whose every flag holds a value of its own.
CallerFields SampleCaller() {
  CallerFields c = test::Caller(7, "Bob", "Somewhere, XX", "20:01:33", "20:15:02",
                                "14400", "", -2, 0x01020304);
  const std::pair<char, uint8_t> flags[] = {{'d', 1}, {'u', 2}, {'p', 3}, {'x', 4},
                                            {'w', 5}, {'C', 6}, {'c', 8}, {'s', 9}};
  for (const auto& [letter, value] : flags) {
    test::SetFlags(c, std::string_view(&letter, 1), value);
  }
  return c;
}

// The texts of caller, in record order.
std::vector<std::string> Texts(const CallerFields& c) {
  return {std::string(c.Handle.View()), std::string(c.Location.View()),
          std::string(c.TimeOn.View()), std::string(c.TimeOff.View()),
          std::string(c.Baud.View())};
}

// The numbers of caller, in record order: the node, the flags D, U, P, R, W,
// C1, C2 and S, the kilobytes down and up.
std::vector<int64_t> Numbers(const CallerFields& c) {
  return {c.NodeNumber, c.FlagD,  c.FlagU, c.FlagP, c.FlagR, c.FlagW,
          c.FlagC1,     c.FlagC2, c.FlagS, c.Down,  c.Up};
}

TEST(CallerRecordTest, EncodeStoresFieldsAtTheirOffsetsAndDecodeReadsThem) {
  CallerRecord record;
  record.fill(0xAA);
  EncodeCallerRecord(SampleCaller(), record);

  EXPECT_EQ(record[0], 7);
  EXPECT_EQ(record[1], 3);
  EXPECT_EQ(record[2], 'B');
  EXPECT_EQ(record[32], 13);
  EXPECT_EQ(record[72], 8);
  EXPECT_EQ(record[81], 8);
  EXPECT_EQ(record[97], 5);
  EXPECT_EQ(record[98], '1');
  EXPECT_EQ(record[142], 1);
  EXPECT_EQ(record[148], 8);
  EXPECT_EQ(record[151], 9);
  const uint8_t down[] = {0x04, 0x03, 0x02, 0x01};
  const uint8_t up[] = {0xFE, 0xFF, 0xFF, 0xFF};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(record[158 + i], down[i]) << i;
    EXPECT_EQ(record[162 + i], up[i]) << i;
  }
  // Bytes the program does not use stay as they were.
  for (size_t unused : {5u, 149u, 150u, 152u, 157u, 166u, 169u}) {
    EXPECT_EQ(record[unused], 0xAA) << unused;
  }

  const CallerFields back = DecodeCallerRecord(record);
  EXPECT_EQ(Texts(back), (std::vector<std::string>{"Bob", "Somewhere, XX", "20:01:33",
                                                   "20:15:02", "14400"}));
  EXPECT_EQ(Numbers(back),
            (std::vector<int64_t>{7, 1, 2, 3, 4, 5, 6, 8, 9, 0x01020304, -2}));
}

TEST(CallerRecordTest, OversizedLengthByteRunsToTheRecordEnd) {
  CallerRecord record;
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i);
  record[kHandleOffset] = 255;
  const CountedString handle = DecodeCallerRecord(record).Handle;
  // Everything after the length byte: bytes 2 to 169.
  ASSERT_EQ(handle.Length(), kCallerRecordSize - kHandleOffset - 1);
  EXPECT_EQ(handle.CodeAt(0), 2);
  EXPECT_EQ(handle.CodeAt(handle.Length() - 1), 169);
}

// A stack of records identified by their node number byte.
TEST(CallerStackTest, LastPushedComesOffFirst) {
  CallerList stack;
  EXPECT_TRUE(stack.IsEmpty());
  CallerRecord record{};
  RunFailure failure;
  for (uint8_t n : {1, 2, 3}) {
    record[0] = n;
    ASSERT_TRUE(stack.Push(record, &failure)) << failure;
  }
  std::vector<int> popped;
  while (!stack.IsEmpty()) {
    ASSERT_TRUE(stack.Pop(record, &failure)) << failure;
    popped.push_back(record[0]);
  }
  EXPECT_EQ(popped, (std::vector<int>{3, 2, 1}));

  ASSERT_TRUE(stack.Push(record, &failure)) << failure;
  stack.Clear();
  EXPECT_TRUE(stack.IsEmpty());
  stack.Release();
  EXPECT_TRUE(stack.IsEmpty());
}

// Enough records that the stack outgrows its first blocks, the last ones
// large (over 1 MiB); every record keeps all its 170 bytes.
TEST(CallerStackTest, GrowsAndKeepsEveryByteOfEveryRecord) {
  constexpr int kCount = 9000;
  CallerList stack;
  CallerRecord record{};
  RunFailure failure;
  for (int i = 0; i < kCount; ++i) {
    for (size_t b = 0; b < record.size(); ++b) {
      record[b] = static_cast<uint8_t>(i * 7 + b);
    }
    ASSERT_TRUE(stack.Push(record, &failure)) << failure;
  }
  EXPECT_EQ(stack.Size(), static_cast<uint64_t>(kCount));
  for (int i = kCount - 1; i >= 0; --i) {
    ASSERT_TRUE(stack.Pop(record, &failure)) << failure;
    for (size_t b = 0; b < record.size(); ++b) {
      ASSERT_EQ(record[b], static_cast<uint8_t>(i * 7 + b)) << i << " byte " << b;
    }
  }
  EXPECT_TRUE(stack.IsEmpty());
  stack.Release();
}

// What opening the log and loading callers from it gave back.
struct Loaded {
  bool log_opened = false;  // whether OpenCallerLog opened the log
  bool loaded = false;      // LoadCallers' result
  RunFailure failure;       // why it failed, when it did
  std::vector<int> popped;  // node numbers as they came off the stack
};

// A data directory with a caller log of numbered records.
class LoadCallersTest : public ::testing::Test {
 protected:
  // Writes a log of records callers (NodeNumber 0, 1, ...) and extra bytes.
  void WriteLog(int records, size_t extra_bytes) {
    std::vector<CallerFields> callers(static_cast<size_t>(records));
    for (int i = 0; i < records; ++i) {
      callers[static_cast<size_t>(i)].NodeNumber = static_cast<uint8_t>(i);
      callers[static_cast<size_t>(i)].Handle = CountedString("caller");
    }
    WriteFile(scratch_.Path("lastcall.dat"),
              test::LogBytes(callers) + std::string(extra_bytes, '\x55'));
  }

  // Opens the log and loads number callers from it, as the run does; pops
  // whatever the stack got and releases it.
  Loaded Load(int32_t number) {
    Loaded result;
    RecordFile file;
    result.log_opened =
        OpenCallerLog(test::HostFiles(), DataPath(), file, &result.failure);
    if (!result.log_opened) return result;
    CallerList stack;
    result.loaded = LoadCallers(file, number, stack, &result.failure);
    if (!result.loaded) {
      // A failed load leaves the log open.
      RunFailure ignored;
      static_cast<void>(file.Close(&ignored));
    }
    CallerRecord record;
    while (!stack.IsEmpty()) {
      RunFailure failure;
      EXPECT_TRUE(stack.Pop(record, &failure)) << failure;
      result.popped.push_back(DecodeCallerRecord(record).NodeNumber);
    }
    stack.Release();
    return result;
  }

  CountedString DataPath() const { return CountedString(scratch_.path() + "/"); }

  ScratchDir scratch_;
};

struct LoadCase {
  int records;
  size_t extra_bytes;
  int32_t number;
  std::vector<int> popped;
};

TEST_F(LoadCallersTest, PushesTheLastCallersSoThatTheLastComesOffFirst) {
  const std::vector<int> all = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const LoadCase cases[] = {
      {10, 0, 3, {9, 8, 7}},  {10, 0, 1, {9}},
      {10, 0, 10, all},       {10, 0, 50, all},
      {10, 0, 0, {}},         {10, 0, -5, {}},
      {0, 0, 3, {}},          {0, 0, 0, {}},
      {5, 150, 3, {4, 3, 2}}, {5, 150, 4, {4, 3, 2, 1}},
      {0, 100, -1, {}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records + " +
                 std::to_string(c.extra_bytes) + " bytes, asking " +
                 std::to_string(c.number));
    WriteLog(c.records, c.extra_bytes);
    const Loaded result = Load(c.number);
    EXPECT_TRUE(result.loaded) << result.failure;
    EXPECT_TRUE(result.log_opened);
    EXPECT_EQ(result.popped, c.popped);
  }
}

// Counts at the ends of the 32-bit range: a negative one reads nothing, a
// large one all of the log from its start.
TEST_F(LoadCallersTest, CountsAtTheEndsOfTheRangeListNobodyOrEveryone) {
  const std::vector<int> all = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const LoadCase cases[] = {
      {10, 0, -30000000, {}},
      {10, 0, std::numeric_limits<int32_t>::min(), {}},
      {0, 100, std::numeric_limits<int32_t>::min(), {}},
      {10, 0, std::numeric_limits<int32_t>::max(), all},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, asking " +
                 std::to_string(c.number));
    WriteLog(c.records, c.extra_bytes);
    const Loaded result = Load(c.number);
    EXPECT_TRUE(result.loaded) << result.failure;
    EXPECT_EQ(result.popped, c.popped);
  }
}

struct ShortLogCase {
  int records;
  size_t extra_bytes;
  int32_t number;
};

TEST_F(LoadCallersTest, ReadingIntoAPartialRecordFailsWithAShortRead) {
  const ShortLogCase cases[] = {{5, 150, 9}, {5, 150, 5}, {0, 100, 0}};
  for (const ShortLogCase& c : cases) {
    SCOPED_TRACE(c.number);
    WriteLog(c.records, c.extra_bytes);
    const Loaded result = Load(c.number);
    EXPECT_FALSE(result.loaded);
    // The log did open: this failure ends the run.
    EXPECT_TRUE(result.log_opened);
    EXPECT_EQ(result.failure.number, 100);
    EXPECT_EQ(FormatErrorSite(result.failure.site).View(), "1100:0040");
    EXPECT_NE(result.failure.reason.View().find("lastcall.dat"), std::string_view::npos)
        << result.failure;
  }
}

TEST_F(LoadCallersTest, MissingLogIsReportedNotFatal) {
  const Loaded result = Load(3);
  EXPECT_FALSE(result.loaded);
  EXPECT_FALSE(result.log_opened);
  EXPECT_TRUE(result.popped.empty());
  EXPECT_EQ(result.failure.number, 2);
  EXPECT_NE(result.failure.reason.View().find(scratch_.Path("lastcall.dat")),
            std::string_view::npos)
      << result.failure;
}

}  // namespace
}  // namespace quibtrak
