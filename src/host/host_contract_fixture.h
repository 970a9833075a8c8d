// What the host contract test (host_contract_test.cpp) needs of a host
// beyond host.h: laying out the names a case works on, and reading back
// what a case left, each the test's own way and not through the host under
// test. One implementation per host, linked with the cases as the host
// itself is: real files in a scratch directory for the POSIX and Windows
// hosts (host_contract_posix.cpp, host_contract_windows.cpp), the control
// functions of the in-memory host for it (host_contract_memory.cpp).
#ifndef QUIBTRAK_HOST_HOST_CONTRACT_FIXTURE_H_
#define QUIBTRAK_HOST_HOST_CONTRACT_FIXTURE_H_

#include <string>
#include <string_view>

#include "host/host.h"

namespace quibtrak::contract {

// Makes an empty scratch directory for one case (and, for the in-memory
// host, empties the host).
void Begin();

// Removes the scratch directory and all it holds.
void End();

// The host path of name in the scratch directory ("" the directory itself).
std::string Place(std::string_view name);

// Makes a regular file name in the scratch directory holding bytes.
void MakeFile(std::string_view name, std::string_view bytes);

// Makes a directory name in the scratch directory.
void MakeDirectory(std::string_view name);

// Makes a symbolic link name to target (a name in the scratch directory,
// which need not exist), belonging to the user running or, when `foreign`,
// to another user. False when it cannot be made here: no links on the
// host, or another user's link and the test runs as no user who may give
// one away.
bool MakeLink(std::string_view name, std::string_view target, bool foreign);

// Makes a FIFO name that nobody holds open; false on a host that has none.
bool MakeFifo(std::string_view name);

// Has another process take the lock of the regular file name
// (OpenMode::kReadWriteLocked) and hold it until ReleaseLock; false when no
// other process can be started here (the in-memory host, Windows) or it
// could not take the lock.
bool HoldLockElsewhere(std::string_view name);

// Has the process of HoldLockElsewhere give the lock up, and waits for it
// to end.
void ReleaseLock();

// True when name in the scratch directory names something (a final link
// not followed).
bool Exists(std::string_view name);

// The bytes of the regular file name in the scratch directory.
std::string Bytes(std::string_view name);

// Sets environment variable name to value, or removes it (value nullptr).
void SetEnvironment(std::string_view name, const char* value);

// Today's date by the test's own clock; for the in-memory host, the date
// Begin gave it.
CalendarDate Today();

}  // namespace quibtrak::contract

#endif  // QUIBTRAK_HOST_HOST_CONTRACT_FIXTURE_H_
