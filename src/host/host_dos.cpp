// The host layer on DOS itself, through DOS's own function calls (int 21h).
//
// Files are DOS handles: the BBS's files are opened read-write in
// compatibility sharing mode, as the BBS's own tools open them, so a
// read-only file is refused with 5; the header is opened read-only; the
// report is created (truncated) and written straight through DOS: DOS has
// no atomic replace, and a run that ends early leaves what was written.
// Names go to DOS as they are: DOS maps drives, cuts names to 8.3 and
// ignores letter case itself. A DOS error code is sorted into the host's
// kinds of failure, with MS-DOS's words for it (dos_errors.h: 2 file not
// found, 3 path not found, 4 too many open files, 5 access denied, ...); a
// failure the host decides itself (a create over a read-only file, a
// directory opened as a file, a short write) is told by its kind; a
// critical error (drive not ready, write-protected disk) is failed at once
// by the program's own handler and becomes a device failure with the
// device error code.
//
// The caller list's record store is host_dos_memory.cpp's.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/dos_errors.h"
#include "host/dos_machine.h"
#include "host/host.h"
#include "host/host_dos_internal.h"

namespace quibtrak {

namespace {

using dos::Call;
using dos::kMaxTransfer;
using dos::OffsetOf;
using dos::Registers;

// DOS functions (AH, with AL where it picks a variant).
constexpr uint16_t kCreate = 0x3C00;
constexpr uint16_t kOpenReadOnly = 0x3D00;
constexpr uint16_t kOpenWriteOnly = 0x3D01;  // compatibility sharing mode
constexpr uint16_t kOpenReadWrite = 0x3D02;  // compatibility sharing mode
constexpr uint16_t kClose = 0x3E00;
constexpr uint16_t kRead = 0x3F00;
constexpr uint16_t kWrite = 0x4000;
constexpr uint16_t kSeekFromStart = 0x4200;
constexpr uint16_t kSeekFromEnd = 0x4202;
constexpr uint16_t kGetAttributes = 0x4300;
constexpr uint16_t kDeviceInformation = 0x4400;
constexpr uint16_t kGetDate = 0x2A00;

// The standard handles.
constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kStandardError = 2;

// The exit status after Ctrl-C or Ctrl-Break.
constexpr int kInterruptedStatus = 255;

// Fills `failure` for a failure of `error` in `operation`, with MS-DOS's
// words for it, else "device error N" (N: the device's code) or "DOS error
// N" (N: DOS's code). Returns false.
bool FailWithDosKind(HostFailure* failure, HostOperation operation,
                     dos::DosErrorKind error) {
  failure->kind = error.kind;
  failure->operation = operation;
  failure->code = error.code;
  failure->what.Clear();
  if (const char* words = dos::DosFailureWords(error)) {
    failure->what.Append(words);
    return false;
  }
  failure->what.Append(error.kind == HostErrorKind::kDevice ? "device error "
                                                            : "DOS error ");
  failure->what.AppendNumber(error.code);
  return false;
}

// Fills `failure` for a failure of `kind` the host decides itself (no DOS
// code behind it) in `operation`; false.
bool FailAs(HostFailure* failure, HostOperation operation, HostErrorKind kind) {
  return FailWithDosKind(failure, operation, dos::DosErrorKind{kind, 0});
}

// The kind of the DOS call that just failed with DOS error code `error`,
// taking the device code the critical-error handler kept during it.
dos::DosErrorKind FailureKind(uint16_t error) {
  return dos::KindOfDosError(error, DosTakeCriticalError());
}

// The kind of the write (or the close of a written file) that just failed
// or wrote less: a device failure after a critical error, else a short
// write, whatever code DOS gave.
dos::DosErrorKind WriteFailureKind() {
  return dos::KindOfDosWriteError(DosTakeCriticalError());
}

// The offset of `path` with a byte 0 after it, held in `name`; a longer
// path is cut (DOS takes no more).
uint16_t AsciizOffset(std::string_view path, HostPath* name) {
  *name = HostPath(path);
  return OffsetOf(name->CString());
}

// Moves `handle` to `position` from the start (or, with `function`
// kSeekFromEnd, from the end); *at is where it is then.
bool Seek(uint16_t handle, uint16_t function, uint32_t position, uint32_t* at,
          HostFailure* failure) {
  Registers r;
  r.ax = function;
  r.bx = handle;
  r.cx = static_cast<uint16_t>(position >> 16);
  r.dx = static_cast<uint16_t>(position);
  Call(r);
  if (r.carry) return dos::FailFromDosCode(failure, HostOperation::kSeek, r.ax);
  *at = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  return true;
}

// Writes `count` bytes to a standard `handle`, ignoring failures.
void WriteHandle(uint16_t handle, const char* bytes, size_t count) {
  while (count > 0) {
    const uint16_t part =
        count < kMaxTransfer ? static_cast<uint16_t>(count) : kMaxTransfer;
    Registers r;
    r.ax = kWrite;
    r.bx = handle;
    r.cx = part;
    r.dx = OffsetOf(bytes);
    Call(r);
    if (r.carry || r.ax != part) return;
    bytes += part;
    count -= part;
  }
}

// The attribute bits of DOS's attribute call.
constexpr uint16_t kAttributeReadOnly = 0x01;
constexpr uint16_t kAttributeDirectory = 0x10;

// The bit of DOS's device information (AX=4400h, in DX) set for a character
// device.
constexpr uint16_t kDeviceBit = 0x80;

// True when the file `path` names is there and DOS refuses to write it:
// its read-only attribute is set, or opening it for writing is refused
// with 5 (DOSBox shows no read-only attribute for a host file it may not
// write, and answers a create over it with 2).
bool WritingRefused(std::string_view path) {
  HostPath name;
  Registers r;
  r.ax = kGetAttributes;
  r.dx = AsciizOffset(path, &name);
  Call(r);
  DosTakeCriticalError();
  if (r.carry || (r.cx & kAttributeDirectory) != 0) return false;
  if ((r.cx & kAttributeReadOnly) != 0) return true;
  Registers open;
  open.ax = kOpenWriteOnly;
  open.dx = OffsetOf(name.CString());
  Call(open);
  if (open.carry) return FailureKind(open.ax).kind == HostErrorKind::kAccessDenied;
  Registers close;
  close.ax = kClose;
  close.bx = open.ax;
  Call(close);
  return false;
}

// Fills `file` for `handle`, just opened (`written`: created for writing):
// a character device (NUL, CON, ...) has no length; a disk file opened for
// reading has its length, found by seeking to its end and back. When a
// seek fails, the handle is closed and `file` left closed; false. Not
// inlined: QUIBTRAK.EXE is smaller with it a call of its own.
[[gnu::noinline]] bool TakeOpenedFile(uint16_t handle, bool written, HostFile* file,
                                      HostFailure* failure) {
  *file = HostFile();
  file->handle = handle;
  file->written = written;
  Registers info;
  info.ax = kDeviceInformation;
  info.bx = handle;
  Call(info);
  file->regular = !info.carry && (info.dx & kDeviceBit) == 0;
  if (file->regular && !written) {
    uint32_t length = 0;
    uint32_t start = 0;
    if (!Seek(handle, kSeekFromEnd, 0, &length, failure) ||
        !Seek(handle, kSeekFromStart, 0, &start, failure)) {
      Registers close;
      close.ax = kClose;
      close.bx = handle;
      dos::Int21(close);
      *file = HostFile();
      return false;
    }
    file->length = length;
  }
  return true;
}

}  // namespace

namespace dos {

void EndRunOnBreak() {
  if (DosTakeBreak() != 0) HostExit(kInterruptedStatus);
}

void Call(Registers& r) {
  EndRunOnBreak();
  DosTakeCriticalError();
  Int21(r);
  EndRunOnBreak();
}

bool FailFromDosCode(HostFailure* failure, HostOperation operation, uint16_t error) {
  return FailWithDosKind(failure, operation, FailureKind(error));
}

}  // namespace dos

bool HostOpen(std::string_view path, OpenMode mode, HostFile* file,
              HostFailure* failure) {
  HostPath name;
  Registers r;
  switch (mode) {
    case OpenMode::kReadWrite:
      r.ax = kOpenReadWrite;
      break;
    case OpenMode::kReadOnly:
      r.ax = kOpenReadOnly;
      break;
    case OpenMode::kCreate:
      // A file DOS may not write is refused before the create would
      // truncate it: 5, as DOS itself answers a create over a read-only
      // file.
      if (WritingRefused(path)) {
        return FailAs(failure, HostOperation::kCreate, HostErrorKind::kAccessDenied);
      }
      r.ax = kCreate;
      break;
    case OpenMode::kCreateNew:
    case OpenMode::kReadWriteLocked:
      // The replacement's, which DOS never asks (kHostReplacesByName).
      return FailAs(failure, HostOperation::kOpen, HostErrorKind::kInvalidArgument);
  }
  r.cx = 0;  // a created file gets no attributes
  r.dx = AsciizOffset(path, &name);
  Call(r);
  if (r.carry) {
    const HostOperation operation =
        mode == OpenMode::kCreate ? HostOperation::kCreate : HostOperation::kOpen;
    const dos::DosErrorKind error = FailureKind(r.ax);
    // DOS refuses to open a directory as a file with 5; some DOSes (DOSBox)
    // say 2 when asked to create a file over one.
    HostFileInfo named;
    if (error.kind != HostErrorKind::kDevice && HostStat(path, StatOf::kKind, &named) &&
        named.kind == FileKind::kDirectory) {
      return FailAs(failure, operation, HostErrorKind::kAccessDenied);
    }
    return FailWithDosKind(failure, operation, error);
  }
  return TakeOpenedFile(r.ax, mode == OpenMode::kCreate, file, failure);
}

bool HostRead(HostFile& file, uint8_t* buffer, size_t count, size_t* got,
              HostFailure* failure) {
  Registers r;
  r.ax = kRead;
  r.bx = static_cast<uint16_t>(file.handle);
  r.cx = count < kMaxTransfer ? static_cast<uint16_t>(count) : kMaxTransfer;
  r.dx = OffsetOf(buffer);
  *got = 0;
  if (count == 0) return true;
  Call(r);
  if (r.carry) return dos::FailFromDosCode(failure, HostOperation::kRead, r.ax);
  *got = r.ax;
  return true;
}

bool HostWrite(HostFile& file, std::string_view bytes, HostFailure* failure) {
  // A write of 0 bytes would cut the file at its position: never made.
  const char* next = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const uint16_t part =
        left < kMaxTransfer ? static_cast<uint16_t>(left) : kMaxTransfer;
    Registers r;
    r.ax = kWrite;
    r.bx = static_cast<uint16_t>(file.handle);
    r.cx = part;
    r.dx = OffsetOf(next);
    Call(r);
    if (r.carry || r.ax != part) {
      return FailWithDosKind(failure, HostOperation::kWrite, WriteFailureKind());
    }
    next += part;
    left -= part;
  }
  return true;
}

bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure) {
  // DOS positions are 32-bit.
  if (position > 0xFFFFFFFFu) {
    return FailAs(failure, HostOperation::kSeek, HostErrorKind::kBadSeek);
  }
  uint32_t at = 0;
  return Seek(static_cast<uint16_t>(file.handle), kSeekFromStart,
              static_cast<uint32_t>(position), &at, failure);
}

bool HostClose(HostFile& file, HostFailure* failure) {
  Registers r;
  r.ax = kClose;
  r.bx = static_cast<uint16_t>(file.handle);
  const bool written = file.written;
  file.handle = -1;
  Call(r);
  if (!r.carry) return true;
  if (written)
    return FailWithDosKind(failure, HostOperation::kCloseWritten, WriteFailureKind());
  return dos::FailFromDosCode(failure, HostOperation::kClose, r.ax);
}

// DOS tells a name's attributes: a directory or not, and read-only; no
// owners, one name a file, no identity.
bool HostStat(std::string_view path, StatOf of, HostFileInfo* info) {
  *info = HostFileInfo();
  HostPath name;
  Registers r;
  r.ax = kGetAttributes;
  r.dx = AsciizOffset(path, &name);
  Call(r);
  DosTakeCriticalError();
  if (r.carry) return false;
  info->kind =
      (r.cx & kAttributeDirectory) != 0 ? FileKind::kDirectory : FileKind::kRegular;
  info->links = 1;
  info->mine = true;
  info->read_only = of == StatOf::kNameForWriting && info->kind == FileKind::kRegular &&
                    WritingRefused(path);
  return true;
}

// An open file is what DOS's device information told when it was opened.
bool HostStatOpen(const HostFile& file, HostFileInfo* info) {
  *info = HostFileInfo();
  if (file.handle < 0) return false;
  info->kind = file.regular ? FileKind::kRegular : FileKind::kOther;
  info->links = 1;
  info->mine = true;
  return true;
}

// DOS names are never listed: DOS finds them in any letter case itself.
bool HostOpenDirectory(std::string_view, HostDirectory* directory) {
  directory->handle = -1;
  return false;
}

bool HostNextEntry(HostDirectory&, size_t, std::string_view*) { return false; }

void HostCloseDirectory(HostDirectory& directory) { directory.handle = -1; }

std::string_view HostNativeDriveRoot(char letter) {
  static constexpr char kRoots[] =
      "A:\\B:\\C:\\D:\\E:\\F:\\G:\\H:\\I:\\J:\\K:\\L:\\M:\\"
      "N:\\O:\\P:\\Q:\\R:\\S:\\T:\\U:\\V:\\W:\\X:\\Y:\\Z:\\";
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::string_view();
  return std::string_view(kRoots + 3 * (letter - 'A'), 3);
}

bool HostCurrentDirectory(HostPath* /*dir*/) { return false; }

bool HostEnvironment(std::string_view name, std::string_view* value) {
  // The environment block (its segment at PSP:2Ch) holds "NAME=value" texts
  // ended by byte 0, and an empty one after the last. DOS's SET upper-cases
  // names, so the name asked for is upper-cased before it is compared. A
  // value found is copied into the data segment, where it stays for the
  // whole run.
  static char values[512];
  static size_t used = 0;
  uint16_t environment = 0;
  dos::LoadFar(DosProgramSegment, 0x2C, &environment, 2);
  if (environment == 0) return false;
  uint32_t at = 0;
  constexpr uint32_t kBlockEnd = 0x8000;  // DOS environments are at most 32 KiB
  for (;;) {
    char c = 0;
    dos::LoadFar(environment, at, &c, 1);
    if (c == '\0') return false;
    // Compare this entry's name.
    bool same = true;
    size_t i = 0;
    for (; i < name.size() && at + i < kBlockEnd; ++i) {
      dos::LoadFar(environment, at + i, &c, 1);
      char want = name[i];
      if (want >= 'a' && want <= 'z') want = static_cast<char>(want - 'a' + 'A');
      if (c != want) {
        same = false;
        break;
      }
    }
    uint32_t end = at + i;
    if (same) {
      dos::LoadFar(environment, end, &c, 1);
      if (c == '=') {
        size_t start = used;
        for (uint32_t from = end + 1; from < kBlockEnd && used < sizeof values; ++from) {
          dos::LoadFar(environment, from, &c, 1);
          if (c == '\0') break;
          values[used++] = c;
        }
        *value = std::string_view(values + start, used - start);
        return true;
      }
    }
    // On to the next entry.
    for (;;) {
      if (end >= kBlockEnd) return false;
      dos::LoadFar(environment, end, &c, 1);
      ++end;
      if (c == '\0') break;
    }
    at = end;
  }
}

CalendarDate HostLocalDate() {
  Registers r;
  r.ax = kGetDate;
  Call(r);
  CalendarDate date;
  date.year = r.cx;
  date.month = r.dx >> 8;
  date.day = r.dx & 0xFF;
  return date;
}

void HostWriteStandardOutput(std::string_view bytes) {
  WriteHandle(kStandardOutput, bytes.data(), bytes.size());
}

void HostWriteStandardError(std::string_view bytes) {
  // DOS lines end in CR LF: a lone LF gets its CR.
  static char last = '\0';
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char before = i > 0 ? bytes[i - 1] : last;
    if (bytes[i] == '\n' && before != '\r') {
      WriteHandle(kStandardError, bytes.data() + start, i - start);
      WriteHandle(kStandardError, "\r", 1);
      start = i;
    }
  }
  WriteHandle(kStandardError, bytes.data() + start, bytes.size() - start);
  if (!bytes.empty()) last = bytes.back();
}

void HostStartProcess() {
  DosInstallHandlers();
  // A standard handle that was closed is opened on NUL, which takes the
  // lowest free handle: the closed one.
  for (uint16_t handle = 0; handle <= kStandardError; ++handle) {
    Registers info;
    info.ax = kDeviceInformation;
    info.bx = handle;
    Call(info);
    if (!info.carry) continue;
    static const char kNul[] = "NUL";
    Registers open;
    open.ax = kOpenReadWrite;
    open.dx = OffsetOf(kNul);
    Call(open);
  }
}

// Says how much of the stack a run left unused: nothing in the programs;
// the stack-checking build (src/dos/stack_check.cpp) defines its own.
extern "C" [[gnu::weak]] void DosBeforeExit() {}

void HostExit(int status) {
  DosBeforeExit();
  dos::ReleaseExtendedMemory();
  DosTerminate(status);
}

// ---------------------------------------------------------------------------
// The sysop's facts: DOS knows no users.

bool HostDescribeUser(HostUserFacts* user) {
  *user = HostUserFacts();
  return false;
}

}  // namespace quibtrak

// start.S's int 23h handler: Ctrl-C ends the run at once with 255, through
// HostExit like every end.
extern "C" [[noreturn]] void DosInterrupted() {
  quibtrak::HostExit(quibtrak::kInterruptedStatus);
}
