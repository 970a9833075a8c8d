/*
 * Converts code page 437 text to UTF-8 through the Windows API, with UTF-16 in between. Both steps
 * call the system twice, first with no buffer to learn the length and then with a buffer of that
 * size. The file-name function uses the same conversion and falls back on a plain ASCII rendering
 * if it fails.
 */
#include "view/cp437.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace quibtrak::view {

namespace {

// Returns "what: Windows error <code>".
std::string WindowsMessage(const char* what, DWORD code) {
  return std::string(what) + ": Windows error " + std::to_string(code);
}

}  // namespace

bool Cp437ToUtf8(std::string_view cp437, std::string* utf8, std::string* error) {
  utf8->clear();
  // MultiByteToWideChar returns 0 for a size of 0, which the check below would report as a
  // failure.
  if (cp437.empty()) return true;
  const int size = static_cast<int>(cp437.size());
  // Code page 437 to UTF-16, then UTF-16 to UTF-8, both by the system.
  const int wide_length =
      MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, cp437.data(), size, nullptr, 0);
  if (wide_length <= 0) {
    *error = WindowsMessage("cannot convert from CP437 to UTF-8", GetLastError());
    return false;
  }
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, cp437.data(), size, wide.data(),
                      wide_length);
  // The length is passed explicitly, so no terminator is expected or counted. The byte 0xC4 is one
  // UTF-16 unit, U+2500, and gives a length of 3 here.
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0,
                                         nullptr, nullptr);
  if (length <= 0) {
    *error = WindowsMessage("cannot convert from CP437 to UTF-8", GetLastError());
    return false;
  }
  utf8->assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8->data(), length, nullptr,
                      nullptr);
  return true;
}

std::string FileNameAsUtf8(std::string_view name) {
  std::string utf8;
  std::string error;
  if (Cp437ToUtf8(name, &utf8, &error)) return utf8;
  // Without a converter: ASCII as it is, every other byte a "?".
  utf8.assign(name);
  for (char& c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return utf8;
}

}  // namespace quibtrak::view
