#pragma once
// Memory for objects that the processing threads read on every cycle (the modules), from address
// ranges the kernel is asked to back with 2 MB pages. A board of a thousand modules touches a
// few lines on each of thousands of 4 KB pages per cycle, more pages than the processor's
// address translation cache holds, so nearly every module costs a page walk; on 2 MB pages the
// same modules fit a few entries. Objects made one after another also lie side by side.
//
// Blocks are at least 64-byte aligned. Blocks larger than the arena serves (1 MB), alignments
// above 64 and every block of a build under a sanitizer (which must see each one) come from the
// ordinary heap; a block goes back with the alignment it was asked with. Thread-safe; it takes a
// lock and may map memory, so not for a processing thread in steady state.

#include <cstddef>

namespace platform {

// Null when memory is exhausted.
void* hugePageAlloc(size_t bytes, size_t alignment);
void hugePageFree(void* block, size_t alignment);
// Whether the block came from the arena's ranges (false for the ordinary heap's).
bool inHugePageArena(const void* block);
// False in a build under a sanitizer, where every block comes from the ordinary heap.
bool hugePageArenaActive();

}  // namespace platform
