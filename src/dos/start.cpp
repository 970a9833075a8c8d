// The DOS program's start after start.S: the static constructors, the
// arguments from the command tail, main, and the exit with main's status.
#include <cstddef>
#include <cstdint>

#include "host/dos_machine.h"
#include "host/host.h"

extern "C" {
uint16_t DosProgramSegment = 0;
// The constructor table, laid out by the linker script.
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
}

int main(int argc, char** argv);

// Marks the stack's unused bytes before main: nothing in the programs;
// the stack-checking build (stack_check.cpp) defines its own.
extern "C" [[gnu::weak]] void DosMarkStack() {}

namespace {

// The command tail at PSP:80h: a length byte, then the text as typed after
// the program's name (its leading blank, letter case and quotes kept),
// ended by CR. At most 126 bytes of text.
constexpr uint16_t kCommandTail = 0x80;
constexpr size_t kTailBytes = 128;

// The most arguments a tail of 126 bytes can hold, and the program's name.
constexpr int kMaxArguments = 64;

char tail[kTailBytes + 1];
char program_name[80];
char* arguments[kMaxArguments + 2];

// The program's own path, which DOS 3 and later put after the environment
// block's empty text and a word count: copied into program_name ("" when
// there is none).
void ReadProgramName() {
  uint16_t environment = 0;
  quibtrak::dos::LoadFar(DosProgramSegment, 0x2C, &environment, 2);
  if (environment == 0) return;
  uint32_t at = 0;
  char c = 0;
  char previous = 1;
  for (; at < 0x8000; ++at) {  // the end is two bytes 0 in a row
    quibtrak::dos::LoadFar(environment, at, &c, 1);
    if (c == '\0' && (previous == '\0' || at == 0)) break;
    previous = c;
  }
  uint16_t count = 0;
  quibtrak::dos::LoadFar(environment, at + 1, &count, 2);
  if (count == 0) return;
  at += 3;
  for (size_t i = 0; i + 1 < sizeof program_name; ++i) {
    quibtrak::dos::LoadFar(environment, at + i, &c, 1);
    if (c == '\0') break;
    program_name[i] = c;
  }
}

// Splits the command tail into arguments at blanks (bytes up to 20h, tab
// included), as DOS programs have always read their parameters; quotes are
// ordinary characters. Returns the argument count, the program's name
// included.
int SplitCommandTail() {
  quibtrak::dos::LoadFar(DosProgramSegment, kCommandTail, tail, kTailBytes);
  size_t length = static_cast<uint8_t>(tail[0]);
  if (length > kTailBytes - 2) length = kTailBytes - 2;
  char* text = tail + 1;
  // The text ends at its length or at CR, whichever comes first.
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\r') {
      length = i;
      break;
    }
  }
  text[length] = '\0';
  int count = 0;
  arguments[count++] = program_name;
  size_t i = 0;
  while (i < length && count <= kMaxArguments) {
    while (i < length && static_cast<uint8_t>(text[i]) <= 0x20) ++i;
    if (i == length) break;
    arguments[count++] = text + i;
    while (i<length&& static_cast<uint8_t>(text[i])> 0x20) ++i;
    text[i++] = '\0';
  }
  arguments[count] = nullptr;
  return count;
}

}  // namespace

// start.S pushes the argument: it comes on the stack whatever -mregparm and
// -mrtd the build uses.
extern "C" [[noreturn, gnu::cdecl, gnu::regparm(0)]] void DosMain(
    uint32_t program_segment) {
  DosProgramSegment = static_cast<uint16_t>(program_segment);
  DosMarkStack();
  for (void (**constructor)() = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
  ReadProgramName();
  const int count = SplitCommandTail();
  quibtrak::HostExit(main(count, arguments));
}
