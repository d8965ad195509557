#include "modules/audiofile/vandrio_looper.h"

#include <algorithm>
#include <cmath>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/sync.h"
#include "modules/audiofile/basic_audio_file_player.h"

namespace korvane {

namespace {

constexpr int32_t kLooperShortcutControl = 8;
constexpr double kLooperMaxAmplitude = 3.1622776601683795;  // +10 dB

}  // namespace

AudioFileLooper::AudioFileLooper() {
  setTypeId("com.korvane.AudioFileLooper");
  setTypeName("Vandrio Looper");
  setName(getTypeName());
  setPortCounts(PortKind::Sample, 0, 2);
  insertParameter(choice_.createParameter(this, kAudioFile, "Audio File"));
  Parameter* shortcut = insertParameter(new Parameter(this, kShortcut, "MediaPool Shortcut", 0.0,
                                                      kLooperShortcutControl, false, "", 3, 0.0,
                                                      1.0, 0.01, kScalingLinear, ""));
  shortcut->setSecondExposed(true);
  insertParameter(new Parameter(this, kSpeed, "Speed", 1.0, kControlSlider, true, "x", 3, -2.0, 2.0,
                                0.01, kScalingLinear, ""));
  amplitudeParameter_ =
      insertParameter(new Parameter(this, kAmplitude, "Amplitude", 1.0, kControlSlider, true, "dB",
                                    3, 0.0, kLooperMaxAmplitude, 0.1, kScalingGain, ""));
  Parameter* interpolation =
      insertParameter(new Parameter(this, kInterpolation, "Interpolation", 5.0, kControlChoice,
                                    true, "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""));
  interpolation->addChoices({"Truncation", "Rounding", "2-point linear", "4-point spline4",
                             "4-point hermite", "6-point spline"});
  setFlags(getFlags() | kFlagSyncFollower);
  MediaPool::instance()->addListener(this, kMediaAudio);
}

AudioFileLooper::~AudioFileLooper() {
  idle_.detach();
  MediaPool::instance()->removeListener(this, kMediaAudio);
}

double AudioFileLooper::engineRate() const {
  const DSPInfo* dsp = getDSPInfo();
  return dsp != nullptr ? dsp->sampleRate : 0.0;
}

void AudioFileLooper::initialize() { idle_.attach(getContext()); }

// Audio is stopped here; the hold only keeps the idle tick out.
void AudioFileLooper::dspSettingsChanged() {
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kIdle);
  if (!hold.held()) return;
  if (hold.changed()) {
    takeFile(choice_.current());
  } else if (left_ != nullptr && engineRate() > 0.0) {
    rateRatio_ = fileRate_ / engineRate();
  }
}

void AudioFileLooper::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  if (id == kAudioFile || all) selected_.store(choice_.choose(), std::memory_order_release);
  // The speed is kept whatever the sync state; the render ignores it while synced.
  if (id == kSpeed || all) {
    double value = 1.0;
    if (Parameter* p = getParameter(kSpeed)) p->getValue(value);
    speed_.store(value, std::memory_order_relaxed);
  }
  if (id == kInterpolation || all) {
    int32_t value = 5;
    if (Parameter* p = getParameter(kInterpolation)) p->getValue(value);
    interpolation_.store(value, std::memory_order_relaxed);
  }
}

void AudioFileLooper::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (kind == kMediaAudio) choice_.mediaAdded(name);
}

void AudioFileLooper::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind == kMediaAudio) choice_.mediaRemoved(name);
}

// A choice made while the module is not pulled takes effect here; the render and this tick
// never commit at once (each only tries the choice).
void AudioFileLooper::onNonGuiIdle() {
  if (!choice_.idleMayCommit(*this)) return;
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kIdle);
  if (hold.held() && hold.changed()) takeFile(choice_.current());
}

// Runs inside a hold that committed a new file (or none). The play position keeps its place
// relative to the file's length.
void AudioFileLooper::takeFile(KxAudioFile* file) {
  commits_.fetch_add(1, std::memory_order_acq_rel);
  const bool loopable = file != nullptr && file->frameCount() >= 2;
  if (!loopable) {
    left_ = right_ = nullptr;
    hasFile_.store(false, std::memory_order_release);
    return;
  }
  loopStart_ = 0.0;
  loopEnd_ = double(file->frameCount()) - 1.0;
  factor_ = 1.0 / loopEnd_;
  position_ = loopEnd_ * normalised_;
  left_ = file->channelData(0);
  right_ = file->channelCount() > 1 ? file->channelData(1) : nullptr;
  fileRate_ = double(file->sampleRate());
  const double engine = engineRate();
  rateRatio_ = engine > 0.0 ? fileRate_ / engine : 1.0;
  hasFile_.store(true, std::memory_order_release);
}

void AudioFileLooper::silence(uint32_t frames) {
  std::fill(sampleOutput(0), sampleOutput(0) + frames, 0.0);
  std::fill(sampleOutput(1), sampleOutput(1) + frames, 0.0);
}

void AudioFileLooper::process() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  const uint32_t n = dsp->bufferSize;
  // A real value is one atomic: read without the parameter lock.
  double target = amplitude_;
  amplitudeParameter_->getValue(target);
  const double amplitudeStep = n > 0 ? (target - amplitude_) / double(n) : 0.0;
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kRender);
  if (!hold.held()) {
    // The idle tick is committing a file at this moment: one silent block.
    silence(n);
    return;
  }
  if (hold.changed()) takeFile(choice_.current());

  // A record counts once its source has filled it for a block (validation stores the rate).
  const TransportInfo* t = getSyncSource() != nullptr ? getTransport() : nullptr;
  const bool synced = t != nullptr && t->sampleRate > 0.0 && left_ != nullptr;
  bool playing = true;
  int64_t barAt = -1;
  double step = rateRatio_ * speed_.load(std::memory_order_relaxed);
  if (synced) {
    playing = t->playing == 1;
    if (t->samplesToNextBar <= int32_t(n)) barAt = t->samplesToNextBar;
    // The whole file spans four quarter notes at the source's tempo.
    step = (loopEnd_ - loopStart_) / (240.0 / t->tempo * dsp->sampleRate);
  }
  if (!std::isfinite(step)) step = 0.0;  // a position that is not a number reads nothing

  double* outL = sampleOutput(0);
  double* outR = sampleOutput(1);
  if (!(selected_.load(std::memory_order_acquire) && playing && left_ != nullptr)) {
    silence(n);
    position_ = 0.0;
    normalised_ = 0.0;
    return;
  }
  const int interpolation = interpolation_.load(std::memory_order_relaxed);
  double x = position_;
  double amplitude = amplitude_;
  for (uint32_t i = 0; i < n; ++i) {
    // Forwards past the end wraps to the start, backwards past the start to the end. A position
    // outside the file on the other side (left there by a step in the other direction, and
    // scaled up by a switch to a longer file) re-enters the same way, so no read leaves the file.
    const bool outside = x > loopEnd_ || x < loopStart_;
    if (int64_t(i) == barAt || (step > 0.0 && outside)) {
      x = loopStart_;
    } else if (outside) {
      x = loopEnd_;
    }
    const double l = basicAudioFilePlayerRead(interpolation, left_, x);
    const double r = right_ != nullptr ? basicAudioFilePlayerRead(interpolation, right_, x) : l;
    outL[i] = l * amplitude;
    outR[i] = r * amplitude;
    x += step;
    amplitude += amplitudeStep;
  }
  position_ = x;
  normalised_ = x * factor_;
  // The new amplitude holds exactly from the next block on.
  amplitude_ = target;
}

}  // namespace korvane
