#include "view/render.h"

#include <optional>

namespace quibtrak::view {

namespace {

// ANSI colour number (as in 30-37 and 40-47) for each PC colour 0-7. The PC
// orders its colours blue-green-red, ANSI red-green-blue.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// CSS colour for each of the 16 PC text-mode colours (the VGA palette).
constexpr std::string_view kCssColor[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa",
    "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff",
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

// Returns the page's style sheet: the black screen and the colour classes.
// Lines are one character cell high with nothing between them, so the box
// characters of a frame join up from row to row.
std::string HtmlStyle() {
  std::string css =
      "body{background:#000000;color:#aaaaaa;margin:1em}\n"
      "pre{background:#000000;color:#aaaaaa;margin:0;padding:0;border:0;"
      "font-family:\"DejaVu Sans Mono\",\"Courier New\",monospace;"
      "line-height:1}\n"
      "pre span{margin:0;padding:0;border:0;line-height:1}\n"
      "hr{border:0;border-top:1px dashed #555555;margin:0.5em 0}\n";
  for (int i = 0; i < 16; ++i) {
    css += ".f" + std::to_string(i) + "{color:" + std::string(kCssColor[i]) +
           "}\n";
  }
  for (int i = 0; i < 8; ++i) {
    css += ".b" + std::to_string(i) +
           "{background-color:" + std::string(kCssColor[i]) + "}\n";
  }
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
  return std::string(32, '-') + " [clear screen] " + std::string(32, '-') +
         "\n";
}

}  // namespace

std::string RenderAnsi(const std::vector<Segment>& segments,
                       ScreenClear screen_clear) {
  std::string out;
  bool at_line_start = true;
  // The attribute last selected, once a colour code has been seen.
  std::optional<uint8_t> attribute;
  for (const Segment& segment : segments) {
    switch (segment.kind) {
      case Segment::Kind::kText:
        out += segment.text;
        at_line_start = EndsAtLineStart(segment.text, at_line_start);
        break;
      case Segment::Kind::kColor:
        out += AnsiSgr(segment.attribute);
        attribute = segment.attribute;
        break;
      case Segment::Kind::kClearScreen:
        if (screen_clear == ScreenClear::kEscape) {
          out += kAnsiClear;
        } else {
          // The separator is drawn in the default colours on a line of its
          // own; the caller's colour comes back after it.
          if (attribute) out += kAnsiReset;
          if (!at_line_start) out += '\n';
          out += ClearScreenSeparator();
          if (attribute) out += AnsiSgr(*attribute);
        }
        at_line_start = true;
        break;
    }
  }
  out += kAnsiReset;
  return out;
}

std::string RenderPlain(const std::vector<Segment>& segments) {
  std::string out;
  bool at_line_start = true;
  for (const Segment& segment : segments) {
    switch (segment.kind) {
      case Segment::Kind::kText:
        out += segment.text;
        at_line_start = EndsAtLineStart(segment.text, at_line_start);
        break;
      case Segment::Kind::kColor:
        break;
      case Segment::Kind::kClearScreen:
        if (!at_line_start) out += '\n';
        out += ClearScreenSeparator();
        at_line_start = true;
        break;
    }
  }
  return out;
}

namespace {

// Returns `text` with &, <, >, " and ' replaced by HTML character
// references, so it can stand anywhere in an HTML page as text.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

}  // namespace

std::string RenderHtmlBody(const std::vector<Segment>& segments) {
  // The HTML parser drops a newline right after <pre>, so each block starts
  // with one of its own and the text keeps its first line break.
  std::string out = "<pre>\n";
  uint8_t attribute = kDefaultAttribute;
  // The attribute of the open <span>, if one is open. Text in the default
  // attribute needs no span: the <pre> itself has those colours.
  std::optional<uint8_t> open_span;
  for (const Segment& segment : segments) {
    switch (segment.kind) {
      case Segment::Kind::kText: {
        std::optional<uint8_t> wanted;
        if (attribute != kDefaultAttribute) wanted = attribute;
        if (wanted != open_span) {
          if (open_span) out += "</span>";
          if (wanted) out += "<span class=\"" + HtmlClasses(*wanted) + "\">";
          open_span = wanted;
        }
        out += HtmlEscape(segment.text);
        break;
      }
      case Segment::Kind::kColor:
        attribute = segment.attribute;
        break;
      case Segment::Kind::kClearScreen:
        if (open_span) out += "</span>";
        open_span.reset();
        out += "</pre>\n<hr>\n<pre>\n";
        break;
    }
  }
  if (open_span) out += "</span>";
  out += "</pre>\n";
  return out;
}

std::string RenderHtmlPage(const std::vector<Segment>& segments,
                           std::string_view title) {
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
         "<body>\n" +
         RenderHtmlBody(segments) +
         "</body>\n"
         "</html>\n";
}

}  // namespace quibtrak::view
