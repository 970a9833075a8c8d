// Code page 437 to UTF-8 conversion, done by the host's own converter:
// the C library's iconv on POSIX hosts (cp437_posix.cpp), the system's
// code-page conversion on Windows (cp437_windows.cpp).
#ifndef QUIBTRAK_VIEW_CP437_H_
#define QUIBTRAK_VIEW_CP437_H_

#include <string>
#include <string_view>

namespace quibtrak::view {

// Stores in *utf8 the UTF-8 form of the code page 437 bytes `cp437` and
// returns true. On failure (the converter lacks code page 437, or rejects a byte)
// stores a message in *error and returns false; *utf8 then holds only part
// of the text (or none).
bool Cp437ToUtf8(std::string_view cp437, std::string* utf8, std::string* error);

// The file name `name`, as the program was given it, in UTF-8 (for the
// title of an HTML page): on POSIX hosts a name that is valid UTF-8 as it
// stands, any other name read as code page 437; on Windows, where the
// programs take every name as code page 437, always read so.
std::string FileNameAsUtf8(std::string_view name);

}  // namespace quibtrak::view

#endif  // QUIBTRAK_VIEW_CP437_H_
