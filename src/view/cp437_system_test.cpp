// The program's code page 437 table against the host system's own
// converter, byte by byte: the C library's iconv on Linux, the code-page
// conversion of Windows (Wine's, under Wine). Built where the test runs on
// the system it was built for, or on Wine.
#include <gtest/gtest.h>

#include <string>

#include "view/cp437.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#include <cstring>
#endif

namespace quibtrak::view {
namespace {

#ifdef _WIN32
// Converts the one byte `byte` with Windows' code page 437, then UTF-8.
std::string SystemUtf8(char byte) {
  wchar_t wide[4];
  const int wide_length =
      MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, &byte, 1, wide, 4);
  EXPECT_GT(wide_length, 0) << "Windows error " << GetLastError();
  if (wide_length <= 0) return "";
  char utf8[16];
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, wide_length, utf8, sizeof utf8,
                                         nullptr, nullptr);
  EXPECT_GT(length, 0) << "Windows error " << GetLastError();
  return std::string(utf8, length > 0 ? static_cast<size_t>(length) : 0);
}
#else
// Converts the one byte `byte` with the C library's iconv from CP437.
std::string SystemUtf8(char byte) {
  const iconv_t cd = iconv_open("UTF-8", "CP437");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << std::strerror(errno);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in_byte = byte;
  char* in = &in_byte;
  size_t in_left = 1;
  char utf8[16];
  char* out = utf8;
  size_t out_left = sizeof utf8;
  EXPECT_NE(iconv(cd, &in, &in_left, &out, &out_left), static_cast<size_t>(-1))
      << std::strerror(errno);
  iconv_close(cd);
  return std::string(utf8, sizeof utf8 - out_left);
}
#endif

TEST(ViewCp437System, EveryByteAsTheSystemConvertsIt) {
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(Cp437ToUtf8(one), SystemUtf8(one[0])) << "byte " << byte;
  }
}

}  // namespace
}  // namespace quibtrak::view
