// Code page 437 to UTF-8 conversion, by the program's own table of the 256
// characters: the same on every host, with no converter of the host's (a
// statically linked program finds none of the C library's conversion
// modules on a machine of another C library).
#ifndef QUIBTRAK_VIEW_CP437_H_
#define QUIBTRAK_VIEW_CP437_H_

#include <string>
#include <string_view>

namespace quibtrak::view {

// The UTF-8 form of the code page 437 bytes `cp437`: one character for each
// byte, every byte having one.
std::string Cp437ToUtf8(std::string_view cp437);

// The file name `name`, or another text of the command line (the title of
// --title), as the program was given it, in UTF-8 (for the title of an HTML
// page): on POSIX hosts a text that is valid UTF-8 as it stands, any other
// read as code page 437; on Windows, where the programs take every name as
// code page 437, always read so.
std::string FileNameAsUtf8(std::string_view name);

}  // namespace quibtrak::view

#endif  // QUIBTRAK_VIEW_CP437_H_
