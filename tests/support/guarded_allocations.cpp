// The program's operator new: guarded allocations (guarded_allocations.h) come from address space
// reserved once, each on pages of its own followed by an unreadable page; every other one is
// malloc's, and so are guarded ones once the reserve is used up. Delete tells them apart by
// address.

#include "tests/support/guarded_allocations.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

// The leak checker's, in a sanitizer build: the reserve is scanned for pointers as the heap is.
extern "C" void __lsan_register_root_region(const void* begin, size_t size) __attribute__((weak));

namespace {

constexpr uintptr_t kReserved = uintptr_t(1) << 40;  // address space only, never committed
// Guarded while set: allocations of at least this size (SIZE_MAX: none).
thread_local std::size_t guardedFrom = SIZE_MAX;
std::mutex reserveLock;
std::atomic<uintptr_t> reservedBegin{0};  // set once, under reserveLock
uintptr_t reservedNext = 0;                // under reserveLock
std::atomic<unsigned long> guardedMade{0};

uintptr_t pageSize() {
  static const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
  return size;
}

bool isGuarded(const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  const uintptr_t begin = reservedBegin.load(std::memory_order_acquire);
  return begin != 0 && at >= begin && at < begin + kReserved;
}

// Two words before each guarded allocation: its first page and its number of pages.
struct Pages {
  uintptr_t begin, count;
};

void* guardedAllocation(std::size_t size) {
  const uintptr_t page = pageSize();
  // New's alignment, 16, from 16 bytes on; below, the lowest set bit of the size (an object's size
  // is a multiple of its alignment). A buffer whose size is a multiple of 16 ends right at the
  // page, others up to 15 bytes before it.
  const uintptr_t align = size >= 16 || size == 0 ? 16 : size & (~size + 1);
  const uintptr_t rounded = (uintptr_t(size) + align - 1) & ~(align - 1);
  const uintptr_t pages = (rounded + sizeof(Pages) + 16 + page - 1) / page;
  uintptr_t begin;
  {
    std::lock_guard<std::mutex> hold(reserveLock);
    if (reservedBegin.load(std::memory_order_relaxed) == 0) {
      void* space = mmap(nullptr, kReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
      if (space == MAP_FAILED) return nullptr;
      reservedNext = reinterpret_cast<uintptr_t>(space);
      reservedBegin.store(reservedNext, std::memory_order_release);
      // Guarded objects hold pointers to others (only its readable pages are read).
      if (__lsan_register_root_region != nullptr) __lsan_register_root_region(space, kReserved);
    }
    if (reservedNext + (pages + 1) * page > reservedBegin.load(std::memory_order_relaxed) + kReserved) {
      return nullptr;
    }
    begin = reservedNext;
    reservedNext += (pages + 1) * page;  // the page after the allocation stays unreadable
  }
  if (mprotect(reinterpret_cast<void*>(begin), pages * page, PROT_READ | PROT_WRITE) != 0) {
    return nullptr;
  }
  guardedMade.fetch_add(1, std::memory_order_relaxed);
  const uintptr_t at = begin + pages * page - rounded;
  // No byte of the allocation or of what follows it up to the unreadable page is a terminator
  // (malloc's memory holds any bytes): a scan for one past what was written goes on to the page.
  std::memset(reinterpret_cast<void*>(at), 'x', rounded);
  *reinterpret_cast<Pages*>((at - sizeof(Pages)) & ~uintptr_t(7)) = Pages{begin, pages};
  return reinterpret_cast<void*>(at);
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  if (!isGuarded(p)) {
    std::free(p);
    return;
  }
  // The pages go back to the system and stay reserved, unreadable: a use after the delete faults.
  const Pages pages = *reinterpret_cast<const Pages*>(
      (reinterpret_cast<uintptr_t>(p) - sizeof(Pages)) & ~uintptr_t(7));
  mmap(reinterpret_cast<void*>(pages.begin), pages.count * pageSize(), PROT_NONE,
       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
}

void* allocate(std::size_t size) noexcept {
  if (size >= guardedFrom) {
    if (void* p = guardedAllocation(size)) return p;
  }
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace testenv {

GuardedAllocations::GuardedAllocations(std::size_t minimumSize) : outerMinimum_(guardedFrom) {
  guardedFrom = std::min(guardedFrom, minimumSize);
}
GuardedAllocations::~GuardedAllocations() { guardedFrom = outerMinimum_; }
unsigned long GuardedAllocations::made() { return guardedMade.load(std::memory_order_relaxed); }

}  // namespace testenv
