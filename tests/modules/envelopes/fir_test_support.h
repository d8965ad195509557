#pragma once
// A FIR on a running board: the module is made by the catalogue on the instance (so its
// "FIR_setZeroes" requests travel as context event 12 to the instance's GUI thread, the test's
// thread), fed by a signal source; its filtered and latency outputs are pulled block by block.

#include <functional>
#include <string>

#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/fir.h"
#include "tests/modules/support/fed_module_board_test.h"

namespace korvane::filetest {

class FIRBoardTest : public FedModuleBoardTest {
 protected:
  void SetUp() override {
    FedModuleBoardTest::SetUp();
    bindFIRKinds();  // already bound after the first test: refused quietly
  }

  // A FIR from the catalogue under the root, its input fed by signal(sample index).
  FIR& makeFIR(std::function<double(int64_t)> signal) {
    return makeFedModule<FIR>(FIR::kTypeId, std::move(signal));
  }

  // The text set and announced as the editor's text box does.
  static void typeZeroes(FIR& fir, const std::string& text) {
    Parameter* p = fir.getParameter(FIR::kZeroes);
    fir.setParameterText(p, text);
    fir.fireParameterUpdate(p, true);
  }
  static void setGain(FIR& fir, double gain) { setAndAnnounce(fir, FIR::kGain, gain); }
};

}  // namespace korvane::filetest
