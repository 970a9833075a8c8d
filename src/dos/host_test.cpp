// DOSHOST.EXE: the DOS host layer and start-up code, exercised inside DOS.
// Each command prints what it found on standard output, one fact a line;
// tests/dos_host_e2e_test.cpp runs it under DOSBox and compares the lines.
//
//   DOSHOST ARGS ...             the arguments, one a line, in brackets
//   DOSHOST ENV NAME             NAME's value, or "unset"
//   DOSHOST DATE                 today's date, as DOS has it
//   DOSHOST DIVIDE               64-bit quotients and remainders
//   DOSHOST FILES DIR            opens, creates, reads, writes and seeks in DIR
//   DOSHOST OPEN MODE NAME       opens NAME (MODE RW, RO or NEW): "open ok" or
//                                the run-error number
//   DOSHOST STORE COUNT          a record store grown to COUNT records of 170
//                                bytes and read back
//   DOSHOST CRITICAL             the critical-error handler's answers
//   DOSHOST CTRLC                Ctrl-C (int 23h) after a first line
//   DOSHOST BREAK                Ctrl-Break (int 1Bh) after a first line
//   DOSHOST VECTOR               the int 1Bh vector
//   DOSHOST MEMORY               the program's own memory block and the
//                                largest free one, in paragraphs
//   DOSHOST XMSFREE              the free extended memory, in KB
//   DOSHOST HELD COUNT END       a store of COUNT records held when the run
//                                ends by END: EXIT, CTRLC or BREAK
//   DOSHOST STDERR FILE          standard error's lines, written to FILE
//   DOSHOST ERRTO FILE PROGRAM ARGS...
//                                runs PROGRAM ARGS with its standard error
//                                going to FILE, and ends with its status
//   DOSHOST NEED PROGRAM ARGS... the least free DOS memory, in paragraphs,
//                                in which PROGRAM ARGS ends with status 0
//                                (its standard output going to NUL)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/fixed_text.h"
#include "errors/error_mapping.h"
#include "host/dos_machine.h"
#include "host/host.h"
#include "host/record_store.h"

// exec.S: its arguments on the stack, popped by the caller, whatever
// -mregparm and -mrtd the build uses.
extern "C" [[gnu::cdecl, gnu::regparm(0)]] int DosExec(const char* program,
                                                       const void* parameters);

namespace {

using quibtrak::FixedText;
using quibtrak::HostFailure;
using quibtrak::HostFile;
using quibtrak::OpenMode;
using std::string_view;

using Line = FixedText<160>;

void Print(const Line& line) {
  quibtrak::HostWriteStandardOutput(line.View());
  quibtrak::HostWriteStandardOutput("\r\n");
}

void Print(string_view text) { Print(Line(text)); }

// "label number".
void PrintNumber(string_view label, long long value) {
  Line line(label);
  line.Push(' ');
  line.AppendNumber(value);
  Print(line);
}

bool Same(const char* a, string_view b) { return string_view(a) == b; }

void Arguments(int argc, char** argv) {
  PrintNumber("count", argc - 1);
  for (int i = 1; i < argc; ++i) {
    Line line("[");
    line.Append(argv[i]);
    line.Push(']');
    Print(line);
  }
}

void Environment(const char* name) {
  string_view value;
  if (!quibtrak::HostEnvironment(name, &value)) {
    Print("unset");
    return;
  }
  Line line("[");
  line.Append(value);
  line.Push(']');
  Print(line);
}

void Date() {
  const quibtrak::CalendarDate date = quibtrak::HostLocalDate();
  Line line;
  line.AppendNumber(date.year);
  line.Push('-');
  line.AppendNumber(date.month);
  line.Push('-');
  line.AppendNumber(date.day);
  Print(line);
}

void Divide() {
  // volatile: the compiler must divide at run time, through the helpers.
  volatile uint64_t big = 0x123456789ABCDEF0ull;
  volatile uint64_t divisor = 1000000007ull;
  volatile uint64_t wide_divisor = 0x100000001ull;
  volatile int64_t negative = -5000000000ll;
  volatile int64_t seven = 7;
  PrintNumber("q", static_cast<long long>(big / divisor));
  PrintNumber("r", static_cast<long long>(big % divisor));
  PrintNumber("wq", static_cast<long long>(big / wide_divisor));
  PrintNumber("wr", static_cast<long long>(big % wide_divisor));
  PrintNumber("sq", negative / seven);
  PrintNumber("sr", negative % seven);
}

// "what ok", or "what failed N".
bool Report(string_view what, bool ok, const HostFailure& failure) {
  Line line(what);
  if (ok) {
    line.Append(" ok");
  } else {
    line.Append(" failed ");
    line.AppendNumber(quibtrak::RunErrorNumber(failure));
  }
  Print(line);
  return ok;
}

// A path in dir.
FixedText<128> PathIn(const char* dir, string_view name) {
  FixedText<128> path(dir);
  if (!path.Empty() && path.Back() != '\\') path.Push('\\');
  path.Append(name);
  return path;
}

void Files(const char* dir) {
  HostFailure failure;
  HostFile file;
  const auto name = PathIn(dir, "TEST.DAT");
  if (!Report("create",
              quibtrak::HostOpen(name.View(), OpenMode::kCreate, &file, &failure),
              failure)) {
    return;
  }
  // More than one DOS transfer's worth is not needed: two writes and an
  // empty one, which must leave the file as it is.
  Report("write", quibtrak::HostWrite(file, "0123456789", &failure), failure);
  Report("write", quibtrak::HostWrite(file, "", &failure), failure);
  Report("write", quibtrak::HostWrite(file, "ABCDEF", &failure), failure);
  Report("close", quibtrak::HostClose(file, &failure), failure);
  if (!Report("open",
              quibtrak::HostOpen(name.View(), OpenMode::kReadWrite, &file, &failure),
              failure)) {
    return;
  }
  PrintNumber("length", static_cast<long long>(file.length));
  PrintNumber("regular", file.regular ? 1 : 0);
  Report("seek", quibtrak::HostSeek(file, 8, &failure), failure);
  uint8_t buffer[32];
  size_t got = 0;
  Report("read", quibtrak::HostRead(file, buffer, sizeof buffer, &got, &failure),
         failure);
  Print(Line(string_view(reinterpret_cast<const char*>(buffer), got)));
  Report("read", quibtrak::HostRead(file, buffer, sizeof buffer, &got, &failure),
         failure);
  PrintNumber("got", static_cast<long long>(got));
  Report("seek past the end", quibtrak::HostSeek(file, 100000, &failure), failure);
  Report("seek beyond 4 GiB", quibtrak::HostSeek(file, 0x100000000ull, &failure),
         failure);
  Report("close", quibtrak::HostClose(file, &failure), failure);
  Report("open NUL", quibtrak::HostOpen("NUL", OpenMode::kReadOnly, &file, &failure),
         failure);
  PrintNumber("regular", file.regular ? 1 : 0);
  quibtrak::HostClose(file, &failure);
  quibtrak::HostFileInfo info;
  quibtrak::HostStat(name.View(), quibtrak::StatOf::kKind, &info);
  PrintNumber("kind of file", static_cast<int>(info.kind));
  quibtrak::HostStat(dir, quibtrak::StatOf::kKind, &info);
  PrintNumber("kind of dir", static_cast<int>(info.kind));
  quibtrak::HostStat(PathIn(dir, "NONE.DAT").View(), quibtrak::StatOf::kKind, &info);
  PrintNumber("kind of none", static_cast<int>(info.kind));
}

void Open(const char* mode, const char* name) {
  const OpenMode open_mode = Same(mode, "RW")   ? OpenMode::kReadWrite
                             : Same(mode, "RO") ? OpenMode::kReadOnly
                                                : OpenMode::kCreate;
  HostFailure failure;
  HostFile file;
  if (quibtrak::HostOpen(name, open_mode, &file, &failure)) {
    Print("open ok");
    quibtrak::HostClose(file, &failure);
    return;
  }
  Line line("open failed ");
  line.AppendNumber(quibtrak::RunErrorNumber(failure));
  line.Append(" ");
  line.Append(failure.what.View());
  Print(line);
}

// Record i's bytes: each byte tells its record and its place.
void FillRecord(uint8_t* record, size_t size, uint32_t i) {
  for (size_t b = 0; b < size; ++b)
    record[b] = static_cast<uint8_t>(i * 7 + b * 13 + (i >> 8));
}

bool RecordIs(const uint8_t* record, size_t size, uint32_t i) {
  for (size_t b = 0; b < size; ++b) {
    if (record[b] != static_cast<uint8_t>(i * 7 + b * 13 + (i >> 8))) return false;
  }
  return true;
}

// Grows a store of 170-byte records as the caller list grows, doubling,
// storing each record as it comes; then reads every record back, and an
// odd-sized piece across two records.
void Store(long long count) {
  constexpr size_t kSize = 170;
  quibtrak::HostRecordStore store;
  uint8_t record[kSize];
  uint64_t held = 0;
  uint64_t capacity = 0;
  long long refused = 0;  // moves extended memory refused: none expected
  while (held < static_cast<uint64_t>(count)) {
    if (held == capacity) {
      uint64_t wanted = capacity == 0 ? 16 : capacity * 2;
      if (wanted > static_cast<uint64_t>(count)) wanted = count;
      if (!quibtrak::HostReserveRecords(store, kSize, wanted, held)) {
        PrintNumber("no memory for", static_cast<long long>(wanted));
        PrintNumber("held", static_cast<long long>(held));
        quibtrak::HostReleaseRecords(store);
        return;
      }
      capacity = wanted;
    }
    FillRecord(record, kSize, static_cast<uint32_t>(held));
    if (!quibtrak::HostStoreBytes(store, held * kSize, record, kSize)) ++refused;
    ++held;
  }
  Print((store.handle >> 16) == 2 ? "in extended memory" : "in DOS memory");
  long long bad = 0;
  for (uint64_t i = 0; i < held; ++i) {
    if (!quibtrak::HostLoadBytes(store, i * kSize, record, kSize) ||
        !RecordIs(record, kSize, static_cast<uint32_t>(i))) {
      ++bad;
    }
  }
  PrintNumber("records", static_cast<long long>(held));
  PrintNumber("wrong", bad);
  if (held >= 2) {
    // 3 bytes at an odd offset and 5 written over them.
    uint8_t piece[5] = {1, 2, 3, 4, 5};
    uint8_t back[7] = {};
    if (!quibtrak::HostStoreBytes(store, kSize - 1, piece, 5) ||
        !quibtrak::HostLoadBytes(store, kSize - 2, back, 7)) {
      ++refused;
    }
    Line line("piece");
    for (uint8_t b : back) {
      line.Push(' ');
      line.AppendNumber(b);
    }
    Print(line);
  }
  if (refused != 0) PrintNumber("moves refused", refused);
  if ((store.handle >> 16) == 2) {
    // A move past the end of the extended memory block: the driver refuses
    // it, and the host says so, both ways.
    const uint64_t past = (store.capacity + 64) * kSize;
    uint8_t two[2] = {};
    const bool stored = quibtrak::HostStoreBytes(store, past, two, 2);
    const bool loaded = quibtrak::HostLoadBytes(store, past, two, 2);
    Print(stored || loaded ? "move past the end made" : "move past the end refused");
  }
  quibtrak::HostReleaseRecords(store);
}

void Critical() {
  // Fail allowed (AH bit 3), drive not ready (code 2): the handler answers
  // AL = 3 and keeps the code.
  uint16_t ax = 0x3800;
  uint16_t di = 0x0002;
  asm volatile("int $0x24" : "+a"(ax) : "D"(di) : "memory", "cc");
  // Taken before anything is printed: every DOS call of the host layer
  // starts with none pending.
  const int first = DosTakeCriticalError();
  const int again = DosTakeCriticalError();
  PrintNumber("answer", ax & 0xFF);
  PrintNumber("device code", first);
  PrintNumber("afterwards", again);
  // Fail not allowed, write-protected disk (code 0): called as DOS calls
  // it, below the frame of the program's int 21h and its registers, the
  // handler returns to the program with the call failed.
  bool carry = false;
  ax = 0x3000;
  di = 0x0000;
  asm volatile(
      "pushfw\n\t"
      "pushw %%cs\n\t"
      "pushw $1f\n\t"
      "pushw %%es\n\t"
      "pushw %%ds\n\t"
      "pushw %%bp\n\t"
      "pushw %%di\n\t"
      "pushw %%si\n\t"
      "pushw %%dx\n\t"
      "pushw %%cx\n\t"
      "pushw %%bx\n\t"
      "pushw %%ax\n\t"
      "int $0x24\n"
      "1:"
      : "+a"(ax), "=@ccc"(carry)
      : "D"(di)
      : "memory");
  const int second = DosTakeCriticalError();
  PrintNumber("carry", carry ? 1 : 0);
  PrintNumber("error", ax);
  PrintNumber("device code", second);
}

void Vector() {
  uint16_t offset = 0;
  uint16_t segment = 0;
  uint16_t ax = 0x351B;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%dx\n\t"
      "popw %%es"
      : "+a"(ax), "=b"(offset), "=d"(segment)
      :
      : "memory", "cc");
  PrintNumber("segment", segment);
  PrintNumber("offset", offset);
}

void Memory() {
  // The memory control block before the PSP: its size at offset 3.
  uint16_t paragraphs = 0;
  quibtrak::dos::LoadFar(static_cast<uint16_t>(DosProgramSegment - 1), 3, &paragraphs, 2);
  PrintNumber("program", paragraphs);
  quibtrak::dos::Registers r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  quibtrak::dos::Int21(r);
  PrintNumber("largest free", r.bx);
}

// A DOS call with its registers.
quibtrak::dos::Registers Dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                             uint16_t dx = 0) {
  quibtrak::dos::Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  quibtrak::dos::Int21(r);
  return r;
}

uint16_t OffsetOf(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The XMS driver's free memory in KB (function 08h), asked directly; -1
// without a driver.
long FreeExtendedMemory() {
  static uint32_t entry = 0;
  entry = quibtrak::dos::FindXmsEntry();
  if (entry == 0) return -1;
  uint16_t ax = 0x0800;
  uint16_t bx = 0;
  uint16_t dx = 0;
  asm volatile("lcallw *%[entry]"
               : "+a"(ax), "=b"(bx), "=d"(dx)
               : [entry] "m"(entry)
               : "memory", "cc");
  return dx;
}

// Holds a store of `count` records and ends the run by `end` without
// releasing it: the host layer must give it back.
void Held(long long count, const char* end) {
  quibtrak::HostRecordStore store;
  if (!quibtrak::HostReserveRecords(store, 170, static_cast<uint64_t>(count), 0)) {
    Print("no memory");
    return;
  }
  Print((store.handle >> 16) == 2 ? "in extended memory" : "in DOS memory");
  if (Same(end, "CTRLC")) asm volatile("int $0x23" ::: "memory");
  if (Same(end, "BREAK")) {
    asm volatile("int $0x1B" ::: "memory");
    Print("after the break");
  }
  quibtrak::HostExit(3);
}

// Writes lines to standard error with FILE in its place: LF-ended lines,
// and a CR LF split across two writes.
void StandardError(const char* name) {
  const uint16_t file = Dos(0x3C00, 0, 0, OffsetOf(name)).ax;
  const uint16_t saved = Dos(0x4500, 2).ax;
  Dos(0x4600, file, 2);
  quibtrak::HostWriteStandardError("one\ntwo\r");
  quibtrak::HostWriteStandardError("\nthree\n\nfour");
  Dos(0x4600, saved, 2);
  Dos(0x3E00, saved);
  Dos(0x3E00, file);
}

// The EXEC parameter block of a run of a program with tail (a length byte,
// the text, CR): the environment (0: a copy of this one), the command tail
// and the two FCBs (this program's own), as far pointers.
void ExecParameters(const uint8_t* tail, uint8_t* parameters) {
  for (int i = 0; i < 14; ++i) parameters[i] = 0;
  const uint16_t data = quibtrak::dos::DataSegment();
  const uint16_t tail_offset = OffsetOf(tail);
  parameters[2] = static_cast<uint8_t>(tail_offset);
  parameters[3] = static_cast<uint8_t>(tail_offset >> 8);
  parameters[4] = static_cast<uint8_t>(data);
  parameters[5] = static_cast<uint8_t>(data >> 8);
  for (int fcb = 0; fcb < 2; ++fcb) {
    parameters[6 + 4 * fcb] = static_cast<uint8_t>(0x5C + 0x10 * fcb);
    parameters[8 + 4 * fcb] = static_cast<uint8_t>(DosProgramSegment);
    parameters[9 + 4 * fcb] = static_cast<uint8_t>(DosProgramSegment >> 8);
  }
}

// The command tail of arguments first to last: a length byte, the
// arguments parted by blanks, CR.
void CommandTail(char** first, char** last, uint8_t* tail) {
  size_t length = 0;
  for (char** arg = first; arg != last; ++arg) {
    for (const char* c = *arg; *c != '\0' && length < 125; ++c) {
      tail[1 + length++] = static_cast<uint8_t>(*c);
    }
    if (arg + 1 != last && length < 125) tail[1 + length++] = ' ';
  }
  tail[0] = static_cast<uint8_t>(length);
  tail[1 + length] = '\r';
}

// Runs program with tail, handle (1 or 2) going to the file target names
// meanwhile (created; "NUL" for nothing); its exit status, or -1 when it
// could not be run.
int RunWithHandleAt(const char* program, const uint8_t* tail, uint16_t handle,
                    const char* target) {
  const uint16_t saved = Dos(0x4500, handle).ax;  // a copy of the handle
  const uint16_t file = Dos(0x3C00, 0, 0, OffsetOf(target)).ax;
  Dos(0x4600, file, handle);
  Dos(0x3E00, file);
  uint8_t parameters[14];
  ExecParameters(tail, parameters);
  const int error = DosExec(program, parameters);
  const uint16_t status = Dos(0x4D00).ax;
  Dos(0x4600, saved, handle);
  Dos(0x3E00, saved);
  return error == 0 ? (status & 0xFF) : -1;
}

// Runs program with the command tail, with free DOS memory cut to at most
// free_paragraphs (a block of the rest held meanwhile) and standard output
// on NUL; true when it ended with status 0.
bool RunsIn(const char* program, const uint8_t* tail, uint16_t free_paragraphs) {
  const uint16_t largest = Dos(0x4800, 0xFFFF).bx;
  uint16_t filler = 0;
  if (largest > free_paragraphs + 1) {
    const auto held = Dos(0x4800, static_cast<uint16_t>(largest - free_paragraphs - 1));
    if (held.carry) return false;
    filler = held.ax;
  }
  const int status = RunWithHandleAt(program, tail, 1, "NUL");
  if (filler != 0) {
    quibtrak::dos::Registers r;
    r.ax = 0x4900;
    quibtrak::dos::Int21WithEs(r, filler);
  }
  return status == 0;
}

// The least free DOS memory program (argv[0]) needs to end with status 0,
// found by halving the range between none and all there is.
void Need(int argc, char** argv) {
  static uint8_t tail[128];
  CommandTail(argv + 1, argv + argc, tail);
  uint16_t enough = Dos(0x4800, 0xFFFF).bx;
  PrintNumber("largest free", enough);
  if (!RunsIn(argv[0], tail, enough)) {
    Print("fails in all there is");
    return;
  }
  uint16_t too_little = 0;
  while (enough - too_little > 1) {
    const uint16_t middle = static_cast<uint16_t>(too_little + (enough - too_little) / 2);
    if (RunsIn(argv[0], tail, middle)) {
      enough = middle;
    } else {
      too_little = middle;
    }
  }
  PrintNumber("needs paragraphs", enough);
  PrintNumber("needs bytes", static_cast<long long>(enough) * 16);
}

// Runs program (argv[1]) with its standard error going to argv[0]; its
// exit status (255 when it could not be run).
int ErrorTo(int argc, char** argv) {
  static uint8_t tail[128];
  CommandTail(argv + 2, argv + argc, tail);
  const int status = RunWithHandleAt(argv[1], tail, 2, argv[0]);
  return status < 0 ? 255 : status;
}

}  // namespace

int main(int argc, char** argv) {
  quibtrak::HostStartProcess();
  if (argc < 2) {
    Print(
        "DOSHOST "
        "ARGS|ENV|DATE|DIVIDE|FILES|OPEN|STORE|CRITICAL|CTRLC|BREAK|VECTOR|MEMORY|"
        "XMSFREE|HELD|STDERR|ERRTO|NEED");
    return 1;
  }
  const char* command = argv[1];
  if (Same(command, "ARGS")) {
    Arguments(argc - 1, argv + 1);
  } else if (Same(command, "ENV") && argc == 3) {
    Environment(argv[2]);
  } else if (Same(command, "DATE")) {
    Date();
  } else if (Same(command, "DIVIDE")) {
    Divide();
  } else if (Same(command, "FILES") && argc == 3) {
    Files(argv[2]);
  } else if (Same(command, "OPEN") && argc == 4) {
    Open(argv[2], argv[3]);
  } else if (Same(command, "STORE") && argc == 3) {
    long long count = 0;
    for (const char* c = argv[2]; *c >= '0' && *c <= '9'; ++c)
      count = count * 10 + (*c - '0');
    Store(count);
  } else if (Same(command, "CRITICAL")) {
    Critical();
  } else if (Same(command, "CTRLC")) {
    Print("before");
    asm volatile("int $0x23" ::: "memory");
    Print("after");
  } else if (Same(command, "BREAK")) {
    Print("before");
    asm volatile("int $0x1B" ::: "memory");
    Print("after");
  } else if (Same(command, "VECTOR")) {
    Vector();
  } else if (Same(command, "MEMORY")) {
    Memory();
  } else if (Same(command, "XMSFREE")) {
    PrintNumber("free", FreeExtendedMemory());
  } else if (Same(command, "HELD") && argc == 4) {
    long long count = 0;
    for (const char* c = argv[2]; *c >= '0' && *c <= '9'; ++c)
      count = count * 10 + (*c - '0');
    Held(count, argv[3]);
  } else if (Same(command, "STDERR") && argc == 3) {
    StandardError(argv[2]);
  } else if (Same(command, "ERRTO") && argc >= 4) {
    return ErrorTo(argc - 2, argv + 2);
  } else if (Same(command, "NEED") && argc >= 3) {
    Need(argc - 2, argv + 2);
  } else {
    Print("unknown command");
    return 1;
  }
  return 0;
}
