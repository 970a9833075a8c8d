// The host layer: everything the program needs of the operating system it
// runs on (files, directory look-ups, standard output and error, the
// environment, the clock, memory for the caller list, signals and the exit),
// behind one small set of primitives that decide nothing: what a failure
// means and what is tried next is decided above them. Each host has one
// implementation (host_posix*.cpp, host_windows*.cpp, host_dos*.cpp), chosen
// when the program is built; everything above it is shared, platform-free
// and needs no C++
// run-time: names and texts cross this interface as views and fixed-size
// buffers, never as heap strings.
//
// Names handed to these functions are host paths as bytes: the DOS-name
// mapping (dos_name.h) has already turned a BBS's name into one, or, on a
// host whose names are DOS names already (kHostNamesAreDos), left it as the
// BBS wrote it. A host that speaks another encoding converts them itself.
//
// The memory the caller list is kept in (a record store) is the host's too,
// declared in record_store.h; the host tools (the sample writer, the viewer)
// use a few more services, declared in host_tools.h.
#ifndef QUIBTRAK_HOST_HOST_H_
#define QUIBTRAK_HOST_HOST_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/fixed_text.h"
#include "host/host_capabilities.h"

namespace quibtrak {

// The longest host path the program builds, in bytes; a longer one is cut
// (and then names nothing, or not the file meant: DOS cuts long names too).
#ifdef QUIBTRAK_HOST_DOS
inline constexpr size_t kMaxHostPath = 128;
#else
inline constexpr size_t kMaxHostPath = 1024;
#endif

// A host path.
using HostPath = FixedText<kMaxHostPath>;

// The host's own words for a failure ("No such file or directory").
using HostFailureText = FixedText<120>;

// A calendar date.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// How a file is opened.
enum class OpenMode {
  kReadWrite,  // an existing file, read-write access asked for (BBS files)
  kReadOnly,   // an existing file, read-only (the header file)
  kCreate,     // created for writing, or an existing file written over in
               // place from its start and cut at what was written (DOS:
               // created empty); the report goes through report_replace.h,
               // which writes it beside its place where it can
  // The report's replacement's (never on DOS, kHostReplacesByName):
  kCreateNew,        // created for reading and writing only when nothing is at
                     // the name (never through a symbolic link; else kNameTaken),
                     // readable by the user running alone, and locked (as
                     // kReadWriteLocked locks); should the process be interrupted
                     // (Ctrl-C) before HostPutInPlace, the host removes it
  kReadWriteLocked,  // an existing regular file for reading and writing,
                     // no symbolic link followed, without waiting, and
                     // locked until it is closed; refused (kAccessDenied)
                     // while another process holds its lock or (where the
                     // host can tell) has the file open at all. Nothing of
                     // the file is changed (HostSetAttributes does that)
};

// An open host file. Shared code only passes it back to the host.
struct HostFile {
  intptr_t handle = -1;      // the host's descriptor or handle; -1 when closed
  bool regular = false;      // a regular file, whose length is known
  bool written = false;      // opened for writing
  uint64_t length = 0;       // its length in bytes when it was opened
  bool owner_known = false;  // the host told its owner when it was opened
                             // (POSIX; never on Windows or DOS)
  uint32_t owner = 0;        // that owner's user id
};

// What kind of failure a host call met, whatever system it runs on; the
// core (error_mapping.h) tells it as a run-error number.
enum class HostErrorKind : uint8_t {
  kNone,             // no failure
  kNotFound,         // no file of that name
  kPathNotFound,     // no such directory, or a name the system cannot take
  kTooManyFiles,     // no handle left
  kAccessDenied,     // refused: permissions, a directory, a lock, sharing
  kBadHandle,        // the handle is not an open file
  kNoMemory,         // the system ran out of memory
  kWriteProtected,   // a read-only medium or file system
  kNotReady,         // no device there, or not ready
  kNoSpace,          // a full disk, a quota, a size limit
  kShortWrite,       // a write (or the completion of one) that wrote less
  kIo,               // an input/output error of the device
  kWriteFault,       // the device could not write
  kBadSeek,          // the position cannot be reached
  kInvalidArgument,  // the system refused the call's arguments
  kLinkInTheWay,     // a symbolic link where none may be followed
  kDevice,           // a device failure a critical-error handler saw:
                     // `code` is its device code (0..12)
  kGeneralFailure,   // the system's general failure
  kDosError,         // a DOS error code not named above: `code`
  kNameTaken,        // a create that found something at the name
  kReaderGone,       // a write to a pipe whose reader has gone
  kOther,            // anything else
};

// The call a failure came from.
enum class HostOperation : uint8_t {
  kOpen,          // opening an existing file
  kCreate,        // creating one
  kRead,          // reading
  kWrite,         // writing
  kSeek,          // moving the position
  kClose,         // closing a file that was read
  kCloseWritten,  // completing a written file (closing, cutting, putting
                  // it in place)
};

// Why a host call failed: its kind and the system's own words.
struct HostFailure {
  HostErrorKind kind = HostErrorKind::kNone;
  HostOperation operation = HostOperation::kOpen;
  int code = 0;          // kDevice's device code, kDosError's DOS code
  HostFailureText what;  // the host's own words for the failure
};

// Opens path as mode says. A directory is refused as a file (kAccessDenied); a
// report is created without following a symbolic link in its place. An
// existing file is opened without waiting for another process (a FIFO with
// no writer opens at once; one with no reader is refused when created), and
// through a symbolic link only where the host can tell that the link
// belongs to the user running or to root (kAccessDenied for another's). A
// failure of a create (kCreate, kCreateNew) is one of HostOperation::kCreate,
// any other one of kOpen.
bool HostOpen(std::string_view path, OpenMode mode, HostFile* file, HostFailure* failure);

// Reads at most count bytes into buffer; *got is 0 only at the end.
bool HostRead(HostFile& file, uint8_t* buffer, size_t count, size_t* got,
              HostFailure* failure);

// Writes all of bytes; a write that wrote nothing is kShortWrite, one the
// system refused has the kind of its refusal (a full disk, a size limit:
// kNoSpace).
bool HostWrite(HostFile& file, std::string_view bytes, HostFailure* failure);

// Moves to byte position; past the end is accepted.
bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure);

// Closes file (marking it closed). A created file is complete then: a
// written file's failure is one of HostOperation::kCloseWritten.
bool HostClose(HostFile& file, HostFailure* failure);

// What a name holds, or an open file is.
enum class FileKind : uint8_t {
  kNone,       // nothing of that name
  kRegular,    // a regular (disk) file
  kDirectory,  // a directory
  kLink,       // a symbolic link (or a Windows reparse point)
  kOther,      // a FIFO, a device, a socket
};

// What tells one file from another, whatever names it has: two known
// identities that are equal are one file (same_file.h).
struct FileIdentity {
  bool known = false;   // the host told it (never on DOS)
  uint64_t volume = 0;  // the file system: its device (POSIX), the volume's
                        // serial number (Windows)
  uint64_t index = 0;   // the file there: its inode (POSIX), its file index
                        // (Windows)
};

// One description of a file, by name (HostStat) or open (HostStatOpen).
struct HostFileInfo {
  FileKind kind = FileKind::kNone;  // what it is
  FileIdentity identity;            // which file it is
  uint32_t links = 0;               // names it has (1 where the host cannot tell)
  bool has_owner = false;           // the host tells owners and modes: owner,
                                    // group and mode below are set (POSIX)
  bool mine = false;                // it belongs to the user running (always,
                                    // where the host has no owners)
  uint32_t owner = 0;               // its owner's user id
  uint32_t group = 0;               // its group's id
  uint32_t mode = 0;                // its mode bits as chmod(1) takes them
                                    // (07777 at most)
  bool read_only = false;           // asked with StatOf::kNameForWriting only:
                                    // writing the regular file or directory is
                                    // refused to this process, by its mode
                                    // (POSIX; for a directory, making names in
                                    // it) or by a file's read-only attribute
                                    // (Windows, DOS); false for anything else
};

// What HostStat describes of a name, and how far: each asks the system only
// what it needs.
enum class StatOf : uint8_t {
  kKind,            // the name itself, as its one look-up tells it (Windows:
                    // no identity, and a device's name may be a kRegular)
  kName,            // the name itself: a final symbolic link is a kLink
  kNameForWriting,  // as kName, and read_only (which costs POSIX a call)
  kLinkTarget,      // what a final symbolic link leads to (any user's link)
};

// Describes what path names now, as `of` says, into *info; false, with kind
// kNone, when nothing does.
bool HostStat(std::string_view path, StatOf of, HostFileInfo* info);

// Describes the open file into *info (read_only left false); false when the
// host cannot tell.
bool HostStatOpen(const HostFile& file, HostFileInfo* info);

// --- What the report's replacement (report_replace.h) asks of a host
// (none of it on DOS: kHostReplacesByName). ---

// Fails with the host's refusal when this process may not write the
// existing file path (a read-only one, say).
bool HostMayWrite(std::string_view path, HostFailure* failure);

// Hands what was written to file to the disk (fsync), before it is put in
// place.
bool HostFlushToDisk(HostFile& file, HostFailure* failure);

// Cuts the file at its write position (what was written from its start);
// that length in *length.
bool HostTruncateAtWritePosition(HostFile& file, uint64_t* length, HostFailure* failure);

// What HostSetAttributes gives a file: its permissions and, when asked,
// its owner and group. The replacement decides them (report_replace.cpp).
struct HostAttributes {
  uint32_t permissions = 0;         // its read, write and execute bits for
                                    // owner, group and others (a set-user-id,
                                    // set-group-id or sticky bit is never
                                    // given: 0777 at most)
  bool less_creation_mask = false;  // those less the process's umask, as a
                                    // new file's
  bool give_owner = false;          // owner and group below are given where
                                    // this process may; else the user
                                    // running keeps the file
  uint32_t owner = 0;               // the owner's and group's numbers
  uint32_t group = 0;
};

// Gives the open file attributes. A host without permissions, or whose
// replacement keeps the earlier file's attributes, does nothing.
void HostSetAttributes(HostFile& file, const HostAttributes& attributes);

// How HostPutInPlace went.
enum class PutOutcome {
  kExchanged,  // staged and target swapped: staged names the earlier file
  kRenamed,    // the file is at target; staged names nothing
  kRefused,    // no rename into target's place is allowed (HostCopyInPlace)
  kFailed,     // neither; *failure says why
};

// Puts file, written at staged, in target's place in one step: exchanged
// with the file there where the host can, else renamed over it (Windows:
// ReplaceFileW, which keeps the earlier file's attributes). The file stays
// open.
PutOutcome HostPutInPlace(HostFile& file, std::string_view staged,
                          std::string_view target, HostFailure* failure);

// Writes the first length bytes of file over the existing regular file
// target in place, without following a link or waiting, and cuts target
// there; anything else at target (a FIFO, a device) is refused
// (kAccessDenied) and never written.
bool HostCopyInPlace(HostFile& file, uint64_t length, std::string_view target,
                     HostFailure* failure);

// Removes the name path; false when it could not.
bool HostRemove(std::string_view path);

// Fills bytes with count bytes nobody can predict.
void HostRandomBytes(uint8_t* bytes, size_t count);

// A directory being listed.
struct HostDirectory {
  intptr_t handle = -1;  // the host's listing; -1 when none is open
  HostPath entry;        // the entry HostNextEntry gave last
};

// Starts listing directory dir ("" is the current directory); false when it
// cannot be read.
bool HostOpenDirectory(std::string_view dir, HostDirectory* directory);

// The next name of the listing that is `length` bytes long ("." and ".."
// left out), valid until the next call; false at the end. Names of another
// length are passed over before any of their letters is looked at.
bool HostNextEntry(HostDirectory& directory, size_t length, std::string_view* name);

// Ends the listing.
void HostCloseDirectory(HostDirectory& directory);

// The host directory a DOS drive letter names when no QUIBTRAK_DRIVE_<L>
// variable maps it: the host's own drive on a host that has drive letters,
// empty on one that has none. Valid for the whole run.
std::string_view HostNativeDriveRoot(char letter);

// The absolute host path of the current directory into `*dir`, for the words
// that name a file to the sysop; false when the host does not tell it (DOS,
// where names are shown as DOS is handed them) or it does not fit.
bool HostCurrentDirectory(HostPath* dir);

// The value of environment variable name, valid for the whole run; false
// when it is not set.
bool HostEnvironment(std::string_view name, std::string_view* value);

// The local calendar date of the machine now.
CalendarDate HostLocalDate();

// Writes bytes to standard output, or to standard error, as they are;
// failures are ignored (there is nowhere left to report them). A host whose
// lines end in CR LF ends standard error's LF-ended lines so.
void HostWriteStandardOutput(std::string_view bytes);
void HostWriteStandardError(std::string_view bytes);

// Prepares the process for a run: Ctrl-C ends it at once with status 255
// and no output; a closed pipe or a file-size limit makes a write fail
// instead of ending the process; standard input, output and error are open
// (on the null device when they were closed) and pass bytes unchanged.
void HostStartProcess();

// Ends the process with status at once, cleaning nothing up but what the
// host must do so that a file created and not yet closed holds what was
// written to it (a report not yet in its place is put there first by
// ExitAfterPublishing, report_replace.h).
[[noreturn]] void HostExit(int status);

// ---------------------------------------------------------------------------
// Facts for the sysop: who runs, and the names of users, for the line on
// standard error that says why a file may not be written (whose the file is
// comes from HostStat; the run puts them in words).

// A user's name as the host's user database gives it (cut at 96 bytes).
using HostUserName = FixedText<96>;

// The user the process runs as.
struct HostUserFacts {
  uint32_t uid = 0;   // its user id
  HostUserName name;  // its name; empty when the user database names none
};

// The facts of the user the process runs as. False, with `*user` empty, on a
// host that tells no users apart (DOS, Windows).
bool HostDescribeUser(HostUserFacts* user);

// The name the host's user database gives user id `uid`, into `*name`;
// false, with `*name` empty, when it names none or the host tells no users
// apart (Windows; never called on DOS).
bool HostNameOfUser(uint32_t uid, HostUserName* name);

}  // namespace quibtrak

#endif  // QUIBTRAK_HOST_HOST_H_
