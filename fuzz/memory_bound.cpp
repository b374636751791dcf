// The count of memory_bound.hpp: the global operator new and delete replaced
// by malloc and free that add and take off each block's usable size, which
// both glibc and the sanitizers' allocators give for a pointer
// (malloc_usable_size), so that no header is put before a block and the
// sanitizers still see every overrun.
#include "fuzz/memory_bound.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace unpack::fuzz {
namespace {

// Runs whether or not a bound is armed, so a block made before arming can be freed later without
// the count going below zero.
std::atomic<std::size_t> g_in_use{0};
std::atomic<bool> g_armed{false};
// Set and read by the harness's thread alone, while armed.
std::size_t g_base = 0, g_allowed = 0, g_peak = 0, g_input_size = 0;
MemoryLimit g_limit{};

// Disarms before printing, so that an allocation made while the message is written or the process
// aborts can't come back here through Admit.
[[noreturn]] void Exceeded(std::size_t request, std::size_t would_use) {
  g_armed.store(false, std::memory_order_relaxed);
  std::fprintf(stderr,
               "memory bound: an allocation of %zu bytes takes the reader to %zu bytes, past "
               "%zu x %zu input bytes + %zu = %zu\n",
               request, would_use, g_limit.per_input_byte, g_input_size, g_limit.constant,
               g_allowed);
  std::abort();
}

// Checks a request against the bound before it is made.
void Admit(std::size_t request) {
  if (!g_armed.load(std::memory_order_relaxed)) return;
  const std::size_t now = g_in_use.load(std::memory_order_relaxed);
  // Freeing blocks from before arming can take the count below g_base; that reads as 0 instead of
  // wrapping round to a huge unsigned number.
  const std::size_t used = now > g_base ? now - g_base : 0;
  // Comparing by subtraction keeps a huge request from overflowing the sum, and the first test
  // keeps the subtraction from wrapping. With 65536 allowed and 49152 used, a request of 24576
  // leaves room for only 40960, so it aborts; reaching the bound exactly passes.
  if (request > g_allowed || used > g_allowed - request) Exceeded(request, used + request);
}

void Added(void* block) {
  // fetch_add gives the count before the addition, so the size is added again to get the count
  // with this block in it.
  const std::size_t now = g_in_use.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) +
                          malloc_usable_size(block);
  if (g_armed.load(std::memory_order_relaxed) && now > g_base)
    g_peak = std::max(g_peak, now - g_base);
}

// Admit comes before the allocation, so an oversized request aborts here even if malloc would have
// refused it. A failed allocation gives null and leaves the count alone.
void* Allocate(std::size_t size, std::size_t alignment) {
  Admit(size);
  void* block = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    // malloc(0) may return null, which the callers would take for failure, so an empty request
    // asks for 1 byte.
    block = std::malloc(size == 0 ? 1 : size);
  } else if (posix_memalign(&block, std::max(alignment, sizeof(void*)), size == 0 ? 1 : size) !=
             0) {
    block = nullptr;
  }
  if (block != nullptr) Added(block);
  return block;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* block = Allocate(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void ArmMemoryBound(MemoryLimit limit, std::size_t input_size) {
  g_limit = limit;
  g_input_size = input_size;
  g_allowed = limit.per_input_byte * input_size + limit.constant;
  g_base = g_in_use.load(std::memory_order_relaxed);
  g_peak = 0;
  // Armed last, once the base, the allowance and the peak that Admit and Added use are set.
  g_armed.store(true, std::memory_order_relaxed);
}

std::size_t DisarmMemoryBound() {
  g_armed.store(false, std::memory_order_relaxed);
  return g_peak;
}

void* CountedAllocate(std::size_t size) {
  return Allocate(size, alignof(std::max_align_t));
}

void CountedFree(void* block) {
  if (block == nullptr) return;
  // The size has to be read while the block is still allocated, so this comes before free.
  g_in_use.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace unpack::fuzz

using unpack::fuzz::AllocateOrThrow;
using unpack::fuzz::CountedFree;

void* operator new(std::size_t size) {
  return AllocateOrThrow(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
// The nothrow forms give null when malloc fails, but a request past the bound still aborts.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return unpack::fuzz::CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return unpack::fuzz::CountedAllocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return unpack::fuzz::Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return unpack::fuzz::Allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept {
  CountedFree(block);
}
void operator delete[](void* block) noexcept {
  CountedFree(block);
}
// The size passed in isn't needed: what comes off the count is the usable size that Added put on.
void operator delete(void* block, std::size_t) noexcept {
  CountedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  CountedFree(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  CountedFree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  CountedFree(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  CountedFree(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  CountedFree(block);
}
// The nothrow deletes are called by a nothrow new expression whose constructor throws.
void operator delete(void* block, const std::nothrow_t&) noexcept {
  CountedFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  CountedFree(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  CountedFree(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  CountedFree(block);
}
