#include "view/render.h"

namespace quibtrak::view {

namespace {

// ANSI colour number (as in 30-37 and 40-47) for each PC colour 0-7. The PC
// orders its colours blue-green-red, ANSI red-green-blue.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// CSS colour for each of the 16 PC text-mode colours (the VGA palette).
constexpr std::string_view kCssColor[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
    "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
    "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// ANSI sequence that resets all attributes.
constexpr std::string_view kAnsiReset = "\x1b[0m";

// ANSI sequence that clears the screen and homes the cursor.
constexpr std::string_view kAnsiClear = "\x1b[2J\x1b[H";

// Returns the foreground colour (0-15) of `attribute`.
int Foreground(uint8_t attribute) { return attribute & 0x0F; }

// Returns the background colour (0-7) of `attribute`.
int Background(uint8_t attribute) { return (attribute >> 4) & 0x07; }

// Returns true if `attribute` makes text blink.
bool Blinks(uint8_t attribute) { return (attribute & 0x80) != 0; }

// Returns true if output that ends in `text` is at the start of a line,
// or unchanged if `text` is empty.
bool EndsAtLineStart(std::string_view text, bool at_line_start) {
  return text.empty() ? at_line_start : text.back() == '\n';
}

// Returns the class attribute value of the <span> showing `attribute`.
std::string HtmlClasses(uint8_t attribute) {
  std::string classes = "f";
  classes += std::to_string(Foreground(attribute));
  classes += " b";
  classes += std::to_string(Background(attribute));
  if (Blinks(attribute)) classes += " blink";
  return classes;
}

// The colour of dark blue text on black: the VGA palette's dark blue is
// too dim there for a rule (1.6:1), so this blue of 3.6:1, still darker
// than the bright blue (4.1:1) and readable as a line.
constexpr std::string_view kDarkBlueOnBlack = "#2a4cff";

// Returns the page's style sheet: the black screen and the colour classes.
// A line is as high as the font's ascent and descent (the font's "normal"
// height), so a coloured line never covers the descenders of the line above
// and the box characters of a frame, drawn that high, join from row to row.
// The 80 columns of a BBS screen are scaled to the page's width where it is
// narrower (a phone's), in a cell of 0.6 em and a little room (80 columns
// take 48.2 em of DejaVu Sans Mono): the columns stay aligned and the page
// never scrolls sideways. A browser without container units takes the
// viewport's width, less a scroll bar's. The body, a container of its own,
// gives the page no background: the root element has it too.
std::string HtmlStyle() {
  std::string css =
      "html{background:#000000}\n"
      "body{background:#000000;color:#aaaaaa;margin:min(1em,2vw);"
      "container-type:inline-size;-webkit-text-size-adjust:100%;"
      "text-size-adjust:100%}\n"
      "pre{background:#000000;color:#aaaaaa;margin:0;padding:0;border:0;"
      "font-family:\"DejaVu Sans Mono\",\"Courier New\",monospace;"
      "line-height:normal;font-size:min(1em,calc((96vw - 16px) / 48.5));"
      "font-size:min(1em,calc(100cqw / 48.5))}\n"
      "pre span{margin:0;padding:0;border:0;line-height:normal}\n"
      "hr{border:0;border-top:1px dashed #555555;margin:0.5em 0}\n";
  for (int i = 0; i < 16; ++i) {
    css += ".f" + std::to_string(i) + "{color:" + std::string(kCssColor[i]) + "}\n";
  }
  for (int i = 0; i < 8; ++i) {
    css += ".b" + std::to_string(i) + "{background-color:" + std::string(kCssColor[i]) +
           "}\n";
  }
  css += ".f1.b0{color:" + std::string(kDarkBlueOnBlack) + "}\n";
  css +=
      ".blink{animation:blink 1s step-end infinite}\n"
      "@keyframes blink{50%{color:transparent}}\n"
      "@media (prefers-reduced-motion:reduce){.blink{animation:none}}\n";
  return css;
}

// Returns the ANSI SGR sequence that selects PC text attribute `attribute`,
// e.g. "\x1b[0;1;37;44m" for 0x1F (bright white on blue).
std::string AnsiSgr(uint8_t attribute) {
  std::string sgr = "\x1b[0";
  if (Foreground(attribute) & 0x08) sgr += ";1";
  if (Blinks(attribute)) sgr += ";5";
  sgr += ";3" + std::to_string(kAnsiColor[Foreground(attribute) & 0x07]);
  sgr += ";4" + std::to_string(kAnsiColor[Background(attribute)]);
  sgr += "m";
  return sgr;
}

// Returns the line drawn in place of a screen clear, '\n' included.
std::string ClearScreenSeparator() {
  return std::string(32, '-') + " [clear screen] " + std::string(32, '-') + "\n";
}

// Returns `text` with &, <, >, " and ' replaced by HTML character
// references, so it can stand anywhere in an HTML page as text.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

// Appends segment as terminal text (kAnsi) or plain text (kPlain).
void RenderText(const Segment& segment, RenderState& state, std::string* out) {
  const bool ansi = state.form == Form::kAnsi;
  switch (segment.kind) {
    case Segment::Kind::kText:
      *out += segment.text;
      state.at_line_start = EndsAtLineStart(segment.text, state.at_line_start);
      break;
    case Segment::Kind::kColor:
      if (!ansi) break;
      *out += AnsiSgr(segment.attribute);
      state.attribute = segment.attribute;
      state.colored = true;
      break;
    case Segment::Kind::kClearScreen:
      if (ansi && state.screen_clear == ScreenClear::kEscape) {
        *out += kAnsiClear;
      } else {
        // The separator is drawn in the default colours on a line of its
        // own; the caller's colour comes back after it.
        const bool recolor = ansi && state.colored;
        if (recolor) *out += kAnsiReset;
        if (!state.at_line_start) *out += '\n';
        *out += ClearScreenSeparator();
        if (recolor) *out += AnsiSgr(state.attribute);
      }
      state.at_line_start = true;
      break;
  }
}

// Appends segment to an HTML body.
void RenderHtml(const Segment& segment, RenderState& state, std::string* out) {
  switch (segment.kind) {
    case Segment::Kind::kText: {
      // Text in the default attribute needs no span: the <pre> itself has
      // those colours.
      const bool wanted = state.attribute != kDefaultAttribute;
      if (wanted != state.span_open ||
          (wanted && state.span_attribute != state.attribute)) {
        if (state.span_open) *out += "</span>";
        if (wanted) *out += "<span class=\"" + HtmlClasses(state.attribute) + "\">";
        state.span_open = wanted;
        state.span_attribute = state.attribute;
      }
      *out += HtmlEscape(segment.text);
      state.screen_shown = true;
      break;
    }
    case Segment::Kind::kColor:
      state.attribute = segment.attribute;
      break;
    case Segment::Kind::kClearScreen:
      // The rule parts what was shown from what follows: a screen clear
      // with nothing shown since the start (the first code of the default
      // header) or since the last clear draws none.
      if (!state.screen_shown) break;
      if (state.span_open) *out += "</span>";
      state.span_open = false;
      state.screen_shown = false;
      *out += "</pre>\n<hr>\n<pre>\n";
      break;
  }
}

}  // namespace

void RenderBlock(const std::vector<Segment>& segments, RenderState& state,
                 std::string* out) {
  if (!state.started) {
    state.started = true;
    // The HTML parser drops a newline right after <pre>, so each block
    // starts with one of its own and the text keeps its first line break.
    if (state.form == Form::kHtml) {
      *out += "<pre>\n";
      state.attribute = kDefaultAttribute;
    }
  }
  for (const Segment& segment : segments) {
    if (state.form == Form::kHtml) {
      RenderHtml(segment, state, out);
    } else {
      RenderText(segment, state, out);
    }
  }
}

void FinishRender(RenderState& state, std::string* out) {
  RenderBlock({}, state, out);
  switch (state.form) {
    case Form::kAnsi:
      *out += kAnsiReset;
      break;
    case Form::kPlain:
      break;
    case Form::kHtml:
      if (state.span_open) *out += "</span>";
      state.span_open = false;
      *out += "</pre>\n";
      break;
  }
}

namespace {

// Renders all of segments in form at once.
std::string RenderAll(const std::vector<Segment>& segments, Form form,
                      ScreenClear screen_clear) {
  RenderState state;
  state.form = form;
  state.screen_clear = screen_clear;
  std::string out;
  RenderBlock(segments, state, &out);
  FinishRender(state, &out);
  return out;
}

}  // namespace

std::string RenderAnsi(const std::vector<Segment>& segments, ScreenClear screen_clear) {
  return RenderAll(segments, Form::kAnsi, screen_clear);
}

std::string RenderPlain(const std::vector<Segment>& segments) {
  return RenderAll(segments, Form::kPlain, ScreenClear::kSeparator);
}

std::string RenderHtmlBody(const std::vector<Segment>& segments) {
  return RenderAll(segments, Form::kHtml, ScreenClear::kSeparator);
}

std::string HtmlPageStart(std::string_view title) {
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width\">\n"
         "<title>" +
         HtmlEscape(title) +
         "</title>\n"
         "<style>\n" +
         HtmlStyle() +
         "</style>\n"
         "</head>\n"
         "<body>\n";
}

std::string HtmlPageEnd() { return "</body>\n</html>\n"; }

std::string RenderHtmlPage(const std::vector<Segment>& segments, std::string_view title) {
  return HtmlPageStart(title) + RenderHtmlBody(segments) + HtmlPageEnd();
}

}  // namespace quibtrak::view
