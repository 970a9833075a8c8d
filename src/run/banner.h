// The start-up banner: eight lines of 79 characters, kept in the program
// scrambled by one shift and unscrambled in place just before they are shown.
#ifndef QUIBTRAK_RUN_BANNER_H_
#define QUIBTRAK_RUN_BANNER_H_

#include <cstdint>

#include "common/counted_string.h"
#include "run/console.h"

namespace quibtrak {

// Turns every character code c of line into (c - shift) modulo 256.
void Unscramble(CountedString& line, uint8_t shift);

// Unscrambles the banner lines and writes them, each with a line end.
void ShowBanner(ConsoleChannel& console);

}  // namespace quibtrak

#endif  // QUIBTRAK_RUN_BANNER_H_
