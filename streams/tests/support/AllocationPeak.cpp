/*
 * Replaces the program's global operator new and delete so that heap use can be measured. Each
 * replaced new goes through Take or TakeAligned, which add the block's size to Held and raise
 * Peak. Each replaced delete goes through Give, which subtracts it again. A reset copies Held into
 * Base and Peak, and the result is the difference of those two.
 */
#include "AllocationPeak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace tavikon::streams::testing {
namespace {

std::atomic<uint64_t> Held{0};
std::atomic<uint64_t> Peak{0};
std::atomic<uint64_t> Base{0};

void* Counted(void* memory) {
  if (!memory) return nullptr;
  // The usable size can exceed the size asked for; Give subtracts the same measure, so the sums
  // balance.
  const uint64_t now = Held += malloc_usable_size(memory);
  // A failed exchange reloads peak, so the loop ends once now is stored or another thread has
  // stored at least as much.
  for (uint64_t peak = Peak.load(); now > peak && !Peak.compare_exchange_weak(peak, now);) {
  }
  return memory;
}

void* Take(std::size_t size) {
  // malloc(0) may return null, which would look like a failure here.
  void* memory = Counted(std::malloc(size ? size : 1));
  if (!memory) throw std::bad_alloc();
  return memory;
}

void* TakeAligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  // Rounds the size up to a multiple of the alignment: 20 bytes at 16 become 32.
  void* memory = Counted(std::aligned_alloc(align, (size + align - 1) / align * align));
  if (!memory) throw std::bad_alloc();
  return memory;
}

void Give(void* memory) {
  if (!memory) return;
  // The size must be read before free, while the block is still valid.
  Held -= malloc_usable_size(memory);
  std::free(memory);
}

}  // namespace

void ResetAllocationPeak() {
  Base = Held.load();
  Peak = Held.load();
}

uint64_t AllocationPeak() { return Peak - Base; }

}  // namespace tavikon::streams::testing

using tavikon::streams::testing::Give;
using tavikon::streams::testing::Take;
using tavikon::streams::testing::TakeAligned;

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Take(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return TakeAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return TakeAligned(size, alignment); }
void operator delete(void* memory) noexcept { Give(memory); }
void operator delete[](void* memory) noexcept { Give(memory); }
void operator delete(void* memory, std::size_t) noexcept { Give(memory); }
void operator delete[](void* memory, std::size_t) noexcept { Give(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { Give(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { Give(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { Give(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { Give(memory); }
