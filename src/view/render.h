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

// Returns `segments` as terminal text with ANSI colours, showing screen
// clears as `screen_clear` says. Ends by resetting the attributes.
std::string RenderAnsi(const std::vector<Segment>& segments,
                       ScreenClear screen_clear);

// Returns `segments` as plain text: colour changes dropped, screen clears
// drawn as separator lines, no escape sequences at all.
std::string RenderPlain(const std::vector<Segment>& segments);

// Returns the <pre> blocks that show `segments` in HTML: colours as <span>
// elements with classes "f0".."f15" (foreground), "b0".."b7" (background)
// and "blink"; screen clears as an <hr> between two <pre> blocks.
std::string RenderHtmlBody(const std::vector<Segment>& segments);

// Returns a standalone HTML page titled `title` that shows `segments`: the
// body of RenderHtmlBody() with a style sheet defining its classes.
std::string RenderHtmlPage(const std::vector<Segment>& segments,
                           std::string_view title);

}  // namespace quibtrak::view

#endif  // QUIBTRAK_VIEW_RENDER_H_
