// Opening BBS files and the report by their DOS names, and telling why an
// open failed in the run-error numbers the BBS's tools use.
#ifndef QUIBTRAK_COMMON_HOST_FILE_H_
#define QUIBTRAK_COMMON_HOST_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/dos_name.h"

namespace quibtrak {

// How a file is opened.
enum class OpenMode {
  kReadWrite,  // an existing file, read-write access asked for (BBS files)
  kReadOnly,   // an existing file, read-only (the header file)
  kCreate,     // created or truncated for writing (the report)
};

// The outcome of an open: a descriptor, or the run-error number and reason.
struct OpenedFile {
  int fd = -1;
  HostName name;
  bool regular = false;   // a regular file, whose length is known
  uint64_t length = 0;    // its length in bytes when it was opened
  int error_number = 0;   // 0 when fd is open
  std::string reason;     // what to tell the sysop when it is not
};

// Opens the file DOS would open under name.
OpenedFile OpenDosFile(std::string_view name, OpenMode mode);

// "DOSNAME (HOSTPATH): what went wrong" for a failure reason.
std::string FailureReason(const HostName& name, std::string_view what);

// Hands all of text to fd, retrying interrupted and partial writes. Returns
// false with errno set when the host refuses it, or with ENOSPC when it takes
// nothing (a full disk).
bool WriteAll(int fd, std::string_view text);

// Makes sure standard input, output and error are open (on /dev/null when
// they are closed), so that no file the run opens takes their place.
void GuardStandardDescriptors();

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_HOST_FILE_H_
