// Turns parsed display-file segments into what a caller would see: ANSI
// terminal text, plain text, or an HTML page.
//
// Text segments must already be UTF-8 (see cp437.h). Every renderer is a
// pure function of its arguments.
#ifndef QUIBTRAK_VIEW_RENDER_H_
#define QUIBTRAK_VIEW_RENDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "view/display_codes.h"

namespace quibtrak::view {

// How a text renderer shows "@CLS@".
enum class ScreenClear {
  kEscape,     // clear the terminal (ESC[2J ESC[H); for a terminal
  kSeparator,  // draw a separator line; for a file or a pipe
};

// The forms the viewer writes.
enum class Form {
  kAnsi,   // terminal text with ANSI colours
  kPlain,  // plain text
  kHtml,   // the body of an HTML page
};

// What a renderer carries from one block of a display file to the next, so
// that a file of any length is rendered block by block, with the same
// output as all at once.
struct RenderState {
  Form form = Form::kAnsi;
  ScreenClear screen_clear = ScreenClear::kSeparator;  // kAnsi only
  bool started = false;        // the output has begun (kHtml: its <pre>)
  bool at_line_start = true;   // the output so far ends a line
  bool colored = false;        // a colour code has been seen
  uint8_t attribute = 0x07;    // the colour attribute selected last
  bool span_open = false;      // kHtml: a <span> is open
  uint8_t span_attribute = 0;  // kHtml: the attribute of the open <span>
  bool screen_shown = false;   // kHtml: text shown since the start or the
                               // last screen clear
};

// Appends to *out what `segments`, the next block of a display file, look
// like in the form `state` gives.
void RenderBlock(const std::vector<Segment>& segments, RenderState& state,
                 std::string* out);

// Appends to *out what ends the output once every block is rendered (the
// attribute reset of kAnsi, the closing tags of kHtml).
void FinishRender(RenderState& state, std::string* out);

// The start of a standalone HTML page titled `title` (UTF-8), up to and
// including "<body>"; its style sheet defines the classes of the body.
std::string HtmlPageStart(std::string_view title);

// The end of that page, after its body.
std::string HtmlPageEnd();

// Returns `segments` as terminal text with ANSI colours, showing screen
// clears as `screen_clear` says. Ends by resetting the attributes.
std::string RenderAnsi(const std::vector<Segment>& segments, ScreenClear screen_clear);

// Returns `segments` as plain text: colour changes dropped, screen clears
// drawn as separator lines, no escape sequences at all.
std::string RenderPlain(const std::vector<Segment>& segments);

// Returns the <pre> blocks that show `segments` in HTML: colours as <span>
// elements with classes "f0".."f15" (foreground), "b0".."b7" (background)
// and "blink"; a screen clear after text as an <hr> between two <pre>
// blocks, one with nothing shown before it (since the start or the last
// clear) as nothing.
std::string RenderHtmlBody(const std::vector<Segment>& segments);

// Returns a standalone HTML page titled `title` that shows `segments`: the
// body of RenderHtmlBody() with a style sheet defining its classes.
std::string RenderHtmlPage(const std::vector<Segment>& segments, std::string_view title);

}  // namespace quibtrak::view

#endif  // QUIBTRAK_VIEW_RENDER_H_
