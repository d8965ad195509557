// The files tests' operator new: guarded allocations (guarded_allocations.h) come from address
// space reserved once, each on pages of its own followed by an unreadable page; every other one
// is malloc's. Delete tells them apart by address.

#include "tests/files/support/guarded_allocations.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr uintptr_t kReserved = uintptr_t(64) << 30;  // address space only, never committed
thread_local int guardedDepth = 0;
std::mutex reserveLock;
uintptr_t reservedBegin = 0, reservedNext = 0;
std::atomic<unsigned long> guardedMade{0};

uintptr_t pageSize() {
  static const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
  return size;
}

bool isGuarded(const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  return reservedBegin != 0 && at >= reservedBegin && at < reservedBegin + kReserved;
}

// Two words before each guarded allocation: its first page and its number of pages.
struct Pages {
  uintptr_t begin, count;
};

void* guardedAllocation(std::size_t size) {
  const uintptr_t page = pageSize();
  const uintptr_t rounded = (uintptr_t(size) + 15) & ~uintptr_t(15);
  const uintptr_t pages = (rounded + sizeof(Pages) + page - 1) / page;
  uintptr_t begin;
  {
    std::lock_guard<std::mutex> hold(reserveLock);
    if (reservedBegin == 0) {
      void* space = mmap(nullptr, kReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
      if (space == MAP_FAILED) return nullptr;
      reservedBegin = reservedNext = reinterpret_cast<uintptr_t>(space);
    }
    if (reservedNext + (pages + 1) * page > reservedBegin + kReserved) return nullptr;
    begin = reservedNext;
    reservedNext += (pages + 1) * page;  // the page after the allocation stays unreadable
  }
  if (mprotect(reinterpret_cast<void*>(begin), pages * page, PROT_READ | PROT_WRITE) != 0) {
    return nullptr;
  }
  guardedMade.fetch_add(1, std::memory_order_relaxed);
  const uintptr_t at = begin + pages * page - rounded;
  *reinterpret_cast<Pages*>(at - sizeof(Pages)) = Pages{begin, pages};
  return reinterpret_cast<void*>(at);
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  if (!isGuarded(p)) {
    std::free(p);
    return;
  }
  // The pages go back to the system and stay reserved, unreadable: a use after the delete faults.
  const Pages pages = *reinterpret_cast<const Pages*>(reinterpret_cast<uintptr_t>(p) - sizeof(Pages));
  mmap(reinterpret_cast<void*>(pages.begin), pages.count * pageSize(), PROT_NONE,
       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
}

void* allocate(std::size_t size) noexcept {
  if (guardedDepth > 0) return guardedAllocation(size);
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

namespace korvane::filetest {

GuardedAllocations::GuardedAllocations() { ++guardedDepth; }
GuardedAllocations::~GuardedAllocations() { --guardedDepth; }
unsigned long GuardedAllocations::made() { return guardedMade.load(std::memory_order_relaxed); }

}  // namespace korvane::filetest
