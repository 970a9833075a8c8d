// The DOS host layer's record store: the caller list lives outside the
// program's segments, in extended memory when an XMS driver answers (moved
// with the driver's block move), else in a block of DOS memory. A store's
// handle tells where its records are: the kind in the high half, in the low
// half the XMS handle or the DOS memory block's segment.
#include <cstddef>
#include <cstdint>

#include "common/coding.h"
#include "host/dos_machine.h"
#include "host/host.h"
#include "host/host_dos_internal.h"
#include "host/record_store.h"

namespace quibtrak {

namespace {

using dos::Registers;

// The DOS memory functions (AH).
constexpr uint16_t kAllocate = 0x4800;
constexpr uint16_t kFree = 0x4900;
constexpr uint16_t kResize = 0x4A00;

// The kinds of store (a handle's high half); 0 is no store.
constexpr uintptr_t kDosMemory = 1;
constexpr uintptr_t kExtendedMemory = 2;

// The kind of `store`: kDosMemory, kExtendedMemory, or 0 when it holds none.
uintptr_t StoreKind(const HostRecordStore& store) { return store.handle >> 16; }

// The XMS handle or DOS memory segment of `store`.
uint16_t StoreBlock(const HostRecordStore& store) {
  return static_cast<uint16_t>(store.handle);
}

// The handle of a store of `kind` in `block`.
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

// Calls the XMS driver (its entry in xms_entry) with `r`, which then holds
// what it answered.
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
// (2), source offset (4), target handle (2), target offset (4). False when
// the driver refused the move (AX not 1): the target's bytes are then not
// what they should be.
bool XmsMove(uint32_t length, uint16_t source_handle, uint32_t source_offset,
             uint16_t target_handle, uint32_t target_offset) {
  uint8_t move[16];
  EncodeI32(move, static_cast<int32_t>(length));
  EncodeI16(move + 4, static_cast<int16_t>(source_handle));
  EncodeI32(move + 6, static_cast<int32_t>(source_offset));
  EncodeI16(move + 10, static_cast<int16_t>(target_handle));
  EncodeI32(move + 12, static_cast<int32_t>(target_offset));
  XmsRegisters r;
  r.ax = kXmsMove;
  r.si = dos::OffsetOf(move);
  CallXms(r);
  return r.ax == 1;
}

// The conventional-memory address (segment:offset) of data-segment bytes.
uint32_t FarAddress(const void* bytes) {
  return static_cast<uint32_t>(dos::DataSegment()) << 16 | dos::OffsetOf(bytes);
}

// Copies `count` bytes from the data segment to extended memory at
// `offset` of `block`, in even moves; an odd last byte travels through a
// two-byte word read and written back. False when a move was refused.
bool XmsStore(uint16_t block, uint32_t offset, const uint8_t* bytes, size_t count) {
  const size_t even = count & ~static_cast<size_t>(1);
  if (even > 0 && !XmsMove(even, 0, FarAddress(bytes), block, offset)) return false;
  if (even == count) return true;
  uint8_t word[2];
  if (!XmsMove(2, block, offset + even, 0, FarAddress(word))) return false;
  word[0] = bytes[even];
  return XmsMove(2, 0, FarAddress(word), block, offset + even);
}

// Copies `count` bytes from extended memory at `offset` of `block` into
// the data segment, in even moves; an odd last byte through a two-byte word.
// False when a move was refused.
bool XmsLoad(uint16_t block, uint32_t offset, uint8_t* bytes, size_t count) {
  const size_t even = count & ~static_cast<size_t>(1);
  if (even > 0 && !XmsMove(even, block, offset, 0, FarAddress(bytes))) return false;
  if (even == count) return true;
  uint8_t word[2];
  if (!XmsMove(2, block, offset + even, 0, FarAddress(word))) return false;
  bytes[even] = word[0];
  return true;
}

// The segment of a DOS memory block's byte at `offset`, with OffsetAt's
// offset below 16.
uint16_t SegmentAt(uint16_t block, uint32_t offset) {
  return static_cast<uint16_t>(block + (offset >> 4));
}

// The offset below 16 of a DOS memory block's byte at `offset` in the
// segment SegmentAt gives.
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
// it ends, but not its extended memory: ReleaseExtendedMemory gives these
// back at HostExit, so that runs after every call, and runs that end
// early, leave none behind.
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
  dos::Call(r);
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
      if (!HostLoadBytes(store, offset, bounce, part) ||
          !HostStoreBytes(moved, offset, bounce, part)) {
        // A refused move leaves no whole copy: no memory for the records.
        FreeStore(handle);
        return false;
      }
      offset += part;
      left -= part;
    }
    FreeStore(store.handle);
  }
  store = moved;
  return true;
}

bool HostStoreBytes(HostRecordStore& store, uint64_t offset, const uint8_t* bytes,
                    size_t count) {
  const uint32_t at = static_cast<uint32_t>(offset);
  if (StoreKind(store) == kExtendedMemory) {
    return XmsStore(StoreBlock(store), at, bytes, count);
  }
  dos::StoreFar(SegmentAt(StoreBlock(store), at), OffsetAt(at), bytes, count);
  return true;
}

bool HostLoadBytes(const HostRecordStore& store, uint64_t offset, uint8_t* bytes,
                   size_t count) {
  const uint32_t at = static_cast<uint32_t>(offset);
  if (StoreKind(store) == kExtendedMemory) {
    return XmsLoad(StoreBlock(store), at, bytes, count);
  }
  dos::LoadFar(SegmentAt(StoreBlock(store), at), OffsetAt(at), bytes, count);
  return true;
}

bool HostWriteFromStore(HostFile& file, const HostRecordStore& store, uint64_t offset,
                        uint64_t count, HostFailure* failure) {
  // Through the bounce buffer, a part at a time.
  while (count > 0) {
    const size_t part =
        count < sizeof bounce ? static_cast<size_t>(count) : sizeof bounce;
    if (!HostLoadBytes(store, offset, bounce, part)) {
      // Told as DOS's own "insufficient memory" (code 8).
      return dos::FailFromDosCode(failure, HostOperation::kWrite, 8);
    }
    if (!HostWrite(file, std::string_view(reinterpret_cast<const char*>(bounce), part),
                   failure)) {
      return false;
    }
    offset += part;
    count -= part;
  }
  return true;
}

uint8_t* HostStoreAddress(HostRecordStore&, uint64_t) { return nullptr; }

bool HostReadIntoStore(HostFile& file, HostRecordStore& store, uint64_t offset,
                       size_t count, size_t* got, HostFailure* failure) {
  *got = 0;
  const uint32_t at = static_cast<uint32_t>(offset);
  if (StoreKind(store) != kExtendedMemory) {
    // Straight from the file into the DOS memory block.
    const uint16_t part =
        count < dos::kMaxTransfer ? static_cast<uint16_t>(count) : dos::kMaxTransfer;
    if (part == 0) return true;
    uint16_t read = 0;
    uint16_t error = 0;
    dos::EndRunOnBreak();
    DosTakeCriticalError();
    const bool ok =
        dos::ReadFar(static_cast<uint16_t>(file.handle), SegmentAt(StoreBlock(store), at),
                     OffsetAt(at), part, &read, &error);
    dos::EndRunOnBreak();
    if (!ok) return dos::FailFromDosCode(failure, HostOperation::kRead, error);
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
    if (!XmsStore(StoreBlock(store), at + static_cast<uint32_t>(*got), bounce, read)) {
      return dos::FailFromDosCode(failure, HostOperation::kRead, 8);
    }
    *got += read;
    if (read < want) break;
  }
  return true;
}

void HostReleaseRecords(HostRecordStore& store) {
  if (store.handle != 0) FreeStore(store.handle);
  store = HostRecordStore();
}

namespace dos {

void ReleaseExtendedMemory() {
  for (const uint16_t held : xms_held) {
    if (held != 0) FreeXms(held);
  }
}

}  // namespace dos

}  // namespace quibtrak
