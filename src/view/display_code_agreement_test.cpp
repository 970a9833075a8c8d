// One table of texts on which the display-code recogniser, the report's
// masking of callers' texts and the viewer must agree: where a code begins
// and of what kind, what the masked text is, and how the viewer shows the
// text and the masked text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/counted_string.h"
#include "common/display_code.h"
#include "report/formatters.h"
#include "view/display_codes.h"

namespace quibtrak {
namespace {

struct AgreementCase {
  std::string text;
  // One mark per byte of text: where a code begins, "c" colour, "s" clear
  // screen, "o" any other code; "." where none begins.
  std::string begins;
  std::string masked;  // the text as the report writes a caller's text
  // What the viewer shows: text as it is, a colour as "{bf}" (upper-case
  // hexadecimal), a screen clear as "{CLS}".
  std::string shown;
};

const AgreementCase kCases[] = {
    {"@X1F", "c...", "?X1F", "{1F}"},
    {"@x0a", "c...", "?x0a", "{0A}"},
    {"x@X1Fy", ".c....", "x?X1Fy", "x{1F}y"},
    {"@CLS@", "s....", "?CLS@", "{CLS}"},
    {"@cls@", "o....", "?cls@", "@cls@"},
    {"@USER@", "o.....", "?USER@", "@USER@"},
    {"@:@", "o..", "?:@", "@:@"},
    {"@X0@", "o...", "?X0@", "@X0@"},
    {"@A@X07", "o.c...", "?A?X07", "@A{07}"},
    {"@A@B@", "o.o..", "?A?B@", "@A@B@"},
    {"@X07@CLS@", "c...s....", "?X07?CLS@", "{07}{CLS}"},
    {"@CLS@X1F", "s...c...", "?CLS?X1F", "{CLS}X1F"},
    {"a@b@c", ".o...", "a?b@c", "a@b@c"},
    {"@XZZ", "....", "@XZZ", "@XZZ"},
    {"@X7", "...", "@X7", "@X7"},
    {"@@", "..", "@@", "@@"},
    {"@ X@", "....", "@ X@", "@ X@"},
    {"@X1", "...", "@X1", "@X1"},
    {"@AB", "...", "@AB", "@AB"},
    {"no codes", "........", "no codes", "no codes"},
};

// How the viewer shows text, written as AgreementCase::shown.
std::string Shown(const std::string& text) {
  std::string shown;
  for (const view::Segment& segment : view::ParseDisplayFile(text)) {
    switch (segment.kind) {
      case view::Segment::Kind::kText:
        shown += segment.text;
        break;
      case view::Segment::Kind::kColor: {
        char code[8];
        std::snprintf(code, sizeof code, "{%02X}", segment.attribute);
        shown += code;
        break;
      }
      case view::Segment::Kind::kClearScreen:
        shown += "{CLS}";
        break;
    }
  }
  return shown;
}

// The mark of what begins at text[at].
char Mark(const std::string& text, size_t at) {
  switch (DisplayCodeAt(text, at).kind) {
    case DisplayCodeKind::kNone:
      return '.';
    case DisplayCodeKind::kColor:
      return 'c';
    case DisplayCodeKind::kClearScreen:
      return 's';
    case DisplayCodeKind::kOther:
      return 'o';
  }
  return '!';
}

TEST(DisplayCodeAgreementTest, RecogniserMaskingAndViewerAgree) {
  for (const AgreementCase& c : kCases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(c.begins.size(), c.text.size());
    std::string begins;
    for (size_t at = 0; at < c.text.size(); ++at) begins += Mark(c.text, at);
    EXPECT_EQ(begins, c.begins);

    std::string masked = c.text;
    MaskDisplayCodesIn(masked.data(), masked.size());
    EXPECT_EQ(masked, c.masked);
    // Masking turns exactly the "@" of every recognised code into "?".
    for (size_t at = 0; at < c.text.size(); ++at) {
      EXPECT_EQ(masked[at] != c.text[at], c.begins[at] != '.') << at;
    }
    EXPECT_EQ(Shown(c.text), c.shown);
    // The masked text holds no code: the recogniser finds none in it and
    // the viewer shows it as it is.
    for (size_t at = 0; at < masked.size(); ++at) EXPECT_EQ(Mark(masked, at), '.') << at;
    EXPECT_EQ(Shown(masked), masked);
  }
}

}  // namespace
}  // namespace quibtrak
