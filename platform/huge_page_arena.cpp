#include "platform/huge_page_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZIMBLE_ARENA_BYPASSED 1
#else
#define ZIMBLE_ARENA_BYPASSED 0
#endif

namespace platform {

namespace {

constexpr size_t kLine = 64;
constexpr size_t kHugePage = size_t{2} << 20;
// Address space reserved a range at a time; only what is touched takes memory.
constexpr size_t kRangeBytes = size_t{64} << 20;
// Up to 4 KB in steps of a line, then four classes an octave, up to 1 MB.
constexpr size_t kFineLimit = 4096;
constexpr size_t kLargest = size_t{1} << 20;
constexpr size_t kFineClasses = kFineLimit / kLine;  // 64 .. 4096
constexpr size_t kOctaves = 8;                       // 4 KB .. 1 MB
constexpr size_t kClassCount = kFineClasses + kOctaves * 4;

size_t classOf(size_t bytes) {
  if (bytes <= kFineLimit) return bytes == 0 ? 0 : (bytes - 1) / kLine;
  size_t octave = 0, base = kFineLimit;
  while (bytes > base * 2) base *= 2, ++octave;
  const size_t quarter = base / 4;
  return kFineClasses + octave * 4 + (bytes - base - 1) / quarter;
}

size_t classBytes(size_t index) {
  if (index < kFineClasses) return (index + 1) * kLine;
  const size_t octave = (index - kFineClasses) / 4, step = (index - kFineClasses) % 4;
  const size_t base = kFineLimit << octave;
  return base + (step + 1) * (base / 4);
}

struct FreeBlock {
  FreeBlock* next;
};

// Each range is cut into runs of kRun bytes (a block larger than that takes whole runs of its
// own); a run serves one size class, so a block's class follows from its address.
constexpr size_t kRun = size_t{256} << 10;
constexpr size_t kRunsPerRange = kRangeBytes / kRun;
constexpr uint8_t kNoClass = 0xFF;
static_assert(kClassCount < kNoClass);

struct Range {
  uintptr_t begin = 0;
  uint8_t runClass[kRunsPerRange];
};

class Arena {
 public:
  void* take(size_t bytes) {
    const size_t index = classOf(bytes);
    std::lock_guard<std::mutex> hold(lock_);
    if (FreeBlock* block = free_[index]) {
      free_[index] = block->next;
      return block;
    }
    Carve& carve = carve_[index];
    const size_t size = classBytes(index);
    if (carve.next + size > carve.end && !newRun(index, carve)) return nullptr;
    void* block = reinterpret_cast<void*>(carve.next);
    carve.next += size;
    return block;
  }

  // False for a block that is not the arena's.
  bool give(void* block) {
    std::lock_guard<std::mutex> hold(lock_);
    const size_t index = classAt(reinterpret_cast<uintptr_t>(block));
    if (index == kNoClass) return false;
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = free_[index];
    free_[index] = freed;
    return true;
  }

  bool holds(const void* block) {
    std::lock_guard<std::mutex> hold(lock_);
    return classAt(reinterpret_cast<uintptr_t>(block)) != kNoClass;
  }

 private:
  struct Carve {
    uintptr_t next = 0, end = 0;
  };

  size_t classAt(uintptr_t at) const {
    for (const auto& r : ranges_)
      if (at >= r->begin && at < r->begin + kRangeBytes) {
        // A block of several runs is marked in each of them.
        return r->runClass[(at - r->begin) / kRun];
      }
    return kNoClass;
  }

  // The next free runs of the newest range (a new range when they do not fit) for one class.
  bool newRun(size_t index, Carve& carve) {
    const size_t runs = (classBytes(index) + kRun - 1) / kRun;
    if (ranges_.empty() || nextRun_ + runs > kRunsPerRange) {
      if (!reserve()) return false;
    }
    Range& r = *ranges_.back();
    for (size_t k = 0; k < runs; ++k) r.runClass[nextRun_ + k] = uint8_t(index);
    carve.next = r.begin + nextRun_ * kRun;
    carve.end = carve.next + runs * kRun;
    nextRun_ += runs;
    return true;
  }

  // A new range aligned to the huge page size, advised for huge pages (where the kernel gives
  // them only on advice; elsewhere the advice is refused and the range stays on small pages).
  bool reserve() {
    if (failed_) return false;
    void* mapped = mmap(nullptr, kRangeBytes + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
      failed_ = true;
      return false;
    }
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (begin != start) munmap(mapped, begin - start);
    const uintptr_t end = begin + kRangeBytes, mappedEnd = start + kRangeBytes + kHugePage;
    if (mappedEnd != end) munmap(reinterpret_cast<void*>(end), mappedEnd - end);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(begin), kRangeBytes, MADV_HUGEPAGE);
#endif
    auto range = std::make_unique<Range>();
    range->begin = begin;
    std::fill(std::begin(range->runClass), std::end(range->runClass), kNoClass);
    ranges_.push_back(std::move(range));
    nextRun_ = 0;
    return true;
  }

  std::mutex lock_;
  FreeBlock* free_[kClassCount] = {};
  Carve carve_[kClassCount];
  std::vector<std::unique_ptr<Range>> ranges_;
  size_t nextRun_ = 0;
  bool failed_ = false;
};

// Never destroyed: blocks may be given back by destructors of static objects.
Arena& arena() {
  static Arena* const one = new Arena;
  return *one;
}

bool served(size_t bytes, size_t alignment) {
  return !ZIMBLE_ARENA_BYPASSED && bytes <= kLargest && alignment <= kLine;
}

}  // namespace

void* hugePageAlloc(size_t bytes, size_t alignment) {
  if (served(bytes, alignment)) {
    if (void* block = arena().take(bytes)) return block;
  }
  return ::operator new(bytes, std::align_val_t(std::max(alignment, kLine)), std::nothrow);
}

void hugePageFree(void* block, size_t alignment) {
  if (block == nullptr) return;
  if (!ZIMBLE_ARENA_BYPASSED && arena().give(block)) return;
  ::operator delete(block, std::align_val_t(std::max(alignment, kLine)));
}

bool inHugePageArena(const void* block) { return !ZIMBLE_ARENA_BYPASSED && arena().holds(block); }

bool hugePageArenaActive() { return !ZIMBLE_ARENA_BYPASSED; }

}  // namespace platform
