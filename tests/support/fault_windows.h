// The test host on Windows: included before everything else when the host
// layer (host_windows.cpp, host_memory.cpp) is compiled once more for the
// test program quibtrak-faulty. It turns the layer's Win32 file calls into
// calls of the fault shim (fault_windows.cpp), which makes the call fail or
// come back short as the plan of fault_plan.h says, and otherwise makes it
// as it is. The layer's own code, its mapping of Windows error codes
// included, is unchanged.
#ifndef QUIBTRAK_TESTS_SUPPORT_FAULT_WINDOWS_H_
#define QUIBTRAK_TESTS_SUPPORT_FAULT_WINDOWS_H_

// Every header the host layer may include, first and as it includes them,
// so that the names below are declared as they are before they are turned
// into the shim's.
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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

HANDLE QuibtrakFaultCreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                DWORD flags, HANDLE template_file);
BOOL QuibtrakFaultReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done,
                           LPOVERLAPPED overlapped);
BOOL QuibtrakFaultWriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD done,
                            LPOVERLAPPED overlapped);
BOOL QuibtrakFaultSetFilePointerEx(HANDLE handle, LARGE_INTEGER distance,
                                   PLARGE_INTEGER position, DWORD method);
DWORD QuibtrakFaultSetFilePointer(HANDLE handle, LONG distance, PLONG distance_high,
                                  DWORD method);
BOOL QuibtrakFaultCloseHandle(HANDLE handle);
BOOL QuibtrakFaultGetFileSizeEx(HANDLE handle, PLARGE_INTEGER size);
DWORD QuibtrakFaultGetFileAttributesW(LPCWSTR name);
BOOL QuibtrakFaultSetEndOfFile(HANDLE handle);
BOOL QuibtrakFaultFlushFileBuffers(HANDLE handle);
BOOL QuibtrakFaultMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL QuibtrakFaultReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup,
                               DWORD flags, LPVOID exclude, LPVOID reserved);
BOOL QuibtrakFaultDeleteFileW(LPCWSTR name);
BOOL QuibtrakFaultLockFileEx(HANDLE handle, DWORD flags, DWORD reserved, DWORD low,
                             DWORD high, LPOVERLAPPED where);

#define CreateFileW QuibtrakFaultCreateFileW
#define ReadFile QuibtrakFaultReadFile
#define WriteFile QuibtrakFaultWriteFile
#define SetFilePointerEx QuibtrakFaultSetFilePointerEx
#define SetFilePointer QuibtrakFaultSetFilePointer
#define CloseHandle QuibtrakFaultCloseHandle
#define GetFileSizeEx QuibtrakFaultGetFileSizeEx
#define GetFileAttributesW QuibtrakFaultGetFileAttributesW
#define SetEndOfFile QuibtrakFaultSetEndOfFile
#define FlushFileBuffers QuibtrakFaultFlushFileBuffers
#define MoveFileExW QuibtrakFaultMoveFileExW
#define ReplaceFileW QuibtrakFaultReplaceFileW
#define DeleteFileW QuibtrakFaultDeleteFileW
#define LockFileEx QuibtrakFaultLockFileEx

#endif  // QUIBTRAK_TESTS_SUPPORT_FAULT_WINDOWS_H_
