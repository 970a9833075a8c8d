// Splits a BBS display file into the pieces the BBS acts on while it shows
// the file to a caller: runs of text, colour changes and screen clears.
//
// The input is code page 437 bytes and text runs stay in code page 437;
// conversion to UTF-8 is a separate step (see cp437.h).
#ifndef QUIBTRAK_VIEW_DISPLAY_CODES_H_
#define QUIBTRAK_VIEW_DISPLAY_CODES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quibtrak::view {

// The attribute a caller's screen starts with: light grey on black.
inline constexpr uint8_t kDefaultAttribute = 0x07;

// One piece of a display file, in the order the BBS meets it.
struct Segment {
  // What the BBS does for this piece.
  enum class Kind {
    kText,         // show text
    kColor,        // switch to a new colour attribute ("@Xbf")
    kClearScreen,  // clear the caller's screen ("@CLS@")
  };

  Kind kind = Kind::kText;
  // kText only: the bytes to show. Control bytes are already removed and
  // every line ends in a single '\n'.
  std::string text;
  // kColor only: the PC text attribute, background in the high nibble
  // (bit 7 = blink) and foreground in the low nibble (bit 3 = bright).
  uint8_t attribute = 0;

  // Segments compare equal when every field does.
  friend bool operator==(const Segment&, const Segment&) = default;
};

// Returns the pieces of the display file held in `bytes`. Adjacent text is
// merged into one segment; no text segment is empty. Never fails: anything
// that is not a well-formed display code is text.
std::vector<Segment> ParseDisplayFile(std::string_view bytes);

// The bytes a display code the viewer acts on can span: "@CLS@".
inline constexpr size_t kLongestActedOnCode = 5;

// Appends to *segments the pieces of the first part of `bytes`, one block of
// a longer display file, and returns how many bytes that part holds: all of
// them when `at_end` (the file ends with this block), else all but the last
// few, where a code may begin that goes on in the next block. Adjacent text
// may stay in two segments.
size_t ParseDisplayBlock(std::string_view bytes, bool at_end,
                         std::vector<Segment>* segments);

// Returns true if the BBS would show `byte` on the caller's screen: every
// byte except the control bytes 0x00-0x1F and 0x7F, though '\n' is kept.
bool IsShownByte(unsigned char byte);

}  // namespace quibtrak::view

#endif  // QUIBTRAK_VIEW_DISPLAY_CODES_H_
