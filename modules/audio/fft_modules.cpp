/*
 * Turns audio into per-bin magnitude and frequency frames and back, keeping sliding buffers that
 * outlast a single block. In a cycle the pre-clock tick handles a reset, detects a skipped cycle
 * and lets onTick() start a run or mark a frame as due. process() then acts on those flags and
 * records tickStamp_ in lastProcessed_, which the next tick compares with its own stamp. Analysis
 * and synthesis share sign, phase and scaling conventions, so a change to one side needs the
 * matching change on the other.
 */
#include "modules/audio/fft_modules.h"

#include <cmath>
#include <cstring>

#include "engine/zimble_instance.h"
#include "model/dsp_buffers.h"
#include "model/vector_kernels.h"

namespace korvane {

namespace {

template <typename T>
T* zeroed(size_t count) {
  T* p = alignedAllocArray<T>(count);
  if (p != nullptr) std::memset(p, 0, count * sizeof(T));
  return p;
}

template <typename T>
void freeAligned(T*& p) {
  alignedFreeIfSet(p);
  p = nullptr;
}

constexpr double kTwoPi = 2.0 * M_PI;

}  // namespace

// ---- shared ----

SpectralModule::SpectralModule() {
  Parameter* window = insertParameter(new Parameter(this, 0, "Window Type", 3.0, 3, true, "", 0,
                                                    0.0, 4.0, 1.0, kScalingLinear, ""));
  window->addChoices({"Rectangular", "Bartlett", "Hamming", "Hanning", "Blackman"});
  reset_ = insertParameter(new Parameter(this, 1, "Reset", false, 6, true, kScalingLinear));
  reset_->setSaveable(false);
  reset_->setStrictThreshold(true);
}

// A virtual freeBuffers() call from this destructor could not reach the derived override, so FFT
// and iFFT free their buffers in their own destructors.
SpectralModule::~SpectralModule() {
  registration_.detach();
  alignedFreeIfSet(scratch_);
}

// Looks for a transform of exactly N_ points in the DSP info, then in the instance, and otherwise
// uses an own one. With N_ = 2048 and O_ = 4 the hop H_ is 512; an overlap of 0 counts as 1, and
// H_ stays at least 1, so the modulo by H_ in iFFT::onTick() is defined.
void SpectralModule::takeTransform() {
  const DSPInfo& dsp = *getDSPInfo();
  N_ = dsp.fftSize;
  O_ = dsp.fftOverlap > 0 ? dsp.fftOverlap : 1;
  H_ = N_ / O_ > 0 ? N_ / O_ : 1;
  fft_ = nullptr;
  if (dsp.fft != nullptr && uint32_t(dsp.fft->getLength()) == N_) fft_ = dsp.fft;
  if (fft_ == nullptr)
    if (auto* instance = dynamic_cast<ZimbleInstance*>(getContext()))
      if (FFTReal* shared = instance->getFFT(); shared && uint32_t(shared->getLength()) == N_)
        fft_ = shared;
  if (fft_ == nullptr) {
    // No shared transform of this size (a module outside a running board):
    // keep one of our own.
    if (!ownFFT_ || uint32_t(ownFFT_->getLength()) != N_)
      ownFFT_ = std::make_unique<FFTReal>(int32_t(N_));
    fft_ = ownFFT_.get();
  }
  alignedFreeIfSet(scratch_);
  scratch_ = fft_->allocScratchDouble();
}

const float* SpectralModule::window() const {
  int type = windowType();
  if (type < 0 || type >= kWindowKindCount) type = kWindowHanning;
  return getDSPInfo()->windowsFloat[type];
}

void SpectralModule::initialize() {
  registration_.attach(*this);
  takeTransform();
  allocateBuffers();
}

void SpectralModule::preDSPInfoChanged() {
  alignedFreeIfSet(scratch_);
  scratch_ = nullptr;
  registration_.beforeChange(*this);
}

void SpectralModule::dspSettingsChanged() {
  // Allocation has to follow takeTransform(), since the sizes derive from N_. In between the
  // pointers are null, so clearHistory() skips its memsets instead of applying the new N_ to old
  // arrays.
  freeBuffers();
  takeTransform();
  registration_.afterChange(*this);
  allocateBuffers();
  lastProcessed_ = 0;
}

void SpectralModule::start() {
  Zimble::start();
  clearHistory();
}

void SpectralModule::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    int32_t type = kWindowHanning;
    if (Parameter* p = getParameter(0)) p->getValue(type);
    if (type < 0 || type >= kWindowKindCount) type = kWindowHanning;
    windowType_.store(type, std::memory_order_relaxed);
  }
  // kParamAll is not accepted here, so a bulk update refreshes the window type but requests no
  // reset.
  if (id == 1) {
    bool on = false;
    if (Parameter* p = getParameter(1)) p->getValue(on);
    resetPending_.store(on, std::memory_order_release);
  }
}

void SpectralModule::tick(uint64_t stamp, bool isPre) {
  if (!isPre) return;
  tickStamp_ = int64_t(stamp);
  // The exchange takes each request once. The tick then carries on, so a reset that falls on a
  // multiple of N_ can start a new run in this same cycle.
  if (resetPending_.exchange(false, std::memory_order_acq_rel)) {
    setParameterBool(reset_, false);
    clearHistory();
  }
  const int64_t blockSize = int64_t(getDSPInfo()->bufferSize);
  // With blocks of 512, stamp 1536 after a process() at 1024 differs by 512 and passes; after one
  // at 512 it differs by 1024, so a running history is dropped and onTick() is skipped.
  if (int64_t(stamp) - lastProcessed_ > blockSize) {
    // Not pulled in the previous cycle: the history no longer follows the signal.
    if (running_) clearHistory();
    return;
  }
  onTick(stamp);
}

// ---- FFT ----

FFT::FFT() {
  setTypeId(kTypeId);
  setTypeName("FFT");
  setName("FFT");
  setPortCounts(PortKind::Sample, 1, 0);
  setPortCounts(PortKind::Frequency, 0, 1);
  setPortCounts(PortKind::Magnitude, 0, 1);
}

FFT::~FFT() {
  leaveClock();
  freeBuffers();
}

void FFT::allocateBuffers() {
  input_ = zeroed<double>(N_);
  windowed_ = zeroed<double>(N_);
  spectrum_ = zeroed<double>(N_);
  previousPhase_ = zeroed<double>(N_ / 2 + 1);
  writePosition_ = 0;
  frameCount_ = 0;
  armed_ = running_ = false;
}

void FFT::freeBuffers() {
  freeAligned(input_);
  freeAligned(windowed_);
  freeAligned(spectrum_);
  freeAligned(previousPhase_);
}

void FFT::clearHistory() {
  if (input_ != nullptr) std::memset(input_, 0, N_ * sizeof(double));
  if (previousPhase_ != nullptr) std::memset(previousPhase_, 0, (N_ / 2 + 1) * sizeof(double));
  writePosition_ = 0;
  frameCount_ = 0;
  armed_ = running_ = false;
}

void FFT::onTick(uint64_t stamp) {
  // With N_ = 2048 and blocks of 512, a history cleared at stamp 2560 waits until 4096 for its
  // next run. input_ is not cleared here, so consecutive runs still overlap.
  if (!armed_ && stamp % N_ == 0) {
    armed_ = running_ = true;
    writePosition_ = 0;
    frameCount_ = 0;
  }
}

void FFT::channelConnectionChanged(int side, uint32_t port, bool disconnected) {
  if (!disconnected) return;
  if (side == kSideInput || !isPortConnected(kSideOutput, port == 0 ? 1 : 0)) clearHistory();
}

void FFT::analyseFrame(uint32_t frame) {
  // The single-precision window widened, then the frame times it (N_ is a power of two of at
  // least 32, so the kernel's groups of four end with the frame).
  const float* w = window();
  for (uint32_t j = 0; j < N_; ++j) windowed_[j] = double(w[j]);
  multiplyDoubleVectors(windowed_, input_, windowed_, N_);
  fft_->doFFT(spectrum_, windowed_, scratch_);
  const uint32_t half = N_ / 2;
  const double sr = double(float(getDSPInfo()->sampleRate));
  float* magnitude = magnitudeOutput(0)[frame];
  float* frequency = frequencyOutput(0)[frame];
  // Phase advance per hop and per bin number of a sine at the bin's centre: with N_ = 2048 and H_
  // = 512 it is pi/2, so bin 3 expects 3pi/2.
  const double expected = kTwoPi * double(H_) / double(N_);
  for (uint32_t k = 0; k < half; ++k) {
    const double re = spectrum_[k];
    // The upper half of the spectrum holds negated imaginary parts; iFFT writes them with the same
    // sign.
    const double im = -spectrum_[half + k];  // bin 0: the Nyquist term
    const double mag = 2.0 * std::sqrt(re * re + im * im) / double(N_);
    const double phase = std::atan2(im, re);
    const double d = phase - previousPhase_[k] - double(k) * expected;
    previousPhase_[k] = phase;
    double qd = std::nearbyint(d / M_PI);
    if (!std::isfinite(qd)) qd = 0.0;
    int64_t q = int64_t(qd);
    if (q & 1) q += q >= 0 ? 1 : -1;
    const double dev = d - double(q) * M_PI;
    magnitude[k] = float(mag);
    // The factor O_ / 2pi turns phase per hop into a fraction of a bin. For bin 10, dev = pi/4 and
    // O_ = 4 give 10.5 bins, about 246.09 Hz at 48000 Hz and N_ = 2048.
    frequency[k] = float((double(k) + dev * double(O_) / kTwoPi) * sr / double(N_));
  }
  // When O_ divides N_, O_ hops cover N_ samples, so the run ends where onTick() can start the
  // next one.
  if (++frameCount_ == O_) running_ = false;
}

void FFT::process() {
  lastProcessed_ = tickStamp_;
  if ((armed_ || running_) && input_ != nullptr && fft_ != nullptr) {
    const uint32_t B = getDSPInfo()->bufferSize;
    const uint32_t frames = getDSPInfo()->framesPerBlock;
    const uint32_t K = N_ - H_;
    const double* in = sampleInput(0);
    uint32_t frame = 0;
    // A new run writes behind the K samples kept from before, so its first frame is complete after
    // H_ samples instead of N_.
    if (writePosition_ == 0) writePosition_ = K;
    for (uint32_t i = 0; i < B; ++i) {
      input_[writePosition_++] = in[i];
      if (writePosition_ >= N_) {
        if (frame < frames) analyseFrame(frame++);
        std::memmove(input_, input_ + H_, K * sizeof(double));
        writePosition_ = K;
      }
    }
  }
  armed_ = false;
}

// ---- iFFT ----

iFFT::iFFT() {
  setTypeId(kTypeId);
  setTypeName("iFFT");
  setName("iFFT");
  setPortCounts(PortKind::Frequency, 1, 0);
  setPortCounts(PortKind::Magnitude, 1, 0);
  setPortCounts(PortKind::Sample, 0, 1);
}

iFFT::~iFFT() {
  leaveClock();
  freeBuffers();
}

void iFFT::allocateBuffers() {
  magnitudes_ = zeroed<float>(N_);
  frequencies_ = zeroed<float>(N_);
  phase_ = zeroed<double>(N_ / 2 + 1);
  spectrum_ = zeroed<double>(N_);
  time_ = zeroed<double>(N_);
  accumulator_ = zeroed<double>(2 * size_t(N_));
  ring_ = zeroed<double>(N_);
  readPosition_ = writePosition_ = frameCount_ = 0;
  armed_ = running_ = frameDue_ = false;
}

void iFFT::freeBuffers() {
  freeAligned(magnitudes_);
  freeAligned(frequencies_);
  freeAligned(phase_);
  freeAligned(spectrum_);
  freeAligned(time_);
  freeAligned(accumulator_);
  freeAligned(ring_);
}

void iFFT::clearHistory() {
  if (phase_ != nullptr) std::memset(phase_, 0, (N_ / 2 + 1) * sizeof(double));
  if (accumulator_ != nullptr) std::memset(accumulator_, 0, 2 * size_t(N_) * sizeof(double));
  if (ring_ != nullptr) std::memset(ring_, 0, N_ * sizeof(double));
  if (time_ != nullptr) std::memset(time_, 0, N_ * sizeof(double));
  readPosition_ = writePosition_ = frameCount_ = 0;
  armed_ = running_ = frameDue_ = false;
}

void iFFT::onTick(uint64_t stamp) {
  // Unlike FFT, a run restarts here at every multiple of N_ and rewinds both ring positions
  // together, so reading begins where writing does.
  if (stamp % N_ == 0) {
    running_ = armed_ = true;
    readPosition_ = writePosition_ = frameCount_ = 0;
    frameDue_ = true;
  } else if (stamp % H_ == 0 && running_) {
    frameDue_ = true;
  }
}

void iFFT::channelConnectionChanged(int side, uint32_t port, bool disconnected) {
  if (!disconnected) return;
  if (side == kSideOutput || !isPortConnected(kSideInput, port == 0 ? 1 : 0)) clearHistory();
}

void iFFT::synthesiseFrame(uint32_t frame) {
  const uint32_t half = N_ / 2;
  // N_ and its half are multiples of four: the kernels' groups end with the arrays.
  clearFloatVector(magnitudes_, N_);
  clearFloatVector(frequencies_, N_);
  copyFloatVector(magnitudes_, magnitudeInput(0)[frame], half);
  copyFloatVector(frequencies_, frequencyInput(0)[frame], half);
  // Starting at 1 spares bin 0, whose own centre is 0 Hz; in the other bins a frequency of exactly
  // 0 mutes the bin.
  for (uint32_t k = 1; k < half; ++k)
    if (frequencies_[k] == 0.0f || std::isnan(frequencies_[k])) magnitudes_[k] = 0.0f;
  ++frameCount_;
  const float sr = float(getDSPInfo()->sampleRate);
  const double binWidth = double(sr / float(N_));
  const double expected = kTwoPi * double(H_) / double(N_);
  for (uint32_t k = 0; k < half; ++k) {
    const double amplitude = double(float(N_) * magnitudes_[k]);
    // Inverts the FFT formula: 246.09 Hz with bins of 23.4375 Hz is half a bin above bin 10, and
    // with O_ = 4 that adds pi/4 to the expected advance.
    const double deviation = (double(frequencies_[k]) - double(k) * binWidth) / binWidth;
    phase_[k] += deviation * kTwoPi / double(O_) + double(k) * expected;
    spectrum_[k] = amplitude * std::cos(phase_[k]);
    spectrum_[half + k] = -amplitude * std::sin(phase_[k]);
  }
  fft_->doIFFT(spectrum_, time_, scratch_);
  fft_->rescale(time_);
  const double scale = double(2.0f / float(O_));
  const float* w = window();
  for (uint32_t j = 0; j < N_; ++j) accumulator_[j] += scale * time_[j] * double(w[j]);
  if (writePosition_ + H_ > N_) writePosition_ = 0;
  // No later frame can reach the first H_ accumulated samples, so they leave for the ring. The
  // rest shifts down, and the freed tail is zeroed for the frames to come.
  std::memcpy(ring_ + writePosition_, accumulator_, H_ * sizeof(double));
  writePosition_ += H_;
  std::memmove(accumulator_, accumulator_ + H_, (2 * size_t(N_) - H_) * sizeof(double));
  std::memset(accumulator_ + 2 * size_t(N_) - H_, 0, H_ * sizeof(double));
  if (frameCount_ == O_) writePosition_ = frameCount_ = 0;
}

void iFFT::process() {
  lastProcessed_ = tickStamp_;
  const DSPInfo& dsp = *getDSPInfo();
  double* out = sampleOutput(0);
  if (ring_ == nullptr || fft_ == nullptr) {
    std::memset(out, 0, dsp.bufferSize * sizeof(double));
    return;
  }
  if ((running_ || armed_) && frameDue_)
    for (uint32_t f = 0; f < dsp.framesPerBlock; ++f) synthesiseFrame(f);
  // frameDue_ lasts one cycle; blocks that fall between hops just read on from the ring.
  armed_ = frameDue_ = false;
  for (uint32_t i = 0; i < dsp.bufferSize; ++i) {
    if (readPosition_ >= N_) readPosition_ = 0;
    out[i] = ring_[readPosition_++];
  }
}

}  // namespace korvane
