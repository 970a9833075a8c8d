#include "view/display_codes.h"

#include "common/display_code.h"

namespace quibtrak::view {

namespace {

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

size_t ParseDisplayBlock(std::string_view bytes, bool at_end,
                         std::vector<Segment>* segments) {
  const size_t last = at_end ? bytes.size()
                      : bytes.size() < kLongestActedOnCode
                          ? 0
                          : bytes.size() - kLongestActedOnCode + 1;
  size_t i = 0;
  while (i < last) {
    const DisplayCode code = DisplayCodeAt(bytes, i);
    if (code.kind == DisplayCodeKind::kColor) {
      segments->push_back(Segment{Segment::Kind::kColor, "", code.attribute});
      i += code.length;
    } else if (code.kind == DisplayCodeKind::kClearScreen) {
      segments->push_back(Segment{Segment::Kind::kClearScreen, "", 0});
      i += code.length;
    } else {
      // Plain text, or a code the viewer cannot act on: shown as written,
      // byte by byte, so that a code beginning at its closing "@" still
      // counts.
      AppendText(segments, bytes[i]);
      i += 1;
    }
  }
  return i;
}

std::vector<Segment> ParseDisplayFile(std::string_view bytes) {
  std::vector<Segment> segments;
  ParseDisplayBlock(bytes, true, &segments);
  return segments;
}

}  // namespace quibtrak::view
