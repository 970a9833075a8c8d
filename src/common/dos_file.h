// Opening BBS files and the report by their DOS names: the name is mapped
// onto the host (dos_name.h) and opened there (host.h). A failure is either
// handed back, for the two files whose absence the run expects, or ends the
// run.
#ifndef QUIBTRAK_COMMON_DOS_FILE_H_
#define QUIBTRAK_COMMON_DOS_FILE_H_

#include <string>
#include <string_view>

#include "common/dos_name.h"
#include "common/host.h"
#include "common/run_error.h"

namespace quibtrak {

// Opens the file DOS would open under name. Returns false when it cannot,
// with the run-error number in *number and the reason for the sysop, naming
// the file, in *reason.
bool TryOpenDosFile(std::string_view name, OpenMode mode, const DriveMap& drives,
                    HostFile* file, MappedPath* mapped, int* number,
                    std::string* reason);

// Opens the file DOS would open under name; a failure ends the run at site
// (the open, or the create of a report).
void OpenDosFile(std::string_view name, OpenMode mode, const DriveMap& drives,
                 FileSite site, HostFile* file, MappedPath* mapped);

// "DOSNAME (HOSTPATH): what went wrong" for a failure reason.
std::string FailureReason(const MappedPath& name, std::string_view what);

// Ends the run for the failure of a host call on the file name at site.
[[noreturn]] void FailHostCall(ErrorSite site, const MappedPath& name,
                               const HostFailure& failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_DOS_FILE_H_
