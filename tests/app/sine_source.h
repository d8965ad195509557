#pragma once
// A test module with one audio output: a sine of the given amplitude and frequency.

#include <cmath>
#include <string>

#include "model/dsp_info.h"
#include "model/zimble.h"

namespace apptest {

class SineSource : public korvane::Zimble {
 public:
  SineSource(double amplitude, double hz, const std::string& typeId)
      : amplitude_(amplitude), hz_(hz) {
    setTypeId(typeId);
    setName("Sine");
    setPortCounts(korvane::PortKind::Sample, 0, 1);
  }
  void process() override {
    const korvane::DSPInfo* dsp = getDSPInfo();
    double* out = sampleOutput(0);
    for (uint32_t k = 0; k < dsp->bufferSize; ++k) {
      out[k] = amplitude_ * std::sin(phase_);
      phase_ += 2 * M_PI * hz_ / dsp->sampleRate;
    }
  }

 private:
  double amplitude_;
  double hz_;
  double phase_ = 0;
};

}  // namespace apptest
