// Whether two descriptions of files (host.h, HostFileInfo) are of one file,
// whatever names it has.
#ifndef QUIBTRAK_COMMON_SAME_FILE_H_
#define QUIBTRAK_COMMON_SAME_FILE_H_

#include "host/host.h"

namespace quibtrak {

// True when a and b are one file: both identities told, and equal. False
// where the host tells none (DOS).
inline bool IsSameFile(const HostFileInfo& a, const HostFileInfo& b) {
  return a.identity.known && b.identity.known && a.identity.volume == b.identity.volume &&
         a.identity.index == b.identity.index;
}

}  // namespace quibtrak

#endif  // QUIBTRAK_COMMON_SAME_FILE_H_
