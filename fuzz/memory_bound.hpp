// A bound on the memory a reader takes for its input: the bytes in use
// through operator new (every standard container) and through pugixml's
// allocator, counted while a bound is armed. An allocation that would take
// the count past K x input size + C prints what it asked for and aborts, so
// that the fuzzer (or the replay) reports the input with the allocation's
// stack. memory_bound.cpp replaces the global operator new and delete: link
// it only into the harnesses that hold a reader to a bound.
//
// The C library's own malloc (libpng's rows, zlib's and zstd's state) is not
// counted; libFuzzer's -malloc_limit_mb and -rss_limit_mb watch it.
#pragma once

#include <cstddef>

namespace unpack::fuzz {

struct MemoryLimit {
  std::size_t per_input_byte;  // K
  std::size_t constant;        // C
};

// Counts from here; the bound is K x input_size + C bytes more than in use now.
void ArmMemoryBound(MemoryLimit limit, std::size_t input_size);
// Stops counting; gives the most bytes in use since ArmMemoryBound, beyond
// what was in use then.
std::size_t DisarmMemoryBound();

// Counted malloc and free, for a library that takes its own allocator
// (pugixml): freed blocks must have come from CountedAllocate.
void* CountedAllocate(std::size_t size);
void CountedFree(void* block);

}  // namespace unpack::fuzz
