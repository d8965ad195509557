#pragma once
// A Multi-tap Delay on a running board (44.1 kHz, 64-sample blocks): made by the catalogue on the
// instance, its six inputs fed by signal sources (audio, four tap delays, clear trigger), its
// four tap outputs pulled block by block; the instance's non-GUI idle tick as the main window's
// timer runs it.

#include <array>
#include <functional>
#include <vector>

#include "modules/utility/bind_utility.h"
#include "modules/utility/multitap_delay.h"
#include "tests/modules/support/fed_module_board_test.h"

namespace korvane::filetest {

using MultitapSignal = std::function<double(int64_t)>;
using MultitapTaps = std::array<std::vector<double>, MultitapDelay::kTaps>;

// The six inputs of one delay: a constant delay per tap unless a signal is given.
struct MultitapFeed {
  MultitapSignal audio = [](int64_t i) { return double(i + 1); };
  std::array<MultitapSignal, MultitapDelay::kTaps> delays = {
      [](int64_t) { return 0.0; }, [](int64_t) { return 0.0; }, [](int64_t) { return 0.0; },
      [](int64_t) { return 0.0; }};
  MultitapSignal trigger = [](int64_t) { return 0.0; };

  static MultitapSignal constant(double v) {
    return [v](int64_t) { return v; };
  }
};

class MultitapBoardTest : public FedModuleBoardTest {
 protected:
  void SetUp() override {
    FedModuleBoardTest::SetUp();
    bindMultiTapDelayKinds();  // already bound after the first test: refused quietly
  }

  // A delay from the catalogue under the root, fed by `feed`.
  MultitapDelay& makeDelay(const MultitapFeed& feed) {
    MultitapDelay& d = makeFedModule<MultitapDelay>(MultitapDelay::kTypeId, feed.audio);
    feedInputs(d, feed, [this](Zimble& m) {
      EXPECT_TRUE(m.init(instance.get(), dsp()));
      root->addZimble(&m);
    });
    return d;
  }

  // Inputs 1 to 5 of `d` fed from new sources; `place` puts each source on a board.
  static void feedInputs(Zimble& d, const MultitapFeed& feed,
                         const std::function<void(Zimble&)>& place) {
    for (uint32_t k = 0; k < uint32_t(MultitapDelay::kTaps); ++k) {
      auto* s = new korvane::testing::SignalSource(feed.delays[k]);
      place(*s);
      connectModules(*s, 0, d, int(MultitapDelay::kFirstDelayInput + k));
    }
    auto* t = new korvane::testing::SignalSource(feed.trigger);
    place(*t);
    connectModules(*t, 0, d, int(MultitapDelay::kClearInput));
  }

  // The next `count` samples of the four tap outputs (one pull per block).
  MultitapTaps renderTaps(Zimble& m, size_t count) {
    MultitapTaps out;
    while (out[0].size() < count) {
      for (int k = 0; k < MultitapDelay::kTaps; ++k) {
        const double* b = pullOut(m, stamp, k);
        out[size_t(k)].insert(out[size_t(k)].end(), b, b + kGroupBlockSize);
      }
      stamp += kGroupBlockSize;
    }
    for (auto& tap : out) tap.resize(count);
    return out;
  }

  // The program's 100 ms timer tick of the instance's non-GUI idle list.
  void idleTick() { instance->onNonGuiIdle(); }

  static void setChoice(Zimble& m, int32_t choice) {
    setAndAnnounce(m, MultitapDelay::kInterpolation, double(choice));
  }
  static void setImmediate(Zimble& m, bool on) {
    Parameter* p = m.getParameter(MultitapDelay::kImmediateClear);
    m.setParameterBool(p, on);
    m.fireParameterUpdate(p, true);
  }
  static double sizeMs(Zimble& m) {
    double v = 0.0;
    m.getParameter(MultitapDelay::kSizeMs)->getValue(v);
    return v;
  }
};

}  // namespace korvane::filetest
