// What the Windows host's files share (host_windows.cpp,
// host_windows_replace.cpp, host_windows_tools.cpp): names between code page
// 437 and UTF-16, the system's own words for an error, the filling of a
// HostFailure, and what an open file is. Only those files include it.
#ifndef QUIBTRAK_HOST_WINDOWS_INTERNAL_H_
#define QUIBTRAK_HOST_WINDOWS_INTERNAL_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "host/host.h"

namespace quibtrak::windows {

// The code page of every name and text the programs handle.
inline constexpr UINT kCodePage437 = 437;

// The sharing every file of the host is opened with: the running BBS keeps
// its files open, and is never locked out by this process, nor it by them.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The UTF-16 form of the code page 437 bytes text.
std::wstring Wide(std::string_view text);

// Puts the code page 437 bytes of the count UTF-16 characters of text in
// *bytes; false when a character has no code page 437 form.
bool Narrow(const wchar_t* text, size_t count, std::string* bytes);

// The system's own message for the Windows error err, as one line of code
// page 437 bytes without its final dot ("Windows error 87" when the system
// has none).
std::string SystemMessage(DWORD err);

// Fills *failure for the Windows error err that call met (its kind as
// windows_errors.h sorts it, the system's message for it); returns false.
bool FailFromWindowsError(HostOperation call, DWORD err, HostFailure* failure);

// Fills *failure for a failure of call that the host itself finds (a
// directory where a file is asked for, a write that wrote nothing): kind,
// with what as its words; returns false.
bool FailAs(HostOperation call, HostErrorKind kind, std::string_view what,
            HostFailure* failure);

// True when the last component of path ends in a dot (not "." or ".."):
// Windows would drop the dots and open another file, where DOS finds no
// file of that name ("FILE.TXT." is not "FILE.TXT").
bool EndsInDot(std::string_view path);

// Puts what the system tells of the open file handle (its attributes, its
// links, its volume and its index there) in *info; false for
// INVALID_HANDLE_VALUE or when it cannot be told.
bool InfoOfHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info);

// Removes the files created beside the report and not yet in its place
// (host_windows_replace.cpp); the console's Ctrl-C handler calls it before
// the process ends.
void RemoveInterims();

// HostOpen of path with OpenMode::kCreateNew, and with
// OpenMode::kReadWriteLocked (host_windows_replace.cpp).
bool CreateNew(std::string_view path, HostFile* file, HostFailure* failure);
bool OpenLocked(std::string_view path, HostFile* file, HostFailure* failure);

}  // namespace quibtrak::windows

#endif  // QUIBTRAK_HOST_WINDOWS_INTERNAL_H_
