// The Windows host's files, directories, standard streams, environment,
// clock and process, through the wide Win32 calls: names converted from code
// page 437 to UTF-16 and back, and Windows error codes sorted into the host's
// kinds of failure (windows_errors.h), which the core tells as run-error
// numbers. The report's replacement is host_windows_replace.cpp's, the host
// tools' services host_windows_tools.cpp's; what they share is
// windows_internal.h's.
#include <fcntl.h>
#include <io.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/windows_internal.h"

namespace quibtrak {

using windows::FailAs;
using windows::FailFromWindowsError;
using windows::kCodePage437;
using windows::kShareAll;
using windows::Narrow;
using windows::Wide;

namespace {

// Ctrl-C, Ctrl-Break or a closed console window ends the run at once with
// status 255, saying nothing.
BOOL WINAPI OnConsoleEvent(DWORD) {
  windows::RemoveInterims();
  std::_Exit(255);
}

// Hands all of bytes to handle, ignoring failures.
void WriteAllIgnoringFailure(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD done = 0;
    const DWORD chunk =
        bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(handle, bytes.data(), chunk, &done, nullptr) || done == 0) return;
    bytes.remove_prefix(done);
  }
}

// Hands bytes to handle with each line feed that no carriage return goes
// before written as CR LF, the line end of Windows' console text; ignores
// failures. A CR at the end of one call counts for an LF that starts the
// next.
void WriteLinesIgnoringFailure(HANDLE handle, std::string_view bytes) {
  static bool after_cr = false;
  char buffer[512];
  size_t used = 0;
  for (const char c : bytes) {
    if (used + 2 > sizeof buffer) {
      WriteAllIgnoringFailure(handle, std::string_view(buffer, used));
      used = 0;
    }
    if (c == '\n' && !after_cr) buffer[used++] = '\r';
    buffer[used++] = c;
    after_cr = c == '\r';
  }
  WriteAllIgnoringFailure(handle, std::string_view(buffer, used));
}

// A directory listing as HostOpenDirectory keeps it.
struct Listing {
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry{};
  bool pending = true;  // entry is found and not yet handed out
};

}  // namespace

bool HostOpen(std::string_view path, OpenMode mode, HostFile* file,
              HostFailure* failure) {
  if (mode == OpenMode::kCreateNew) return windows::CreateNew(path, file, failure);
  if (mode == OpenMode::kReadWriteLocked) return windows::OpenLocked(path, file, failure);
  const HostOperation call =
      mode == OpenMode::kCreate ? HostOperation::kCreate : HostOperation::kOpen;
  if (windows::EndsInDot(path)) {
    return FailAs(call, HostErrorKind::kNotFound, "File not found", failure);
  }
  const std::wstring name = Wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A directory is no file to DOS; a report is never written through a
    // link; a file marked read-only refuses write access even to an account
    // that could override it, as DOS does.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (mode == OpenMode::kCreate && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) ||
        (mode != OpenMode::kReadOnly && (attributes & FILE_ATTRIBUTE_READONLY) != 0)) {
      const bool link =
          mode == OpenMode::kCreate && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      // A link is sorted as on POSIX (a link in the way), the rest as refused.
      return FailAs(call,
                    link ? HostErrorKind::kLinkInTheWay : HostErrorKind::kAccessDenied,
                    link ? "a symbolic link stands where the file would be written"
                         : "Access denied",
                    failure);
    }
  }
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (mode) {
    case OpenMode::kReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    case OpenMode::kReadOnly:
      break;
    case OpenMode::kCreate:
      // A link at the name is opened itself, never followed, and the file is
      // emptied only once the handle shows a file on a disk.
      access = GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      flags |= FILE_FLAG_OPEN_REPARSE_POINT;
      break;
    case OpenMode::kCreateNew:        // windows::CreateNew's
    case OpenMode::kReadWriteLocked:  // windows::OpenLocked's
      break;
  }
  // The running BBS keeps its files open: share everything so that it is
  // never locked out, and it never locks this run out.
  const HANDLE handle =
      CreateFileW(name.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return FailFromWindowsError(call, GetLastError(), failure);
  if (mode == OpenMode::kCreate) {
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = windows::InfoOfHandle(handle, &info);
    const bool link =
        known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!known || link || GetFileType(handle) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CloseHandle(handle);
      // A link is sorted as on POSIX (a link in the way), the rest as refused.
      return FailAs(call,
                    link ? HostErrorKind::kLinkInTheWay : HostErrorKind::kAccessDenied,
                    link ? "a symbolic link stands where the file would be written"
                         : "not a regular file; left as it is",
                    failure);
    }
    if (!SetEndOfFile(handle)) {
      const DWORD err = GetLastError();
      CloseHandle(handle);
      return FailFromWindowsError(call, err, failure);
    }
  }
  file->handle = reinterpret_cast<intptr_t>(handle);
  file->regular = GetFileType(handle) == FILE_TYPE_DISK;
  file->written = mode == OpenMode::kCreate;
  file->length = 0;
  if (file->regular) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) {
      const DWORD err = GetLastError();
      CloseHandle(handle);
      file->handle = -1;
      return FailFromWindowsError(call, err, failure);
    }
    file->length = static_cast<uint64_t>(size.QuadPart);
  }
  return true;
}

bool HostRead(HostFile& file, uint8_t* buffer, size_t count, size_t* got,
              HostFailure* failure) {
  const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  DWORD done = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer, chunk, &done, nullptr)) {
    const DWORD err = GetLastError();
    // A pipe whose writer has gone, or the end of a file, is the end.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) {
      *got = 0;
      return true;
    }
    return FailFromWindowsError(HostOperation::kRead, err, failure);
  }
  *got = done;
  return true;
}

bool HostWrite(HostFile& file, std::string_view bytes, HostFailure* failure) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
  while (!bytes.empty()) {
    const DWORD chunk =
        bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD done = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &done, nullptr)) {
      return FailFromWindowsError(HostOperation::kWrite, GetLastError(), failure);
    }
    if (done == 0) {
      // A write that wrote nothing: the disk is full.
      return FailAs(HostOperation::kWrite, HostErrorKind::kShortWrite, "Disk full",
                    failure);
    }
    bytes.remove_prefix(done);
  }
  return true;
}

bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(file.handle), distance, nullptr,
                        FILE_BEGIN)) {
    return FailFromWindowsError(HostOperation::kSeek, GetLastError(), failure);
  }
  return true;
}

bool HostClose(HostFile& file, HostFailure* failure) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
  file.handle = -1;
  if (!CloseHandle(handle)) {
    return FailFromWindowsError(
        file.written ? HostOperation::kCloseWritten : HostOperation::kClose,
        GetLastError(), failure);
  }
  return true;
}

namespace {

// The kind of a file of attributes, a device or not.
FileKind KindOf(DWORD attributes, bool device) {
  return device                                             ? FileKind::kOther
         : (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::kLink
         : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0     ? FileKind::kDirectory
                                                            : FileKind::kRegular;
}

// Fills info's identity and links from what the system told of a handle.
void TakeIdentity(const BY_HANDLE_FILE_INFORMATION& held, HostFileInfo* info) {
  info->identity.known = true;
  info->identity.volume = held.dwVolumeSerialNumber;
  info->identity.index = uint64_t{held.nFileIndexHigh} << 32 | held.nFileIndexLow;
  info->links = held.nNumberOfLinks;
}

}  // namespace

bool HostStat(std::string_view path, StatOf of, HostFileInfo* info) {
  *info = HostFileInfo();
  // A name that ends in a dot names no file DOS would find, as HostOpen
  // finds none; only the name's one look-up (kKind) is asked as it is.
  if (of != StatOf::kKind && windows::EndsInDot(path)) return false;
  const std::wstring name = Wide(path);
  BY_HANDLE_FILE_INFORMATION held;
  if (of == StatOf::kLinkTarget) {
    // What a link leads to is told by the file opened through it.
    const HANDLE handle = CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = windows::InfoOfHandle(handle, &held);
    if (known) {
      info->kind = KindOf(held.dwFileAttributes, GetFileType(handle) != FILE_TYPE_DISK);
      info->mine = true;
      TakeIdentity(held, info);
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return known;
  }
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // No owners are asked for (that takes the file's security descriptor).
  info->mine = true;
  info->links = 1;
  bool device = false;
  if (of != StatOf::kKind &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
    // Opened to ask, asking no access: a device rather than a file on a disk
    // (NUL, CON, COM1, ...), and which file it is.
    const HANDLE handle =
        CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      device = GetFileType(handle) != FILE_TYPE_DISK;
      if (windows::InfoOfHandle(handle, &held)) TakeIdentity(held, info);
      CloseHandle(handle);
    }
  }
  info->kind = KindOf(attributes, device);
  // A directory's read-only attribute refuses nothing.
  info->read_only = of == StatOf::kNameForWriting && info->kind == FileKind::kRegular &&
                    (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return true;
}

bool HostStatOpen(const HostFile& file, HostFileInfo* info) {
  *info = HostFileInfo();
  const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
  BY_HANDLE_FILE_INFORMATION held;
  if (!windows::InfoOfHandle(handle, &held)) return false;
  info->kind = KindOf(held.dwFileAttributes, GetFileType(handle) != FILE_TYPE_DISK);
  info->mine = true;
  TakeIdentity(held, info);
  return true;
}

bool HostOpenDirectory(std::string_view dir, HostDirectory* directory) {
  std::string pattern(dir);
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
      pattern.back() != ':') {
    pattern.push_back('\\');
  }
  pattern.push_back('*');
  auto* listing = new Listing;
  listing->search = FindFirstFileW(Wide(pattern).c_str(), &listing->entry);
  if (listing->search == INVALID_HANDLE_VALUE) {
    delete listing;
    return false;
  }
  directory->handle = reinterpret_cast<intptr_t>(listing);
  return true;
}

bool HostNextEntry(HostDirectory& directory, size_t length, std::string_view* name) {
  auto* listing = reinterpret_cast<Listing*>(directory.handle);
  for (;;) {
    if (!listing->pending && !FindNextFileW(listing->search, &listing->entry))
      return false;
    listing->pending = false;
    const std::wstring_view wide = listing->entry.cFileName;
    // Code page 437 gives one byte per UTF-16 unit that it can hold at all.
    if (wide.size() != length || wide == L"." || wide == L"..") continue;
    // A name with characters outside code page 437 cannot be a BBS's name.
    std::string narrow;
    if (!Narrow(wide.data(), wide.size(), &narrow)) continue;
    directory.entry.Clear();
    directory.entry.Append(narrow);
    *name = directory.entry.View();
    return true;
  }
}

void HostCloseDirectory(HostDirectory& directory) {
  if (directory.handle == -1) return;
  auto* listing = reinterpret_cast<Listing*>(directory.handle);
  FindClose(listing->search);
  delete listing;
  directory.handle = -1;
}

std::string_view HostNativeDriveRoot(char letter) {
  static const std::array<std::string, 26> roots = [] {
    std::array<std::string, 26> all;
    for (char c = 'A'; c <= 'Z'; ++c)
      all[static_cast<size_t>(c - 'A')] = std::string(1, c) + ":\\";
    return all;
  }();
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::string_view();
  return roots[static_cast<size_t>(letter - 'A')];
}

bool HostCurrentDirectory(HostPath* dir) {
  wchar_t wide[kMaxHostPath + 1];
  const DWORD length = GetCurrentDirectoryW(kMaxHostPath + 1, wide);
  std::string bytes;
  if (length == 0 || length > kMaxHostPath || !windows::Narrow(wide, length, &bytes) ||
      bytes.size() > kMaxHostPath) {
    return false;
  }
  *dir = HostPath(bytes);
  return true;
}

namespace {

// The value of name as code page 437 bytes; false when it is not set.
bool ReadEnvironment(std::string_view name, std::string* value) {
  // Windows looks environment names up without regard to case.
  const std::wstring wide_name = Wide(name);
  std::wstring wide(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), wide.data(),
                                                 static_cast<DWORD>(wide.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value->clear();
      return true;
    }
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(length);
  }
  if (!Narrow(wide.data(), wide.size(), value)) {
    // Characters outside code page 437 become '?', as DOS would show them.
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(kCodePage437, 0, wide.data(), size, nullptr, 0,
                                           nullptr, nullptr);
    value->assign(static_cast<size_t>(length > 0 ? length : 0), '?');
    if (length > 0) {
      WideCharToMultiByte(kCodePage437, 0, wide.data(), size, value->data(), length,
                          nullptr, nullptr);
    }
  }
  return true;
}

}  // namespace

bool HostEnvironment(std::string_view name, std::string_view* value) {
  // Each value read is kept for the whole run, so that the views stay valid.
  static std::deque<std::string> values;
  std::string read;
  if (!ReadEnvironment(name, &read)) return false;
  values.push_back(std::move(read));
  *value = values.back();
  return true;
}

CalendarDate HostLocalDate() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return CalendarDate{now.wYear, now.wMonth, now.wDay};
}

void HostWriteStandardOutput(std::string_view bytes) {
  WriteAllIgnoringFailure(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

void HostWriteStandardError(std::string_view bytes) {
  WriteLinesIgnoringFailure(GetStdHandle(STD_ERROR_HANDLE), bytes);
}

void HostStartProcess() {
  // No "drive not ready" dialog box: a failure comes back as an error code.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // A missing standard handle is opened on the null device, so that every
  // write has somewhere to go.
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const DWORD std_handle : which) {
    const HANDLE current = GetStdHandle(std_handle);
    if (current != nullptr && current != INVALID_HANDLE_VALUE) continue;
    const HANDLE null_device = CreateFileW(
        L"NUL", std_handle == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) SetStdHandle(std_handle, null_device);
  }
  // The programs write through the handles; the C library's streams are
  // binary too, so that no CR is ever added.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

void HostExit(int status) { std::_Exit(status); }

// ---------------------------------------------------------------------------
// The sysop's facts: Windows tells no users apart here.

bool HostDescribeUser(HostUserFacts* user) {
  *user = HostUserFacts();
  return false;
}

bool HostNameOfUser(uint32_t, HostUserName* name) {
  *name = HostUserName();
  return false;
}

}  // namespace quibtrak