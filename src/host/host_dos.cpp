// The host layer on DOS itself, through DOS's own function calls (int 21h).
//
// Files are DOS handles: the BBS's files are opened read-write in
// compatibility sharing mode, as the BBS's own tools open them, so a
// read-only file is refused with 5; the header is opened read-only; the
// report is created (truncated) and written straight through DOS: DOS has
// no atomic replace, and a run that ends early leaves what was written.
// Names go to DOS as they are: DOS maps drives, cuts names to 8.3 and
// ignores letter case itself. A DOS error code is sorted into the host's
// kinds of failure (dos_errors.h: 2 file not found, 3 path not found, 4 too
// many open files, 5 access denied, ...); a critical error (drive not ready,
// write-protected disk) is failed at once by the program's own handler and
// becomes a device failure with the device error code.
//
// The caller list lives outside the program's segments: in extended memory
// when an XMS driver answers (moved with the driver's block move), else in
// a block of DOS memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/coding.h"
#include "common/error_numbers.h"
#include "dos/dos_machine.h"
#include "host/dos_errors.h"
#include "host/host.h"

namespace quibtrak {

namespace {

using dos::Registers;

// DOS functions (AH) and the codes of theirs that the program tells apart.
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
constexpr uint16_t kAllocate = 0x4800;
constexpr uint16_t kFree = 0x4900;
constexpr uint16_t kResize = 0x4A00;
constexpr uint16_t kGetDate = 0x2A00;

// The most bytes one DOS read or write moves: less than a segment, so that
// a normalised far address (offset below 16) never wraps.
constexpr uint16_t kMaxTransfer = 0xFFF0;

// The standard handles.
constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kStandardError = 2;

// The exit status after Ctrl-C or Ctrl-Break.
constexpr int kInterruptedStatus = 255;

// MS-DOS's own words for a failure, by its kind.
struct ErrorWords {
  HostErrorKind kind;
  const char* words;
};
constexpr ErrorWords kErrorWords[] = {
    {HostErrorKind::kNotFound, "File not found"},
    {HostErrorKind::kPathNotFound, "Path not found"},
    {HostErrorKind::kTooManyFiles, "Too many open files"},
    {HostErrorKind::kAccessDenied, "Access denied"},
    {HostErrorKind::kBadHandle, "Invalid handle"},
    {HostErrorKind::kNoMemory, "Insufficient memory"},
    {HostErrorKind::kShortWrite, "Write failed"},
    {HostErrorKind::kBadSeek, "Seek error"},
    {HostErrorKind::kGeneralFailure, "General failure"},
};

// MS-DOS's words for a device failure, by device code.
constexpr const char* kDeviceWords[] = {
    "Write protect error",  "Unknown unit",       "Drive not ready",
    "Unknown command",      "Data error",         "Bad request structure length",
    "Seek error",           "Unknown media type", "Sector not found",
    "Printer out of paper", "Write fault",        "Read fault",
    "General failure",
};

// The DOS error code of "Invalid drive".
constexpr int kInvalidDrive = 15;

// Ends the run when Ctrl-Break was pressed: the BIOS's int 1Bh cannot call
// DOS, so its mark is answered here, before and after every DOS call.
void EndRunOnBreak() {
  if (DosTakeBreak() != 0) HostExit(kInterruptedStatus);
}

// One DOS call, with the Ctrl-Break check around it and no critical error
// left from an earlier call.
void Call(Registers& r) {
  EndRunOnBreak();
  DosTakeCriticalError();
  dos::Int21(r);
  EndRunOnBreak();
}

// Fills `failure` for a failure of `error` in `operation`; false.
bool Fail(HostFailure* failure, HostOperation operation, dos::DosErrorKind error) {
  failure->kind = error.kind;
  failure->operation = operation;
  failure->code = error.code;
  failure->reader_gone = false;
  failure->what.Clear();
  if (error.kind == HostErrorKind::kDevice && error.code >= 0 &&
      error.code < static_cast<int>(sizeof kDeviceWords / sizeof kDeviceWords[0])) {
    failure->what.Append(kDeviceWords[error.code]);
    return false;
  }
  if (error.kind == HostErrorKind::kDosError && error.code == kInvalidDrive) {
    failure->what.Append("Invalid drive");
    return false;
  }
  for (const ErrorWords& entry : kErrorWords) {
    if (entry.kind == error.kind) {
      failure->what.Append(entry.words);
      return false;
    }
  }
  failure->what.Append("DOS error ");
  failure->what.AppendNumber(
      error.kind == HostErrorKind::kDevice ? kErrorDeviceBase + error.code : error.code);
  return false;
}

// Fills `failure` for a failure of `kind` in `operation`; false.
bool Fail(HostFailure* failure, HostOperation operation, HostErrorKind kind) {
  return Fail(failure, operation, dos::DosErrorKind{kind, 0});
}

// The kind of the DOS call that just failed with `error`.
dos::DosErrorKind FailureKind(uint16_t error) {
  return dos::KindOfDosError(error, DosTakeCriticalError());
}

// The kind of the write that just failed.
dos::DosErrorKind WriteFailureKind() {
  return dos::KindOfDosWriteError(DosTakeCriticalError());
}

// The offset of a data-segment pointer.
uint16_t OffsetOf(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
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
  if (r.carry) return Fail(failure, HostOperation::kSeek, FailureKind(r.ax));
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

}  // namespace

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
        return Fail(failure, HostOperation::kCreate, HostErrorKind::kAccessDenied);
      }
      r.ax = kCreate;
      break;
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
    if (error.kind != HostErrorKind::kDevice &&
        HostEntryKind(path) == EntryKind::kDirectory) {
      return Fail(failure, operation, HostErrorKind::kAccessDenied);
    }
    return Fail(failure, operation, error);
  }
  const uint16_t handle = r.ax;
  *file = HostFile();
  file->handle = handle;
  file->written = mode == OpenMode::kCreate;
  // A character device (NUL, CON, ...) has no length; a disk file's is
  // found by seeking to its end.
  Registers info;
  info.ax = kDeviceInformation;
  info.bx = handle;
  Call(info);
  file->regular = !info.carry && (info.dx & 0x80) == 0;
  if (file->regular && !file->written) {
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
  if (r.carry) return Fail(failure, HostOperation::kRead, FailureKind(r.ax));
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
      return Fail(failure, HostOperation::kWrite, WriteFailureKind());
    }
    next += part;
    left -= part;
  }
  return true;
}

bool HostSeek(HostFile& file, uint64_t position, HostFailure* failure) {
  // DOS positions are 32-bit.
  if (position > 0xFFFFFFFFu) {
    return Fail(failure, HostOperation::kSeek, HostErrorKind::kBadSeek);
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
  if (written) return Fail(failure, HostOperation::kCloseWritten, WriteFailureKind());
  return Fail(failure, HostOperation::kClose, FailureKind(r.ax));
}

bool HostIsSameFile(const HostFile&, std::string_view) { return false; }

bool HostNamesAreDos() { return true; }

EntryKind HostEntryKind(std::string_view path) {
  HostPath name;
  Registers r;
  r.ax = kGetAttributes;
  r.dx = AsciizOffset(path, &name);
  Call(r);
  DosTakeCriticalError();
  if (r.carry) return EntryKind::kNone;
  return (r.cx & 0x10) != 0 ? EntryKind::kDirectory : EntryKind::kOther;
}

// DOS names are never listed: DOS finds them in any letter case itself.
bool HostOpenDirectory(std::string_view, HostDirectory* directory) {
  directory->handle = -1;
  return false;
}

bool HostNextEntry(HostDirectory&, std::string_view*) { return false; }

void HostCloseDirectory(HostDirectory& directory) { directory.handle = -1; }

std::string_view HostNativeDriveRoot(char letter) {
  static constexpr char kRoots[] =
      "A:\\B:\\C:\\D:\\E:\\F:\\G:\\H:\\I:\\J:\\K:\\L:\\M:\\"
      "N:\\O:\\P:\\Q:\\R:\\S:\\T:\\U:\\V:\\W:\\X:\\Y:\\Z:\\";
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::string_view();
  return std::string_view(kRoots + 3 * (letter - 'A'), 3);
}

char HostSeparator() { return '\\'; }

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

// The record store. Its handle tells where the records are: the kind in
// the high half, in the low half the XMS handle or the DOS memory block's
// segment.
namespace {

constexpr uintptr_t kDosMemory = 1;
constexpr uintptr_t kExtendedMemory = 2;

uintptr_t StoreKind(const HostRecordStore& store) { return store.handle >> 16; }
uint16_t StoreBlock(const HostRecordStore& store) {
  return static_cast<uint16_t>(store.handle);
}
uintptr_t StoreHandle(uintptr_t kind, uint16_t block) { return kind << 16 | block; }

// The XMS driver's entry (offset, then segment), 0 when none answered;
// looked for once.
uint32_t xms_entry = 0;
bool xms_looked_for = false;

// The XMS driver's registers in and out.
struct XmsRegisters {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
};

void CallXms(XmsRegisters& r) {
  asm volatile("lcallw *%[entry]"
               : "+a"(r.ax), "+b"(r.bx), "+d"(r.dx)
               : [entry] "m"(xms_entry), "S"(r.si)
               : "memory", "cc");
}

// True when an XMS driver answers (int 2Fh AX=4300h gives 80h); its entry
// is then in xms_entry.
bool HaveXms() {
  if (!xms_looked_for) {
    xms_looked_for = true;
    xms_entry = dos::FindXmsEntry();
  }
  return xms_entry != 0;
}

// The XMS functions used.
constexpr uint16_t kXmsAllocate = 0x0900;
constexpr uint16_t kXmsFree = 0x0A00;
constexpr uint16_t kXmsMove = 0x0B00;
constexpr uint16_t kXmsReallocate = 0x0F00;

// The XMS block move: `length` bytes (even) from source to target. A handle
// of 0 names conventional memory, its offset then segment:offset. The
// move's description is laid out byte by byte: length (4), source handle
// (2), source offset (4), target handle (2), target offset (4).
void XmsMove(uint32_t length, uint16_t source_handle, uint32_t source_offset,
             uint16_t target_handle, uint32_t target_offset) {
  uint8_t move[16];
  EncodeI32(move, static_cast<int32_t>(length));
  EncodeI16(move + 4, static_cast<int16_t>(source_handle));
  EncodeI32(move + 6, static_cast<int32_t>(source_offset));
  EncodeI16(move + 10, static_cast<int16_t>(target_handle));
  EncodeI32(move + 12, static_cast<int32_t>(target_offset));
  XmsRegisters r;
  r.ax = kXmsMove;
  r.si = OffsetOf(move);
  CallXms(r);
}

// The conventional-memory address (segment:offset) of data-segment bytes.
uint32_t FarAddress(const void* bytes) {
  return static_cast<uint32_t>(dos::DataSegment()) << 16 | OffsetOf(bytes);
}

// Copies `count` bytes between the data segment and extended memory at
// `offset` of `block`, in even moves; an odd last byte travels through a
// two-byte word read (and, storing, written back).
void XmsStore(uint16_t block, uint32_t offset, const uint8_t* bytes, size_t count) {
  const size_t even = count & ~static_cast<size_t>(1);
  if (even > 0) XmsMove(even, 0, FarAddress(bytes), block, offset);
  if (even == count) return;
  uint8_t word[2];
  XmsMove(2, block, offset + even, 0, FarAddress(word));
  word[0] = bytes[even];
  XmsMove(2, 0, FarAddress(word), block, offset + even);
}

void XmsLoad(uint16_t block, uint32_t offset, uint8_t* bytes, size_t count) {
  const size_t even = count & ~static_cast<size_t>(1);
  if (even > 0) XmsMove(even, block, offset, 0, FarAddress(bytes));
  if (even == count) return;
  uint8_t word[2];
  XmsMove(2, block, offset + even, 0, FarAddress(word));
  bytes[even] = word[0];
}

// A DOS memory block's byte at offset as segment and offset below 16.
uint16_t SegmentAt(uint16_t block, uint32_t offset) {
  return static_cast<uint16_t>(block + (offset >> 4));
}
uint16_t OffsetAt(uint32_t offset) { return static_cast<uint16_t>(offset & 15); }

// The largest store: 64 MiB of extended memory (the XMS 2.0 sizes), 1 MiB
// of DOS memory (what real mode reaches).
constexpr uint64_t kMaxExtendedBytes = uint64_t{0xFFFF} * 1024 - 2;
constexpr uint64_t kMaxDosBytes = uint64_t{0xFFFF} * 16;

// Kilobytes of an XMS block for `bytes`, with the two bytes an odd last
// byte may touch.
uint16_t XmsKilobytes(uint32_t bytes) {
  return static_cast<uint16_t>((bytes + 2 + 1023) / 1024);
}

// Paragraphs of a DOS memory block for `bytes`.
uint16_t DosParagraphs(uint32_t bytes) {
  return static_cast<uint16_t>((bytes + 15) / 16);
}

// The XMS blocks the program holds. DOS frees a program's DOS memory when
// it ends, but not its extended memory: HostExit gives these back, so that
// runs after every call, and runs that end early, leave none behind.
uint16_t xms_held[4] = {};

// Frees XMS block `handle` and forgets it.
void FreeXms(uint16_t handle) {
  XmsRegisters r;
  r.ax = kXmsFree;
  r.dx = handle;
  CallXms(r);
  for (uint16_t& held : xms_held) {
    if (held == handle) held = 0;
  }
}

// A new store of `bytes`: extended memory when the XMS driver has that
// much, else DOS memory. False when neither has.
bool AllocateStore(uint32_t bytes, uintptr_t* handle) {
  uint16_t* free_slot = nullptr;
  for (uint16_t& held : xms_held) {
    if (held == 0) free_slot = &held;
  }
  if (bytes <= kMaxExtendedBytes && free_slot != nullptr && HaveXms()) {
    XmsRegisters r;
    r.ax = kXmsAllocate;
    r.dx = XmsKilobytes(bytes);
    CallXms(r);
    if (r.ax == 1) {
      *free_slot = r.dx;
      *handle = StoreHandle(kExtendedMemory, r.dx);
      return true;
    }
  }
  if (bytes > kMaxDosBytes) return false;
  Registers r;
  r.ax = kAllocate;
  r.bx = DosParagraphs(bytes);
  Call(r);
  DosTakeCriticalError();
  if (r.carry) return false;
  *handle = StoreHandle(kDosMemory, r.ax);
  return true;
}

// Gives a store's memory back.
void FreeStore(uintptr_t handle) {
  if (handle >> 16 == kExtendedMemory) {
    FreeXms(static_cast<uint16_t>(handle));
  } else if (handle >> 16 == kDosMemory) {
    Registers r;
    r.ax = kFree;
    dos::Int21WithEs(r, static_cast<uint16_t>(handle));
  }
}

// Resizes a store in place, keeping its bytes; false when it cannot grow
// there.
bool ResizeStore(uintptr_t handle, uint32_t bytes) {
  if (handle >> 16 == kExtendedMemory) {
    if (bytes > kMaxExtendedBytes) return false;
    XmsRegisters r;
    r.ax = kXmsReallocate;
    r.bx = XmsKilobytes(bytes);
    r.dx = static_cast<uint16_t>(handle);
    CallXms(r);
    return r.ax == 1;
  }
  if (bytes > kMaxDosBytes) return false;
  Registers r;
  r.ax = kResize;
  r.bx = DosParagraphs(bytes);
  dos::Int21WithEs(r, static_cast<uint16_t>(handle));
  return !r.carry;
}

// The bytes records travel through between DOS memory, extended memory and
// files.
uint8_t bounce[2048];

}  // namespace

bool HostReserveRecords(HostRecordStore& store, size_t record_size, uint64_t capacity,
                        uint64_t keep) {
  const uint64_t bytes = static_cast<uint64_t>(record_size) * capacity;
  if (record_size != 0 && bytes / record_size != capacity) return false;
  if (bytes > kMaxExtendedBytes && bytes > kMaxDosBytes) return false;
  if (bytes == 0) {
    HostReleaseRecords(store);
    store.record_size = record_size;
    return true;
  }
  if (store.handle != 0 && ResizeStore(store.handle, static_cast<uint32_t>(bytes))) {
    store.record_size = record_size;
    store.capacity = capacity;
    return true;
  }
  uintptr_t handle = 0;
  if (!AllocateStore(static_cast<uint32_t>(bytes), &handle)) return false;
  HostRecordStore moved;
  moved.handle = handle;
  moved.record_size = record_size;
  moved.capacity = capacity;
  if (store.handle != 0) {
    uint64_t kept = keep < store.capacity ? keep : store.capacity;
    if (kept > capacity) kept = capacity;
    uint32_t left = static_cast<uint32_t>(kept * store.record_size);
    uint32_t offset = 0;
    while (left > 0) {
      const uint32_t part = left < sizeof bounce ? left : sizeof bounce;
      HostLoadBytes(store, offset, bounce, part);
      HostStoreBytes(moved, offset, bounce, part);
      offset += part;
      left -= part;
    }
    FreeStore(store.handle);
  }
  store = moved;
  return true;
}

void HostStoreBytes(HostRecordStore& store, uint64_t offset, const uint8_t* bytes,
                    size_t count) {
  const uint32_t at = static_cast<uint32_t>(offset);
  if (StoreKind(store) == kExtendedMemory) {
    XmsStore(StoreBlock(store), at, bytes, count);
    return;
  }
  dos::StoreFar(SegmentAt(StoreBlock(store), at), OffsetAt(at), bytes, count);
}

void HostLoadBytes(const HostRecordStore& store, uint64_t offset, uint8_t* bytes,
                   size_t count) {
  const uint32_t at = static_cast<uint32_t>(offset);
  if (StoreKind(store) == kExtendedMemory) {
    XmsLoad(StoreBlock(store), at, bytes, count);
    return;
  }
  dos::LoadFar(SegmentAt(StoreBlock(store), at), OffsetAt(at), bytes, count);
}

bool HostReadIntoStore(HostFile& file, HostRecordStore& store, uint64_t offset,
                       size_t count, size_t* got, HostFailure* failure) {
  *got = 0;
  const uint32_t at = static_cast<uint32_t>(offset);
  if (StoreKind(store) != kExtendedMemory) {
    // Straight from the file into the DOS memory block.
    const uint16_t part =
        count < kMaxTransfer ? static_cast<uint16_t>(count) : kMaxTransfer;
    if (part == 0) return true;
    uint16_t read = 0;
    uint16_t error = 0;
    EndRunOnBreak();
    DosTakeCriticalError();
    const bool ok =
        dos::ReadFar(static_cast<uint16_t>(file.handle), SegmentAt(StoreBlock(store), at),
                     OffsetAt(at), part, &read, &error);
    EndRunOnBreak();
    if (!ok) return Fail(failure, HostOperation::kRead, FailureKind(error));
    *got = read;
    return true;
  }
  // Through the bounce buffer into extended memory, until count bytes or
  // the end of the file.
  while (*got < count) {
    const size_t want = count - *got < sizeof bounce ? count - *got : sizeof bounce;
    size_t read = 0;
    if (!HostRead(file, bounce, want, &read, failure)) return false;
    if (read == 0) break;
    XmsStore(StoreBlock(store), at + static_cast<uint32_t>(*got), bounce, read);
    *got += read;
    if (read < want) break;
  }
  return true;
}

void HostReleaseRecords(HostRecordStore& store) {
  if (store.handle != 0) FreeStore(store.handle);
  store = HostRecordStore();
}

// Says how much of the stack a run left unused: nothing in the programs;
// the stack-checking build (src/dos/stack_check.cpp) defines its own.
extern "C" [[gnu::weak]] void DosBeforeExit() {}

void HostExit(int status) {
  DosBeforeExit();
  for (const uint16_t held : xms_held) {
    if (held != 0) FreeXms(held);
  }
  DosTerminate(status);
}

// ---------------------------------------------------------------------------
// Descriptions for the sysop: DOS tells whether a file is read-only, and
// knows no owners or users.

bool HostDescribeFile(std::string_view path, HostAccessFacts* facts) {
  *facts = HostAccessFacts();
  if (HostEntryKind(path) != EntryKind::kOther) return false;
  facts->writing_refused = WritingRefused(path);
  facts->read_only = facts->writing_refused;
  return true;
}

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
