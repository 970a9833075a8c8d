// The in-memory host: every function of host/host.h and host/record_store.h
// over files, directories, the environment, the date, standard output and
// error and record stores that live in the test process's memory. A test program links
// memory_host.cpp instead of the real host (the choice is made when it is
// linked, as the product's is), and steers it through the functions below:
// lays out files, sets the environment and today's date, asks a call to
// fail, and reads back what a run wrote.
//
// Paths are POSIX-like: "/" separates, "" (or ".") is the current
// directory, "/" the root; both always exist. Its capabilities are the
// POSIX host's on every system (host_capabilities.h): a program that links
// it is compiled with QUIBTRAK_HOST_MEMORY. The user running has the id
// and name SetUser gives (1000, "bbs" after Reset).
#ifndef QUIBTRAK_HOST_MEMORY_HOST_H_
#define QUIBTRAK_HOST_MEMORY_HOST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace quibtrak::memhost {

// The kinds of host call a test can make fail.
enum class Call {
  kOpen,        // HostOpen of an existing file (read-write or read-only)
  kCreate,      // HostOpen with OpenMode::kCreate or kCreateNew
  kRead,        // HostRead, HostReadIntoStore
  kWrite,       // HostWrite
  kSeek,        // HostSeek
  kClose,       // HostClose (the file is closed all the same)
  kCut,         // HostTruncateAtWritePosition
  kPutInPlace,  // HostPutInPlace (it then fails, kFailed)
  kReserve,     // HostReserveRecords (it then has no memory)
  kMove,        // HostStoreBytes, HostLoadBytes (the memory refuses the move)
  kLock,        // HostOpen with OpenMode::kReadWriteLocked (kNone: it then
                // finds the lock held)
  kRemove,      // HostRemove (the name then stays)
};

// A file as a test lays it out. A kOther (a FIFO nobody writes to or reads)
// reads as empty, refuses a seek (156) and is never opened for writing
// (kAccessDenied, as the POSIX host refuses it). A directory's permissions
// may hold the sticky bit (01000): only the owner of a name, of the
// directory, or root may then put a file in that name's place.
struct Node {
  FileKind kind = FileKind::kRegular;
  std::string bytes;            // a regular file's contents
  uint32_t permissions = 0644;  // its mode's read, write and execute bits
  uint32_t owner = 1000;        // its owner's user id (and group id)
  std::string target;           // a symbolic link's target path
};

// The absolute path HostCurrentDirectory gives for the current directory,
// "" (it names files to the sysop only: paths are not looked up below it).
inline const std::string kCurrentDirectory = "/srv/bbs";

// What HostExit throws: the status the process would have ended with.
struct Exited {
  int status = 0;
};

// Empties the host: no files but the root and the current directory (both
// directories of the user running, mode 0755), no environment, the date
// 2026-12-25, empty standard streams, no failures asked for, user 1000
// "bbs".
void Reset();

// Puts node at path, making the directories on the way (the user running's,
// mode 0755); a file already there is replaced.
void Add(const std::string& path, const Node& node);

// Puts a regular file of the user running holding bytes at path (mode 0644).
void AddFile(const std::string& path, const std::string& bytes);

// Gives the file at existing the further name path (a hard link).
void AddName(const std::string& existing, const std::string& path);

// Puts a directory at path.
void AddDirectory(const std::string& path, uint32_t permissions = 0755,
                  uint32_t owner = 1000);

// True when path names something (a final link not followed).
bool Exists(const std::string& path);

// The bytes of the regular file path ("" when it names none).
std::string FileBytes(const std::string& path);

// Every path that names something, sorted; the root and the current
// directory left out.
std::vector<std::string> Names();

// Sets environment variable name to value, or removes it.
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

// Sets the date HostLocalDate gives.
void SetToday(CalendarDate date);

// Sets the user running: its id, and its name in the user database ("" for
// an id without a name).
void SetUser(uint32_t uid, const std::string& name);

// Gives user id uid the name the user database holds for it.
void NameUser(uint32_t uid, const std::string& name);

// What the run wrote on standard output and on standard error.
const std::string& StandardOutput();
const std::string& StandardError();

// Makes the nth call (counting from 1) of kind fail with a failure of kind
// error and what (the host's words); with path not empty, only calls on
// that path count (a call on an open file is on the path it was opened by).
// code is the failure's code, as a device's (kDevice) or DOS's (kDosError).
void InjectFailure(Call kind, int nth, HostErrorKind error, const std::string& what,
                   const std::string& path = "", int code = 0);

// Files still open and record stores still held.
int OpenFiles();
int HeldStores();

}  // namespace quibtrak::memhost

#endif  // QUIBTRAK_HOST_MEMORY_HOST_H_
