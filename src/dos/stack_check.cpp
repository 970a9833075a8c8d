// QSTACK.EXE: QUIBTRAK.EXE that also tells how deep its stack went. The
// stack's free part is filled with a mark before main; at the exit, one
// more console line, "stack unused N", counts the marked bytes left at
// its bottom. tests/dos_e2e_test.cpp keeps the deepest runs above a
// margin, so that the stack never grows into .bss.
#include <cstddef>
#include <cstdint>

#include "common/fixed_text.h"
#include "host/host.h"

extern "C" {
extern char __stack_bottom[];  // exe.ld

namespace {
constexpr char kMark = static_cast<char>(0xA5);
}

void DosMarkStack() {
  // Everything below the stack pointer, less a little for the calls made
  // from here.
  uint32_t stack_pointer = 0;
  asm volatile("movl %%esp, %0" : "=r"(stack_pointer));
  const uint32_t bottom =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__stack_bottom));
  for (uint32_t i = 0; bottom + i + 256 < stack_pointer; ++i) __stack_bottom[i] = kMark;
}

void DosBeforeExit() {
  size_t unused = 0;
  while (__stack_bottom[unused] == kMark) ++unused;
  quibtrak::FixedText<40> line("stack unused ");
  line.AppendNumber(static_cast<long long>(unused));
  line.Append("\r\n");
  quibtrak::HostWriteStandardOutput(line.View());
}
}
