/*
 * Compares the formatters' output with exact texts. The row tests start from Plain(), change only
 * the fields under test, encode them into a record through RowOf and cut the wanted column out of
 * the finished row, so they rely on the column positions below. Sizes, grouped figures and masking
 * are also checked by direct calls, without a record. The totals box is compared line by line with
 * its colour codes, and then measured without them.
 */
#include "report/formatters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/bbs_records.h"
#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

// The report row FormatCallerRowInto writes for the caller `fields`.
std::string RowOf(const CallerFields& fields) {
  const std::string bytes = test::CallerBytes(fields);
  char room[kCallerRowRoom];
  // Only the returned length tells where the row ends; the buffer is not cleared first, and pieces
  // copied past the end of the row may remain in it.
  const size_t length =
      FormatCallerRowInto(reinterpret_cast<const uint8_t*>(bytes.data()), room);
  return std::string(room, length);
}

// A caller whose row has each column at a place of its own: the baud "28800",
// node 1, the times "20:01" and "20:15", no flag, no upload, no download.
CallerFields Plain() {
  CallerFields c;
  // The baud is not padded and a node can take three digits, so five characters here and a node
  // below 100 keep the later columns at the constants below.
  c.Baud = CountedString("28800");
  c.NodeNumber = 1;
  c.TimeOn = CountedString("20:01:33");
  c.TimeOff = CountedString("20:15:02");
  return c;
}

// Where the columns of Plain()'s row begin.
constexpr size_t kHandleColumn = 9;
// 9 + 15 for Handle + 1 separator.
constexpr size_t kLocationColumn = 25;
// 25 + 21 + 1 passes Location, and 11 + 1 more passes the two times.
constexpr size_t kActionsColumn = 59;
// 59 + 8 + 1 puts Up at 68, and 5 + 1 more puts Down at 74. This holds only while Up takes five
// characters.
constexpr size_t kDownColumn = 74;

TEST(FormattersTest, BaudColumnIsTheFirstFiveCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"28800", "28800"}, {"2400", "2400"}, {"115200", "11520"}, {"", ""}};
  for (const auto& [baud, expected] : cases) {
    CallerFields c = Plain();
    c.Baud = CountedString(baud);
    const std::string row = RowOf(c);
    // An empty baud leaves the separator at position 0, so the text before the first space is
    // empty too.
    EXPECT_EQ(row.substr(0, row.find(' ')), expected) << baud;
  }
}

TEST(FormattersTest, NodeColumnHasTwoDigitsAtLeast) {
  const std::pair<uint8_t, const char*> cases[] = {
      {7, "07"}, {0, "00"}, {12, "12"}, {123, "123"}, {255, "255"}};
  for (const auto& [n, expected] : cases) {
    CallerFields c = Plain();
    c.NodeNumber = n;
    const std::string row = RowOf(c);
    // The node starts at 6, after five characters of baud and a space; reading up to the next
    // space lets three digits show in full.
    EXPECT_EQ(row.substr(6, row.find(' ', 6) - 6), expected) << int{n};
  }
}

// The twenty-character text is cut in the 15-wide handle column but padded by one space in the
// 21-wide location column, so one text tests both.
TEST(FormattersTest, HandleAndLocationAreCutOrPaddedToTheirWidths) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const std::pair<std::string, std::string> cases[] = {
      {"Bob", "Bob" + std::string(12, ' ')},
      {twenty, twenty.substr(0, 15)},
      {twenty.substr(0, 15), twenty.substr(0, 15)},
      {"", std::string(15, ' ')},
  };
  for (const auto& [text, expected] : cases) {
    CallerFields c = Plain();
    c.Handle = CountedString(text);
    c.Location = CountedString(text);
    const std::string row = RowOf(c);
    // One character more than the column is read, so that a text running over its width would
    // spoil the separator and fail.
    EXPECT_EQ(row.substr(kHandleColumn, 16), expected + " ") << text;
    EXPECT_EQ(row.substr(kLocationColumn, 22),
              (text + std::string(21, ' ')).substr(0, 21) + " ")
        << text;
  }
}

// The actions column of a caller with the flags named in letters (as SetFlags
// takes them) set to value.
std::string ActionsOf(std::string_view letters, uint8_t value = 1) {
  CallerFields caller = Plain();
  test::SetFlags(caller, letters, value);
  return RowOf(caller).substr(kActionsColumn, 8);
}

// The last letter is shared: "c" wins over "w" when both flags are set, and either C flag gives
// it. The flag set by "x" shows as "r".
TEST(FormattersTest, ActionsColumn) {
  const std::pair<const char*, const char*> cases[] = {
      {"dsw", "(d---sw)"}, {"wc", "(-----c)"}, {"C", "(-----c)"},
      {"", "(------)"},    {"up", "(-up---)"}, {"x", "(---r--)"},
  };
  for (const auto& [letters, expected] : cases) {
    EXPECT_EQ(ActionsOf(letters), expected) << letters;
  }
  // Any value other than 0 counts as set, not just 1.
  EXPECT_EQ(ActionsOf("dupsxwCc", 0xFF), "(duprsc)");
}

// The unit follows from the length of the decimal text, sign included. -1234 has five characters,
// so dropping the last three leaves "-1" and gives " -1kb"; 1999999 is cut to "1.9mb", not rounded
// up to 2.0. From ten characters on the number stands whole, without a unit.
TEST(FormattersTest, SizeColumn) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "  -  "},
      {1, "  0kb"},
      {999, "  0kb"},
      {1000, "  1kb"},
      {654321, "654kb"},
      {999999, "999kb"},
      {1000000, "1.0mb"},
      {1234567, "1.2mb"},
      {1999999, "1.9mb"},
      {12345678, " 12mb"},
      {123456789, "123mb"},
      {1234567890, "1234567890"},
      {std::numeric_limits<int32_t>::max(), "2147483647"},
      {-5, "  0kb"},
      {-1234, " -1kb"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
  };
  for (const auto& [v, expected] : cases) {
    CallerFields c = Plain();
    c.Up = v;
    c.Down = v;
    const std::string row = RowOf(c);
    // Up begins at 68, six before Down. The rest of the row is compared in one piece, because a
    // ten-digit Up pushes Down to the right.
    EXPECT_EQ(row.substr(kDownColumn - 6), std::string(expected) + " " + expected) << v;
    char text[kMaxSizeText];
    // The returned pointer serves as the end of the range, so the text needs no terminating zero.
    EXPECT_EQ(std::string(text, AppendSizeText(text, v)), expected) << v;
  }
}

struct ThousandsCase {
  int64_t v;
  int16_t width;
  const char* expected;
};

// A text that fits gets width + 1 characters: "1,234,567" is exactly 9 long, so width 9 puts one
// space in front. "1,234,567,890" has 13 and stays as it is. The sign takes no part in the
// grouping, hence "-123" without a comma, and the smallest int64_t must work although its
// magnitude does not fit in an int64_t.
TEST(FormattersTest, FormatThousands) {
  const ThousandsCase cases[] = {
      {0, 9, "         0"},
      {1234, 9, "     1,234"},
      {999, 0, "999"},
      {1000, 0, "1,000"},
      {1234567, 0, "1,234,567"},
      {1234567, 9, " 1,234,567"},
      {1234567890, 9, "1,234,567,890"},
      {-123, 0, "-123"},
      {-1234, 0, "-1,234"},
      {-123456, 0, "-123,456"},
      {-1234, 9, "    -1,234"},
      {12345678901234, 0, "12,345,678,901,234"},
      {std::numeric_limits<int64_t>::min(), 0, "-9,223,372,036,854,775,808"},
      {std::numeric_limits<int64_t>::max(), 0, "9,223,372,036,854,775,807"},
      {5, -1, "5"},
  };
  for (const ThousandsCase& c : cases) {
    EXPECT_EQ(FormatThousands(c.v, c.width).View(), c.expected)
        << c.v << " in " << c.width;
  }
  // "4,000,000,000" has 13 characters, so three spaces bring it to 15 + 1.
  EXPECT_EQ(FormatThousands(4000000000, 15).Length(), 16u);
}

// `text` as MaskDisplayCodesIn leaves it.
std::string Masked(std::string text) {
  MaskDisplayCodesIn(text.data(), text.size());
  return text;
}

// A code is "@X" with two hex digits in either case, or a word between two "@". In "@A@B@" the
// middle "@" closes one code and begins the next, so it is masked as well, while the last begins
// nothing and stays. "@@" has no word, and "@X7" has neither a second digit nor a closing "@".
TEST(FormattersTest, MaskDisplayCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"@CLS@", "?CLS@"},       {"@X8F", "?X8F"},
      {"@x0a", "?x0a"},         {"Hi @X1Fthere", "Hi ?X1Fthere"},
      {"@XZZ", "@XZZ"},         {"@X7", "@X7"},
      {"bob@home", "bob@home"}, {"a@b@c", "a?b@c"},
      {"@A@B@", "?A?B@"},       {"@@", "@@"},
      {"@:@", "?:@"},           {"@ X@", "@ X@"},
      {"@X0@", "?X0@"},         {"no codes", "no codes"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Masked(text), expected) << text;
    // The same within the handle column, each text the caller typed masked
    // on its own.
    CallerFields c = Plain();
    c.Handle = CountedString(text);
    // The longest text above has 12 characters, so none of these codes is split by the cut at 15.
    EXPECT_EQ(RowOf(c).substr(kHandleColumn, 15),
              (expected + std::string(15, ' ')).substr(0, 15))
        << text;
  }
}

// The four lines as strings.
std::array<std::string, 4> BoxText(const DailyTotals& totals) {
  const std::array<CountedString, 4> box = FormatTotalsBox(totals);
  std::array<std::string, 4> text;
  for (size_t i = 0; i < 4; ++i) text[i] = std::string(box[i].View());
  return text;
}

// line without its "@Xhh" colour codes.
std::string WithoutColourCodes(const std::string& line) {
  std::string plain;
  for (size_t i = 0; i < line.size(); ++i) {
    // The code must lie wholly within the line. The two characters after "@X" are taken as they
    // come, without a check for hex digits.
    if (line.compare(i, 2, "@X") == 0 && i + 3 < line.size()) {
      // Together with the loop's own step this passes the four characters of the code.
      i += 3;
    } else {
      plain.push_back(line[i]);
    }
  }
  return plain;
}

// The zeros show the column widths: 15, 17 and 9 spaces in front of the digit mean widths of 15,
// 17 and 9 passed to FormatThousands, which adds one more character.
TEST(DailyTotalsTest, BoxOfZeros) {
  const std::array<std::string, 4> expected = {
      "@X01.---------v----------------------v------------------------v------"
      "-------------.",
      "@X01|@X06  today  @X01|@X06 UL: " + std::string(15, ' ') + "0 @X01|@X06 DL: " +
          std::string(17, ' ') + "0 @X01|@X06 calls: " + std::string(9, ' ') + "0 @X01|",
      "@X01|@X06yesterday@X01|@X06 UL: " + std::string(15, ' ') + "0 @X01|@X06 DL: " +
          std::string(17, ' ') + "0 @X01|@X06 calls: " + std::string(9, ' ') + "0 @X01|",
      "@X01`---------^----------------------^------------------------^------"
      "-------------'@X07",
  };
  EXPECT_EQ(BoxText(DailyTotals{}), expected);
}

TEST(DailyTotalsTest, FiguresAreGroupedAndRightAligned) {
  DailyTotals totals;
  totals.UpToday = 1234567;
  totals.DownToday = 4000000000;
  totals.CallsToday = 1234;
  totals.UpYesterday = -1;
  totals.DownYesterday = 999;
  totals.CallsYesterday = 12;
  const std::array<std::string, 4> box = BoxText(totals);
  EXPECT_EQ(box, test::TotalsBoxLines("1,234,567", "4,000,000,000", "1,234", "-1", "999",
                                      "12"));
  for (const std::string& line : box) {
    // Colour codes take no room on the screen, so the lines align only when their lengths match
    // without them.
    EXPECT_EQ(WithoutColourCodes(line).size(), 79u) << line;
  }
}

// 4000000000 is past the int32_t maximum of 2147483647, so a figure narrowed on its way to the box
// would come out wrong. Its 13 characters get three spaces in front in the 16-character column.
TEST(DailyTotalsTest, ASumPastTheNodesOwnRangeIsShownWhole) {
  DailyTotals totals;
  totals.UpToday = 4000000000;
  EXPECT_NE(BoxText(totals)[1].find(" UL:    4,000,000,000 @X01|"), std::string::npos);
}

}  // namespace
}  // namespace quibtrak
