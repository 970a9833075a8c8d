// The three record layouts read from records built of literal bytes: each
// case lays its bytes over a record of one fill byte at offsets written out
// here, decodes the record with the program's reader and checks every field
// the program uses. Neighbouring fields hold different values, so a field
// read one byte off or from its neighbour's place fails.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bbsfiles/caller_log.h"
#include "bbsfiles/node_config.h"
#include "bbsfiles/node_stats.h"

namespace quibtrak {
namespace {

// Bytes laid over a record at an offset.
using Placed = std::vector<std::pair<size_t, std::string>>;

// size bytes of fill with placed laid over them in order.
std::string Build(size_t size, char fill, const Placed& placed) {
  std::string bytes(size, fill);
  for (const auto& [offset, piece] : placed) {
    EXPECT_LE(offset + piece.size(), size) << "piece at " << offset;
    bytes.replace(offset, piece.size(), piece);
  }
  return bytes;
}

// The record type R holding bytes (of exactly its size).
template <typename R>
R RecordOf(const std::string& bytes) {
  R record{};
  EXPECT_EQ(bytes.size(), record.size());
  for (size_t i = 0; i < record.size() && i < bytes.size(); ++i) {
    record[i] = static_cast<uint8_t>(bytes[i]);
  }
  return record;
}

// The bytes given as numbers.
std::string Bytes(std::initializer_list<uint8_t> bytes) {
  std::string text;
  for (uint8_t byte : bytes) text.push_back(static_cast<char>(byte));
  return text;
}

// text as its length byte and characters.
std::string Counted(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + text;
}

// n characters "a" to "z" over and over, from the letter first.
std::string Letters(size_t n, char first = 'a') {
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text.push_back(static_cast<char>('a' + (first - 'a' + i) % 26));
  }
  return text;
}

// ---------------------------------------------------------------------------
// Caller record: 170 bytes.

struct CallerCase {
  const char* name;
  char fill;
  Placed placed;
  uint8_t node;
  std::string handle, location, time_on, time_off, baud;
  std::array<uint8_t, 8> flags;  // D U P R W C1 C2 S
  int32_t down, up;
};

// The case whose length bytes claim more than their rooms: every byte of
// the record is known, so the texts that run on can be written out.
CallerCase RunningOnCase() {
  // Laid out by hand: the bytes placed and the fields read, as the record lays them out.
  // clang-format off
  const Placed placed = {
      {0, Bytes({0x09})},
      {1, "\x28" + Letters(30)},  // 40 characters: on over Location
      {32, Counted("Town")},
      {72, "\x0C" "10:00:00"},    // 12: on over TimeOff's length byte
      {81, Counted("10:30:00")},
      {97, "\xFF" "28800"},       // 255: on to the record's end
      {142, "\x21\x22\x23\x24\x25\x26\x27"},
      {151, Bytes({0x28})},
      {158, Bytes({0x10, 0x00, 0x00, 0x00})},
      {162, Bytes({0x20, 0x00, 0x00, 0x00})},
  };
  const std::string bytes = Build(170, '\0', placed);
  return {"length bytes past their rooms read on", '\0', placed, 9,
          Letters(30) + "\x04" "Town" + std::string(5, '\0'), "Town",
          "10:00:00\x08" "10:", "10:30:00",
          bytes.substr(98), {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28},
          16, 32};
  // clang-format on
}

TEST(RecordLayoutTest, CallerRecordFieldsComeFromTheirOwnBytes) {
  // Laid out by hand: one case a block, as the record lays them out.
  // clang-format off
  const std::vector<CallerCase> cases = {
      {"each field its own value", '\0',
       {{0, Bytes({0x07})},
        {1, Counted("Bob")},
        {32, Counted("Somewhere, XX")},
        {72, Counted("20:01:33")},
        {81, Counted("20:15:02")},
        {97, Counted("14400")},
        {142, "\x01\x02\x03\x04\x05\x06\x07"},
        {151, Bytes({0x08})},
        {158, Bytes({0x04, 0x03, 0x02, 0x01})},
        {162, Bytes({0xFE, 0xFF, 0xFF, 0xFF})}},
       7, "Bob", "Somewhere, XX", "20:01:33", "20:15:02", "14400",
       {1, 2, 3, 4, 5, 6, 7, 8}, 0x01020304, -2},
      {"unread bytes 0xFF", '\xFF',
       {{0, std::string(1, '\0')},
        {1, Counted("Al")},
        {32, Counted("")},
        {72, Counted("1:2")},
        {81, Counted("")},
        {97, Counted("2400")},
        {142, "\x80\x40\x20\x10\x08\x04\x02"},
        {151, Bytes({0x01})},
        {158, Bytes({0x00, 0x00, 0x00, 0x80})},
        {162, Bytes({0xFF, 0xFF, 0xFF, 0x7F})}},
       0, "Al", "", "1:2", "", "2400",
       {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, INT32_MIN, INT32_MAX},
      {"texts filling their rooms", '\0',
       {{0, Bytes({0xFF})},
        {1, Counted(Letters(30))},
        {32, Counted(Letters(39, 'n'))},
        {72, Counted("23:59:59")},
        {81, Counted("00:00:01 Sunday")},
        {97, Counted(Letters(44, 'k'))},
        {142, "\x08\x07\x06\x05\x04\x03\x02"},
        {151, Bytes({0x01})},
        {158, Bytes({0x00, 0x01, 0x00, 0x00})},
        {162, Bytes({0x00, 0x00, 0x01, 0x00})}},
       255, Letters(30), Letters(39, 'n'), "23:59:59", "00:00:01 Sunday",
       Letters(44, 'k'), {8, 7, 6, 5, 4, 3, 2, 1}, 256, 65536},
      RunningOnCase(),
  };
  // clang-format on
  const char* const flag_names[] = {"FlagD", "FlagU",  "FlagP",  "FlagR",
                                    "FlagW", "FlagC1", "FlagC2", "FlagS"};
  for (const CallerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CallerFields read =
        DecodeCallerRecord(RecordOf<CallerRecord>(Build(170, c.fill, c.placed)));
    EXPECT_EQ(read.NodeNumber, c.node) << "NodeNumber";
    EXPECT_EQ(read.Handle.View(), c.handle) << "Handle";
    EXPECT_EQ(read.Location.View(), c.location) << "Location";
    EXPECT_EQ(read.TimeOn.View(), c.time_on) << "TimeOn";
    EXPECT_EQ(read.TimeOff.View(), c.time_off) << "TimeOff";
    EXPECT_EQ(read.Baud.View(), c.baud) << "Baud";
    const std::array<uint8_t, 8> flags = {read.FlagD,  read.FlagU, read.FlagP,
                                          read.FlagR,  read.FlagW, read.FlagC1,
                                          read.FlagC2, read.FlagS};
    for (size_t i = 0; i < flags.size(); ++i) {
      EXPECT_EQ(flags[i], c.flags[i]) << flag_names[i];
    }
    EXPECT_EQ(read.Down, c.down) << "Down";
    EXPECT_EQ(read.Up, c.up) << "Up";
  }
}

// ---------------------------------------------------------------------------
// Node configuration: 10000 bytes.

TEST(RecordLayoutTest, NodeConfigFieldsComeFromTheirOwnBytes) {
  struct Case {
    const char* name;
    char fill;
    Placed placed;
    std::string data_path;
    uint8_t node_count;
  };
  const std::string longest = Letters(255);
  // Laid out by hand: one case a block, as the record lays them out.
  // clang-format off
  const Case cases[] = {
      {"a data directory and three nodes", '\0',
       {{174, "\x0C" "C:\\BBS\\DATA\\"}, {1539, Bytes({0x03})}}, "C:\\BBS\\DATA\\", 3},
      {"empty path and no node among bytes 0xFF", '\xFF',
       {{174, std::string(1, '\0')}, {1539, std::string(1, '\0')}}, "", 0},
      {"the longest path and 255 nodes among spaces", ' ',
       {{174, "\xFF" + longest}, {1539, Bytes({0xFF})}}, longest, 255},
      {"neighbouring bytes set apart", '\0',
       {{173, Bytes({0x05})}, {174, "\x02" "D:"}, {177, Bytes({0x09})}, {1538, Bytes({0x07})},
        {1539, Bytes({0x01})}, {1540, Bytes({0x02})}},
       "D:", 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeConfigFields read =
        DecodeNodeConfig(RecordOf<NodeConfigRecord>(Build(10000, c.fill, c.placed)));
    EXPECT_EQ(read.DataPath.View(), c.data_path) << "DataPath";
    EXPECT_EQ(read.NodeCount, c.node_count) << "NodeCount";
  }
}

// ---------------------------------------------------------------------------
// Node statistics: 350 bytes.

TEST(RecordLayoutTest, NodeStatsFieldsComeFromTheirOwnBytes) {
  struct Case {
    const char* name;
    char fill;
    Placed placed;
    std::string date;
    int16_t calls_today;
    int32_t down_today, up_today;
    int16_t calls_yesterday;
    int32_t down_yesterday, up_yesterday;
  };
  // Laid out by hand: one case a block, as the record lays them out.
  // clang-format off
  const Case cases[] = {
      {"each figure its own value", '\0',
       {{0, "\x08" "01-05-96"},
        {10, Bytes({0x01, 0x02})},
        {18, Bytes({0x11, 0x22, 0x33, 0x04})},
        {22, Bytes({0x55, 0x66, 0x77, 0x08})},
        {104, Bytes({0x03, 0x04})},
        {114, Bytes({0x99, 0xAA, 0xBB, 0x0C})},
        {118, Bytes({0xDD, 0xEE, 0xFF, 0x0E})}},
       "01-05-96", 0x0201, 0x04332211, 0x08776655, 0x0403, 0x0CBBAA99, 0x0EFFEEDD},
      {"unread bytes 0xFF", '\xFF',
       {{0, "\x08" "12-31-99"},
        {10, Bytes({0xFE, 0xFF})},
        {18, Bytes({0x00, 0x00, 0x00, 0x80})},
        {22, Bytes({0x01, 0x00, 0x00, 0x00})},
        {104, Bytes({0x00, 0x80})},
        {114, Bytes({0xFF, 0xFF, 0xFF, 0x7F})},
        {118, Bytes({0xFD, 0xFF, 0xFF, 0xFF})}},
       "12-31-99", -2, INT32_MIN, 1, INT16_MIN, INT32_MAX, -3},
      {"a date filling its room, small figures", '\0',
       {{0, "\x09" "03-09-199"},
        {10, Bytes({0x05, 0x00})},
        {18, Bytes({0x06, 0x00, 0x00, 0x00})},
        {22, Bytes({0x07, 0x00, 0x00, 0x00})},
        {104, Bytes({0x08, 0x00})},
        {114, Bytes({0x09, 0x00, 0x00, 0x00})},
        {118, Bytes({0x0A, 0x00, 0x00, 0x00})}},
       "03-09-199", 5, 6, 7, 8, 9, 10},
      {"a date length past its room reads on", '\0',
       {{0, "\x0C" "01-05-96\x20"},
        {10, Bytes({0x31, 0x32})},
        {18, Bytes({0x01, 0x00, 0x00, 0x00})},
        {22, Bytes({0x02, 0x00, 0x00, 0x00})},
        {104, Bytes({0x03, 0x00})},
        {114, Bytes({0x04, 0x00, 0x00, 0x00})},
        {118, Bytes({0x05, 0x00, 0x00, 0x00})}},
       std::string("01-05-96\x20" "12\x00", 12), 0x3231, 1, 2, 3, 4, 5},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeStatsFields read =
        DecodeNodeStats(RecordOf<NodeStatsRecord>(Build(350, c.fill, c.placed)));
    EXPECT_EQ(read.StatsDate.View(), c.date) << "StatsDate";
    EXPECT_EQ(read.CallsToday, c.calls_today) << "CallsToday";
    EXPECT_EQ(read.DownToday, c.down_today) << "DownToday";
    EXPECT_EQ(read.UpToday, c.up_today) << "UpToday";
    EXPECT_EQ(read.CallsYesterday, c.calls_yesterday) << "CallsYesterday";
    EXPECT_EQ(read.DownYesterday, c.down_yesterday) << "DownYesterday";
    EXPECT_EQ(read.UpYesterday, c.up_yesterday) << "UpYesterday";
  }
}

}  // namespace
}  // namespace quibtrak
