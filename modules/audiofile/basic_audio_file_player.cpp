/*
 * Renders one sample at a time by reading a pool file's channel data at the position input,
 * interpolating it and scaling it by the amplitude input. A file gets there in two ways: variant 1
 * commits its choice at the start of process() or on the idle tick, under a hold both must win,
 * while variant 2 selects by index inside the sample loop. Both end in mapChannels(), which caches
 * channel pointers, frame count and rate for renderBlock(). Any change of file must therefore
 * remap before the next read.
 */
#include "modules/audiofile/basic_audio_file_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/parameter_range.h"

namespace korvane {

namespace {

constexpr int32_t kBasicPlayerShortcutControl = 8;
// 1/24 as single precision, used as a 64-bit float.
constexpr double kBasicPlayerSpline6Scale = 0.0416666679084301;
// Room for the pool path of variant 2's file, so that taking a file does not allocate.
constexpr size_t kBasicPlayerPathReserve = 4096;

// The lower bound of 2 lets mapChannels() write slot 1 for a mono file; the upper bound keeps
// every output inside channels_.
unsigned basicPlayerOutputs(unsigned n) { return std::clamp(n, 2u, 8u); }

// Two outputs carry no suffix: (false, 2) gives "com.korvane.BasicAudioFilePlayer", (true, 4)
// gives "com.korvane.BasicAudioFilePlayer2_4".
std::string basicPlayerTypeId(bool variant2, unsigned n) {
  std::string id =
      variant2 ? "com.korvane.BasicAudioFilePlayer2" : "com.korvane.BasicAudioFilePlayer";
  if (n > 2) id += "_" + std::to_string(n);
  return id;
}

}  // namespace

// Nothing is bounds-checked. In a file of N >= 3 frames, a position in the last frame makes the
// linear read touch x[N], the 4-point reads x[N + 1] and the 6-point read x[N + 2], so the channel
// data must be readable that far.
double basicAudioFilePlayerRead(int interpolation, const double* x, double p) {
  switch (interpolation) {
    case 0:
      return x[int64_t(p)];
    case 1:
      return x[int64_t(std::floor(p + 0.5))];
    case 2: {
      const int64_t i = int64_t(p);
      const double t = p - double(i);
      return x[i] + (x[i + 1] - x[i]) * t;
    }
    case 3:
    case 4: {
      // x[i - 1] needs i >= 1, so p = 0.4 becomes q = 1, t = 0 and returns x[1].
      const double q = std::max(p, 1.0);
      const int64_t i = int64_t(q);
      const double t = q - double(i);
      const double a = x[i - 1], b = x[i], c = x[i + 1], d = x[i + 2];
      if (interpolation == 3) {
        return b + 0.5 * t *
                       ((c - a) +
                        t * ((c - 2.0 * b + a) + t * (9.0 * (c - b) + 3.0 * (a - d) +
                                                      t * (15.0 * (b - c) + 5.0 * (d - a) +
                                                           t * (6.0 * (c - b) + 2.0 * (a - d))))));
      }
      return b + t * ((c - a) / 2.0 + t * ((a - 2.5 * b + 2.0 * c - 0.5 * d) +
                                           t * (1.5 * (b - c) + 0.5 * (d - a))));
    }
    case 5: {
      const double q = std::max(p, 2.0);
      const int64_t i = int64_t(q);
      const double t = q - double(i);
      const double u = x[i - 2], a = x[i - 1], b = x[i], c = x[i + 1], d = x[i + 2], e = x[i + 3];
      // At t = 0 this is exactly b; towards t = 1 the bracket approaches 24 * (c - b), which the
      // 1/24 scale turns into a curve arriving at c.
      return b +
             kBasicPlayerSpline6Scale * t *
                 (2.0 * (u - d) + 16.0 * (c - a) +
                  t * (16.0 * (c + a) - u - 30.0 * b - d +
                       t * (66.0 * c - 70.0 * b - 33.0 * d + 39.0 * a + 7.0 * e - 9.0 * u +
                            t * (126.0 * b - 124.0 * c + 61.0 * d - 64.0 * a - 12.0 * e + 13.0 * u +
                                 t * (25.0 * (a - d) + 50.0 * (c - b) + 5.0 * (e - u))))));
    }
    default:
      return 0.0;
  }
}

// firstInput_ is computed from variant2_, so variant2_ must stay declared before it.
BasicAudioFilePlayer::BasicAudioFilePlayer(int variant, unsigned outputs)
    : variant2_(variant == 1),
      outputCount_(basicPlayerOutputs(outputs)),
      firstInput_(variant2_ ? 1u : 0u) {
  setTypeId(basicPlayerTypeId(variant2_, outputCount_));
  setTypeName(variant2_ ? "Basic Audio File Player 2" : "Basic Audio File Player");
  setName(getTypeName());
  // Variant 1 with two outputs has 4 inputs and 4 outputs; variant 2 with eight has 5 and 10.
  setPortCounts(PortKind::Sample, firstInput_ + 4, outputCount_ + 2);
  indexedPath_.reserve(kBasicPlayerPathReserve);
  if (!variant2_) insertParameter(choice_.createParameter(this, kAudioFile, "Audio File"));
  Parameter* shortcut = insertParameter(new Parameter(this, kShortcut, "MediaPool Shortcut", 0.0,
                                                      kBasicPlayerShortcutControl, false, "", 3,
                                                      0.0, 1.0, 0.01, kScalingLinear, ""));
  shortcut->setSecondExposed(true);
  Parameter* interpolation =
      insertParameter(new Parameter(this, kInterpolation, "Interpolation", 5.0, kControlChoice,
                                    true, "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""));
  // The order must match the cases of basicAudioFilePlayerRead(), since the chosen position is
  // passed to it as the mode.
  interpolation->addChoices({"Truncation", "Rounding", "2-point linear", "4-point spline4",
                             "4-point hermite", "6-point spline"});
  MediaPool::instance()->addListener(this, kMediaAudio);
}

// The idle tick and the pool listener go first, so neither calls into a module being torn down;
// then the reference taken by selectIndex() is given back.
BasicAudioFilePlayer::~BasicAudioFilePlayer() {
  idle_.detach();
  MediaPool::instance()->removeListener(this, kMediaAudio);
  if (indexedFile_ != nullptr) MediaPool::instance()->removeRef(indexedFile_->fileName());
  indexedFile_ = nullptr;
}

double BasicAudioFilePlayer::engineRate() const {
  const DSPInfo* dsp = getDSPInfo();
  return dsp != nullptr ? dsp->sampleRate : 0.0;
}

// Variant 2 needs no idle tick, because it changes files only in the sample loop.
void BasicAudioFilePlayer::initialize() {
  fileRate_ = engineRate();
  if (!variant2_) idle_.attach(getContext());
}

// With a file present fileRate_ belongs to that file, so a new engine rate must not overwrite it.
void BasicAudioFilePlayer::dspSettingsChanged() {
  const bool haveFile = variant2_ ? indexedFile_ != nullptr : choice_.current() != nullptr;
  if (!haveFile) fileRate_ = engineRate();
}

void BasicAudioFilePlayer::describePorts() {
  // The running index shifts the names by one in variant 2; their order must match the inputs
  // renderBlock() reads from firstInput_ on.
  uint32_t in = 0;
  if (variant2_) setPortName(kSideInput, in++, "Audio File index [0, # of files in MediaPool]");
  setPortName(kSideInput, in++, "Play Trigger");
  setPortName(kSideInput, in++, "Play Gate");
  setPortName(kSideInput, in++, "Play Position [0, (# of samples in file-1)]");
  setPortName(kSideInput, in++, "Play Amplitude");
  if (outputCount_ == 2) {
    setPortName(kSideOutput, 0, "Audio Output L");
    setPortName(kSideOutput, 1, "Audio Output R");
  }
  setPortName(kSideOutput, outputCount_, "# of samples in audio file");
  setPortName(kSideOutput, outputCount_ + 1, "Sample rate of audio file");
}

void BasicAudioFilePlayer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (!variant2_ && (id == kAudioFile || id == kParamAll)) {
    // The release store pairs with the acquire load in process().
    loaded_.store(choice_.choose(), std::memory_order_release);
  }
  if (id == kInterpolation || id == kParamAll) {
    int32_t value = 5;
    if (Parameter* p = getParameter(kInterpolation)) p->getValue(value);
    interpolation_.store(value, std::memory_order_relaxed);
  }
}

void BasicAudioFilePlayer::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (!variant2_ && kind == kMediaAudio) choice_.mediaAdded(name);
}

void BasicAudioFilePlayer::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (!variant2_ && kind == kMediaAudio) choice_.mediaRemoved(name);
}

// A choice made while the module is not pulled takes effect here; the render and this tick
// never commit at once (each only tries the choice).
void BasicAudioFilePlayer::onNonGuiIdle() {
  if (variant2_ || !choice_.idleMayCommit(*this)) return;
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kIdle);
  // Mapping happens while the hold is kept, so a render cannot see half-filled channel pointers.
  if (hold.held() && hold.changed()) mapChannels(choice_.current());
}

// A null channel renders as silence, and zero frames keep renderBlock() from sounding at all.
void BasicAudioFilePlayer::clearChannels() {
  std::fill(std::begin(channels_), std::end(channels_), nullptr);
  frames_ = 0.0;
  fileRate_ = engineRate();
}

// Clearing first leaves surplus outputs null: a stereo file on four outputs fills slots 0 and 1
// and silences 2 and 3, while surplus file channels are ignored.
void BasicAudioFilePlayer::mapChannels(KxAudioFile* file) {
  clearChannels();
  if (file == nullptr) return;
  const unsigned fileChannels = file->channelCount();
  const unsigned shared = std::min(outputCount_, fileChannels);
  for (unsigned k = 0; k < shared; ++k) channels_[k] = file->channelData(k);
  // A mono file plays on the first two outputs only.
  if (fileChannels == 1) channels_[1] = channels_[0];
  frames_ = double(file->frameCount());
  fileRate_ = double(file->sampleRate());
}

// Until mapChannels() runs, channels_ still points into the released file, so no read may come
// between. The index is remembered even when no file was found, so the lookup is not repeated for
// each sample.
void BasicAudioFilePlayer::selectIndex(int32_t index) {
  MediaPool* pool = MediaPool::instance();
  if (indexedFile_ != nullptr) pool->removeRef(indexedFile_->fileName());
  indexedFile_ = index >= 0 ? pool->acquireAudioFileAt(unsigned(index), indexedPath_) : nullptr;
  mapChannels(indexedFile_);
  lastIndex_ = index;
}

void BasicAudioFilePlayer::process() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  const uint32_t B = dsp->bufferSize;
  if (variant2_) {
    renderBlock(B, false);
    return;
  }
  // The hold spans the whole block, which keeps the idle tick from remapping during the render.
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kRender);
  if (!hold.held()) {
    // The idle tick is committing a file at this moment: one silent block.
    for (unsigned k = 0; k < outputCount_; ++k) std::memset(sampleOutput(k), 0, B * sizeof(double));
    return;
  }
  if (hold.changed()) mapChannels(choice_.current());
  renderBlock(B, loaded_.load(std::memory_order_acquire));
}

// `loaded`: variant 1's choice names a pool file (variant 2 looks at its indexed file).
void BasicAudioFilePlayer::renderBlock(uint32_t frames, bool loaded) {
  const double* trigger = sampleInput(firstInput_);
  const double* gate = sampleInput(firstInput_ + 1);
  const double* position = sampleInput(firstInput_ + 2);
  const double* amplitude = sampleInput(firstInput_ + 3);
  const double* index = variant2_ ? sampleInput(0) : nullptr;
  double* frameOut = sampleOutput(outputCount_);
  double* rateOut = sampleOutput(outputCount_ + 1);
  const int interpolation = interpolation_.load(std::memory_order_relaxed);
  const double engine = engineRate();
  for (uint32_t s = 0; s < frames; ++s) {
    if (variant2_) {
      const double v = index[s];
      // Truncation toward zero; values no 32-bit index can hold select nothing.
      const int32_t idx = v > -2147483648.0 && v < 2147483648.0 ? int32_t(v) : -1;
      // The conversion above never yields INT32_MIN, the initial lastIndex_, so the first sample
      // always selects. An index of -0.5 truncates to 0, and a value that is not a number becomes
      // -1.
      if (idx != lastIndex_) selectIndex(idx);
    }
    const bool haveFile = variant2_ ? indexedFile_ != nullptr : loaded;
    // Variant 2 freezes the latch while it has no file; variant 1 keeps following gate and
    // trigger.
    if (haveFile || !variant2_) {
      // The negated test makes a gate that is not a number count as off. A trigger latches only
      // from 1 up to but excluding 2, with the gate on at the same sample.
      if (!(std::fabs(gate[s]) >= 1.0)) {
        latch_ = false;
      } else if (trigger[s] >= 1.0 && trigger[s] < 2.0) {
        latch_ = true;
      }
    }
    const bool sounding = haveFile && latch_ && frames_ >= 1.0;
    double p = position[s];
    if (sounding) {
      if (!(p >= 0.0)) p = 0.0;  // negative, or not a number
      // With 100 frames, 100 or more becomes 99, but 99.5 stays and interpolates past the last
      // frame.
      if (p >= frames_) p = frames_ - 1.0;
    }
    for (unsigned k = 0; k < outputCount_; ++k) {
      const double* x = channels_[k];
      sampleOutput(k)[s] = sounding && x != nullptr
                               ? basicAudioFilePlayerRead(interpolation, x, p) * amplitude[s]
                               : 0.0;
    }
    // Both values are reported whether or not the player is sounding.
    frameOut[s] = haveFile ? frames_ : 0.0;
    rateOut[s] = haveFile ? fileRate_ : engine;
  }
}

}  // namespace korvane
