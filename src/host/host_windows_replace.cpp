// What the report's replacement (report_replace.h) asks of the Windows host.
// A file written beside the report is held open with read, write and delete
// shared (so that it can be renamed while open) and locked with LockFileEx
// on a byte far past any end, which another process asking the same lock is
// refused until the handle is closed; ReplaceFileW puts it over an earlier
// report, keeping that report's attributes and security, MoveFileExW where
// there is none. A reader that holds the report open without delete sharing
// keeps it from being replaced: the bytes are then written over it in place.
#include "host/windows_internal.h"
// After windows.h, which it needs.
#include <ntsecapi.h>

#include <string>
#include <string_view>

#include "host/host.h"

namespace quibtrak {

using windows::FailAs;
using windows::FailFromWindowsError;
using windows::kShareAll;
using windows::Wide;

namespace {

// The byte that a file's lock covers: far past the end of any report.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// Files created beside the report and not yet in its place: deleted should
// the process be ended by Ctrl-C before then. The console's handler runs on
// a thread of its own while the run goes on, so the list is fixed buffers,
// each claimed and given back with one atomic step: kFree, then kFilling
// while its name is written, kActive once the handler may read it.
constexpr LONG kFree = 0;
constexpr LONG kFilling = 1;
constexpr LONG kActive = 2;
struct Interim {
  volatile LONG state = kFree;
  wchar_t name[kMaxHostPath + 1] = {};
};
Interim interims[4];

// Keeps name to be deleted should the process be interrupted (a name
// longer than the list's buffers is not kept).
void KeepInterim(const std::wstring& name) {
  if (name.size() > kMaxHostPath) return;
  for (Interim& interim : interims) {
    if (InterlockedCompareExchange(&interim.state, kFilling, kFree) != kFree) continue;
    name.copy(interim.name, name.size());
    interim.name[name.size()] = L'\0';
    InterlockedExchange(&interim.state, kActive);
    return;
  }
}

// Forgets name once it is in its place or removed.
void ForgetInterim(const std::wstring& name) {
  for (Interim& interim : interims) {
    if (interim.state == kActive && name == interim.name) {
      InterlockedExchange(&interim.state, kFree);
    }
  }
}

// Takes the lock of handle; false when another process holds it.
bool LockHandle(HANDLE handle) {
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &where) != 0;
}

// Writes the first length bytes of source, from its start, to report; false
// with *failure filled when a read or a write fails or comes back short.
bool CopyBytes(HANDLE source, HANDLE report, uint64_t length, HostFailure* failure) {
  static char block[65536];
  for (uint64_t done = 0; done < length;) {
    const uint64_t left = length - done;
    DWORD got = 0;
    if (!ReadFile(source, block,
                  left < sizeof block ? static_cast<DWORD>(left)
                                      : static_cast<DWORD>(sizeof block),
                  &got, nullptr)) {
      return FailFromWindowsError(HostOperation::kCloseWritten, GetLastError(), failure);
    }
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(report, block, got, &put, nullptr)) {
      return FailFromWindowsError(HostOperation::kCloseWritten, GetLastError(), failure);
    }
    if (put != got) {
      // A write that stopped short: the disk is full.
      return FailAs(HostOperation::kCloseWritten, HostErrorKind::kShortWrite, "Disk full",
                    failure);
    }
    done += got;
  }
  return true;
}

}  // namespace

namespace windows {

void RemoveInterims() {
  for (Interim& interim : interims) {
    if (interim.state == kActive) DeleteFileW(interim.name);
  }
}

}  // namespace windows

bool HostMayWrite(std::string_view path, HostFailure* failure) {
  // A file marked read-only refuses write access even to an account that
  // could override it, as DOS does.
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return FailAs(HostOperation::kCreate, HostErrorKind::kAccessDenied, "Access denied",
                  failure);
  }
  return true;
}

namespace windows {

bool CreateNew(std::string_view path, HostFile* file, HostFailure* failure) {
  const std::wstring name = Wide(path);
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return FailFromWindowsError(HostOperation::kCreate, GetLastError(), failure);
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

bool OpenLocked(std::string_view path, HostFile* file, HostFailure* failure) {
  const HANDLE handle = CreateFileW(
      Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return FailFromWindowsError(HostOperation::kOpen, GetLastError(), failure);
  }
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  if (!disk || !LockHandle(handle)) {
    CloseHandle(handle);
    return FailAs(HostOperation::kOpen, HostErrorKind::kAccessDenied,
                  disk ? "the file is locked by another process"
                       : "not a regular file; left as it is",
                  failure);
  }
  file->handle = reinterpret_cast<intptr_t>(handle);
  file->regular = true;
  file->written = true;
  file->length = 0;
  return true;
}

}  // namespace windows

bool HostFlushToDisk(HostFile& file, HostFailure* failure) {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(file.handle))) {
    return FailFromWindowsError(HostOperation::kCloseWritten, GetLastError(), failure);
  }
  return true;
}

bool HostTruncateAtWritePosition(HostFile& file, uint64_t* length, HostFailure* failure) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
  LARGE_INTEGER none{};
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, none, &position, FILE_CURRENT) || !SetEndOfFile(handle)) {
    return FailFromWindowsError(HostOperation::kCloseWritten, GetLastError(), failure);
  }
  *length = static_cast<uint64_t>(position.QuadPart);
  return true;
}

void HostSetAttributes(HostFile&, const HostAttributes&) {}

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
    const HANDLE probe = CreateFileW(report, DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return PutOutcome::kRefused;
    CloseHandle(probe);
    if (ReplaceFileW(report, staged_name.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      return PutOutcome::kRenamed;
    }
    // The earlier report gone and the new one not in its place, or a
    // replacement the system would not make (Wine's refuses a hidden file,
    // as a name beginning with a dot is there): the rename below puts it in
    // place, or says that it is refused.
  }
  if (MoveFileExW(staged_name.c_str(), report, MOVEFILE_REPLACE_EXISTING)) {
    return PutOutcome::kRenamed;
  }
  const DWORD err = GetLastError();
  if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) {
    return PutOutcome::kRefused;
  }
  FailFromWindowsError(HostOperation::kCloseWritten, err, failure);
  return PutOutcome::kFailed;
}

bool HostCopyInPlace(HostFile& file, uint64_t length, std::string_view target,
                     HostFailure* failure) {
  const HANDLE source = reinterpret_cast<HANDLE>(file.handle);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(source, start, nullptr, FILE_BEGIN)) {
    return FailFromWindowsError(HostOperation::kCloseWritten, GetLastError(), failure);
  }
  // The report itself, never a link's target, and only a file on a disk:
  // checked on the handle, before a byte is written.
  const HANDLE report =
      CreateFileW(Wide(target).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (report == INVALID_HANDLE_VALUE) {
    return FailFromWindowsError(HostOperation::kCloseWritten, GetLastError(), failure);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(report) != FILE_TYPE_DISK || !windows::InfoOfHandle(report, &info) ||
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(report);
    return FailAs(HostOperation::kCreate, HostErrorKind::kAccessDenied,
                  "not a regular file; left as it is", failure);
  }
  bool copied = CopyBytes(source, report, length, failure);
  if (copied && !SetEndOfFile(report)) {
    copied = FailFromWindowsError(HostOperation::kCloseWritten, GetLastError(), failure);
  }
  CloseHandle(report);
  return copied;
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

}  // namespace quibtrak
