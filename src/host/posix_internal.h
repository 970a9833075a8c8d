// What the POSIX host's files share among themselves (host_posix.cpp,
// host_posix_replace.cpp, host_posix_users.cpp, host_posix_tools.cpp): the
// filling of a failure, names as C strings, and the files a process must
// clean up should it end early. Nothing above the host layer includes it.
#ifndef QUIBTRAK_HOST_POSIX_INTERNAL_H_
#define QUIBTRAK_HOST_POSIX_INTERNAL_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string_view>

#include "host/host.h"

namespace quibtrak::posix {

// The host's words for a name longer than its buffers (the system's own for
// ENAMETOOLONG).
inline constexpr char kNameTooLong[] = "File name too long";

// Fills *failure for the errno value err, which the system gave for call:
// its kind (posix_errors.h) and the system's words for it. Returns false.
bool FailFromErrno(HostOperation call, int err, HostFailure* failure);

// Fills *failure for a failure of call that the host decided itself, the
// system having refused nothing: kind, and text as the host's words for it.
// Returns false.
bool FailAs(HostOperation call, HostErrorKind kind, const char* text,
            HostFailure* failure);

// path as a C string in *c_path; false when it is longer than a host path.
bool ToCPath(std::string_view path, HostPath* c_path);

// path as a C string in *c_path; false, with *failure filled for call
// (kPathNotFound, kNameTooLong), when it is longer than a host path.
bool ToCPath(std::string_view path, HostPath* c_path, HostOperation call,
             HostFailure* failure);

// True when the directory that would hold path exists: a current directory
// that was removed is still there to stat(2), with no link left to it.
bool ParentExists(std::string_view path);

// The effective user id of the process, asked of the system once.
uid_t EffectiveUser();

// The process's file-creation mask, asked of the system once (umask(2) sets
// it to read it; the process never changes it).
mode_t CreationMask();

// Cuts fd at its write position, so that it holds only what this process
// wrote, as if it had been created empty, and gives that length in *length
// when asked; 0, or the errno of the failure. Safe in a signal handler.
int CutAtWritePosition(int fd, off_t* length = nullptr);

// Keeps path, the name of the file fd created exclusively, to be removed
// should the process be interrupted before the file is in its place.
void KeepInterim(int fd, const char* path);

// Forgets the interim file of fd, or of path (when not null), once it is in
// its place, removed or closed.
void ForgetInterim(int fd, const char* path);

// In a signal handler: removes the interim files, so that an interrupted run
// leaves none of them behind.
void RemoveInterimsInHandler();

// HostOpen of path with OpenMode::kCreateNew, and with
// OpenMode::kReadWriteLocked (host_posix_replace.cpp).
bool CreateNew(std::string_view path, HostFile* file, HostFailure* failure);
bool OpenLocked(std::string_view path, HostFile* file, HostFailure* failure);

}  // namespace quibtrak::posix

#endif  // QUIBTRAK_HOST_POSIX_INTERNAL_H_
