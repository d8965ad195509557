#pragma once
// Counts the program's heap allocations by replacing the global allocation functions (malloc and
// free underneath). A benchmark program that reports allocations includes this header in its one
// source file; countedAllocations() before and after a measured loop gives the count (of every
// thread), countedThreadAllocations() the calling thread's.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace korvane::bench {

inline std::atomic<uint64_t> allocationCount{0};

inline thread_local uint64_t threadAllocationCount = 0;

inline uint64_t countedAllocations() { return allocationCount.load(std::memory_order_relaxed); }
inline uint64_t countedThreadAllocations() { return threadAllocationCount; }

}  // namespace korvane::bench

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  korvane::bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
  ++korvane::bench::threadAllocationCount;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  korvane::bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
  ++korvane::bench::threadAllocationCount;
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return ::operator new(size, align);
}
// The non-throwing forms too: a sanitizer runtime would otherwise supply its own, whose blocks
// the replaced delete cannot free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size, align);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, align, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
