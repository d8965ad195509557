#include "modules/audio/audio_matrix.h"

#include <algorithm>

#include "model/parameter.h"
#include "modules/audio/gain_ramp.h"
#include "runtime/text.h"

namespace korvane {

namespace {

constexpr uint32_t kAudioMatrixClearOutputs = 1;

// Adds gain(k) * in[k] for the faded part of a block and, for a fade-in, in[k] for the rest.
// Advances the fade; true when it ended in this block.
bool addAudioMatrixFade(const double* in, double* out, uint32_t length, const double* table,
                        uint32_t fadeLength, uint32_t position, bool fadeIn) {
  const int64_t p = position;
  const int64_t faded =
      p + length < fadeLength ? int64_t{length} : std::max<int64_t>(0, fadeLength - p - 1);
  for (int64_t k = 0; k < faded; ++k) {
    const double t = table[p + k];
    out[k] += (fadeIn ? t : 1.0 - t) * in[k];
  }
  if (faded == int64_t{length}) return false;
  if (fadeIn) {
    for (uint32_t k = static_cast<uint32_t>(faded); k < length; ++k) out[k] += in[k];
  }
  return true;
}

}  // namespace

AudioMatrixCore::AudioMatrixCore(uint32_t size, bool stereo, bool sized)
    : Matrix2(size, stereo),
      sized_(sized),
      channels_(stereo ? 2 : 1),
      seen_(new int8_t[size_t{size} * size]()),
      visit_(new uint64_t[size_t{size} * ((size + 63) / 64)]()),
      direction_(new int8_t[size_t{size} * size]()),
      position_(new uint32_t[size_t{size} * size]()),
      inPorts_(new const double*[size_t{size} * channels_]()),
      outPorts_(new double*[size_t{size} * channels_]()),
      oneValueInputs_(new double[size_t{size} * channels_]()) {
  const uint32_t ports = size * channels_;
  setPortCounts(PortKind::Sample, ports, ports);
  if (sized_) written_.reset(new uint8_t[ports]());
  setTypeName("Audio Matrix");
  insertParameter(new Parameter(this, static_cast<int32_t>(cellCount()), "Use fade windows", false,
                                2, true, 0));
  setFlags(getFlags() | kFlagCombined);
}

AudioMatrix::AudioMatrix() : AudioMatrixCore(8, false, false) {
  setTypeId("com.korvane.AudioMatrix");
}

AudioMatrix2::AudioMatrix2(int size, bool stereo)
    : AudioMatrixCore(static_cast<uint32_t>(std::max(size, 1)), stereo, true) {
  setTypeId(std::string(stereo ? "com.korvane.AudioMatrix2S_" : "com.korvane.AudioMatrix2_") +
            intToString(std::max(size, 1)));
}

void AudioMatrixCore::clearFadeState() {
  std::fill(direction_.get(), direction_.get() + cellCount(), int8_t{0});
  std::fill(position_.get(), position_.get() + cellCount(), 0u);
}

void AudioMatrixCore::initialize() {
  Matrix2::initialize();
  std::fill(seen_.get(), seen_.get() + cellCount(), int8_t{0});
  std::fill(visit_.get(), visit_.get() + matrixSize() * rowWords(), uint64_t{0});
  clearFadeState();
}

void AudioMatrixCore::parameterChanged(int32_t id, Parameter* parameter) {
  Matrix2::parameterChanged(id, parameter);
  const int32_t fadeId = static_cast<int32_t>(cellCount());
  if (id == kParamAll || id == fadeId) {
    Parameter* p = id == fadeId && parameter != nullptr ? parameter : getParameter(fadeId);
    bool on = false;
    if (p != nullptr) p->getValue(on);
    fadeSwitch_.store(on, std::memory_order_relaxed);
  }
}

void AudioMatrixCore::dspSettingsChanged() {
  Matrix2::dspSettingsChanged();
  clearFadeState();
}

void AudioMatrixCore::describePorts() {
  if (!isStereo()) {
    Matrix2::describePorts();
    return;
  }
  for (uint32_t n = 1; n <= matrixSize(); ++n) {
    for (int side : {kSideInput, kSideOutput}) {
      const std::string base = (side == kSideInput ? "Input " : "Output ") + uintToString(n);
      setPortName(side, 2 * (n - 1), base + " Left");
      setPortName(side, 2 * (n - 1) + 1, base + " Right");
    }
  }
}

void AudioMatrixCore::setMode(int32_t mode, bool fire) {
  Matrix2::setMode(mode, fire);
  // Bypass copies inputs into outputs no cell may feed; mute and the mode fades write them too.
  if (mode != kModeProcessing) postRequest(kAudioMatrixClearOutputs);
}

void AudioMatrixCore::clearOutputs(uint32_t length) {
  const uint32_t ports = matrixSize() * channels_;
  if (takeRequests() & kAudioMatrixClearOutputs) {
    // Until the mode's fade back to processing is over the base mixes into every output.
    const DSPInfo* dsp = getDSPInfo();
    const uint32_t block = std::max<uint32_t>(1, length);
    clearBlocks_ = (dsp != nullptr ? (dsp->fadeLength + block - 1) / block : 0) + 1;
  }
  const bool all = !sized_ || (clearBlocks_ > 0 && getMode() == kModeProcessing);
  if (clearBlocks_ > 0 && getMode() == kModeProcessing) --clearBlocks_;
  for (uint32_t o = 0; o < ports; ++o) {
    if (all || written_[o] != 0) std::fill(outPorts_[o], outPorts_[o] + length, 0.0);
    if (sized_) written_[o] = 0;
  }
}

void AudioMatrixCore::route(uint32_t length, bool vector) {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t n = matrixSize();
  const bool fades = fadeSwitch_.load(std::memory_order_relaxed);
  if (fadesActive_ && !fades) clearFadeState();  // running fades end: cells sound as they are
  fadesActive_ = fades;
  const double* table = dsp->fadeTable;
  const uint32_t fadeLength = dsp->fadeLength;
  clearOutputs(length);
  const uint32_t words = rowWords();
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t w = 0; w < words; ++w) {
      // Only the cells that are on, were on or still fade, in ascending output order.
      uint64_t& visit = visit_[i * words + w];
      uint64_t cellsLeft = rowMask(i, w) | visit;
      while (cellsLeft != 0) {
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(cellsLeft));
        cellsLeft &= cellsLeft - 1;
        const uint32_t j = 64 * w + bit;
        const int32_t c = cellId(i, j);
        const int8_t on = cellOn(i, j) ? 1 : 0;
        if (fades && on != seen_[c]) {
          direction_[c] = on ? 1 : -1;
          position_[c] = 0;
        }
        seen_[c] = on;
        const bool fadeIn = fades && on && direction_[c] == 1;
        const bool fadeOut = fades && !on && direction_[c] == -1;
        if (!on && !fadeOut) {
          visit &= ~(uint64_t{1} << bit);
          continue;
        }
        visit |= uint64_t{1} << bit;
        bool ended = false;
        for (uint32_t ch = 0; ch < channels_; ++ch) {
          const double* in = inPorts_[i * channels_ + ch];
          double* out = outPorts_[j * channels_ + ch];
          if (fadeIn || fadeOut) {
            ended = addAudioMatrixFade(in, out, length, table, fadeLength, position_[c], fadeIn);
          } else {
            accumulateScaled(in, out, 1.0, length, vector && isAligned32(in) && isAligned32(out));
          }
          if (sized_) written_[j * channels_ + ch] = 1;
        }
        if (fadeIn || fadeOut) {
          if (ended) {
            direction_[c] = 0;
            position_[c] = 0;
          } else {
            position_[c] += length;
          }
        }
      }
    }
  }
}

void AudioMatrixCore::process() {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t block = dsp->bufferSize;
  const uint32_t ports = matrixSize() * channels_;
  for (uint32_t p = 0; p < ports; ++p) {
    inPorts_[p] = sampleInput(p);
    outPorts_[p] = sampleOutput(p);
  }
  // Sums of whole blocks go four at a time where the configuration allows it; the result
  // equals the plain loop's (out += in * 1.0 is out += in).
  route(block, vectorPathAllowed(dsp, block, {}));
}

void AudioMatrixCore::processOneValue() {
  const uint32_t ports = matrixSize() * channels_;
  for (uint32_t p = 0; p < ports; ++p) {
    oneValueInputs_[p] = inputValue(p);
    inPorts_[p] = &oneValueInputs_[p];
    outPorts_[p] = &outputValue(p);
  }
  route(1, false);
}

}  // namespace korvane
