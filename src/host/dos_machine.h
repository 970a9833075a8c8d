// The DOS machine as the DOS build's own code reaches it: DOS's function
// calls (int 21h), copies to and from memory outside the program's data
// segment, and what the start-up code (src/dos/start.S, start.cpp) leaves
// for the host layer.
//
// The program runs in real mode, compiled as 386 code with 32-bit
// registers: DS = ES = SS = the data segment at all times, and a pointer is
// an offset into it. Memory elsewhere is reached only inside the small
// assembly blocks below, which load a segment register for one instruction
// and put it back.
#ifndef QUIBTRAK_HOST_DOS_MACHINE_H_
#define QUIBTRAK_HOST_DOS_MACHINE_H_

#include <cstddef>
#include <cstdint>

namespace quibtrak::dos {

// The registers of one DOS call, in and out; carry is the carry flag DOS
// returned (set on failure, AX then holds the DOS error code).
struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  bool carry = false;
};

// int 21h with DS:DX (and ES) in the data segment.
inline void Int21(Registers& r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                 "=@ccc"(carry)
               :
               : "memory");
  r.carry = carry;
}

// int 21h with ES = es for the call (the memory block calls, AH=49h, 4Ah).
inline void Int21WithEs(Registers& r, uint16_t es) {
  bool carry;
  uint32_t segment = es;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[es], %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), [es] "+S"(segment), "=@ccc"(carry)
      :
      : "memory");
  r.carry = carry;
}

// int 21h AH=3Fh: reads at most count bytes of handle into segment:offset.
// False with *error set on failure; *got is what was read.
inline bool ReadFar(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count,
                    uint16_t* got, uint16_t* error) {
  bool carry;
  uint16_t ax = 0x3F00;
  uint32_t seg = segment;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[seg], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(carry), [seg] "+S"(seg)
      : "b"(handle), "c"(count), "d"(offset)
      : "memory");
  if (carry) {
    *got = 0;
    *error = ax;
    return false;
  }
  *got = ax;
  return true;
}

// Copies count bytes from segment:offset into to (in the data segment);
// offset + count stays within 64 KiB.
inline void LoadFar(uint16_t segment, uint32_t offset, void* to, uint32_t count) {
  uint32_t seg = segment;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[seg], %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+S"(offset), "+D"(to), "+c"(count), [seg] "+a"(seg)
      :
      : "memory");
}

// Copies count bytes of from (in the data segment) to segment:offset;
// offset + count stays within 64 KiB.
inline void StoreFar(uint16_t segment, uint32_t offset, const void* from,
                     uint32_t count) {
  uint32_t seg = segment;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[seg], %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(offset), "+S"(from), "+c"(count), [seg] "+a"(seg)
      :
      : "memory");
}

// The data segment.
inline uint16_t DataSegment() {
  uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// The far entry point of the XMS driver (segment in the high word, offset
// in the low), or 0 when no driver answers (int 2Fh AX=4300h, then 4310h).
inline uint32_t FindXmsEntry() {
  uint16_t ax = 0x4300;
  asm volatile("int $0x2F" : "+a"(ax) : : "memory", "cc");
  if ((ax & 0xFF) != 0x80) return 0;
  uint16_t offset = 0;
  uint16_t segment = 0;
  ax = 0x4310;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x2F\n\t"
      "movw %%es, %%dx\n\t"
      "popw %%es"
      : "+a"(ax), "=b"(offset), "=d"(segment)
      :
      : "memory", "cc");
  return static_cast<uint32_t>(segment) << 16 | offset;
}

}  // namespace quibtrak::dos

extern "C" {
// start.S: points int 1Bh, 23h and 24h at the program's handlers.
void DosInstallHandlers();
// start.S: puts int 1Bh back and ends the program with status, which it
// takes from the stack whatever -mregparm and -mrtd the build uses.
[[noreturn, gnu::cdecl, gnu::regparm(0)]] void DosTerminate(int status);
// start.S: 1 when Ctrl-Break was pressed since the last call, else 0.
int DosTakeBreak();
// start.S: the device error code of the last critical error since the last
// call, or -1 when there was none.
int DosTakeCriticalError();
// start.cpp: the segment of the program segment prefix.
extern uint16_t DosProgramSegment;
}

#endif  // QUIBTRAK_HOST_DOS_MACHINE_H_
