#include "report/formatters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/test_support.h"

namespace quibtrak {
namespace {

TEST(FormattersTest, CutToFive) {
  const std::pair<const char*, const char*> cases[] = {
      {"28800", "28800"}, {"2400", "2400"}, {"115200", "11520"}, {"", ""}};
  for (const auto& [baud, expected] : cases) {
    EXPECT_EQ(CutToFive(CountedString(baud)).View(), expected) << baud;
  }
}

TEST(FormattersTest, FormatTwoDigits) {
  const std::pair<uint16_t, const char*> cases[] = {
      {7, "07"}, {0, "00"}, {12, "12"}, {123, "123"}, {65535, "65535"}};
  for (const auto& [n, expected] : cases) {
    EXPECT_EQ(FormatTwoDigits(n).View(), expected) << n;
  }
}

TEST(FormattersTest, PadOrCut) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const std::pair<std::string, std::string> cases[] = {
      {"Bob", "Bob" + std::string(12, ' ')},
      {twenty, twenty.substr(0, 15)},
      {twenty.substr(0, 15), twenty.substr(0, 15)},
      {"", std::string(15, ' ')},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(PadOrCut(CountedString(text), 15).View(), expected) << text;
  }
  EXPECT_EQ(PadOrCut(CountedString("abc"), 0).View(), "");
}

// A caller with the flags named in letters (as SetFlags takes them) set to
// value.
CallerFields WithFlags(std::string_view letters, uint8_t value = 1) {
  CallerFields caller;
  test::SetFlags(caller, letters, value);
  return caller;
}

TEST(FormattersTest, FormatActions) {
  const std::pair<const char*, const char*> cases[] = {
      {"dsw", "(d---sw)"}, {"wc", "(-----c)"}, {"C", "(-----c)"},
      {"", "(------)"},    {"up", "(-up---)"}, {"x", "(---r--)"},
  };
  for (const auto& [letters, expected] : cases) {
    EXPECT_EQ(FormatActions(WithFlags(letters)).View(), expected) << letters;
  }
  EXPECT_EQ(FormatActions(WithFlags("dupsxwCc", 0xFF)).View(), "(duprsc)");
}

TEST(FormattersTest, FormatSize) {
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
    EXPECT_EQ(FormatSize(v).View(), expected) << v;
  }
}

struct ThousandsCase {
  int64_t v;
  int16_t width;
  const char* expected;
};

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
  EXPECT_EQ(FormatThousands(4000000000, 15).Length(), 16u);
}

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
    EXPECT_EQ(MaskDisplayCodes(CountedString(text)).View(), expected) << text;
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
    if (line.compare(i, 2, "@X") == 0 && i + 3 < line.size()) {
      i += 3;
    } else {
      plain.push_back(line[i]);
    }
  }
  return plain;
}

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
    EXPECT_EQ(WithoutColourCodes(line).size(), 79u) << line;
  }
}

TEST(DailyTotalsTest, ASumPastTheNodesOwnRangeIsShownWhole) {
  DailyTotals totals;
  totals.UpToday = 4000000000;
  EXPECT_NE(BoxText(totals)[1].find(" UL:    4,000,000,000 @X01|"), std::string::npos);
}

}  // namespace
}  // namespace quibtrak
