// The editor frame's refresh from other threads: a thread sets a parameter through its module
// (as MIDI, OSC, links and the audio thread do) while the GUI thread ticks; after the next tick
// the panel always shows the last value, and recording a change allocates nothing on the
// calling thread (a counting allocator armed on that thread only).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "tests/editors/editor_frame_support.h"

namespace {

thread_local bool refreshAllocationsCounted = false;
std::atomic<long> refreshAllocations{0};
std::atomic<int*> refreshAllocationEscape{nullptr};

}  // namespace

void* operator new(std::size_t size) {
  if (refreshAllocationsCounted) refreshAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// The non-throwing form too, so that every new of the program pairs with the delete below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (refreshAllocationsCounted) refreshAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace korvane::testing {
namespace {

class EditorRefreshThreadsTest : public EditorFrameTest {
 protected:
  // The GUI thread ticks while the setter runs on its own thread; then one more tick.
  template <class Setter>
  void tickWhile(Setter setter) {
    std::atomic<bool> done{false};
    std::thread other([&] {
      setter();
      done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) tick();
    other.join();
    tick();
  }
};

TEST_F(EditorRefreshThreadsTest, LastValueFromAnotherThreadShowsAfterTheNextTick) {
  LevelModule& m = member<LevelModule>(*root);
  openEditor(m);
  FrameProbePanel* probe = FrameProbePanel::last();
  ASSERT_NE(probe, nullptr);
  Parameter* level = m.getParameter(0);
  constexpr int kSets = 100000;
  tickWhile([&] {
    for (int i = 1; i <= kSets; ++i) m.setParameterDouble(level, double(i) / kSets);
  });
  EXPECT_DOUBLE_EQ(probe->shown[0], 1.0);
  // Short bursts, each ending on its own value while the GUI ticks: no ending is lost.
  for (int round = 1; round <= 100; ++round) {
    const double last = round / 1000.0;
    tickWhile([&] {
      for (int i = 0; i < 50; ++i) m.setParameterDouble(level, 0.5 + i / 1000.0);
      m.setParameterDouble(level, last);
    });
    ASSERT_DOUBLE_EQ(probe->shown[0], last) << "round " << round;
  }
}

TEST_F(EditorRefreshThreadsTest, RecordingAChangeAllocatesNothingOnTheCallingThread) {
  LevelModule& m = member<LevelModule>(*root, kFlagModes);
  GUIContainerFrame& frame = openEditor(m);
  long counted = -1;
  std::thread other([&] {
    refreshAllocationsCounted = true;
    refreshAllocations.store(0);
    // Known ids, built-in ids, and ids the frame has no flag for (the overflow).
    for (int i = 0; i < 100000; ++i) {
      frame.parameterChanged(0);
      frame.parameterChanged(kParamMode);
      frame.parameterChanged(1000 + i);
      frame.parameterChanged(-100);
    }
    counted = refreshAllocations.load();
    refreshAllocationsCounted = false;
  });
  other.join();
  EXPECT_EQ(counted, 0);
  // The counter counts: the same thread's own allocations show.
  std::thread check([&] {
    refreshAllocationsCounted = true;
    refreshAllocations.store(0);
    refreshAllocationEscape.store(new int(1));
    delete refreshAllocationEscape.exchange(nullptr);
    counted = refreshAllocations.load();
    refreshAllocationsCounted = false;
  });
  check.join();
  EXPECT_EQ(counted, 1);
  // Everything recorded reaches the panel at the next tick.
  FrameProbePanel* probe = FrameProbePanel::last();
  probe->refreshes.clear();
  tick();
  ASSERT_EQ(probe->refreshes.size(), 1u);
  EXPECT_EQ(probe->refreshes[0], (std::set<int32_t>{0}));
}

}  // namespace
}  // namespace korvane::testing
