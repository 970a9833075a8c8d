// The report's replacement: a reader of the report opens an earlier report
// whole or the new one whole, never one being written. Where the host can
// (kHostReplacesByName), the report is written into a file of its own beside
// it and put in its place in one step when the run ends with the report
// written (CloseReport) or with a run error after it was created
// (ExitAfterPublishing: what was written is published); Ctrl-C, any other
// signal, a kill or a power loss leave the earlier report as it was.
//
// The display directory may be shared with other local users, so nothing
// another user put there decides where the report goes:
//
// 1. The file written is one of the kept files beside the report
//    (kKeptNames, tried in order): one that is not there is created
//    exclusively; one that is there is written over only when it is a
//    regular file of the user running with no other name, whose lock
//    (OpenMode::kReadWriteLocked) this run gets, and which nobody else has
//    open (an earlier report a reader is still reading stays whole). After
//    the swap the kept name holds the earlier report, for a later run to
//    write over: leftovers of runs that were ended are written over, never
//    searched for, so a run never lists the directory.
// 2. Where every kept name is taken (runs at once, or names another user
//    holds, locks or planted), a file is created exclusively under a name of
//    random bits (kRandomNamePrefix) that nobody can know or reserve ahead,
//    and its name is removed once the report is in its place.
// 3. Only where no file at all can be made beside the report is the report
//    written in place (HostOpen, OpenMode::kCreate), and on a host that
//    cannot replace by name (DOS): a reader may then see a report being
//    written. Only a regular file is ever written over: a FIFO, a socket or
//    a device at the report's name (which another user may hold open and
//    never read) is never opened for writing; it is replaced by name, and
//    where it cannot be, the report is refused as a create would be (005).
//
// The file written is readable by the user running alone until it is put in
// place; it then gets the earlier report's permissions (never a set-id bit)
// and, where the process may, its owner and group, when the earlier report
// belongs to the user running, root or the directory's owner; else (a file
// planted by another user) the user running keeps it, with the mode of a new
// report. Where the directory allows no rename into the report's place (a
// sticky directory, the report another user's), the bytes are copied over
// the report in place.
#ifndef QUIBTRAK_REPLACE_REPORT_REPLACE_H_
#define QUIBTRAK_REPLACE_REPORT_REPLACE_H_

#include <string_view>

#include "common/file_owner.h"
#include "host/host.h"

namespace quibtrak {

// The kept files beside the report, in the order they are tried.
inline constexpr std::string_view kKeptNames[] = {"qtreport.tmp", "qtrepor1.tmp",
                                                  "qtrepor2.tmp", "qtrepor3.tmp"};

// The name of a file of random bits beside the report: this prefix, twelve
// lower-case hex digits, ".tmp".
inline constexpr std::string_view kRandomNamePrefix = "qt";

// Opens the report `path` for writing as above; the failure is the one of
// creating the report in its place when nothing else could be done. An
// earlier report of `bbs_user`'s (the BBS's own user, when known) passes its
// owner and mode on, as one of the user running's, root's or the
// directory's owner's does.
bool OpenReport(std::string_view path, const FileOwner& bbs_user, HostFile* file,
                HostFailure* failure);

// Closes a file OpenReport opened, putting the report in its place first.
// A report that could not be put there, or a close that failed, fails.
bool CloseReport(HostFile& file, HostFailure* failure);

// True when the open file is the report `path`: the file the name holds now
// (the earlier report, while a new one is written) or the file a report
// opened at `path` is being written into.
bool IsTheReport(const HostFile& file, std::string_view path);

// Puts every report still being written in its place (failures ignored:
// nothing is left to do about them) and ends the process with status.
[[noreturn]] void ExitAfterPublishing(int status);

// --- The web page of quibtrak-view --output, written by the same steps:
// whole or not at all, beside it, exclusively, under a name of random bits
// (no kept names: a page left half written is removed, never published). ---

// The start of the name of the file written beside the page; sixteen
// lower-case hex digits of random bits and ".tmp" follow.
inline constexpr std::string_view kPageNamePrefix = ".quibtrak-view-";

// Starts writing the page `path`: a directory, a FIFO, a device or a socket
// there is refused (kAccessDenied, kOpen: "Is a directory", "not a regular
// file; left as it is") and never opened; else a file is created
// exclusively beside it, its name in *staged, readable by the user running
// alone, and removed by the host should a signal end the process. False
// with the failure of the create (kCreate) when none could be made.
bool OpenPage(std::string_view path, HostFile* file, HostPath* staged,
              HostFailure* failure);

// Puts the page written into `file` (at `staged`) in the place of `path`:
// on disk first, then given the earlier page's mode (never a set-id bit)
// when that belongs to the user running, root or the directory's owner,
// else a new file's, the user running staying its owner; then exchanged
// with or renamed over what is at `path` (a symbolic link there is replaced
// itself). Closes `file`. False with *failure when it could not, `staged`
// removed and `path` as it was; *placing tells whether putting it in place
// failed (a directory that allows no rename there: kAccessDenied), not
// writing it out.
bool CommitPage(HostFile& file, std::string_view staged, std::string_view path,
                bool* placing, HostFailure* failure);

// Closes `file` when it is open and removes `staged` when it is not empty:
// the page is left as it was.
void AbandonPage(HostFile& file, std::string_view staged);

}  // namespace quibtrak

#endif  // QUIBTRAK_REPLACE_REPORT_REPLACE_H_
