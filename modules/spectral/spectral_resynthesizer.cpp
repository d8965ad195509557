#include "modules/spectral/spectral_resynthesizer.h"

#include <cmath>
#include <cstring>

#include "model/control_types.h"
#include "model/dsp_buffers.h"
#include "runtime/static_tables.h"

namespace korvane {

namespace {

template <typename T>
void freeResynthesisBuffer(T*& p) {
  alignedFreeIfSet(p);
  p = nullptr;
}

// The oscillator increment of a frequency: f times 65536 / sample rate in single precision,
// rounded to the nearest integer (ties to even), its low 16 bits. A product out of the integer
// range (infinite, say) gives no movement.
int16_t phaseIncrement(float frequency, float step) {
  const double rounded = std::nearbyint(double(frequency * step));
  if (!(std::fabs(rounded) < 9.0e18)) return 0;
  return int16_t(uint16_t(uint64_t(int64_t(rounded))));
}

}  // namespace

SpectralResynthesizer::SpectralResynthesizer() {
  setTypeId(kTypeId);
  setTypeName("Spectral Resynthesizer");
  setName(getTypeName());
  setPortCounts(PortKind::Frequency, 1, 0);
  setPortCounts(PortKind::Magnitude, 1, 0);
  setPortCounts(PortKind::Sample, 0, 1);
  insertParameter(new Parameter(this, kWaveType, "Wave Type", 0.0, kControlChoice, true, "", 0, 0.0, 5.0, 1.0,
                                kScalingLinear, ""))
      ->addChoices({"Sine", "Triangular", "Saw", "Square", "Noise", "Ramp"});
  insertParameter(new Parameter(this, kWindowType, "Window Type", 3.0, kControlChoice, true, "", 0, 0.0, 4.0,
                                1.0, kScalingLinear, ""))
      ->addChoices({"Rectangular", "Bartlett", "Hamming", "Hanning", "Blackman"});
}

SpectralResynthesizer::~SpectralResynthesizer() {
  registration_.detach();
  freeBuffers();
}

void SpectralResynthesizer::allocateBuffers() {
  const DSPInfo& dsp = *getDSPInfo();
  N_ = dsp.fftSize;
  bins_ = dsp.binCount;
  overlap_ = dsp.fftOverlap > 0 ? dsp.fftOverlap : 1;
  hop_ = N_ / overlap_ > 0 ? N_ / overlap_ : 1;
  phases_ = alignedAllocZeroed<uint16_t>(bins_);
  increments_ = alignedAllocZeroed<int16_t>(bins_);
  activeBins_ = alignedAllocZeroed<uint32_t>(bins_);
  frequencyCopy_ = alignedAllocZeroed<float>(N_);
  magnitudeCopy_ = alignedAllocZeroed<float>(N_);
  frame_ = alignedAllocZeroed<double>(N_);
  accumulator_ = alignedAllocZeroed<double>(2 * size_t(N_));
  ring_ = alignedAllocZeroed<double>(N_);
}

bool SpectralResynthesizer::buffersReady() const {
  return phases_ && increments_ && activeBins_ && frequencyCopy_ && magnitudeCopy_ && frame_ &&
         accumulator_ && ring_;
}

void SpectralResynthesizer::freeBuffers() {
  freeResynthesisBuffer(phases_);
  freeResynthesisBuffer(increments_);
  freeResynthesisBuffer(activeBins_);
  freeResynthesisBuffer(frequencyCopy_);
  freeResynthesisBuffer(magnitudeCopy_);
  freeResynthesisBuffer(frame_);
  freeResynthesisBuffer(accumulator_);
  freeResynthesisBuffer(ring_);
}

void SpectralResynthesizer::resetState() {
  if (phases_ != nullptr) std::memset(phases_, 0, bins_ * sizeof(uint16_t));
  if (accumulator_ != nullptr) std::memset(accumulator_, 0, 2 * size_t(N_) * sizeof(double));
  if (ring_ != nullptr) std::memset(ring_, 0, N_ * sizeof(double));
  if (frame_ != nullptr) std::memset(frame_, 0, N_ * sizeof(double));
  writeIndex_ = frameCounter_ = readIndex_ = 0;
  running_ = syncedThisCycle_ = frameDue_ = false;
}

void SpectralResynthesizer::initialize() {
  registration_.attach(*this);
  allocateBuffers();
}

void SpectralResynthesizer::preDSPInfoChanged() { registration_.beforeChange(*this); }

// The indexes and flags of the old configuration go with its buffers: a frame synthesized
// before the next synchronisation would otherwise index the smaller buffers of the new one.
void SpectralResynthesizer::dspSettingsChanged() {
  freeBuffers();
  allocateBuffers();
  resetState();
  registration_.afterChange(*this);
  lastProcessed_ = 0;
}

void SpectralResynthesizer::start() {
  Zimble::start();
  resetState();
}

void SpectralResynthesizer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  auto read = [this](int32_t which, std::atomic<int32_t>& into, int32_t last) {
    int32_t value = 0;
    if (Parameter* p = getParameter(which)) p->getValue(value);
    into.store(value < 0 ? 0 : value > last ? last : value, std::memory_order_relaxed);
  };
  if (id == kWaveType || id == kParamAll) read(kWaveType, waveType_, kWaveformCount - 1);
  if (id == kWindowType || id == kParamAll) read(kWindowType, windowType_, kWindowKindCount - 1);
}

void SpectralResynthesizer::channelConnectionChanged(int side, uint32_t port,
                                                     bool disconnected) {
  if (!disconnected) return;
  if (side == kSideOutput || !isPortConnected(kSideInput, port == 0 ? 1 : 0)) resetState();
}

void SpectralResynthesizer::tick(uint64_t stamp, bool isPre) {
  if (!isPre || N_ == 0) return;
  tickStamp_ = stamp;
  if (stamp - lastProcessed_ > uint64_t(getDSPInfo()->bufferSize)) {
    // Not pulled in the previous cycle.
    if (running_) resetState();
    return;
  }
  if (stamp % N_ == 0) {
    running_ = syncedThisCycle_ = true;
    writeIndex_ = frameCounter_ = readIndex_ = 0;
    frameDue_ = true;
  } else if (stamp % hop_ == 0 && running_) {
    frameDue_ = true;
  }
}

void SpectralResynthesizer::synthesizeFrame(const float* magnitudes, const float* frequencies,
                                            double* frame) {
  std::memset(frequencyCopy_, 0, N_ * sizeof(float));
  std::memset(magnitudeCopy_, 0, N_ * sizeof(float));
  std::memset(frame, 0, N_ * sizeof(double));
  // A bin without a frequency plays the bin below it (bin 0 is never replaced).
  for (uint32_t i = 0; i < bins_; ++i) {
    float f = frequencies[i];
    float m = magnitudes[i];
    if (i > 0 && (f == 0.0f || std::isnan(f))) {
      f = frequencyCopy_[i - 1];
      m = magnitudeCopy_[i - 1];
    }
    frequencyCopy_[i] = f;
    magnitudeCopy_[i] = m;
  }
  const float* table = waveTables65536[size_t(waveType_.load(std::memory_order_relaxed))].data();
  const float step = getDSPInfo()->tableStep65536Float;
  uint32_t active = 0;
  for (uint32_t i = 0; i < bins_; ++i) {
    if (!(double(magnitudeCopy_[i]) > kSilentMagnitude)) continue;
    increments_[i] = phaseIncrement(frequencyCopy_[i], step);
    activeBins_[active++] = i;
  }
  // Four oscillators at a time touch the frame once per sample. They are added in increasing bin
  // order, as one bin after the other would add them.
  uint32_t a = 0;
  for (; a + 4 <= active; a += 4) {
    const uint32_t* bin = activeBins_ + a;
    const float m0 = magnitudeCopy_[bin[0]], m1 = magnitudeCopy_[bin[1]],
                m2 = magnitudeCopy_[bin[2]], m3 = magnitudeCopy_[bin[3]];
    const uint16_t d0 = uint16_t(increments_[bin[0]]), d1 = uint16_t(increments_[bin[1]]),
                   d2 = uint16_t(increments_[bin[2]]), d3 = uint16_t(increments_[bin[3]]);
    uint16_t p0 = phases_[bin[0]], p1 = phases_[bin[1]], p2 = phases_[bin[2]],
             p3 = phases_[bin[3]];
    auto run = [&](uint32_t from, uint32_t to) {
      for (uint32_t k = from; k < to; ++k) {
        p0 = uint16_t(p0 + d0);
        p1 = uint16_t(p1 + d1);
        p2 = uint16_t(p2 + d2);
        p3 = uint16_t(p3 + d3);
        frame[k] = (((frame[k] + double(m0 * table[p0])) + double(m1 * table[p1])) +
                    double(m2 * table[p2])) +
                   double(m3 * table[p3]);
      }
    };
    run(0, hop_);
    // The next frame starts one hop later in the output: its oscillators go on from here, so
    // overlapping frames play in phase.
    phases_[bin[0]] = p0, phases_[bin[1]] = p1, phases_[bin[2]] = p2, phases_[bin[3]] = p3;
    run(hop_, N_);
  }
  for (; a < active; ++a) {
    const uint32_t i = activeBins_[a];
    const float m = magnitudeCopy_[i];
    const uint16_t delta = uint16_t(increments_[i]);
    uint16_t phase = phases_[i];
    for (uint32_t k = 0; k < hop_; ++k) {
      phase = uint16_t(phase + delta);
      frame[k] += double(m * table[phase]);
    }
    phases_[i] = phase;
    for (uint32_t k = hop_; k < N_; ++k) {
      phase = uint16_t(phase + delta);
      frame[k] += double(m * table[phase]);
    }
  }
}

void SpectralResynthesizer::synthesizeFrames() {
  const DSPInfo& dsp = *getDSPInfo();
  // Right after a synchronisation: the output lags the synthesis by one hop.
  if (readIndex_ == 0) readIndex_ = N_ - hop_;
  const float* window =
      dsp.windowsFloat[size_t(windowType_.load(std::memory_order_relaxed))];
  for (uint32_t f = 0; f < dsp.framesPerBlock; ++f) {
    synthesizeFrame(magnitudeInput(0)[f], frequencyInput(0)[f], frame_);
    ++frameCounter_;
    for (uint32_t j = 0; j < N_; ++j) accumulator_[j] += double(window[j]) * frame_[j];
    if (writeIndex_ + hop_ > N_) writeIndex_ = 0;
    std::memcpy(ring_ + writeIndex_, accumulator_, hop_ * sizeof(double));
    writeIndex_ += hop_;
    // The tail refills with zeros from the untouched upper half.
    std::memmove(accumulator_, accumulator_ + hop_, N_ * sizeof(double));
    if (frameCounter_ == overlap_) writeIndex_ = frameCounter_ = 0;
  }
}

void SpectralResynthesizer::process() {
  lastProcessed_ = tickStamp_;
  const uint32_t B = getDSPInfo()->bufferSize;
  double* out = sampleOutput(0);
  if (!buffersReady()) {
    std::memset(out, 0, B * sizeof(double));
    return;
  }
  if ((syncedThisCycle_ || running_) && frameDue_) synthesizeFrames();
  syncedThisCycle_ = frameDue_ = false;
  for (uint32_t i = 0; i < B; ++i) {
    if (readIndex_ >= N_) readIndex_ = 0;
    out[i] = ring_[readIndex_++];
  }
}

}  // namespace korvane
