// The record store: room for records of one size that the host keeps for the
// program, in the process's own memory or outside it, with the moves of
// bytes in and out and the reads and writes of files straight from it. The
// caller list lives in one. Each host implements it beside its other
// primitives (host_record_store.cpp for POSIX and Windows,
// host_dos_memory.cpp for DOS, the in-memory host for the tests).
#ifndef QUIBTRAK_HOST_RECORD_STORE_H_
#define QUIBTRAK_HOST_RECORD_STORE_H_

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace quibtrak {

// Room for records of one size, kept by the host: a block of the process's
// memory on POSIX and Windows hosts, memory outside the program's own
// segment on DOS. The caller list lives in one.
struct HostRecordStore {
  uintptr_t handle = 0;    // the host's block; 0 when none is held
  size_t record_size = 0;  // bytes of one record
  uint64_t capacity = 0;   // records there is room for
};

// Gives store room for capacity records of record_size bytes, keeping the
// bytes of the first keep records it holds. False when the host has no
// memory for that many; the store is then as it was.
bool HostReserveRecords(HostRecordStore& store, size_t record_size, uint64_t capacity,
                        uint64_t keep);

// Copies count bytes from bytes into the store at byte offset (within its
// room). False when the memory refused the move (DOS's extended memory
// answering with an error); the store's bytes are then not to be trusted.
[[nodiscard]] bool HostStoreBytes(HostRecordStore& store, uint64_t offset,
                                  const uint8_t* bytes, size_t count);

// Copies count bytes of the store from byte offset on into bytes. False when
// the memory refused the move; bytes are then not to be trusted.
[[nodiscard]] bool HostLoadBytes(const HostRecordStore& store, uint64_t offset,
                                 uint8_t* bytes, size_t count);

// The address of the store's byte at offset where the store is the
// process's own memory (POSIX, Windows), so that bytes can be written there
// in place, within its room; nullptr where it is not (DOS: memory outside
// the program's segment, reached through HostStoreBytes).
uint8_t* HostStoreAddress(HostRecordStore& store, uint64_t offset);

// Reads at most count bytes of file into the store at byte offset (within
// its room); *got is 0 only at the end.
bool HostReadIntoStore(HostFile& file, HostRecordStore& store, uint64_t offset,
                       size_t count, size_t* got, HostFailure* failure);

// Writes count bytes of the store from byte offset on to file, all of
// them, as HostWrite does. A move the store's memory refused is a failure
// of kind kNoMemory.
bool HostWriteFromStore(HostFile& file, const HostRecordStore& store, uint64_t offset,
                        uint64_t count, HostFailure* failure);

// Releases the store's memory; it is empty again.
void HostReleaseRecords(HostRecordStore& store);

}  // namespace quibtrak

#endif  // QUIBTRAK_HOST_RECORD_STORE_H_
