// The host layer on Windows: files through the wide Win32 calls, names
// converted from code page 437 to UTF-16 and back, and Windows error codes
// sorted into the host's kinds of failure (windows_errors.h), which the core
// tells as run-error numbers.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <ntsecapi.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/host_tools.h"
#include "host/windows_errors.h"

namespace quibtrak {

namespace {

// The code page of every name and text the programs handle.
constexpr UINT kCodePage437 = 437;

// The UTF-16 form of the code page 437 bytes text.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(kCodePage437, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(kCodePage437, 0, text.data(), size, wide.data(), length);
  return wide;
}

// The code page 437 bytes of the UTF-16 text; false when a character has no
// code page 437 form.
bool Narrow(const wchar_t* text, size_t count, std::string* bytes) {
  bytes->clear();
  if (count == 0) return true;
  const int size = static_cast<int>(count);
  BOOL lossy = FALSE;
  const int length = WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, text, size,
                                         nullptr, 0, nullptr, &lossy);
  if (length <= 0 || lossy) return false;
  bytes->assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, text, size, bytes->data(),
                      length, nullptr, nullptr);
  return true;
}

// The system's own message for err, as one line of code page 437 bytes.
std::string SystemMessage(DWORD err) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                     nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide;
  if (length > 0 && text != nullptr) wide.assign(text, length);
  if (text != nullptr) LocalFree(text);
  while (!wide.empty() && (wide.back() == L' ' || wide.back() == L'\r' ||
                           wide.back() == L'\n' || wide.back() == L'.')) {
    wide.pop_back();
  }
  std::string line;
  if (wide.empty() || !Narrow(wide.data(), wide.size(), &line)) {
    line = "Windows error " + std::to_string(err);
  }
  return line;
}

// Fills *failure for the Windows error err of call; returns false.
bool Fail(HostOperation call, DWORD err, HostFailure* failure) {
  failure->kind = windows::KindOfWindowsError(err);
  failure->operation = call;
  failure->code = 0;
  failure->reader_gone =
      call == HostOperation::kWrite && (err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA);
  failure->what = HostFailureText(SystemMessage(err));
  return false;
}

// ---------------------------------------------------------------------------
// What the report's replacement (report_replace.h) asks of the host. A file
// written beside the report is held open with read, write and delete shared
// (so that it can be renamed while open) and locked with LockFileEx on a
// byte far past any end, which another process asking the same lock is
// refused until the handle is closed; ReplaceFileW puts it over an earlier
// report, keeping that report's attributes and security, MoveFileExW where
// there is none. A reader that holds the report open without delete sharing
// keeps it from being replaced: the bytes are then written over it in place.

// The byte that a file's lock covers: far past the end of any report.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// Files created beside the report and not yet in its place: deleted should
// the process be ended by Ctrl-C before then.
std::wstring interims[4];

// Keeps name to be deleted should the process be interrupted.
void KeepInterim(const std::wstring& name) {
  for (std::wstring& interim : interims) {
    if (interim.empty()) {
      interim = name;
      return;
    }
  }
}

// Forgets name once it is in its place or removed.
void ForgetInterim(const std::wstring& name) {
  for (std::wstring& interim : interims) {
    if (interim == name) interim.clear();
  }
}

// Takes the lock of handle; false when another process holds it.
bool LockHandle(HANDLE handle) {
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &where) != 0;
}
// ---------------------------------------------------------------------------

// True when attributes name a directory itself (not a link to one).
bool IsPlainDirectory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// True when name names a device rather than a file on a disk (NUL, CON,
// COM1, LPT1, ...): it is opened to ask.
bool IsDeviceName(const std::wstring& name) {
  const HANDLE handle =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(handle) != FILE_TYPE_DISK;
  CloseHandle(handle);
  return device;
}

// Ctrl-C, Ctrl-Break or a closed console window ends the run at once with
// status 255, saying nothing.
BOOL WINAPI OnConsoleEvent(DWORD) {
  for (const std::wstring& interim : interims) {
    if (!interim.empty()) DeleteFileW(interim.c_str());
  }
  std::_Exit(255);
}

// The standard handle which (STD_INPUT_HANDLE, ...) as a host file.
HostFile StandardFile(DWORD which, bool written) {
  HostFile file;
  file.handle = reinterpret_cast<intptr_t>(GetStdHandle(which));
  file.written = written;
  return file;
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

// True when the last component of path ends in a dot (not "." or ".."):
// Windows would drop the dots and open another file, where DOS finds no
// file of that name ("FILE.TXT." is not "FILE.TXT").
bool EndsInDot(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  const std::string_view last =
      cut == std::string_view::npos ? path : path.substr(cut + 1);
  return !last.empty() && last.back() == '.' && last != "." && last != "..";
}

}  // namespace

bool HostOpen(std::string_view path, OpenMode mode, HostFile* file,
              HostFailure* failure) {
  const HostOperation call =
      mode == OpenMode::kCreate ? HostOperation::kCreate : HostOperation::kOpen;
  if (EndsInDot(path)) return Fail(call, ERROR_FILE_NOT_FOUND, failure);
  const std::wstring name = Wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A directory is no file to DOS; a report is never written through a
    // link; a file marked read-only refuses write access even to an account
    // that could override it, as DOS does.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (mode == OpenMode::kCreate && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) ||
        (mode != OpenMode::kReadOnly && (attributes & FILE_ATTRIBUTE_READONLY) != 0)) {
      Fail(call, ERROR_ACCESS_DENIED, failure);
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && mode == OpenMode::kCreate) {
        failure->what =
            HostFailureText("a symbolic link stands where the file would be written");
      }
      return false;
    }
  }
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::kReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    case OpenMode::kReadOnly:
      break;
    case OpenMode::kCreate:
      access = GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
  }
  // The running BBS keeps its files open: share everything so that it is
  // never locked out, and it never locks this run out.
  const HANDLE handle = CreateFileW(
      name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Fail(call, GetLastError(), failure);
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
      return Fail(call, err, failure);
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
    return Fail(HostOperation::kRead, err, failure);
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
      return Fail(HostOperation::kWrite, GetLastError(), failure);
    }
    if (done == 0) return Fail(HostOperation::kWrite, ERROR_DISK_FULL, failure);
    bytes.remove_prefix(done);
  }
  return true;
}

bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(file.handle), distance, nullptr,
                        FILE_BEGIN)) {
    return Fail(HostOperation::kSeek, GetLastError(), failure);
  }
  return true;
}

bool HostClose(HostFile& file, HostFailure* failure) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
  file.handle = -1;
  if (!CloseHandle(handle)) {
    return Fail(file.written ? HostOperation::kCloseWritten : HostOperation::kClose,
                GetLastError(), failure);
  }
  return true;
}

namespace {

// The identity of an open file: its volume and its index there.
bool FileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info);
}

// A directory listing as HostOpenDirectory keeps it.
struct Listing {
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry{};
  bool pending = true;  // entry is found and not yet handed out
};

}  // namespace

bool HostIsSameFile(const HostFile& file, std::string_view path) {
  BY_HANDLE_FILE_INFORMATION open_info;
  if (!FileIdentity(reinterpret_cast<HANDLE>(file.handle), &open_info)) return false;
  const auto same = [&open_info](const BY_HANDLE_FILE_INFORMATION& info) {
    return open_info.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
           open_info.nFileIndexHigh == info.nFileIndexHigh &&
           open_info.nFileIndexLow == info.nFileIndexLow;
  };
  const std::wstring name = Wide(path);
  const HANDLE named =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION named_info;
  const bool known = FileIdentity(named, &named_info);
  if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
  return known && same(named_info);
}

bool HostReplacesByName() { return true; }

namespace {

// The facts of a file of attributes (INVALID_FILE_ATTRIBUTES: none) named
// name.
HostFileFacts FactsOf(DWORD attributes, const std::wstring& name) {
  HostFileFacts facts;
  facts.mine = true;
  facts.links = 1;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    facts.kind = FileKind::kNone;
  } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    facts.kind = FileKind::kLink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.kind = FileKind::kDirectory;
  } else if (IsDeviceName(name)) {
    facts.kind = FileKind::kOther;
  } else {
    facts.kind = FileKind::kRegular;
  }
  return facts;
}

}  // namespace

bool HostDescribe(std::string_view path, HostFileFacts* facts) {
  const std::wstring name = Wide(path);
  *facts = FactsOf(
      EndsInDot(path) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name.c_str()), name);
  return facts->kind != FileKind::kNone;
}

bool HostDescribeOpen(const HostFile& file, HostFileFacts* facts) {
  *facts = HostFileFacts();
  const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
  BY_HANDLE_FILE_INFORMATION info;
  if (!FileIdentity(handle, &info)) return false;
  facts->mine = true;
  facts->links = info.nNumberOfLinks;
  facts->kind =
      GetFileType(handle) != FILE_TYPE_DISK                         ? FileKind::kOther
      : (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::kLink
      : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0     ? FileKind::kDirectory
                                                                    : FileKind::kRegular;
  return true;
}

bool HostMayWrite(std::string_view path, HostFailure* failure) {
  // A file marked read-only refuses write access even to an account that
  // could override it, as DOS does.
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Fail(HostOperation::kCreate, ERROR_ACCESS_DENIED, failure);
  }
  return true;
}

bool HostCreateExclusive(std::string_view path, HostFile* file, HostFailure* failure) {
  const std::wstring name = Wide(path);
  const HANDLE handle =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    Fail(HostOperation::kCreate, err, failure);
    failure->name_taken = err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
    return false;
  }
  // A new file: nobody else can hold its lock yet.
  LockHandle(handle);
  KeepInterim(name);
  file->handle = reinterpret_cast<intptr_t>(handle);
  file->regular = true;
  file->written = true;
  file->length = 0;
  return true;
}

bool HostOpenLocked(std::string_view path, HostFile* file) {
  const HANDLE handle = CreateFileW(
      Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(handle) != FILE_TYPE_DISK || !LockHandle(handle)) {
    CloseHandle(handle);
    return false;
  }
  file->handle = reinterpret_cast<intptr_t>(handle);
  file->regular = true;
  file->written = true;
  file->length = 0;
  return true;
}

bool HostNamesFile(std::string_view path, const HostFile& file) {
  BY_HANDLE_FILE_INFORMATION open_info;
  BY_HANDLE_FILE_INFORMATION named_info;
  if (!FileIdentity(reinterpret_cast<HANDLE>(file.handle), &open_info)) return false;
  const HANDLE named = CreateFileW(
      Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  const bool known = FileIdentity(named, &named_info);
  if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
  return known && open_info.dwVolumeSerialNumber == named_info.dwVolumeSerialNumber &&
         open_info.nFileIndexHigh == named_info.nFileIndexHigh &&
         open_info.nFileIndexLow == named_info.nFileIndexLow;
}

bool HostIsSameOpenFile(const HostFile& file, const HostFile& other) {
  BY_HANDLE_FILE_INFORMATION one;
  BY_HANDLE_FILE_INFORMATION two;
  return FileIdentity(reinterpret_cast<HANDLE>(file.handle), &one) &&
         FileIdentity(reinterpret_cast<HANDLE>(other.handle), &two) &&
         one.dwVolumeSerialNumber == two.dwVolumeSerialNumber &&
         one.nFileIndexHigh == two.nFileIndexHigh &&
         one.nFileIndexLow == two.nFileIndexLow;
}

bool HostEndAtWritePosition(HostFile& file, uint64_t* length, HostFailure* failure) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
  LARGE_INTEGER none{};
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, none, &position, FILE_CURRENT) || !SetEndOfFile(handle)) {
    return Fail(HostOperation::kCloseWritten, GetLastError(), failure);
  }
  *length = static_cast<uint64_t>(position.QuadPart);
  return true;
}

void HostGiveAttributes(HostFile&, const HostFileFacts*) {}

PutOutcome HostPutInPlace(HostFile&, std::string_view staged, std::string_view target,
                          HostFailure* failure) {
  const std::wstring staged_name = Wide(staged);
  const std::wstring target_name = Wide(target);
  ForgetInterim(staged_name);
  const wchar_t* report = target_name.c_str();
  if (GetFileAttributesW(report) != INVALID_FILE_ATTRIBUTES) {
    // A reader that holds the report without delete sharing keeps it from
    // being replaced: it is then written over in place, without a try that
    // may leave a file of the replacement's behind (Wine's does).
    const HANDLE probe = CreateFileW(
        report, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return PutOutcome::kRefused;
    CloseHandle(probe);
    if (ReplaceFileW(report, staged_name.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      return PutOutcome::kRenamed;
    }
    // The earlier report gone and the new one not in its place: it goes
    // there now.
    if (GetLastError() != ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
        GetFileAttributesW(report) != INVALID_FILE_ATTRIBUTES) {
      return PutOutcome::kRefused;
    }
  }
  if (MoveFileExW(staged_name.c_str(), report, MOVEFILE_REPLACE_EXISTING)) {
    return PutOutcome::kRenamed;
  }
  const DWORD err = GetLastError();
  if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) {
    return PutOutcome::kRefused;
  }
  Fail(HostOperation::kCloseWritten, err, failure);
  return PutOutcome::kFailed;
}

bool HostCopyInPlace(HostFile& file, uint64_t length, std::string_view target,
                     HostFailure* failure) {
  const HANDLE source = reinterpret_cast<HANDLE>(file.handle);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(source, start, nullptr, FILE_BEGIN)) {
    return Fail(HostOperation::kCloseWritten, GetLastError(), failure);
  }
  const HANDLE report =
      CreateFileW(Wide(target).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (report == INVALID_HANDLE_VALUE) {
    return Fail(HostOperation::kCloseWritten, GetLastError(), failure);
  }
  DWORD err = 0;
  static char block[65536];
  for (uint64_t done = 0; done < length;) {
    const uint64_t left = length - done;
    DWORD got = 0;
    if (!ReadFile(source, block,
                  left < sizeof block ? static_cast<DWORD>(left)
                                      : static_cast<DWORD>(sizeof block),
                  &got, nullptr)) {
      err = GetLastError();
      break;
    }
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(report, block, got, &put, nullptr)) {
      err = GetLastError();
      break;
    }
    if (put != got) {
      err = ERROR_DISK_FULL;
      break;
    }
    done += got;
  }
  CloseHandle(report);
  if (err != 0) return Fail(HostOperation::kCloseWritten, err, failure);
  return true;
}

bool HostRemove(std::string_view path) {
  const std::wstring name = Wide(path);
  ForgetInterim(name);
  return DeleteFileW(name.c_str()) != 0;
}

void HostRandomBytes(uint8_t* bytes, size_t count) {
  if (RtlGenRandom(bytes, static_cast<ULONG>(count))) return;
  // No random source: the clock and the process id.
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  uint64_t mix = static_cast<uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15u ^
                 static_cast<uint64_t>(GetCurrentProcessId()) << 32;
  for (; count > 0; --count, ++bytes, mix = mix * 6364136223846793005u + 1) {
    *bytes = static_cast<uint8_t>(mix >> 56);
  }
}

bool HostNamesAreDos() { return false; }

EntryKind HostEntryKind(std::string_view path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::kNone;
  return IsPlainDirectory(attributes) ? EntryKind::kDirectory : EntryKind::kOther;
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

bool HostNextEntry(HostDirectory& directory, std::string_view* name) {
  auto* listing = reinterpret_cast<Listing*>(directory.handle);
  for (;;) {
    if (!listing->pending && !FindNextFileW(listing->search, &listing->entry))
      return false;
    listing->pending = false;
    const std::wstring_view wide = listing->entry.cFileName;
    if (wide == L"." || wide == L"..") continue;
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

char HostSeparator() { return '\\'; }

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

namespace {

// The console's output code page before the viewer switched it, or 0.
UINT saved_output_code_page = 0;

// Puts the console's output code page back.
void RestoreOutputCodePage() {
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
}

}  // namespace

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
    return Fail(HostOperation::kCreate, ERROR_DIRECTORY, failure);
  }
  return Fail(HostOperation::kCreate, err, failure);
}

bool HostFullPath(std::string_view path, std::string* full, HostFailure* failure) {
  const std::wstring name = Wide(path);
  if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return Fail(HostOperation::kOpen, GetLastError(), failure);
  }
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(wide.size()),
                                          wide.data(), nullptr);
    if (length == 0) return Fail(HostOperation::kOpen, GetLastError(), failure);
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(length);
  }
  if (!Narrow(wide.data(), wide.size(), full)) {
    return Fail(HostOperation::kOpen, ERROR_INVALID_NAME, failure);
  }
  return true;
}

bool HostProgramFile(std::string* path, HostFailure* failure) {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0) return Fail(HostOperation::kOpen, GetLastError(), failure);
    // A name cut to the buffer fills it whole.
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(2 * wide.size());
  }
  if (!Narrow(wide.data(), wide.size(), path)) {
    return Fail(HostOperation::kOpen, ERROR_INVALID_NAME, failure);
  }
  return true;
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
// Descriptions for the sysop: what Windows tells of a file without asking
// for its security descriptor, its read-only attribute.

bool HostDescribeFile(std::string_view path, HostAccessFacts* facts) {
  *facts = HostAccessFacts();
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                     FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  facts->read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts->writing_refused = facts->read_only;
  return true;
}

bool HostDescribeUser(HostUserFacts* user) {
  *user = HostUserFacts();
  return false;
}

}  // namespace quibtrak
