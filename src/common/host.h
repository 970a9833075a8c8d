// The host layer: everything the programs need of the operating system they
// run on (files, directory look-ups, standard streams, the environment, the
// clock, signals and the exit), behind one small set of functions. Each host
// has one implementation (host_posix.cpp, host_windows.cpp), chosen when the
// program is built; everything else is shared and platform-free.
//
// Names handed to these functions are host paths as bytes: the DOS-name
// mapping (dos_name.h) has already turned a BBS's name into one. A host that
// speaks another encoding converts them itself.
#ifndef QUIBTRAK_COMMON_HOST_H_
#define QUIBTRAK_COMMON_HOST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quibtrak {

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
  kCreate,     // created for writing, or written over from its start (the
               // report): when it is closed, or the process ends, it holds
               // exactly what was written, as if it had been created empty
};

// An open host file. Shared code only passes it back to the host.
struct HostFile {
  intptr_t handle = -1;   // the host's descriptor or handle; -1 when closed
  bool regular = false;   // a regular file, whose length is known
  bool written = false;   // opened for writing
  uint64_t length = 0;    // its length in bytes when it was opened
};

// Why a host call failed, told the way the BBS's DOS tools tell it.
struct HostFailure {
  int number = 0;            // the run-error number
  std::string what;          // the host's own words for the failure
  bool reader_gone = false;  // a write to a pipe whose reader has gone
};

// Opens path as mode says. A directory is refused as a file (number 5); a
// report is created without following a symbolic link in its place.
bool HostOpen(const std::string& path, OpenMode mode, HostFile* file,
              HostFailure* failure);

// Reads at most count bytes into buffer; *got is 0 only at the end.
bool HostRead(HostFile& file, uint8_t* buffer, size_t count, size_t* got,
              HostFailure* failure);

// Writes all of bytes; a short or refused write (a full disk, a size limit)
// is number 101.
bool HostWrite(HostFile& file, std::string_view bytes, HostFailure* failure);

// Moves to byte position (64-bit on every host); past the end is accepted.
bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure);

// Closes file (marking it closed), first cutting a file written over an
// earlier, longer one at what was written. A written file that the host
// could not complete is number 101.
bool HostClose(HostFile& file, HostFailure* failure);

// What a name in a directory is.
enum class EntryKind {
  kNone,       // nothing of that name
  kDirectory,  // a directory
  kOther,      // a file, a device, or a link (even one that leads nowhere)
};

// What path names now, without following a final symbolic link.
EntryKind HostEntryKind(const std::string& path);

// The names in directory dir ("" is the current directory), "." and ".."
// left out; empty when it cannot be read.
std::vector<std::string> HostListDirectory(const std::string& dir);

// The host directory a DOS drive letter names when no QUIBTRAK_DRIVE_<L>
// variable maps it: the host's own drive on a host that has drive letters,
// empty on one that has none.
std::string HostNativeDriveRoot(char letter);

// The separator the host puts between directory and name.
char HostSeparator();

// The value of environment variable name; false when it is not set.
bool HostEnvironment(const std::string& name, std::string* value);

// The local calendar date of the machine now.
CalendarDate HostLocalDate();

// The standard input and output streams.
HostFile HostStandardInput();
HostFile HostStandardOutput();

// True when file is a terminal (a console window on a host that has them).
bool HostIsTerminal(const HostFile& file);

// Makes terminal file act on ANSI escape sequences (colours, clearing the
// screen); false when it cannot, and the caller then writes plain text. A
// POSIX terminal always can; a Windows console from Windows 10 on.
bool HostEnableEscapeSequences(const HostFile& file);

// Makes terminal file show the UTF-8 text written to it, until the process
// ends. A POSIX terminal is taken to do so already; a Windows console is
// switched to the UTF-8 code page and back at the end.
void HostShowUtf8OnTerminal(const HostFile& file);

// Makes directory path; one that is there already is accepted.
bool HostMakeDirectory(const std::string& path, HostFailure* failure);

// The absolute name of the existing path: with links resolved on POSIX
// hosts, as GetFullPathName gives it on Windows.
bool HostFullPath(const std::string& path, std::string* full, HostFailure* failure);

// Writes bytes to standard output, or to standard error, as they are;
// failures are ignored (there is nowhere left to report them).
void HostWriteStandardOutput(std::string_view bytes);
void HostWriteStandardError(std::string_view bytes);

// Prepares the process for a run: Ctrl-C ends it at once with status 255
// and no output (as HostExit does, a file being written over is cut at what
// was written); a closed pipe or a file-size limit makes a write fail
// instead of ending the process; standard input, output and error are open
// (on the null device when they were closed) and pass bytes unchanged.
void HostStartProcess();

// Memory for a block of bytes (not zero-filled), or nullptr when there is
// none. A large block is asked of the host in a form whose first touch does
// not fault page by page (transparent huge pages where the host grants
// them); that is only a hint, and the block works the same without it.
uint8_t* HostAllocateBlock(size_t bytes);

// Releases a block from HostAllocateBlock of the same number of bytes.
void HostReleaseBlock(uint8_t* block, size_t bytes);

// Ends the process with status at once, cleaning nothing up: only a file
// still open from OpenMode::kCreate is cut at what was written, so that it
// holds what it would hold had it been created empty.
[[noreturn]] void HostExit(int status);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_HOST_H_
