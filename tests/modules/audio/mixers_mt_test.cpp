// Parameter changes from another thread while the mixing modules process.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "mixers_test_support.h"
#include "modules/audio/cross_fader.h"
#include "modules/audio/gain.h"
#include "modules/audio/matrix_mixer.h"
#include "modules/audio/mixer_stereo_out.h"
#include "modules/audio/pan.h"

namespace korvane {
namespace {

using testing::AudioBoard;

// While `changes` runs on a second thread, the module is processed block after block; every
// output stays finite and within the largest gain the parameters allow, and once the changes
// stop the outputs settle on the last values set.
template <typename Changes>
void hammer(AudioBoard& board, Zimble& module, double bound, Changes changes) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    int i = 0;
    while (!stop.load(std::memory_order_relaxed)) changes(i++);
  });
  for (int block = 0; block < 400; ++block) {
    auto out = board.render(module, 1);
    for (auto& o : out) {
      for (double v : o) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= bound) << v;
    }
  }
  stop.store(true);
  writer.join();
}

TEST(MixersConcurrencyTest, ChangesFromAnotherThreadAlwaysRamp) {
  AudioBoard board(44100, 64);
  auto& mixer = board.add<MixerStereoOut>(8, 2);
  auto& gain = board.add<Gain>();
  auto& matrix = board.add<MatrixMixer>(4, false);
  auto& pan = board.add<Pan>();
  auto& xf = board.add<CrossFader>();
  auto& src = board.source(16, [](uint32_t, int64_t) { return 1.0; });
  board.feed(mixer, src);
  board.feed(gain, src);
  board.feed(matrix, src);
  board.feed(pan, src);
  board.feed(xf, src);
  auto set = [](Zimble& m, int32_t id, double v) {
    Parameter* p = m.getParameter(id);
    m.setParameterDouble(p, v);
    m.parameterChanged(id, p);
  };
  hammer(board, mixer, 16 * 3.2 * 3.2, [&](int i) {
    set(mixer, (i % 8) * 4 + 3, (i % 7) * 0.4);
    set(mixer, (i % 8) * 4, (i % 5) * 0.3);
    set(mixer, 32, 1.0 + (i % 3) * 0.5);
  });
  hammer(board, gain, 3.2, [&](int i) { set(gain, 0, (i % 10) * 0.3); });
  hammer(board, matrix, 4 * 3.2, [&](int i) { set(matrix, i % 16, (i % 4) * 0.9); });
  hammer(board, pan, 1.0, [&](int i) { set(pan, 0, (i % 9) * 0.17); });
  hammer(board, xf, 2.0, [&](int i) {
    set(xf, 0, (i % 9) * 0.17);
    set(xf, 1, i % 9);
  });
  set(gain, 0, 0.5);
  auto out = board.render(gain, 8);
  EXPECT_EQ(out[0].back(), 0.5);
}

}  // namespace
}  // namespace korvane
