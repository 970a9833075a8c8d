/*
 * Feeds small display files through the parser, the conversion to UTF-8 and the renderers, and
 * compares the results with exact strings. One table of inputs and expected outputs drives the
 * parameterized tests, first rendering each input whole and then in blocks of growing size, so
 * both paths answer to the same strings. The page tests at the end look at the HTML around the
 * body instead: they cut the style sheet out of a rendered page and split single rules into
 * property and value, to check the colour classes and the line heights.
 */
#include "view/render.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "view/cp437.h"
#include "view/display_codes.h"

namespace quibtrak::view {
namespace {

// The line drawn where the screen would clear.
const std::string kSep =
    "-------------------------------- [clear screen] "
    "--------------------------------\n";

// Parses display file `bytes` and converts its text to UTF-8, as the
// program does before rendering.
std::vector<Segment> Prepare(std::string_view bytes) {
  std::vector<Segment> segments = ParseDisplayFile(bytes);
  for (Segment& segment : segments) {
    // The parser reads the raw bytes and the renderers copy text through, so conversion belongs
    // between the two: the byte 0xDA, for one, must arrive as U+250C.
    segment.text = Cp437ToUtf8(segment.text);
  }
  return segments;
}

// One display file and what each renderer makes of it.
struct RenderCase {
  // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Raw CP437 bytes. Built from a literal, it would stop at an embedded NUL byte.
  std::string input;
  // Differs from ansi_tty only in cases with a "@CLS@"; the rest repeat the same text in both
  // fields.
  std::string ansi_pipe;  // RenderAnsi, ScreenClear::kSeparator
  std::string ansi_tty;   // RenderAnsi, ScreenClear::kEscape
  std::string plain;      // RenderPlain
  // Just the <pre> blocks and the rules between them, without page head or style sheet.
  std::string html;       // RenderHtmlBody
};

// Names the case in test output.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class ViewRender : public testing::TestWithParam<RenderCase> {};

TEST_P(ViewRender, Ansi) {
  EXPECT_EQ(RenderAnsi(Prepare(GetParam().input), ScreenClear::kSeparator),
            GetParam().ansi_pipe);
}

TEST_P(ViewRender, AnsiOnTerminal) {
  EXPECT_EQ(RenderAnsi(Prepare(GetParam().input), ScreenClear::kEscape),
            GetParam().ansi_tty);
}

// There is no variant per ScreenClear here, because RenderPlain draws the separator in any case.
TEST_P(ViewRender, Plain) {
  EXPECT_EQ(RenderPlain(Prepare(GetParam().input)), GetParam().plain);
}

TEST_P(ViewRender, Html) {
  EXPECT_EQ(RenderHtmlBody(Prepare(GetParam().input)), GetParam().html);
}

// Renders display file `bytes` as the program does, block by block: cut
// into blocks of at most `block` bytes, each parsed as far as it can be and
// the rest carried into the next block.
std::string RenderInBlocks(std::string_view bytes, size_t block, Form form,
                           ScreenClear screen_clear) {
  // Must outlive the loop: the colour, the open <span> and whether the output ends a line all
  // carry over from one block to the next.
  RenderState state;
  state.form = form;
  state.screen_clear = screen_clear;
  std::string out;
  // Bytes read but not yet consumed by the parser, such as the "@X1" of a colour code whose last
  // digit is in the next block.
  std::string pending;
  // Needs a block of at least 1 to advance. The loop makes one pass beyond the data, with at_end
  // set, to flush what is pending: 4 bytes in blocks of 3 give passes at 0, 3 and 6, the last
  // adding nothing. Empty input gets that final pass alone.
  for (size_t at = 0;; at += block) {
    const bool at_end = at >= bytes.size();
    // The guard matters because substr throws when its start lies past the end, as 6 does in a
    // 4-byte input. A short last block needs no care, since substr clamps the length.
    if (!at_end) pending += bytes.substr(at, block);
    std::vector<Segment> segments;
    // The parser returns how many bytes it used, and just those leave the front of the buffer. The
    // call finishes before erase starts, so it sees the buffer whole.
    pending.erase(0, ParseDisplayBlock(pending, at_end, &segments));
    for (Segment& segment : segments) {
      // CP437 has one byte per character, so converting block by block can't split a character at
      // a cut.
      segment.text = Cp437ToUtf8(segment.text);
    }
    RenderBlock(segments, state, &out);
    // Tested after rendering, so the segments flushed by the last pass still reach the output.
    if (at_end) break;
  }
  FinishRender(state, &out);
  return out;
}

// Blocks of every size, down to one byte, cut every code in every place:
// the output is the same as of the whole file at once.
TEST_P(ViewRender, BlockByBlockAsAllAtOnce) {
  const RenderCase& c = GetParam();
  // The largest size exceeds the whole input, so one block holds it all; the + 1 also gives the
  // empty input one round.
  for (size_t block = 1; block <= c.input.size() + 1; ++block) {
    // Adds the block size to any failure message below, which would otherwise not tell the rounds
    // apart.
    SCOPED_TRACE(block);
    EXPECT_EQ(RenderInBlocks(c.input, block, Form::kAnsi, ScreenClear::kSeparator),
              c.ansi_pipe);
    EXPECT_EQ(RenderInBlocks(c.input, block, Form::kAnsi, ScreenClear::kEscape),
              c.ansi_tty);
    EXPECT_EQ(RenderInBlocks(c.input, block, Form::kPlain, ScreenClear::kSeparator),
              c.plain);
    EXPECT_EQ(RenderInBlocks(c.input, block, Form::kHtml, ScreenClear::kSeparator),
              c.html);
  }
}

// To work out a new row, split the attribute into its hex digits. In "@X41a" the background is PC
// colour 4, ANSI 1, hence 41, and the foreground is PC colour 1, ANSI 4, hence 34; HTML keeps the
// PC numbers, "f1 b4". A foreground of 8 or more adds ";1" and drops by 8 in ANSI, while a
// background digit of 8 or more means blinking. A separator drawn after a colour code is wrapped
// in a reset and a repeat of that colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewRender,
    testing::Values(
        RenderCase{"Empty", "", "\x1b[0m", "\x1b[0m", "", "<pre>\n</pre>\n"},
        RenderCase{"PlainText", "Hi\r\n", "Hi\n\x1b[0m", "Hi\n\x1b[0m", "Hi\n",
                   "<pre>\nHi\n</pre>\n"},
        RenderCase{"BrightWhiteOnBlue", "@X1FHi", "\x1b[0;1;37;44mHi\x1b[0m",
                   "\x1b[0;1;37;44mHi\x1b[0m", "Hi",
                   "<pre>\n<span class=\"f15 b1\">Hi</span></pre>\n"},
        // PC colours 1, 3, 4 and 6 sit at other places in the ANSI order.
        RenderCase{"PcOrderMapsToAnsiOrder", "@X41a@X14b@X36c@X63d",
                   "\x1b[0;34;41ma\x1b[0;31;44mb\x1b[0;33;46mc"
                   "\x1b[0;36;43md\x1b[0m",
                   "\x1b[0;34;41ma\x1b[0;31;44mb\x1b[0;33;46mc"
                   "\x1b[0;36;43md\x1b[0m",
                   "abcd",
                   "<pre>\n<span class=\"f1 b4\">a</span>"
                   "<span class=\"f4 b1\">b</span>"
                   "<span class=\"f6 b3\">c</span>"
                   "<span class=\"f3 b6\">d</span></pre>\n"},
        RenderCase{"GreenMagentaAndBrightMagenta", "@X72a@X25b@X5Dc",
                   "\x1b[0;32;47ma\x1b[0;35;42mb\x1b[0;1;35;45mc\x1b[0m",
                   "\x1b[0;32;47ma\x1b[0;35;42mb\x1b[0;1;35;45mc\x1b[0m", "abc",
                   "<pre>\n<span class=\"f2 b7\">a</span>"
                   "<span class=\"f5 b2\">b</span>"
                   "<span class=\"f13 b5\">c</span></pre>\n"},
        RenderCase{"BlinkingBrightYellow", "@X8E!", "\x1b[0;1;5;33;40m!\x1b[0m",
                   "\x1b[0;1;5;33;40m!\x1b[0m", "!",
                   "<pre>\n<span class=\"f14 b0 blink\">!</span></pre>\n"},
        RenderCase{"BlinkingBlackOnGrey", "@xf0!", "\x1b[0;5;30;47m!\x1b[0m",
                   "\x1b[0;5;30;47m!\x1b[0m", "!",
                   "<pre>\n<span class=\"f0 b7 blink\">!</span></pre>\n"},
        RenderCase{"BackToDefaultColours", "@X1Fa@X07b",
                   "\x1b[0;1;37;44ma\x1b[0;37;40mb\x1b[0m",
                   "\x1b[0;1;37;44ma\x1b[0;37;40mb\x1b[0m", "ab",
                   "<pre>\n<span class=\"f15 b1\">a</span>b</pre>\n"},
        RenderCase{"ColourWithNoTextIsSkippedInHtml", "@X1F@X2Ex",
                   "\x1b[0;1;37;44m\x1b[0;1;33;42mx\x1b[0m",
                   "\x1b[0;1;37;44m\x1b[0;1;33;42mx\x1b[0m", "x",
                   "<pre>\n<span class=\"f14 b2\">x</span></pre>\n"},
        RenderCase{"StrayCodesShownAsText", "@XZZ @USER@ @X7", "@XZZ @USER@ @X7\x1b[0m",
                   "@XZZ @USER@ @X7\x1b[0m", "@XZZ @USER@ @X7",
                   "<pre>\n@XZZ @USER@ @X7</pre>\n"},
        RenderCase{"ClearScreenMidLine", "a@CLS@b", "a\n" + kSep + "b\x1b[0m",
                   "a\x1b[2J\x1b[Hb\x1b[0m", "a\n" + kSep + "b",
                   "<pre>\na</pre>\n<hr>\n<pre>\nb</pre>\n"},
        // On a page a clear with nothing shown before it draws no rule.
        RenderCase{"ClearScreenFirst", "@CLS@x", kSep + "x\x1b[0m",
                   "\x1b[2J\x1b[Hx\x1b[0m", kSep + "x", "<pre>\nx</pre>\n"},
        RenderCase{"DefaultHeaderClearsFirst", "@X07@CLS@@X26 Q",
                   "\x1b[0;37;40m\x1b[0m" + kSep + "\x1b[0;37;40m\x1b[0;33;42m Q\x1b[0m",
                   "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0;33;42m Q\x1b[0m", kSep + " Q",
                   "<pre>\n<span class=\"f6 b2\"> Q</span></pre>\n"},
        RenderCase{"ClearScreenTwice", "a@CLS@@CLS@b", "a\n" + kSep + kSep + "b\x1b[0m",
                   "a\x1b[2J\x1b[H\x1b[2J\x1b[Hb\x1b[0m", "a\n" + kSep + kSep + "b",
                   "<pre>\na</pre>\n<hr>\n<pre>\nb</pre>\n"},
        RenderCase{"ClearScreenKeepsColour", "@X1Fa\r\n@CLS@b",
                   "\x1b[0;1;37;44ma\n\x1b[0m" + kSep + "\x1b[0;1;37;44mb\x1b[0m",
                   "\x1b[0;1;37;44ma\n\x1b[2J\x1b[Hb\x1b[0m", "a\n" + kSep + "b",
                   "<pre>\n<span class=\"f15 b1\">a\n</span></pre>\n<hr>\n"
                   "<pre>\n<span class=\"f15 b1\">b</span></pre>\n"},
        RenderCase{"BoxCharacters", "\xDA\xC4\xBF \xFE \xDB",
                   "\u250C\u2500\u2510 \u25A0 \u2588\x1b[0m",
                   "\u250C\u2500\u2510 \u25A0 \u2588\x1b[0m",
                   "\u250C\u2500\u2510 \u25A0 \u2588",
                   "<pre>\n\u250C\u2500\u2510 \u25A0 \u2588</pre>\n"},
        RenderCase{"FrameRowsFollowEachOtherDirectly",
                   "@X1F\xDA\xC4\xBF\r\n\xB3 \xB3\r\n\xC0\xC4\xD9\r\n",
                   "\x1b[0;1;37;44m\u250C\u2500\u2510\n\u2502 \u2502\n"
                   "\u2514\u2500\u2518\n\x1b[0m",
                   "\x1b[0;1;37;44m\u250C\u2500\u2510\n\u2502 \u2502\n"
                   "\u2514\u2500\u2518\n\x1b[0m",
                   "\u250C\u2500\u2510\n\u2502 \u2502\n\u2514\u2500\u2518\n",
                   "<pre>\n<span class=\"f15 b1\">\u250C\u2500\u2510\n"
                   "\u2502 \u2502\n\u2514\u2500\u2518\n</span></pre>\n"},
        RenderCase{"ClosingControlLineDropped", "end\r\n\x01\r\n", "end\n\n\x1b[0m",
                   "end\n\n\x1b[0m", "end\n\n", "<pre>\nend\n\n</pre>\n"},
        RenderCase{"EscapeBytesNeverReachTheTerminal", "\x1b[2Jx", "[2Jx\x1b[0m",
                   "[2Jx\x1b[0m", "[2Jx", "<pre>\n[2Jx</pre>\n"},
        RenderCase{"MarkupIsEscaped", "@X0C<b>&\"'</b>",
                   "\x1b[0;1;31;40m<b>&\"'</b>\x1b[0m",
                   "\x1b[0;1;31;40m<b>&\"'</b>\x1b[0m", "<b>&\"'</b>",
                   "<pre>\n<span class=\"f12 b0\">&lt;b&gt;&amp;&quot;&#39;"
                   "&lt;/b&gt;</span></pre>\n"}),
    [](const testing::TestParamInfo<RenderCase>& info) {
      return std::string(info.param.name);
    });

TEST(ViewHtmlPage, IsStandaloneAndEscapesTheTitle) {
  const std::vector<Segment> segments = Prepare("@X1FHi");
  const std::string page = RenderHtmlPage(segments, "<x>&\"");

  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page;
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n")) << page;
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;x&gt;&amp;&quot;</title>"), std::string::npos);
  // Matching the tags on both sides proves that the page holds the body unchanged, with nothing
  // added around it.
  EXPECT_NE(page.find("<body>\n" + RenderHtmlBody(segments) + "</body>"),
            std::string::npos);
  EXPECT_NE(page.find("pre{background:#000000;"), std::string::npos);
  EXPECT_NE(page.find("monospace"), std::string::npos);
  EXPECT_NE(page.find(".blink{animation:"), std::string::npos);
}

TEST(ViewHtmlPage, DefinesEveryColourClass) {
  // The style sheet doesn't depend on the segments, so none are needed.
  const std::string page = RenderHtmlPage({}, "t");
  // A sample of the VGA palette, dark and bright, foreground and background.
  for (const char* rule :
       {".f0{color:#000000}", ".f1{color:#0000aa}", ".f6{color:#aa5500}",
        ".f7{color:#aaaaaa}", ".f8{color:#555555}", ".f12{color:#ff5555}",
        ".f14{color:#ffff55}", ".f15{color:#ffffff}", ".b0{background-color:#000000}",
        ".b3{background-color:#00aaaa}", ".b4{background-color:#aa0000}",
        ".b7{background-color:#aaaaaa}"}) {
    // The closing brace in each sample makes the match cover the full colour value and not just
    // its beginning.
    EXPECT_NE(page.find(rule), std::string::npos) << rule;
  }
  for (int i = 0; i < 16; ++i) {
    // The brace keeps ".f1{" from being satisfied by ".f15{" or by the combined ".f1.b0{" rule.
    EXPECT_NE(page.find(".f" + std::to_string(i) + "{"), std::string::npos) << i;
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_NE(page.find(".b" + std::to_string(i) + "{"), std::string::npos) << i;
  }
}

// The declarations of the style sheet's rule for selector, property to
// value; fails the test when the sheet has no such rule.
std::map<std::string, std::string> RuleOf(const std::string& css,
                                          const std::string& selector) {
  std::map<std::string, std::string> declarations;
  // The newline and the brace pin the whole selector: "pre" finds neither "pre span{" nor a
  // selector that merely ends in "pre". A rule must therefore start its line to be found.
  const size_t at = css.find("\n" + selector + "{");
  if (at == std::string::npos) {
    // Records the failure without ending the test, so the caller goes on with an empty map.
    ADD_FAILURE() << "no rule for " << selector << " in\n" << css;
    return declarations;
  }
  // Index of the opening brace: with the newline at 0 and the selector "pre", it is 4.
  const size_t open = at + 1 + selector.size();
  // Takes the first closing brace, so this suits flat rules and not nested ones such as
  // @keyframes.
  const size_t close = css.find('}', open);
  const std::string body = css.substr(open + 1, close - open - 1);
  for (size_t start = 0; start < body.size();) {
    size_t end = body.find(';', start);
    // The last declaration of a rule may lack its semicolon; it then runs to the end of the body,
    // and start moves past it and ends the loop.
    if (end == std::string::npos) end = body.size();
    const std::string declaration = body.substr(start, end - start);
    const size_t colon = declaration.find(':');
    if (colon != std::string::npos) {
      // A repeated property keeps its last value, as the cascade does when a browser understands
      // both: of the two font-size declarations in "pre", the one using cqw stays.
      declarations[declaration.substr(0, colon)] = declaration.substr(colon + 1);
    }
    start = end + 1;
  }
  return declarations;
}

// The style sheet of a page.
std::string StyleOf(const std::string& page) {
  const size_t start = page.find("<style>");
  const size_t end = page.find("</style>");
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "no style sheet in\n" << page;
    return std::string();
  }
  // 7 is the length of "<style>". The newline after the tag stays in the result, and RuleOf()
  // needs it to find the first rule.
  return page.substr(start + 7, end - start - 7);
}

TEST(ViewHtmlPage, LinesAreAsHighAsTheFont) {
  const std::string css =
      StyleOf(RenderHtmlPage(Prepare("@X1F\xDA\xBF\r\n\xC0\xD9"), "t"));
  // The rows of a block: the font's own height (its ascent and descent),
  // nothing around them.
  std::map<std::string, std::string> pre = RuleOf(css, "pre");
  // Indexing a property the rule lacks yields an empty string, so a dropped declaration fails here
  // too. Indexing also inserts, which is why the map isn't const.
  EXPECT_EQ(pre["line-height"], "normal");
  EXPECT_EQ(pre["margin"], "0");
  EXPECT_EQ(pre["padding"], "0");
  EXPECT_EQ(pre["border"], "0");
  // The coloured runs inside the rows add no room of their own.
  std::map<std::string, std::string> span = RuleOf(css, "pre span");
  EXPECT_EQ(span["line-height"], "normal");
  EXPECT_EQ(span["margin"], "0");
  EXPECT_EQ(span["padding"], "0");
  EXPECT_EQ(span["border"], "0");
  // Uses count, since the point is that the property is absent, and indexing would create it.
  EXPECT_EQ(span.count("display"), 0u);
  // No rule of the sheet gives any line another height, or the colour
  // classes a margin, padding or border.
  for (size_t at = css.find("line-height:"); at != std::string::npos;
       at = css.find("line-height:", at + 1)) {
    // 18 is the length of "line-height:normal", 12 for the property with its colon and 6 for the
    // value.
    EXPECT_EQ(css.compare(at, 18, "line-height:normal"), 0) << css.substr(at, 20);
  }
  for (int i = 0; i < 16; ++i) {
    // There are 16 foregrounds but 8 backgrounds, so the modulo wraps and each background rule is
    // looked at twice.
    for (const std::string& selector :
         {".f" + std::to_string(i), ".b" + std::to_string(i % 8)}) {
      for (const auto& [property, value] : RuleOf(css, selector)) {
        EXPECT_TRUE(property == "color" || property == "background-color")
            << selector << " sets " << property << ":" << value;
      }
    }
  }
}

}  // namespace
}  // namespace quibtrak::view
