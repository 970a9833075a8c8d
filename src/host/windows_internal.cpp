/*
 * Converts text between code page 437 and UTF-16 and fills HostFailure records from Windows errors
 * or the host's own findings. An error code passes through SystemMessage, which uses Narrow to
 * bring the system's words back to code page 437.
 */
#include "host/windows_internal.h"

#include "host/windows_errors.h"

namespace quibtrak::windows {

std::wstring Wide(std::string_view text) {
  // MultiByteToWideChar fails on a length of 0, so empty text returns early.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // The first call only measures; the second fills a string of that size.
  const int length = MultiByteToWideChar(kCodePage437, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(kCodePage437, 0, text.data(), size, wide.data(), length);
  return wide;
}

bool Narrow(const wchar_t* text, size_t count, std::string* bytes) {
  bytes->clear();
  if (count == 0) return true;
  const int size = static_cast<int>(count);
  // With WC_NO_BEST_FIT_CHARS a character without an exact form sets lossy instead of becoming a
  // lookalike, so a name is never silently changed to another.
  BOOL lossy = FALSE;
  const int length = WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, text, size,
                                         nullptr, 0, nullptr, &lossy);
  // *bytes is still empty here, as cleared above.
  if (length <= 0 || lossy) return false;
  bytes->assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, text, size, bytes->data(),
                      length, nullptr, nullptr);
  return true;
}

std::string SystemMessage(DWORD err) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                     nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide;
  if (length > 0 && text != nullptr) wide.assign(text, length);
  // The system allocated this buffer; it is freed once copied into wide.
  if (text != nullptr) LocalFree(text);
  while (!wide.empty() && (wide.back() == L' ' || wide.back() == L'\r' ||
                           wide.back() == L'\n' || wide.back() == L'.')) {
    wide.pop_back();
  }
  std::string line;
  // A message that code page 437 cannot hold also falls back to the number.
  if (wide.empty() || !Narrow(wide.data(), wide.size(), &line)) {
    line = "Windows error " + std::to_string(err);
  }
  return line;
}

bool FailFromWindowsError(HostOperation call, DWORD err, HostFailure* failure) {
  failure->kind = KindOfWindowsError(err);
  failure->operation = call;
  failure->code = 0;
  failure->what = HostFailureText(SystemMessage(err));
  return false;
}

bool FailAs(HostOperation call, HostErrorKind kind, std::string_view what,
            HostFailure* failure) {
  *failure = {.kind = kind, .operation = call, .what = HostFailureText(what)};
  return false;
}

bool EndsInDot(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  const std::string_view last =
      cut == std::string_view::npos ? path : path.substr(cut + 1);
  // "C:\DIR\FILE.TXT." gives true; "DIR.\FILE" gives false, as does a path ending in a separator,
  // whose last component is empty.
  return !last.empty() && last.back() == '.' && last != "." && last != "..";
}

bool InfoOfHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info);
}

}  // namespace quibtrak::windows
