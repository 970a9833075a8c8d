// The fault shim of the Windows test host. The program quibtrak-faulty.exe
// links the host layer's own objects, copied first with the pointers
// through which they call Win32 (the import of CreateFileW, __imp_CreateFileW)
// renamed to the pointers QuibtrakFaultImport_NAME here (tests/CMakeLists.txt),
// so that the host layer's file calls reach the functions below; each fails,
// or comes back short, as the plan of QUIBTRAK_FAULT says (fault_plan.h), and
// is otherwise made as it is. Only the host layer's objects are renamed: this
// file's own calls, the C library's and the rest of the program's are the
// system's. Faults are matched by file: the last part of the name a call
// names, or of the name the handle was opened under.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

#include "tests/support/fault_plan.h"

namespace {

using quibtrak::fault::Fault;
using quibtrak::fault::Outcome;

// The Windows error codes and attributes a plan may name.
struct CodeName {
  const char* name;
  DWORD code;
  Outcome outcome;
};
#define QUIBTRAK_ERROR_CODE(name) \
  { #name, name, Outcome::kError }
constexpr CodeName kCodeNames[] = {
    QUIBTRAK_ERROR_CODE(ERROR_FILE_NOT_FOUND),
    QUIBTRAK_ERROR_CODE(ERROR_PATH_NOT_FOUND),
    QUIBTRAK_ERROR_CODE(ERROR_TOO_MANY_OPEN_FILES),
    QUIBTRAK_ERROR_CODE(ERROR_ACCESS_DENIED),
    QUIBTRAK_ERROR_CODE(ERROR_INVALID_HANDLE),
    QUIBTRAK_ERROR_CODE(ERROR_NOT_ENOUGH_MEMORY),
    QUIBTRAK_ERROR_CODE(ERROR_OUTOFMEMORY),
    QUIBTRAK_ERROR_CODE(ERROR_INVALID_DRIVE),
    QUIBTRAK_ERROR_CODE(ERROR_WRITE_PROTECT),
    QUIBTRAK_ERROR_CODE(ERROR_NOT_READY),
    QUIBTRAK_ERROR_CODE(ERROR_CRC),
    QUIBTRAK_ERROR_CODE(ERROR_SEEK),
    QUIBTRAK_ERROR_CODE(ERROR_SECTOR_NOT_FOUND),
    QUIBTRAK_ERROR_CODE(ERROR_WRITE_FAULT),
    QUIBTRAK_ERROR_CODE(ERROR_READ_FAULT),
    QUIBTRAK_ERROR_CODE(ERROR_GEN_FAILURE),
    QUIBTRAK_ERROR_CODE(ERROR_SHARING_VIOLATION),
    QUIBTRAK_ERROR_CODE(ERROR_LOCK_VIOLATION),
    QUIBTRAK_ERROR_CODE(ERROR_HANDLE_EOF),
    QUIBTRAK_ERROR_CODE(ERROR_HANDLE_DISK_FULL),
    QUIBTRAK_ERROR_CODE(ERROR_NOT_SUPPORTED),
    QUIBTRAK_ERROR_CODE(ERROR_BAD_NETPATH),
    QUIBTRAK_ERROR_CODE(ERROR_BAD_NET_NAME),
    QUIBTRAK_ERROR_CODE(ERROR_CANNOT_MAKE),
    QUIBTRAK_ERROR_CODE(ERROR_INVALID_PARAMETER),
    QUIBTRAK_ERROR_CODE(ERROR_BROKEN_PIPE),
    QUIBTRAK_ERROR_CODE(ERROR_DISK_FULL),
    QUIBTRAK_ERROR_CODE(ERROR_INVALID_NAME),
    QUIBTRAK_ERROR_CODE(ERROR_NEGATIVE_SEEK),
    QUIBTRAK_ERROR_CODE(ERROR_SEEK_ON_DEVICE),
    QUIBTRAK_ERROR_CODE(ERROR_BAD_PATHNAME),
    QUIBTRAK_ERROR_CODE(ERROR_FILENAME_EXCED_RANGE),
    QUIBTRAK_ERROR_CODE(ERROR_NO_DATA),
    QUIBTRAK_ERROR_CODE(ERROR_DIRECTORY),
    {"directory", FILE_ATTRIBUTE_DIRECTORY, Outcome::kAttribute},
    {"readonly", FILE_ATTRIBUTE_READONLY, Outcome::kAttribute},
    {"reparse", FILE_ATTRIBUTE_REPARSE_POINT, Outcome::kAttribute},
};
#undef QUIBTRAK_ERROR_CODE

bool LookUpCode(std::string_view name, Outcome* outcome, long* code) {
  for (const CodeName& known : kCodeNames) {
    if (name == known.name) {
      *outcome = known.outcome;
      *code = static_cast<long>(known.code);
      return true;
    }
  }
  return false;
}

// The plan, read once before the program starts.
quibtrak::fault::Plan plan;

// Writes text on standard error as it is.
void WriteStandardError(const char* text, size_t length) {
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &done,
            nullptr);
}

// Reads the plan; a plan that cannot be read ends the program at once.
struct PlanReader {
  PlanReader() {
    char text[1024];
    const DWORD length = GetEnvironmentVariableA("QUIBTRAK_FAULT", text, sizeof text);
    if (length == 0 || length >= sizeof text) return;
    const char* why = nullptr;
    if (!quibtrak::fault::ParsePlan(std::string_view(text, length), LookUpCode, &plan,
                                    &why)) {
      const std::string line =
          std::string("quibtrak-faulty: QUIBTRAK_FAULT: ") + why + "\n";
      WriteStandardError(line.data(), line.size());
      ExitProcess(125);
    }
  }
} plan_reader;

// The file each open handle was opened under.
struct OpenHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  char file[64] = {};
};
constexpr int kMaxHandles = 32;
OpenHandle open_handles[kMaxHandles];

// The last part of the UTF-16 name, as ASCII ('?' for anything else), in
// `into` of `room` bytes with a NUL.
std::string_view FileOf(LPCWSTR name, char* into, size_t room) {
  size_t start = 0;
  size_t length = 0;
  for (size_t i = 0; name != nullptr && name[i] != L'\0'; ++i) {
    if (name[i] == L'\\' || name[i] == L'/') start = i + 1;
    length = i + 1;
  }
  size_t n = 0;
  for (size_t i = start; i < length && n + 1 < room; ++i) {
    into[n++] = name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
  }
  into[n] = '\0';
  return std::string_view(into, n);
}

// The file handle was opened under ("" when not known).
std::string_view HandleFile(HANDLE handle) {
  for (const OpenHandle& open : open_handles) {
    if (open.handle == handle) return open.file;
  }
  return std::string_view();
}

void Remember(HANDLE handle, std::string_view file) {
  for (OpenHandle& open : open_handles) {
    if (open.handle != INVALID_HANDLE_VALUE) continue;
    open.handle = handle;
    const size_t length =
        file.size() < sizeof open.file - 1 ? file.size() : sizeof open.file - 1;
    std::memcpy(open.file, file.data(), length);
    open.file[length] = '\0';
    return;
  }
}

void Forget(HANDLE handle) {
  for (OpenHandle& open : open_handles) {
    if (open.handle == handle) open = OpenHandle();
  }
}

// The fault that hits this call of file, told on standard error; nullptr
// when none does.
const Fault* Hit(std::string_view call, std::string_view file) {
  const Fault* fault = quibtrak::fault::Hit(plan, call, file);
  if (fault != nullptr) {
    char line[160];
    WriteStandardError(line, quibtrak::fault::Announcement(*fault, line, sizeof line));
  }
  return fault;
}

// The fault of a call naming the file name.
const Fault* HitName(std::string_view call, LPCWSTR name) {
  char file[64];
  return Hit(call, FileOf(name, file, sizeof file));
}

// A failed call: the last error set to the fault's code, `failed` returned.
template <typename Result>
Result InjectFault(const Fault& fault, Result failed) {
  SetLastError(static_cast<DWORD>(fault.code));
  return failed;
}

// The Win32 calls of the host layer, each failing as the plan says or made
// as it is.

HANDLE WINAPI FaultCreateFileW(LPCWSTR name, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD disposition,
                               DWORD flags, HANDLE template_file) {
  char file[64];
  const std::string_view base = FileOf(name, file, sizeof file);
  if (const Fault* fault = Hit("open", base))
    return InjectFault(*fault, INVALID_HANDLE_VALUE);
  const HANDLE handle =
      CreateFileW(name, access, share, security, disposition, flags, template_file);
  if (handle != INVALID_HANDLE_VALUE) Remember(handle, base);
  return handle;
}

BOOL WINAPI FaultReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done,
                          LPOVERLAPPED overlapped) {
  if (const Fault* fault = Hit("read", HandleFile(handle))) {
    const long long moved = quibtrak::fault::BytesMoved(*fault, count);
    if (moved < 0) return InjectFault(*fault, FALSE);
    if (moved == 0) {
      *done = 0;
      return TRUE;
    }
    return ReadFile(handle, buffer, static_cast<DWORD>(moved), done, overlapped);
  }
  return ReadFile(handle, buffer, count, done, overlapped);
}

BOOL WINAPI FaultWriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD done,
                           LPOVERLAPPED overlapped) {
  if (const Fault* fault = Hit("write", HandleFile(handle))) {
    const long long moved = quibtrak::fault::BytesMoved(*fault, count);
    if (moved < 0) return InjectFault(*fault, FALSE);
    if (moved == 0) {
      *done = 0;
      return TRUE;
    }
    return WriteFile(handle, bytes, static_cast<DWORD>(moved), done, overlapped);
  }
  return WriteFile(handle, bytes, count, done, overlapped);
}

BOOL WINAPI FaultSetFilePointerEx(HANDLE handle, LARGE_INTEGER distance,
                                  PLARGE_INTEGER position, DWORD method) {
  if (const Fault* fault = Hit("seek", HandleFile(handle)))
    return InjectFault(*fault, FALSE);
  return SetFilePointerEx(handle, distance, position, method);
}

DWORD WINAPI FaultSetFilePointer(HANDLE handle, LONG distance, PLONG distance_high,
                                 DWORD method) {
  if (const Fault* fault = Hit("seek", HandleFile(handle))) {
    return InjectFault(*fault, INVALID_SET_FILE_POINTER);
  }
  return SetFilePointer(handle, distance, distance_high, method);
}

BOOL WINAPI FaultCloseHandle(HANDLE handle) {
  // A close that fails has closed the handle all the same.
  const Fault* fault = Hit("close", HandleFile(handle));
  Forget(handle);
  const BOOL closed = CloseHandle(handle);
  return fault != nullptr ? InjectFault(*fault, FALSE) : closed;
}

BOOL WINAPI FaultGetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
  if (const Fault* fault = Hit("size", HandleFile(handle)))
    return InjectFault(*fault, FALSE);
  return GetFileSizeEx(handle, size);
}

DWORD WINAPI FaultGetFileAttributesW(LPCWSTR name) {
  const Fault* fault = HitName("attributes", name);
  if (fault != nullptr && fault->outcome == Outcome::kError) {
    return InjectFault(*fault, INVALID_FILE_ATTRIBUTES);
  }
  const DWORD attributes = GetFileAttributesW(name);
  if (fault == nullptr) return attributes;
  // The attribute added; a name that is not there is there with it alone.
  const DWORD added = static_cast<DWORD>(fault->code);
  return attributes == INVALID_FILE_ATTRIBUTES ? added : attributes | added;
}

BOOL WINAPI FaultSetEndOfFile(HANDLE handle) {
  if (const Fault* fault = Hit("truncate", HandleFile(handle)))
    return InjectFault(*fault, FALSE);
  return SetEndOfFile(handle);
}

BOOL WINAPI FaultFlushFileBuffers(HANDLE handle) {
  if (const Fault* fault = Hit("sync", HandleFile(handle)))
    return InjectFault(*fault, FALSE);
  return FlushFileBuffers(handle);
}

BOOL WINAPI FaultMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const Fault* fault = HitName("rename", from);
  if (fault == nullptr) fault = HitName("rename", to);
  if (fault != nullptr) return InjectFault(*fault, FALSE);
  return MoveFileExW(from, to, flags);
}

BOOL WINAPI FaultReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup,
                              DWORD flags, LPVOID exclude, LPVOID reserved) {
  const Fault* fault = HitName("rename", replaced);
  if (fault == nullptr) fault = HitName("rename", replacement);
  if (fault != nullptr) return InjectFault(*fault, FALSE);
  return ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}

BOOL WINAPI FaultDeleteFileW(LPCWSTR name) {
  if (const Fault* fault = HitName("unlink", name)) return InjectFault(*fault, FALSE);
  return DeleteFileW(name);
}

BOOL WINAPI FaultLockFileEx(HANDLE handle, DWORD flags, DWORD reserved, DWORD low,
                            DWORD high, LPOVERLAPPED where) {
  if (const Fault* fault = Hit("lock", HandleFile(handle)))
    return InjectFault(*fault, FALSE);
  return LockFileEx(handle, flags, reserved, low, high, where);
}

}  // namespace

// The host layer's imports of the calls above (its objects name these in
// place of __imp_CreateFileW and the others), each pointing at the shim's.
extern "C" {
decltype(&CreateFileW) QuibtrakFaultImport_CreateFileW = FaultCreateFileW;
decltype(&ReadFile) QuibtrakFaultImport_ReadFile = FaultReadFile;
decltype(&WriteFile) QuibtrakFaultImport_WriteFile = FaultWriteFile;
decltype(&SetFilePointerEx) QuibtrakFaultImport_SetFilePointerEx = FaultSetFilePointerEx;
decltype(&SetFilePointer) QuibtrakFaultImport_SetFilePointer = FaultSetFilePointer;
decltype(&CloseHandle) QuibtrakFaultImport_CloseHandle = FaultCloseHandle;
decltype(&GetFileSizeEx) QuibtrakFaultImport_GetFileSizeEx = FaultGetFileSizeEx;
decltype(&GetFileAttributesW) QuibtrakFaultImport_GetFileAttributesW =
    FaultGetFileAttributesW;
decltype(&SetEndOfFile) QuibtrakFaultImport_SetEndOfFile = FaultSetEndOfFile;
decltype(&FlushFileBuffers) QuibtrakFaultImport_FlushFileBuffers = FaultFlushFileBuffers;
decltype(&MoveFileExW) QuibtrakFaultImport_MoveFileExW = FaultMoveFileExW;
decltype(&ReplaceFileW) QuibtrakFaultImport_ReplaceFileW = FaultReplaceFileW;
decltype(&DeleteFileW) QuibtrakFaultImport_DeleteFileW = FaultDeleteFileW;
decltype(&LockFileEx) QuibtrakFaultImport_LockFileEx = FaultLockFileEx;
}  // extern "C"
