// The host layer's record stores, for the POSIX and Windows hosts: one block
// of the process's memory. POSIX hosts map large blocks and ask Linux for
// transparent huge pages, Windows (and any small block) takes them from
// malloc.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/record_store.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace quibtrak {

namespace {

#ifdef _WIN32

uint8_t* AllocateBlock(size_t bytes) {
  return static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
}

void ReleaseBlock(uint8_t* block, size_t /*bytes*/) { std::free(block); }

#else

// The size of a transparent huge page on the hosts that have them, and the
// smallest block that is given whole huge pages.
constexpr size_t kHugePage = size_t{2} << 20;

// Bytes of a large block as mapped: whole huge pages.
size_t MappedBytes(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

uint8_t* AllocateBlock(size_t bytes) {
  if (bytes < kHugePage / 2) {
    return static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
  }
  // Map one huge page more than needed, keep the aligned part and return the
  // rest, so that the kernel can back the block with huge pages: a handful of
  // faults instead of one per 4 KiB page.
  if (bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
  const size_t mapped = MappedBytes(bytes);
  void* raw = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uint8_t* const first = static_cast<uint8_t*>(raw);
  const size_t head =
      (kHugePage - reinterpret_cast<uintptr_t>(first) % kHugePage) % kHugePage;
  if (head > 0) munmap(first, head);
  munmap(first + head + mapped, kHugePage - head);
  uint8_t* const block = first + head;
#ifdef MADV_HUGEPAGE
  madvise(block, mapped, MADV_HUGEPAGE);  // a hint: refused, it still works
#endif
  return block;
}

void ReleaseBlock(uint8_t* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kHugePage / 2) {
    std::free(block);
    return;
  }
  munmap(block, MappedBytes(bytes));
}

#endif

// The block of store.
uint8_t* Block(const HostRecordStore& store) {
  return reinterpret_cast<uint8_t*>(store.handle);
}

}  // namespace

bool HostReserveRecords(HostRecordStore& store, size_t record_size, uint64_t capacity,
                        uint64_t keep) {
  if (record_size == 0 || capacity > SIZE_MAX / record_size) return false;
  const size_t bytes = static_cast<size_t>(capacity) * record_size;
  uint8_t* const block = AllocateBlock(bytes);
  if (block == nullptr) return false;
  uint8_t* const old = Block(store);
  if (keep > 0 && old != nullptr) {
    std::memcpy(block, old, static_cast<size_t>(keep) * store.record_size);
  }
  ReleaseBlock(old, static_cast<size_t>(store.capacity) * store.record_size);
  store.handle = reinterpret_cast<uintptr_t>(block);
  store.record_size = record_size;
  store.capacity = capacity;
  return true;
}

bool HostStoreBytes(HostRecordStore& store, uint64_t offset, const uint8_t* bytes,
                    size_t count) {
  if (count > 0) std::memcpy(Block(store) + offset, bytes, count);
  return true;
}

bool HostLoadBytes(const HostRecordStore& store, uint64_t offset, uint8_t* bytes,
                   size_t count) {
  if (count > 0) std::memcpy(bytes, Block(store) + offset, count);
  return true;
}

bool HostWriteFromStore(HostFile& file, const HostRecordStore& store, uint64_t offset,
                        uint64_t count, HostFailure* failure) {
  if (count == 0) return true;
  // Straight from the store's memory: the bytes are not copied again.
  return HostWrite(file,
                   std::string_view(reinterpret_cast<const char*>(Block(store) + offset),
                                    static_cast<size_t>(count)),
                   failure);
}

uint8_t* HostStoreAddress(HostRecordStore& store, uint64_t offset) {
  return Block(store) + offset;
}

bool HostReadIntoStore(HostFile& file, HostRecordStore& store, uint64_t offset,
                       size_t count, size_t* got, HostFailure* failure) {
  return HostRead(file, Block(store) + offset, count, got, failure);
}

void HostReleaseRecords(HostRecordStore& store) {
  ReleaseBlock(Block(store), static_cast<size_t>(store.capacity) * store.record_size);
  store = HostRecordStore();
}

}  // namespace quibtrak
