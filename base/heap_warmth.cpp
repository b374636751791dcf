#include "base/heap_warmth.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace unpack {
namespace {

constexpr std::size_t kWarmStep = std::size_t{1} << 20;
constexpr int kLargeFromHeap = 32 << 20;  // the most the library allows on 64-bit hosts
constexpr int kNeverTrim = 1 << 30;
constexpr std::size_t kChunkOverhead = 32;  // the library's bookkeeping, rounded up

bool heap_keeps_freed = false;
std::size_t warm_ahead = 0;  // bytes at the heap's top known to be filled

// Fills the whole pages of a fresh allocation of `bytes` and frees it again.
// Gives false when the system cannot fill ranges (before Linux 5.14, or under
// an emulator that does not pass the request on).
bool FillAndFree(std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  void* block = std::malloc(bytes);
  if (block == nullptr) return true;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
  bool filled = true;
  if (end > start) {
    filled = madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
  }
  std::free(block);
  return filled;
#else
  (void)bytes;
  return false;
#endif
}

}  // namespace

bool KeepFreedHeapMemory() {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD) && \
    defined(MADV_POPULATE_WRITE)
  heap_keeps_freed = mallopt(M_MMAP_THRESHOLD, kLargeFromHeap) == 1 &&
                     mallopt(M_TRIM_THRESHOLD, kNeverTrim) == 1 &&
                     FillAndFree(2 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
#endif
  return heap_keeps_freed;
}

void WarmHeapFor(std::size_t bytes) {
  if (!heap_keeps_freed) return;
  const std::size_t need = bytes + kChunkOverhead;
  if (need <= warm_ahead) {
    warm_ahead -= need;
    return;
  }
  const std::size_t fill = need > kWarmStep ? need : kWarmStep;
  if (fill > static_cast<std::size_t>(kLargeFromHeap)) return;  // would be mapped apart
  (void)FillAndFree(fill);
  warm_ahead = fill - need;
}

}  // namespace unpack
