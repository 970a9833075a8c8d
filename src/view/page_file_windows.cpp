// rand_s, the system's random numbers, is declared only when asked for.
#define _CRT_RAND_S
#include <stdlib.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

#include "view/page_file.h"

namespace quibtrak::view {

namespace {

// Names are code page 437 bytes, as the programs take every name on
// Windows; the system wants them in UTF-16.
std::wstring Wide(const std::string& name) {
  // MultiByteToWideChar fails on a length of zero, so an empty name is answered here.
  if (name.empty()) return std::wstring();
  const int size = static_cast<int>(name.size());
  // The first call only measures. With an explicit size the count has no terminator; the wstring
  // supplies its own. A failed conversion yields an empty name.
  const int length = MultiByteToWideChar(437, 0, name.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(437, 0, name.data(), size, wide.data(), length);
  return wide;
}

// Returns the system's words for code, in code page 437, or "Windows error
// <code>" where it has none.
std::string Reason(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, so LocalFree must release it.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length > 0 && text != nullptr) {
    const int size = static_cast<int>(length);
    const int bytes =
        WideCharToMultiByte(437, 0, text, size, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      reason.assign(static_cast<size_t>(bytes), '\0');
      WideCharToMultiByte(437, 0, text, size, reason.data(), bytes, nullptr, nullptr);
    }
  }
  if (text != nullptr) LocalFree(text);
  // System messages usually end in a full stop and a line break, which would spoil a message built
  // around them: "Access is denied.\r\n" becomes "Access is denied".
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "Windows error " + std::to_string(code);
  return reason;
}

}  // namespace

PageFile::~PageFile() { Abandon(); }

bool PageFile::Open(const std::string& path, std::string* error) {
  Abandon();
  // When the attributes can't be read, as for a page that doesn't exist yet, Open goes on and lets
  // CreateFileW report any real obstacle.
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A symbolic link (a reparse point) is replaced itself, never followed.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      *error = "Is a directory";
      return false;
    }
  }
  // A colon ends the directory part too: "C:page.html" gives "C:", which keeps the temporary file
  // in the page's own directory and lets Commit rename it within one volume.
  const size_t slash = path.find_last_of("\\/:");
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  DWORD err = ERROR_FILE_EXISTS;
  // Only a name collision earns another try; any other error ends the loop at once and is reported
  // below.
  for (int attempt = 0; attempt < 16 && err == ERROR_FILE_EXISTS; ++attempt) {
    unsigned int high = 0;
    unsigned int low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0) {
      *error = "cannot create a file in its directory: no random numbers";
      return false;
    }
    char random_part[17];
    std::snprintf(random_part, sizeof random_part, "%08x%08x", high, low);
    const std::string temp = dir + std::string(kPageTempPrefix) + random_part + ".tmp";
    // Shared with nobody while written; CREATE_NEW fails on any name there.
    const HANDLE handle = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      // The members are set only once the file exists, so Abandon never deletes a file this object
      // didn't create.
      path_ = path;
      temp_ = temp;
      handle_ = reinterpret_cast<intptr_t>(handle);
      return true;
    }
    err = GetLastError();
  }
  *error = "cannot create a file in its directory: " + Reason(err);
  return false;
}

bool PageFile::Write(std::string_view bytes, std::string* error) {
  const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  while (!bytes.empty()) {
    // WriteFile counts in a DWORD, so larger input goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls.
    const DWORD chunk =
        bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD put = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &put, nullptr) || put == 0) {
      const DWORD code = GetLastError();
      *error = "write error: " + Reason(code == ERROR_SUCCESS ? ERROR_DISK_FULL : code);
      Abandon();
      return false;
    }
    bytes.remove_prefix(put);
  }
  return true;
}

bool PageFile::Commit(std::string* error) {
  const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  DWORD err = FlushFileBuffers(handle) ? ERROR_SUCCESS : GetLastError();
  // The first error is kept: a failed close doesn't hide a failed flush.
  if (!CloseHandle(handle) && err == ERROR_SUCCESS) err = GetLastError();
  // Marks the handle as closed, or Abandon would close it a second time.
  handle_ = -1;
  if (err != ERROR_SUCCESS) {
    *error = "write error: " + Reason(err);
    Abandon();
    return false;
  }
  // The handle must be closed by now: it was opened without sharing, which would block the move.
  if (!MoveFileExW(Wide(temp_).c_str(), Wide(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = "cannot replace it: " + Reason(GetLastError());
    Abandon();
    return false;
  }
  // The temporary name is gone after the move; clearing it leaves the destructor nothing to
  // delete.
  temp_.clear();
  return true;
}

void PageFile::Abandon() {
  // Closing comes before deleting because the unshared open handle would make DeleteFileW fail.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  if (!temp_.empty()) {
    DeleteFileW(Wide(temp_).c_str());
    temp_.clear();
  }
}

}  // namespace quibtrak::view
