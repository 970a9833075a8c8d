// How a host's failure becomes a run-error number: the one table of it, for
// every host.
#ifndef QUIBTRAK_ERRORS_ERROR_MAPPING_H_
#define QUIBTRAK_ERRORS_ERROR_MAPPING_H_

#include "host/host.h"

namespace quibtrak {

// The run-error number of a failure of kind (with its code) in operation:
// a device failure is 150 plus its device code in any operation; a write
// that failed is 101 unless it was refused (5); completing a written file
// that failed for want of room or with an I/O error is 101; otherwise the
// DOS number of the kind (2 not found, 3 path not found, 5 access denied,
// ...), 162 where none fits. Needs a kind other than kNone.
int RunErrorNumber(HostErrorKind kind, HostOperation operation, int code);

// The run-error number of failure.
inline int RunErrorNumber(const HostFailure& failure) {
  return RunErrorNumber(failure.kind, failure.operation, failure.code);
}

}  // namespace quibtrak

#endif  // QUIBTRAK_ERRORS_ERROR_MAPPING_H_
