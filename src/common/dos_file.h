// Opening BBS files and the report by their DOS names: the name is mapped
// onto the host (dos_name.h) and opened there (host.h).
#ifndef QUIBTRAK_COMMON_DOS_FILE_H_
#define QUIBTRAK_COMMON_DOS_FILE_H_

#include <string_view>

#include "common/dos_name.h"
#include "common/file_owner.h"
#include "errors/run_error.h"
#include "host/host.h"

namespace quibtrak {

// What a DOS name needs to be opened on the host: where the DOS drives lie.
// The run binds it once at the start and hands it to every reader and to the
// report.
class FileContext {
 public:
  // No drive letter mapped: a name with a drive opens only on a host whose
  // names are DOS names.
  FileContext() = default;

  // Drive letters found through `drives` (ReadDriveMap).
  explicit FileContext(const DriveMap& drives) : drives_(drives) {}

  // Opens the file DOS would open under `name`, `*mapped` telling which host
  // path that was. Returns false when it cannot, with `*failure` at `site`'s
  // file and the open (or, for OpenMode::kCreate, the create) as its
  // operation, and the reason naming the file.
  [[nodiscard]] bool Open(std::string_view name, OpenMode mode, FileSite site,
                          HostFile* file, MappedPath* mapped, RunFailure* failure) const;

  // The host path DOS's `name` maps onto now, into `*mapped`, as Open finds
  // it.
  void Map(std::string_view name, MappedPath* mapped) const {
    MapDosName(name, drives_, mapped);
  }

  // Names the BBS's own user (the node configuration's owner): an earlier
  // report of theirs that a create replaces keeps its owner and mode.
  void TrustAsBbsUser(const FileOwner& owner) { bbs_user_ = owner; }

 private:
  DriveMap drives_;
  FileOwner bbs_user_;  // unknown until the run names it
};

// True when the mapped name `mapped` may be handed to the host for `op` at
// `site`: its drive is mapped and, where host names are not DOS names, it is
// a name DOS could make. Else fills `*failure` (002 or 003, as DOS finds no
// such name) and returns false.
[[nodiscard]] bool CheckMappedName(FileSite site, FileOp op, const MappedPath& mapped,
                                   RunFailure* failure);

// Fills `*failure` for the failure of a host call `op` on the file `name` at
// `site`: its number, and "DOSNAME (HOSTPATH): what went wrong". Returns false.
bool FailHostCall(FileSite site, FileOp op, const MappedPath& name,
                  const HostFailure& host, RunFailure* failure);

// Fills `*failure` for a failure of the program's own (`number`, `what`) of
// `op` on the file `name` at `site`. Returns false.
bool FailOnFile(FileSite site, FileOp op, const MappedPath& name, int number,
                std::string_view what, RunFailure* failure);

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_DOS_FILE_H_
