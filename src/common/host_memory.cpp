// The host layer's memory blocks. One file serves every host: POSIX hosts
// map large blocks and ask Linux for transparent huge pages, Windows (and
// any small block) takes them from malloc.
#include <cstdint>
#include <cstdlib>

#include "common/host.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace quibtrak {

#ifdef _WIN32

uint8_t* HostAllocateBlock(size_t bytes) {
  return static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
}

void HostReleaseBlock(uint8_t* block, size_t /*bytes*/) { std::free(block); }

#else

namespace {

// The size of a transparent huge page on the hosts that have them, and the
// smallest block that is given whole huge pages.
constexpr size_t kHugePage = size_t{2} << 20;

// Bytes of a large block as mapped: whole huge pages.
size_t MappedBytes(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

uint8_t* HostAllocateBlock(size_t bytes) {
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

void HostReleaseBlock(uint8_t* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kHugePage / 2) {
    std::free(block);
    return;
  }
  munmap(block, MappedBytes(bytes));
}

#endif

}  // namespace quibtrak
