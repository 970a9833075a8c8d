// Maps the DOS names the BBS stores ("C:\BBS\DATA\lastcall.dat") onto the
// host file system. A drive letter is looked up in the drive map read once
// at the start of the run (QUIBTRAK_DRIVE_<LETTER>); "\" and "/" both
// separate directories; each component is found the way DOS would find it:
// exactly, else ignoring letter case, else by its 8.3 cut. On a host whose
// names are DOS names (DOS itself) a name goes to the host as it is.
#ifndef QUIBTRAK_COMMON_DOS_NAME_H_
#define QUIBTRAK_COMMON_DOS_NAME_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "common/fixed_text.h"
#include "host/host.h"

namespace quibtrak {

// The longest file name DOS is handed; longer names are cut.
constexpr size_t kMaxDosNameLength = 79;

// A DOS name as DOS is handed it.
using DosName = FixedText<kMaxDosNameLength>;

// Where each DOS drive letter lies on the host: an empty root is a drive
// with no host directory. The roots are the environment's (or the host's)
// own texts, valid for the whole run.
struct DriveMap {
  std::array<std::string_view, 26> roots{};  // A: to Z:
};

// A DOS name and the host path it was mapped to.
struct MappedPath {
  DosName dos_name;         // the name as opened: cut at byte 0 and to 79
  HostPath host_path;       // the host path, empty when the drive is unmapped
  char unmapped_drive = 0;  // the drive letter that has no host directory
  // A part DOS cannot make ("CONFIG.1.", "A.B.C": a dot after the
  // extension): DOS finds no such name, so neither does the run.
  bool unmakeable_file = false;       // the last part is such a name
  bool unmakeable_directory = false;  // a directory part on the way is
  // What the mapping found at host_path when it looked the whole name up
  // (HostStat, StatOf::kKind), so that a reader need not look again:
  // kNone when nothing was there or the name was never looked up whole.
  bool looked_up = false;
  FileKind found = FileKind::kNone;
};

// The name DOS is handed for `name`: cut at its first byte 0, then to its first
// 79 characters.
DosName CutDosName(std::string_view name);

// The 8.3 form of one name component: the part before the first "." cut to
// 8 characters, the part after it to 3.
FixedText<12> CutToEightDotThree(std::string_view component);

// Reads QUIBTRAK_DRIVE_A to QUIBTRAK_DRIVE_Z from the environment; a letter
// without one keeps the host's own drive where the host has drive letters.
DriveMap ReadDriveMap();

// Maps `name` onto the host through `drives` into `*mapped`, resolving letter case
// and 8.3 names against the directories that exist now. A component ending
// in its only "." is the name without it, as DOS reads "NAME.". Components
// that match nothing stay as given. A part that still holds more than one
// "." is a name DOS cannot make: it is marked in `*mapped` (and mapped all
// the same, for the words that name it).
void MapDosName(std::string_view name, const DriveMap& drives, MappedPath* mapped);

// The name in directory `dir` ("" the current one) that equals `name`
// ignoring letter case, is not `name` itself and comes first in byte order
// after `after` (of all such names when `after` is empty), into `*found`:
// the names DOS would find `name` by, one after the other. False when there
// is none, or the directory cannot be read.
bool NextNameIgnoringCase(std::string_view dir, std::string_view name,
                          std::string_view after, HostPath* found);

// The host path `path` in full: as it is when it is absolute, else below the
// current directory (HostCurrentDirectory; "." is that directory itself), or
// as it is when the host does not tell that directory. Cut at the capacity.
HostPath FullHostPath(std::string_view path);

// True when `name` starts with a drive letter and ":".
bool HasDriveLetter(std::string_view name);

// Appends the subject of a failure reason to `*text`: the DOS name as DOS is
// handed it on a host whose names are DOS names; for a name with a drive
// letter "DOSNAME (HOSTPATH)", the host path in full; for one without (a
// host path already) the host path in full alone; for an unmapped drive the
// DOS name with a hint naming the variable to set.
template <size_t N>
void DescribeMappedPath(const MappedPath& name, FixedText<N>* text) {
  if (name.unmapped_drive != 0) {
    text->Append(name.dos_name.View());
    text->Append(": drive ");
    text->Push(name.unmapped_drive);
    text->Append(": is not mapped to a host directory (set QUIBTRAK_DRIVE_");
    text->Push(name.unmapped_drive);
    text->Append(")");
    return;
  }
  if (kHostNamesAreDos) {
    text->Append(name.dos_name.View());
    return;
  }
  const HostPath full = FullHostPath(name.host_path.View());
  if (!HasDriveLetter(name.dos_name.View())) {
    text->Append(full.View());
    return;
  }
  text->Append(name.dos_name.View());
  text->Append(" (");
  text->Append(full.View());
  text->Append(")");
}

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_DOS_NAME_H_
