/*
 * Sums every input into the outputs through a square grid of gains, with one GainRamp per cell to
 * smooth changes. parameterChanged gives a cell its new target and asks for a restart; process and
 * processOneValue then advance the ramps while they sum. The cell for input i and output j sits at
 * i * size_ + j, which is also its parameter id, so the constructor, parameterChanged and both
 * processing loops must keep to the same layout.
 */
#include "modules/audio/matrix_mixer.h"

#include <algorithm>
#include <atomic>

#include "model/parameter_range.h"
#include "runtime/text.h"

namespace korvane {

namespace {
constexpr double kMaxGain = 3.1622776601683795;  // +10 dB
std::atomic<MatrixMixerEditorFactory> gMatrixEditorFactory{nullptr};
}  // namespace

void setMatrixMixerEditorFactory(MatrixMixerEditorFactory factory) {
  gMatrixEditorFactory.store(factory);
}

MatrixMixer::MatrixMixer(uint32_t size, bool stereo)
    : size_(size), stereo_(stereo), cells_(new GainRamp[static_cast<size_t>(size) * size]) {
  const uint32_t channels = stereo_ ? 2 : 1;
  // Stereo doubles the ports but not the gains: channel c of input i is port i * 2 + c, and both
  // channels share one cell.
  setPortCounts(PortKind::Sample, size_ * channels, size_ * channels);
  setTypeId(std::string("com.korvane.MatrixMixer") + (stereo_ ? "S" : "") + "_" +
            uintToString(size_));
  setTypeName("Matrix Mixer");
  for (uint32_t i = 0; i < size_; ++i) {
    for (uint32_t j = 0; j < size_; ++j) {
      // With size 4, "In 2 Out 3" has i = 1 and j = 2 and gets id 6.
      insertParameter(new Parameter(this, static_cast<int32_t>(i * size_ + j),
                                    "In " + uintToString(i + 1) + " Out " + uintToString(j + 1),
                                    0.0, 13, true, "dB", 3, 0.0, kMaxGain, 0.01, kScalingGain, ""));
    }
  }
  setFlags(getFlags() | kFlagCombined);
}

MatrixMixer::~MatrixMixer() = default;

void MatrixMixer::initialize() {
  // Without DSP info the length is worked out for 44100, so the cells get one in any case.
  const uint32_t length =
      gainRampLength(getDSPInfo() != nullptr ? getDSPInfo()->sampleRate : 44100);
  for (size_t c = 0; c < static_cast<size_t>(size_) * size_; ++c) {
    cells_[c].reset();
    cells_[c].setLength(length);
  }
}

void MatrixMixer::dspSettingsChanged() {
  // Running ramps keep their remaining samples; new ones take the new length.
  if (getDSPInfo() == nullptr) return;
  for (size_t c = 0; c < static_cast<size_t>(size_) * size_; ++c) {
    cells_[c].setLengthFor(getDSPInfo()->sampleRate, false);
  }
}

void MatrixMixer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const int32_t count = static_cast<int32_t>(size_ * size_);
  auto take = [this](int32_t cellId, Parameter* p) {
    if (p == nullptr) return;
    double value = 0.0;
    p->getValue(value);
    cells_[cellId].setTarget(0, value);
    cells_[cellId].requestRestart();
  };
  // kParamAll is tested ahead of the range check and refreshes every cell from its parameter; any
  // other id outside the grid changes no gain.
  if (id == kParamAll) {
    for (int32_t c = 0; c < count; ++c) take(c, getParameter(c));
  } else if (id >= 0 && id < count) {
    take(id, parameter != nullptr ? parameter : getParameter(id));
  }
}

void MatrixMixer::process() {
  DSPInfo* dsp = getDSPInfo();
  const uint32_t block = dsp->bufferSize;
  const uint32_t channels = stereo_ ? 2 : 1;
  const uint32_t ports = size_ * channels;
  // Outputs are sums: cleared first. In stereo mode an output channel without a cable is
  // neither summed nor left to grow: it is kept silent.
  bool live[2 * 64 + 1];
  // live has flags for 128 output ports, or 64 stereo pairs. The tests below treat ports beyond
  // that as connected, so they are still summed.
  const uint32_t tracked = std::min<uint32_t>(ports, 2 * 64);
  for (uint32_t o = 0; o < ports; ++o) {
    double* out = sampleOutput(o);
    std::fill(out, out + block, 0.0);
    if (o < tracked) live[o] = !stereo_ || isPortConnected(kSideOutput, o);
  }
  for (uint32_t i = 0; i < size_; ++i) {
    for (uint32_t j = 0; j < size_; ++j) {
      GainRamp& r = cells_[i * size_ + j];
      const uint32_t ramped = r.beginBlock(block);
      // Start gain and step are copied out so that each channel walks the same ramp with its own
      // g, leaving the shared ramp unmoved until both are done.
      const double gain = r.current(0);
      const double step = r.increment(0);
      for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t outPort = j * channels + c;
        if (outPort < tracked && !live[outPort]) continue;
        const double* in = sampleInput(i * channels + c);
        double* out = sampleOutput(outPort);
        double g = gain;
        for (uint32_t s = 0; s < ramped; ++s) {
          out[s] += g * in[s];
          g += step;
        }
      }
      // Advances once per sample, not per channel, and also when the outputs were skipped, so a
      // ramp keeps its timing without a cable.
      for (uint32_t s = 0; s < ramped; ++s) r.step();
      r.endBlock();
      const double steady = r.current(0);
      // With a block of 64 and 20 ramped samples, samples 20 to 63 take the steady gain below.
      // Nothing is left to do when the ramp filled the block, and a cell resting at 0 would add
      // nothing.
      if (ramped >= block || (steady == 0.0 && !r.running())) continue;
      for (uint32_t c = 0; c < channels; ++c) {
        const uint32_t outPort = j * channels + c;
        if (outPort < tracked && !live[outPort]) continue;
        const double* in = sampleInput(i * channels + c);
        double* out = sampleOutput(outPort);
        // The check is given the buffers' start addresses, so its answer is used only when no
        // ramped samples shift the pointers.
        const bool vector = ramped == 0 && vectorPathAllowed(dsp, block, {in, out});
        accumulateScaled(in + ramped, out + ramped, steady, block - ramped, vector);
      }
    }
  }
}

void MatrixMixer::processOneValue() {
  const uint32_t channels = stereo_ ? 2 : 1;
  const uint32_t ports = size_ * channels;
  for (uint32_t o = 0; o < ports; ++o) outputValue(o) = 0.0;
  for (uint32_t i = 0; i < size_; ++i) {
    for (uint32_t j = 0; j < size_; ++j) {
      GainRamp& r = cells_[i * size_ + j];
      const uint32_t ramped = r.beginBlock(1);
      // Read before the step, as in process, where the first sample also takes the gain the ramp
      // had on entry.
      const double g = r.current(0);
      for (uint32_t c = 0; c < channels; ++c) {
        outputValue(j * channels + c) += g * inputValue(i * channels + c);
      }
      if (ramped) r.step();
      r.endBlock();
    }
  }
}

ContainedGUI* MatrixMixer::createContainedGUI(void* parentWindow) {
  // One load serves both the null test and the call, so a change in between cannot separate them.
  MatrixMixerEditorFactory factory = gMatrixEditorFactory.load();
  if (factory == nullptr) return Zimble::createContainedGUI(parentWindow);
  return factory(this, parentWindow);
}

}  // namespace korvane
