/*
 * Checks ParseDisplayFile against a table of inputs and the exact segment lists expected from
 * them. The expected lists are built with small helpers named after the segment kinds and compared
 * with Segment's own equality, so merging of adjacent text counts as well as content. The PrintTo
 * overloads are found by googletest and make a failed comparison readable.
 */
#include "view/display_codes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

namespace quibtrak::view {

// Shows a segment readably in test failure messages.
void PrintTo(const Segment& segment, std::ostream* os) {
  // This overload stands outside the unnamed namespace because argument-dependent lookup searches
  // Segment's own namespace and would not find it in there.
  switch (segment.kind) {
    case Segment::Kind::kText:
      *os << "Text(" << testing::PrintToString(segment.text) << ")";
      break;
    // The attribute is widened to int since a uint8_t would be streamed as a character; std::dec
    // then restores the stream for whatever is printed next.
    case Segment::Kind::kColor:
      *os << "Color(0x" << std::hex << int{segment.attribute} << std::dec << ")";
      break;
    case Segment::Kind::kClearScreen:
      *os << "ClearScreen()";
      break;
  }
}

namespace {

// The helpers leave the fields their kind does not use at the defaults, because equality compares
// every field.
Segment Text(std::string text) {
  return Segment{Segment::Kind::kText, std::move(text), 0};
}
Segment Color(uint8_t attribute) { return Segment{Segment::Kind::kColor, "", attribute}; }
Segment ClearScreen() { return Segment{Segment::Kind::kClearScreen, "", 0}; }

// The input is a std::string so that a case can hold a NUL byte, given with an explicit length.
struct ParseCase {
  const char* name;
  std::string input;
  std::vector<Segment> want;
};

// Names the case in test output.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ViewCodes : public testing::TestWithParam<ParseCase> {};

TEST_P(ViewCodes, Parses) {
  EXPECT_EQ(ParseDisplayFile(GetParam().input), GetParam().want);
}

// In "@X@X07x" no colour starts at the first "@", so "@" and "X" become text one byte at a time
// and "@X07" is then recognised at index 2. In the last case the control byte breaks the code and
// is dropped, and the remaining "@X07" is not scanned again. Its literal is split because "\x017"
// would be read as one hexadecimal escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewCodes,
    testing::Values(
        ParseCase{"Empty", "", {}}, ParseCase{"PlainText", "Hello", {Text("Hello")}},
        ParseCase{"ColorBetweenText", "a@X1Fb", {Text("a"), Color(0x1F), Text("b")}},
        ParseCase{"LowerCaseCodeAndDigits", "@x1f@Xab", {Color(0x1F), Color(0xAB)}},
        ParseCase{"BlinkAndBright", "@X8E@XF0", {Color(0x8E), Color(0xF0)}},
        ParseCase{"NonHexDigitsAreText", "@XZZ", {Text("@XZZ")}},
        ParseCase{"OneHexDigitThenNonHex", "@X0G!", {Text("@X0G!")}},
        ParseCase{"CutShortAtEnd", "hi @X7", {Text("hi @X7")}},
        ParseCase{"BareAtSignAtEnd", "mail@", {Text("mail@")}},
        ParseCase{
            "StrayCodeThenRealCode", "@X@X07x", {Text("@X"), Color(0x07), Text("x")}},
        ParseCase{"DoubledAtSign", "@@X07", {Text("@"), Color(0x07)}},
        ParseCase{
            "OtherAtCodesAreText", "@USER@ @cls@ @CLS", {Text("@USER@ @cls@ @CLS")}},
        ParseCase{"ClearScreen", "a@CLS@b", {Text("a"), ClearScreen(), Text("b")}},
        ParseCase{"ClearScreenThenColor", "@CLS@@X0E", {ClearScreen(), Color(0x0E)}},
        ParseCase{"CrLfBecomesLf", "one\r\ntwo\r\n", {Text("one\ntwo\n")}},
        ParseCase{"LoneCrDropped", "a\rb\n", {Text("ab\n")}},
        ParseCase{
            "ControlBytesDropped", std::string("x\x01y\x1b[1m\x7f\x1a"), {Text("xy[1m")}},
        ParseCase{"NulDropped", std::string("a\0b", 3), {Text("ab")}},
        ParseCase{"ClosingControlLine", "end\r\n\x01\r\n", {Text("end\n\n")}},
        ParseCase{"HighBytesKept", "\xC4\xFE\xDB", {Text("\xC4\xFE\xDB")}},
        ParseCase{"ControlByteInsideCodeBreaksIt",
                  "@X0\x01"
                  "7",
                  {Text("@X07")}}),
    [](const testing::TestParamInfo<ParseCase>& info) {
      // The name becomes the last part of the test's name, so it must be unique in the table and
      // hold only letters, digits and underscores.
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace quibtrak::view
