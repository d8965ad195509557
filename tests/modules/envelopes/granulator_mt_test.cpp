// The Buffer Granulator while "Fade" changes on another thread: the processing thread keeps the
// crossfade table it reads until the start of a block, so every output stays within the levels
// of the recorded material, and the last length set is the one in use after the next block.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/buffer_granulator.h"
#include "tests/modules/envelopes/envelope_test_support.h"

namespace korvane::testing {
namespace {

TEST(BufferGranulatorThreads, FadeChangedFromAnotherThreadWhileGranulating) {
  constexpr const char* kId = "com.korvane.BufferGranulator";
  if (!BuiltinBindings::instance().isBound(kId)) bindEffectKinds();
  EnvelopeRig rig(64, 48000);
  auto* granulator = dynamic_cast<BufferGranulator*>(rig.makeKind(kId));
  ASSERT_NE(granulator, nullptr);
  rig.set(BufferGranulator::kMaxStatic, 0.2);
  rig.feed(0, [](int64_t n) { return 0.5 * std::sin(0.05 * double(n)); });
  rig.feed(1, constantSignal(0.5));
  std::atomic<bool> done{false};
  std::thread gui([&] {
    for (int i = 0; !done.load(); ++i) {
      rig.set(BufferGranulator::kFade, double(i % 7) * 0.3);
      std::this_thread::yield();
    }
  });
  int bad = 0;
  for (int block = 0; block < 3000; ++block) {
    rig.board.cycle(*granulator, 0);
    const double* left = granulator->sampleOutput(0);
    const double* right = granulator->sampleOutput(1);
    for (int i = 0; i < 64; ++i) {
      if (!(std::fabs(left[i]) <= 0.5) || !(right[i] >= 0.0 && right[i] <= 0.5)) ++bad;
    }
  }
  done.store(true);
  gui.join();
  EXPECT_EQ(bad, 0);
  rig.set(BufferGranulator::kFade, 0.5);
  rig.board.cycle(*granulator, 0);
  EXPECT_EQ(granulator->engine().crossfadeLength(), 32);
}

}  // namespace
}  // namespace korvane::testing
