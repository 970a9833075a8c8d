#include "view/cp437.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace quibtrak::view {

namespace {

// Returns "what: <strerror(errnum)>".
std::string ErrnoMessage(const char* what, int errnum) {
  return std::string(what) + ": " + std::strerror(errnum);
}

}  // namespace

bool Cp437ToUtf8(std::string_view cp437, std::string* utf8, std::string* error) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *error = ErrnoMessage("cannot convert from CP437 to UTF-8", errno);
    return false;
  }

  // iconv takes a non-const input pointer, so it works on a copy.
  std::string input(cp437);
  char* in = input.data();
  size_t in_left = input.size();
  // Every code page 437 character is in the Basic Multilingual Plane, so
  // three output bytes per input byte always suffice; the loop below still
  // grows the buffer should iconv ask for more.
  utf8->assign(input.size() * 3 + 1, '\0');
  size_t used = 0;
  bool ok = true;
  while (in_left > 0) {
    char* out = utf8->data() + used;
    size_t out_left = utf8->size() - used;
    const size_t rc = iconv(cd, &in, &in_left, &out, &out_left);
    used = utf8->size() - out_left;
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) {
      utf8->resize(utf8->size() * 2);
      continue;
    }
    *error = ErrnoMessage("cannot convert from CP437 to UTF-8", errno);
    ok = false;
    break;
  }
  iconv_close(cd);
  utf8->resize(used);
  return ok;
}

namespace {

// True when bytes are well-formed UTF-8: no stray or missing continuation
// byte, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t more;
    unsigned long code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) ||
        (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return false;
    }
    i += more + 1;
  }
  return true;
}

}  // namespace

std::string FileNameAsUtf8(std::string_view name) {
  if (IsUtf8(name)) return std::string(name);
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
