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

}  // namespace quibtrak::view
