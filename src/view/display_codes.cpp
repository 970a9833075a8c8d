#include "view/display_codes.h"

#include <optional>

namespace quibtrak::view {

namespace {

// The code that clears the caller's screen.
constexpr std::string_view kClearScreenCode = "@CLS@";

// Returns the value of hexadecimal digit `c` (either case), or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// If `rest` starts with a colour code "@Xbf" (X in either case, b and f
// hexadecimal), returns its attribute.
std::optional<uint8_t> ColorCodeAt(std::string_view rest) {
  if (rest.size() < 4 || rest[0] != '@' || (rest[1] != 'X' && rest[1] != 'x')) {
    return std::nullopt;
  }
  const int background = HexValue(rest[2]);
  const int foreground = HexValue(rest[3]);
  if (background < 0 || foreground < 0) return std::nullopt;
  return static_cast<uint8_t>(background << 4 | foreground);
}

// Appends shown byte `c` to the text at the end of `segments`, starting a
// new text segment if the last one is not text.
void AppendText(std::vector<Segment>* segments, char c) {
  if (!IsShownByte(static_cast<unsigned char>(c))) return;
  if (segments->empty() || segments->back().kind != Segment::Kind::kText) {
    segments->push_back(Segment{Segment::Kind::kText, "", 0});
  }
  segments->back().text += c;
}

}  // namespace

bool IsShownByte(unsigned char byte) {
  if (byte == '\n') return true;
  return byte >= 0x20 && byte != 0x7F;
}

std::vector<Segment> ParseDisplayFile(std::string_view bytes) {
  std::vector<Segment> segments;
  size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    if (const std::optional<uint8_t> attribute = ColorCodeAt(rest)) {
      segments.push_back(Segment{Segment::Kind::kColor, "", *attribute});
      i += 4;
    } else if (rest.starts_with(kClearScreenCode)) {
      segments.push_back(Segment{Segment::Kind::kClearScreen, "", 0});
      i += kClearScreenCode.size();
    } else {
      AppendText(&segments, bytes[i]);
      i += 1;
    }
  }
  return segments;
}

}  // namespace quibtrak::view
