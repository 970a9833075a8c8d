// The host layer on Windows: files through the wide Win32 calls, names
// converted from code page 437 to UTF-16 and back, and Windows error codes
// turned into the BBS's run-error numbers here and nowhere else.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <string>
#include <string_view>

#include "common/error_numbers.h"
#include "common/host.h"
#include "common/host_tools.h"

namespace quibtrak {

namespace {

// The code page of every name and text the programs handle.
constexpr UINT kCodePage437 = 437;

// The kinds of host call whose failures are told apart.
enum class HostCall { kOpen, kCreate, kRead, kWrite, kSeek, kClose, kCloseWritten };

// The run-error number for the Windows error code err of call: the one place
// where a Windows error becomes a number of the BBS's tools. Codes 2 to 5
// are DOS's own numbers and pass straight through.
int RunErrorNumber(HostCall call, DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
      return static_cast<int>(err);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kErrorShortWrite;
    default:
      break;
  }
  if (call == HostCall::kWrite) return kErrorShortWrite;
  switch (err) {
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kErrorPathNotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE:
      return kErrorAccessDenied;
    case ERROR_INVALID_HANDLE:
      return kErrorInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kErrorNotEnoughMemory;
    case ERROR_WRITE_PROTECT:
      return kErrorWriteProtected;
    case ERROR_NOT_READY:
      return kErrorDriveNotReady;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
      return kErrorSeek;
    case ERROR_READ_FAULT:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
      return kErrorReadFault;
    case ERROR_WRITE_FAULT:
      if (call == HostCall::kCloseWritten || call == HostCall::kCreate) {
        return kErrorShortWrite;
      }
      return kErrorReadFault;
    default:
      return kErrorGeneralFailure;
  }
}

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
bool Fail(HostCall call, DWORD err, HostFailure* failure) {
  failure->number = RunErrorNumber(call, err);
  failure->reader_gone =
      call == HostCall::kWrite && (err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA);
  failure->what = HostFailureText(SystemMessage(err));
  return false;
}

// ---------------------------------------------------------------------------
// The report appears whole or not at all. A report that is a disk file (or
// not there yet) is written into a file of its own beside it,
// "qt" + the process id in hex + ".tmp", and put in the report's place when
// the run ends with the report written (HostClose) or with a run error after
// it was created (HostExit): ReplaceFileW over an earlier report, which keeps
// that report's attributes and security, MoveFileExW where there is none.
// Ctrl-C or a killed process leaves the earlier report whole, and its own
// file behind: the next run deletes the files of processes that are gone
// (a live run holds its file open without delete sharing, so no other run
// can delete it). Where the replacement fails (a reader holds the report
// open without delete sharing), the bytes are written over the report in
// place, as a report was written before it had a file of its own.

// A report being written into a file of its own, until it is published.
struct Staging {
  bool active = false;
  HANDLE handle = INVALID_HANDLE_VALUE;  // the file written
  std::wstring staged;                   // its name
  std::wstring report;                   // the report's name
};

// Few reports are ever written at once; the run writes one.
constexpr int kStagingSlots = 4;
Staging stagings[kStagingSlots];

// The staging of handle, or nullptr when it is written in place.
Staging* StagingOf(HANDLE handle) {
  for (Staging& staging : stagings) {
    if (staging.active && staging.handle == handle) return &staging;
  }
  return nullptr;
}

// "qt" + pid in lower-case hex (at least six digits) + ".tmp".
std::wstring OwnFileName(DWORD pid) {
  wchar_t name[32];
  swprintf(name, 32, L"qt%06lx.tmp", static_cast<unsigned long>(pid));
  return name;
}

// The process id a leftover's name carries, or 0 when it is no such name.
DWORD PidOfOwnFileName(std::wstring_view name) {
  if (name.size() < 12 || name.size() > 14 || name.substr(0, 2) != L"qt" ||
      name.substr(name.size() - 4) != L".tmp") {
    return 0;
  }
  DWORD pid = 0;
  for (const wchar_t c : name.substr(2, name.size() - 6)) {
    if (c >= L'0' && c <= L'9') {
      pid = pid * 16 + static_cast<DWORD>(c - L'0');
    } else if (c >= L'a' && c <= L'f') {
      pid = pid * 16 + static_cast<DWORD>(c - L'a' + 10);
    } else {
      return 0;
    }
  }
  return pid;
}

// True when process pid is running.
bool ProcessIsRunning(DWORD pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

// Deletes in dir the files of runs that ended before they published their
// report.
void RemoveLeftovers(const std::wstring& dir) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((dir + L"qt*.tmp").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD pid = PidOfOwnFileName(entry.cFileName);
    if (pid == 0 || pid == GetCurrentProcessId() || ProcessIsRunning(pid)) continue;
    DeleteFileW((dir + entry.cFileName).c_str());
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

// Starts writing the report name into a file of its own beside it; the
// handle, or INVALID_HANDLE_VALUE with the error in *err.
HANDLE StartStaging(const std::wstring& name, DWORD* err) {
  Staging* staging = nullptr;
  for (Staging& slot : stagings) {
    if (!slot.active) {
      staging = &slot;
      break;
    }
  }
  if (staging == nullptr) {
    *err = ERROR_TOO_MANY_OPEN_FILES;
    return INVALID_HANDLE_VALUE;
  }
  const size_t slash = name.find_last_of(L"\\/:");
  const std::wstring dir =
      slash == std::wstring::npos ? std::wstring() : name.substr(0, slash + 1);
  RemoveLeftovers(dir);
  const std::wstring staged = dir + OwnFileName(GetCurrentProcessId());
  // No delete sharing: no other run can delete it while this one lives.
  const HANDLE handle = CreateFileW(staged.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *err = GetLastError();
    return handle;
  }
  staging->active = true;
  staging->handle = handle;
  staging->staged = staged;
  staging->report = name;
  return handle;
}

// Writes the bytes of the staged file over the report in place; 0, or the
// Windows error.
DWORD CopyOverReport(const Staging& staging) {
  const HANDLE source =
      CreateFileW(staging.staged.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source == INVALID_HANDLE_VALUE) return GetLastError();
  const HANDLE report =
      CreateFileW(staging.report.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (report == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    CloseHandle(source);
    return err;
  }
  DWORD err = 0;
  static char block[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, block, sizeof block, &got, nullptr)) {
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
  }
  CloseHandle(report);
  CloseHandle(source);
  DeleteFileW(staging.staged.c_str());
  return err;
}

// Closes the staged file and puts it in the report's place; 0, or the
// Windows error.
DWORD Publish(Staging& staging) {
  staging.active = false;
  if (!CloseHandle(staging.handle)) {
    const DWORD err = GetLastError();
    DeleteFileW(staging.staged.c_str());
    return err;
  }
  const wchar_t* report = staging.report.c_str();
  const wchar_t* staged = staging.staged.c_str();
  if (GetFileAttributesW(report) != INVALID_FILE_ATTRIBUTES) {
    // A reader that holds the report without delete sharing keeps it from
    // being replaced: it is then written over in place, without a try that
    // may leave a file of the replacement's behind (Wine's does).
    const HANDLE probe = CreateFileW(
        report, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return CopyOverReport(staging);
    CloseHandle(probe);
    if (ReplaceFileW(report, staged, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
      return 0;
    }
    // The earlier report gone and the new one not in its place: it goes
    // there now.
    if (GetLastError() != ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
        GetFileAttributesW(report) != INVALID_FILE_ATTRIBUTES) {
      return CopyOverReport(staging);
    }
  }
  if (MoveFileExW(staged, report, MOVEFILE_REPLACE_EXISTING)) return 0;
  return CopyOverReport(staging);
}

// Publishes every report still being written (the process ends with a run
// error); failures are ignored, there is nothing left to do about them.
void PublishAll() {
  for (Staging& staging : stagings) {
    if (staging.active) Publish(staging);
  }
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
BOOL WINAPI OnConsoleEvent(DWORD) { std::_Exit(255); }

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
  const HostCall call = mode == OpenMode::kCreate ? HostCall::kCreate : HostCall::kOpen;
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
  // A report that is a disk file, or not there yet, gets a file of its own;
  // a device (NUL, CON, a printer) is written to as it is.
  if (mode == OpenMode::kCreate &&
      (attributes == INVALID_FILE_ATTRIBUTES || !IsDeviceName(name))) {
    DWORD err = 0;
    const HANDLE staged = StartStaging(name, &err);
    if (staged != INVALID_HANDLE_VALUE) {
      file->handle = reinterpret_cast<intptr_t>(staged);
      file->regular = true;
      file->written = true;
      file->length = 0;
      return true;
    }
    // No file may be made beside the report: with none there either, the
    // report cannot be created; else it is written in place.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      Fail(call, err, failure);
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
    return Fail(HostCall::kRead, err, failure);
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
      return Fail(HostCall::kWrite, GetLastError(), failure);
    }
    if (done == 0) return Fail(HostCall::kWrite, ERROR_DISK_FULL, failure);
    bytes.remove_prefix(done);
  }
  return true;
}

bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(file.handle), distance, nullptr,
                        FILE_BEGIN)) {
    return Fail(HostCall::kSeek, GetLastError(), failure);
  }
  return true;
}

bool HostClose(HostFile& file, HostFailure* failure) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
  file.handle = -1;
  if (Staging* staging = StagingOf(handle)) {
    const DWORD err = Publish(*staging);
    if (err != 0) return Fail(HostCall::kCloseWritten, err, failure);
    return true;
  }
  if (!CloseHandle(handle)) {
    return Fail(file.written ? HostCall::kCloseWritten : HostCall::kClose, GetLastError(),
                failure);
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
  // The file path names now: for a report being written into a file of its
  // own, the earlier report, which the new one replaces.
  const std::wstring name = Wide(path);
  const HANDLE named =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION named_info;
  const bool known = FileIdentity(named, &named_info);
  if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
  if (known && same(named_info)) return true;
  // And for such a report, the file it is being written into.
  for (const Staging& staging : stagings) {
    BY_HANDLE_FILE_INFORMATION staged_info;
    if (staging.active && staging.report == name &&
        FileIdentity(staging.handle, &staged_info) && same(staged_info)) {
      return true;
    }
  }
  return false;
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
    return Fail(HostCall::kCreate, ERROR_DIRECTORY, failure);
  }
  return Fail(HostCall::kCreate, err, failure);
}

bool HostFullPath(std::string_view path, std::string* full, HostFailure* failure) {
  const std::wstring name = Wide(path);
  if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return Fail(HostCall::kOpen, GetLastError(), failure);
  }
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(wide.size()),
                                          wide.data(), nullptr);
    if (length == 0) return Fail(HostCall::kOpen, GetLastError(), failure);
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(length);
  }
  if (!Narrow(wide.data(), wide.size(), full)) {
    return Fail(HostCall::kOpen, ERROR_INVALID_NAME, failure);
  }
  return true;
}

bool HostProgramFile(std::string* path, HostFailure* failure) {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0) return Fail(HostCall::kOpen, GetLastError(), failure);
    // A name cut to the buffer fills it whole.
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    wide.resize(2 * wide.size());
  }
  if (!Narrow(wide.data(), wide.size(), path)) {
    return Fail(HostCall::kOpen, ERROR_INVALID_NAME, failure);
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

void HostExit(int status) {
  PublishAll();
  std::_Exit(status);
}

// ---------------------------------------------------------------------------
// Descriptions for the sysop: what Windows tells of a file without asking
// for its security descriptor, its read-only attribute.

bool HostDescribeFile(std::string_view path, HostFileFacts* facts) {
  *facts = HostFileFacts();
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                     FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  facts->writing_refused = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts->words.Append(facts->writing_refused ? "is read-only" : "is not read-only");
  return true;
}

bool HostDescribeUser(HostDescription* words) {
  words->Clear();
  return false;
}

}  // namespace quibtrak
