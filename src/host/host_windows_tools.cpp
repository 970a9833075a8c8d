// The Windows host's services for the host tools (host_tools.h): the
// standard streams as files, the console's modes and code page, making
// directories, full paths and the program's own file.
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/host_tools.h"
#include "host/windows_internal.h"

namespace quibtrak {

using windows::FailAs;
using windows::FailFromWindowsError;
using windows::Narrow;
using windows::Wide;

namespace {

// The standard handle which (STD_INPUT_HANDLE, ...) as a host file.
HostFile StandardFile(DWORD which, bool written) {
  HostFile file;
  file.handle = reinterpret_cast<intptr_t>(GetStdHandle(which));
  file.written = written;
  return file;
}

// The console's output code page before the viewer switched it, or 0.
UINT saved_output_code_page = 0;

// Puts the console's output code page back.
void RestoreOutputCodePage() {
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
}

// Fills *failure for a name the system gave that has no code page 437 form;
// returns false.
bool FailUnnamable(HostFailure* failure) {
  return FailAs(HostOperation::kOpen, HostErrorKind::kPathNotFound, "Invalid name",
                failure);
}

}  // namespace

HostFile HostStandardInput() { return StandardFile(STD_INPUT_HANDLE, false); }

HostFile HostStandardOutput() { return StandardFile(STD_OUTPUT_HANDLE, true); }

bool HostIsTerminal(const HostFile& file) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(file.handle), &mode) != 0;
}

bool HostEnableEscapeSequences(const HostFile& file) {
  const HANDLE console = reinterpret_cast<HANDLE>(file.handle);
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void HostShowUtf8OnTerminal(const HostFile& file) {
  DWORD mode = 0;
  if (!GetConsoleMode(reinterpret_cast<HANDLE>(file.handle), &mode)) return;
  const UINT current = GetConsoleOutputCP();
  if (current == CP_UTF8 || saved_output_code_page != 0) return;
  if (SetConsoleOutputCP(CP_UTF8)) {
    saved_output_code_page = current;
    std::atexit(RestoreOutputCodePage);
  }
}

bool HostMakeDirectory(std::string_view path, HostFailure* failure) {
  const std::wstring name = Wide(path);
  if (CreateDirectoryW(name.c_str(), nullptr)) return true;
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return true;
    }
    // A file holds the name.
    return FailAs(HostOperation::kCreate, HostErrorKind::kPathNotFound,
                  "Directory name invalid", failure);
  }
  return FailFromWindowsError(HostOperation::kCreate, err, failure);
}

bool HostFullPath(std::string_view path, std::string* full, HostFailure* failure) {
  const std::wstring name = Wide(path);
  if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return FailFromWindowsError(HostOperation::kOpen, GetLastError(), failure);
  }
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(wide.size()),
                                          wide.data(), nullptr);
    if (length == 0)
      return FailFromWindowsError(HostOperation::kOpen, GetLastError(), failure);
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(length);
  }
  if (!Narrow(wide.data(), wide.size(), full)) return FailUnnamable(failure);
  return true;
}

bool HostProgramFile(std::string* path, HostFailure* failure) {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0)
      return FailFromWindowsError(HostOperation::kOpen, GetLastError(), failure);
    // A name cut to the buffer fills it whole.
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(2 * wide.size());
  }
  if (!Narrow(wide.data(), wide.size(), path)) return FailUnnamable(failure);
  return true;
}

}  // namespace quibtrak
