// Display codes: the BBS acts on "@X" with two hexadecimal digits (a colour
// attribute, background then foreground) and on "@" + a name + "@" (letters,
// digits and ":"; "@CLS@" clears the screen, other names are the BBS's own
// fields and actions). This recogniser alone decides what counts as one: the
// report masks what it recognises in callers' texts, and the viewer renders
// the codes it can and shows every other recognised code as written.
#ifndef QUIBTRAK_COMMON_DISPLAY_CODE_H_
#define QUIBTRAK_COMMON_DISPLAY_CODE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quibtrak {

// What a display code does.
enum class DisplayCodeKind {
  kNone,         // no display code begins here
  kColor,        // "@Xbf": switches to colour attribute 0xbf
  kClearScreen,  // "@CLS@": clears the caller's screen
  kOther,        // any other "@NAME@"
};

// A display code found in a text.
struct DisplayCode {
  DisplayCodeKind kind = DisplayCodeKind::kNone;
  size_t length = 0;      // bytes from its "@" to its end; 0 for kNone
  uint8_t attribute = 0;  // kColor only: background high, foreground low
};

// The display code that begins at text[at], or kNone. "@X" (either case)
// and two hexadecimal digits (either case) is a colour; otherwise "@", one
// or more letters, digits or ":" and a closing "@" is a named code, the
// clear-screen code when the name is exactly "CLS".
DisplayCode DisplayCodeAt(std::string_view text, size_t at);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_DISPLAY_CODE_H_
