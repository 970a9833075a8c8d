// Maps the DOS names the BBS stores ("C:\BBS\DATA\lastcall.dat") onto the
// host file system. A drive letter is looked up in the drive map read once
// at the start of the run (QUIBTRAK_DRIVE_<LETTER>); "\" and "/" both
// separate directories; each component is found the way DOS would find it:
// exactly, else ignoring letter case, else by its 8.3 cut.
#ifndef QUIBTRAK_COMMON_DOS_NAME_H_
#define QUIBTRAK_COMMON_DOS_NAME_H_

#include <array>
#include <string>
#include <string_view>

namespace quibtrak {

// The longest file name DOS is handed; longer names are cut.
constexpr size_t kMaxDosNameLength = 79;

// Where each DOS drive letter lies on the host: an empty root is a drive
// with no host directory.
struct DriveMap {
  std::array<std::string, 26> roots;  // A: to Z:
};

// A DOS name and the host path it was mapped to.
struct MappedPath {
  std::string dos_name;    // the name as opened: cut at byte 0 and to 79
  std::string host_path;   // the host path, empty when the drive is unmapped
  char unmapped_drive = 0; // the drive letter that has no host directory
};

// The name DOS is handed for name: cut at its first byte 0, then to its first
// 79 characters.
std::string CutDosName(std::string_view name);

// The 8.3 form of one name component: the part before the first "." cut to
// 8 characters, the part after it to 3.
std::string CutToEightDotThree(std::string_view component);

// Reads QUIBTRAK_DRIVE_A to QUIBTRAK_DRIVE_Z from the environment; a letter
// without one keeps the host's own drive where the host has drive letters.
DriveMap ReadDriveMap();

// Maps name onto the host through drives, resolving letter case and 8.3
// names against the directories that exist now. A component ending in its
// only "." is the name without it, as DOS reads "NAME.". Components that
// match nothing stay as given.
MappedPath MapDosName(std::string_view name, const DriveMap& drives);

// "DOSNAME (HOSTPATH)", or for an unmapped drive the DOS name with a hint
// naming the variable to set: the subject of a failure reason.
std::string DescribeMappedPath(const MappedPath& name);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_DOS_NAME_H_
