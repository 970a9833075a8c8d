// What the DOS host layer's files share (host_dos.cpp: files, standard
// streams, the environment, the date, start and exit; host_dos_memory.cpp:
// the record store): DOS calls with the Ctrl-Break check around them, a
// failed call told as a HostFailure, and the release of extended memory at
// the exit. Call and FailFromDosCode take their arguments in registers
// (regparm(3)), as g++ passes those of a file's own functions: both files
// call them often, and QUIBTRAK.EXE is smaller so.
#ifndef QUIBTRAK_HOST_HOST_DOS_INTERNAL_H_
#define QUIBTRAK_HOST_HOST_DOS_INTERNAL_H_

#include <cstdint>

#include "host/dos_machine.h"
#include "host/host.h"

namespace quibtrak::dos {

// The most bytes one DOS read or write moves: less than a segment, so that
// a normalised far address (offset below 16) never wraps.
inline constexpr uint16_t kMaxTransfer = 0xFFF0;

// The offset of a data-segment pointer, as DOS's calls take it in DX or SI.
inline uint16_t OffsetOf(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Ends the run with status 255 when Ctrl-Break was pressed since the last
// check: the BIOS's int 1Bh cannot call DOS, so its mark is answered here,
// before and after every DOS call.
void EndRunOnBreak();

// Makes the DOS call `r` (int 21h) with the Ctrl-Break check around it and
// no critical error left from an earlier call; `r` then holds what DOS
// answered.
[[gnu::regparm(3)]] void Call(Registers& r);

// Fills `failure` for a DOS call in `operation` that failed with DOS error
// code `error` (AX with carry set): a device failure when the program's
// critical-error handler failed the call, else the kind of DOS's code, each
// with MS-DOS's words. Returns false.
[[gnu::regparm(3)]] bool FailFromDosCode(HostFailure* failure, HostOperation operation,
                                         uint16_t error);

// Frees the XMS blocks the record stores hold (DOS frees only a program's
// DOS memory when it ends); HostExit calls it last before the exit.
void ReleaseExtendedMemory();

}  // namespace quibtrak::dos

#endif  // QUIBTRAK_HOST_HOST_DOS_INTERNAL_H_
