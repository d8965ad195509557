#pragma once
// A FIR on a running board: the module is made by the catalogue on the instance (so its
// "FIR_setZeroes" requests travel as context event 12 to the instance's GUI thread, the test's
// thread), fed by a signal source, and its two outputs are pulled block by block.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/fir.h"
#include "registry/factory.h"
#include "tests/files/board_files_test_support.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::filetest {

class FIRBoardTest : public BoardFilesTest {
 protected:
  void SetUp() override {
    BoardFilesTest::SetUp();
    bindFIRKinds();  // already bound after the first test: refused quietly
  }

  // A FIR from the catalogue under the root, its input fed by signal(sample index).
  FIR& makeFIR(std::function<double(int64_t)> signal) {
    Zimble* made = Factory::instance()->newInstance(instance.get(), FIR::kTypeId, "");
    EXPECT_NE(made, nullptr);
    auto* fir = dynamic_cast<FIR*>(made);
    EXPECT_NE(fir, nullptr);
    EXPECT_TRUE(fir->init(instance.get(), dsp()));
    root->addZimble(fir);
    source = new korvane::testing::SignalSource(std::move(signal));
    EXPECT_TRUE(source->init(instance.get(), dsp()));
    root->addZimble(source);
    connectModules(*source, 0, *fir, 0);
    return *fir;
  }

  // The text set and announced as the editor's text box does.
  static void typeZeroes(FIR& fir, const std::string& text) {
    Parameter* p = fir.getParameter(FIR::kZeroes);
    fir.setParameterText(p, text);
    fir.fireParameterUpdate(p, true);
  }
  static void setGain(FIR& fir, double gain) {
    Parameter* p = fir.getParameter(FIR::kGain);
    fir.setParameterDouble(p, gain);
    fir.fireParameterUpdate(p, true);
  }

  // The next `count` samples of output `output` (both outputs of a block come from one pull).
  std::vector<double> render(FIR& fir, size_t count, std::vector<double>* latency = nullptr) {
    std::vector<double> out;
    while (out.size() < count) {
      const double* filtered = pullOut(fir, stamp, 0);
      const double* late = pullOut(fir, stamp, 1);
      out.insert(out.end(), filtered, filtered + kGroupBlockSize);
      if (latency) latency->insert(latency->end(), late, late + kGroupBlockSize);
      stamp += kGroupBlockSize;
    }
    out.resize(count);
    if (latency) latency->resize(count);
    return out;
  }

  static constexpr uint32_t kGroupBlockSize = korvane::testing::kGroupBlock;
  korvane::testing::SignalSource* source = nullptr;
  int64_t stamp = 0;
};

// 1 at sample `at`, else 0.
inline std::function<double(int64_t)> impulseAt(int64_t at) {
  return [at](int64_t i) { return i == at ? 1.0 : 0.0; };
}

}  // namespace korvane::filetest
