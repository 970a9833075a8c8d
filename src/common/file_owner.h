// Whose a file is, as far as the host tells: what the run judges a file by
// that another user could have put in its way.
#ifndef QUIBTRAK_COMMON_FILE_OWNER_H_
#define QUIBTRAK_COMMON_FILE_OWNER_H_

#include <cstdint>

#include "host/host.h"

namespace quibtrak {

// The owner of a file: unknown where the host tells no owners.
struct FileOwner {
  bool known = false;  // the host told the owner
  uint32_t uid = 0;    // its user id, when known
};

// The owner of the open `file`, as the host told it when it opened the file;
// unknown on a host that tells no owners (DOS and Windows).
inline FileOwner OwnerOfOpenFile(const HostFile& file) {
  FileOwner owner;
  if constexpr (kHostTellsOwners) {
    owner.known = file.owner_known;
    owner.uid = file.owner_known ? file.owner : 0;
  }
  return owner;
}

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_FILE_OWNER_H_
