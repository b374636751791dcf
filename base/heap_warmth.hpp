// Heap memory for results, filled by the system ahead of its first use.
//
// A page of fresh memory costs a fault when the program first touches it, and a
// stage that holds tens of megabytes of results pays thousands of them: most
// of a conversion's system time. Asking the system to fill a whole range in
// one call (MADV_POPULATE_WRITE) costs about a quarter less a page. With the
// GNU C library told to keep freed memory (KeepFreedHeapMemory), the heap
// hands out its top in address order; so before a stage allocates a result it
// can have the next stretch of the heap's top filled: it allocates the stretch,
// fills it and frees it at once, and the results that follow are carved from
// memory that is already there. Every result still has an allocation of its
// own; only its first touch is cheaper. Elsewhere, or where the system cannot
// fill ranges, these calls do nothing.
#pragma once

#include <cstddef>

namespace unpack {

// Process-wide: freed memory stays with the process and large blocks come from
// the heap too. The driver calls it once, first; until then WarmHeapFor does
// nothing (as in the sanitizer builds, whose allocator ignores these settings).
// Gives whether the settings took, and so whether WarmHeapFor fills memory.
bool KeepFreedHeapMemory();

// Called before allocating a result of `bytes`: when less than that is known
// to be filled at the heap's top, fills the next max(bytes, 1 MiB), so that a
// stage fills at most 1 MiB that it does not use.
void WarmHeapFor(std::size_t bytes);

}  // namespace unpack
