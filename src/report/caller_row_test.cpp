// The caller row as the report writes it, against the plain reference row
// (fuzz/caller_row_reference.h) over records built byte by byte at literal
// offsets: every length byte of every text field, every arrangement of "@"
// and code characters in the short fields, every flag combination, every
// node number and both sides of every edge of the size column.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/caller_row_reference.h"
#include "report/formatters.h"
#include "report/report.h"

namespace quibtrak {
namespace {

// Offsets of the caller record's fields, written out here rather than taken
// from the program's constants.
constexpr size_t kNode = 0, kHandle = 1, kLocation = 32, kTimeOn = 72, kTimeOff = 81,
                 kBaud = 97, kDown = 158, kUp = 162;

// A record like the BBS writes: Bob on node 1 at 14400, d and s set.
CallerRecord BobRecord() {
  CallerRecord r{};
  const auto put = [&r](size_t offset, const std::string& text) {
    r[offset] = static_cast<uint8_t>(text.size());
    std::memcpy(r.data() + offset + 1, text.data(), text.size());
  };
  r[kNode] = 1;
  put(kHandle, "Bob");
  put(kLocation, "Somewhere, XX");
  put(kTimeOn, "20:01:33");
  put(kTimeOff, "20:15:02");
  put(kBaud, "14400");
  r[142] = 1;
  r[151] = 1;
  r[kDown + 1] = 0x40;  // 16384
  return r;
}

// Stores v little-endian at record[offset].
void PutInt32(CallerRecord& record, size_t offset, int32_t v) {
  const auto bits = static_cast<uint32_t>(v);
  for (size_t i = 0; i < 4; ++i) {
    record[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
}

// Checks the program's row of record against the reference's.
void ExpectReferenceRow(const CallerRecord& record) {
  char room[kCallerRowRoom];
  std::memset(room, '#', sizeof room);
  const size_t length = FormatCallerRowInto(record.data(), room);
  const std::string expected = reference::CallerRow(record.data());
  ASSERT_EQ(std::string(room, length), expected);
}

TEST(CallerRowTest, TheBobRowIsTheReferenceRow) {
  const std::string row = reference::CallerRow(BobRecord().data());
  EXPECT_EQ(row, "14400 01 Bob" + std::string(12, ' ') + " Somewhere, XX" +
                     std::string(8, ' ') + " 20:01-20:15 (d---s-)   -    16kb");
  ExpectReferenceRow(BobRecord());
}

TEST(CallerRowTest, EveryLengthByteOfEveryTextField) {
  const size_t fields[] = {kHandle, kLocation, kTimeOn, kTimeOff, kBaud};
  for (const size_t offset : fields) {
    for (int length = 0; length < 256; ++length) {
      CallerRecord record = BobRecord();
      // Every byte after the length byte differs, so a wrong cut shows.
      for (size_t i = offset + 1; i < 170; ++i) {
        record[i] = static_cast<uint8_t>('A' + (i % 26));
      }
      record[offset] = static_cast<uint8_t>(length);
      SCOPED_TRACE("field at " + std::to_string(offset) + ", length " +
                   std::to_string(length));
      ExpectReferenceRow(record);
    }
  }
}

TEST(CallerRowTest, EveryArrangementOfCodeCharactersInTheShortFields) {
  // Five characters drawn from what display codes are made of, in every
  // order, in the baud field and in each time field, and spread over the
  // handle and the location.
  const char alphabet[] = {'@', 'X', 'x', '0', 'f', 'C', ':', ' ', 'g'};
  constexpr size_t kLetters = sizeof alphabet;
  std::string text(5, ' ');
  size_t count = 1;
  for (int i = 0; i < 5; ++i) count *= kLetters;
  for (size_t n = 0; n < count; ++n) {
    size_t k = n;
    for (char& c : text) {
      c = alphabet[k % kLetters];
      k /= kLetters;
    }
    CallerRecord record = BobRecord();
    for (const size_t offset : {kBaud, kTimeOn, kTimeOff}) {
      record[offset] = 5;
      std::memcpy(record.data() + offset + 1, text.data(), 5);
    }
    record[kHandle] = 15;
    for (size_t i = 0; i < 15; ++i) {
      record[kHandle + 1 + i] = static_cast<uint8_t>(text[(i + n) % 5]);
    }
    record[kLocation] = static_cast<uint8_t>(n % 22);
    for (size_t i = 0; i < 21; ++i) {
      record[kLocation + 1 + i] = static_cast<uint8_t>(text[i % 5]);
    }
    SCOPED_TRACE(text);
    ExpectReferenceRow(record);
  }
}

TEST(CallerRowTest, EveryFlagCombinationAndNodeNumber) {
  const uint8_t set_values[] = {1, 0x80, 0xFF};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (const uint8_t value : set_values) {
      CallerRecord record = BobRecord();
      const size_t flags[] = {142, 143, 144, 145, 146, 147, 148, 151};
      for (size_t i = 0; i < 8; ++i) record[flags[i]] = (bits >> i & 1) != 0 ? value : 0;
      // The bytes between the flags are not flags.
      record[149] = 0xFF;
      record[150] = 0xFF;
      record[kNode] = static_cast<uint8_t>(bits);
      SCOPED_TRACE(bits);
      ExpectReferenceRow(record);
    }
  }
}

TEST(CallerRowTest, BothSidesOfEveryEdgeOfTheSizeColumn) {
  std::vector<int32_t> sizes = {0, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max()};
  int64_t power = 1;
  for (int digits = 1; digits <= 10; ++digits) {
    power *= 10;  // 10^digits
    for (const int64_t v : {power - 1, power, power + 1, power / 10 * 2 - 1,
                            power / 10 * 5 + 12345 % power}) {
      for (const int64_t signed_v : {v, -v}) {
        if (signed_v >= std::numeric_limits<int32_t>::min() &&
            signed_v <= std::numeric_limits<int32_t>::max()) {
          sizes.push_back(static_cast<int32_t>(signed_v));
        }
      }
    }
  }
  for (const int32_t up : sizes) {
    CallerRecord record = BobRecord();
    PutInt32(record, kUp, up);
    PutInt32(record, kDown, static_cast<int32_t>(0u - static_cast<uint32_t>(up)));
    SCOPED_TRACE(up);
    ExpectReferenceRow(record);
  }
}

}  // namespace
}  // namespace quibtrak
