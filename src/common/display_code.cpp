/*
 * Recognises the display code at one position of a text, trying the four-byte colour form before
 * the named form.
 */
#include "common/display_code.h"

#include "common/counted_string.h"

namespace quibtrak {

namespace {

// True for a character that may stand between the two "@" of a named code.
bool IsNameCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == ':';
}

}  // namespace

DisplayCode DisplayCodeAt(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '@') return DisplayCode{};
  if (text.size() - at >= 4 && (text[at + 1] == 'X' || text[at + 1] == 'x')) {
    const int background = HexDigitValue(text[at + 2]);
    const int foreground = HexDigitValue(text[at + 3]);
    // Without two hexadecimal digits the text may still be a named code: "@XYZ@" fails here and
    // becomes kOther with length 5.
    if (background >= 0 && foreground >= 0) {
      return DisplayCode{DisplayCodeKind::kColor, 4,
                         static_cast<uint8_t>(background << 4 | foreground)};
    }
  }
  size_t end = at + 1;
  while (end < text.size() && IsNameCharacter(text[end])) ++end;
  // Rejects an empty name ("@@") and a name that runs into the text's end or a byte other than
  // "@".
  if (end == at + 1 || end == text.size() || text[end] != '@') {
    return DisplayCode{};
  }
  const std::string_view name(text.data() + at + 1, end - at - 1);
  return DisplayCode{
      name == "CLS" ? DisplayCodeKind::kClearScreen : DisplayCodeKind::kOther,
      end - at + 1, 0};
}

}  // namespace quibtrak
