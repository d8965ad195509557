/*
 * Plays a media-pool file through the grain engine, with parameter values passed on as atomics and
 * the file passed on by a choice object. parameterChanged stores values and makes choices; process
 * or the idle tick then commits a choice inside a hold, and takeFile points the engine at the new
 * samples. process reads the values once per block, fills the engine's block settings and renders.
 * Both committers must go through the hold, because the channel pointers and the frame count are
 * plain fields.
 */
#include "modules/audiofile/audio_file_granulator.h"

#include <algorithm>
#include <cmath>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/parameter_range.h"

namespace korvane {

namespace {

constexpr int32_t kGranulatorShortcutControl = 8;

// The integer part of a length in samples, kept within [0, 2^30] for values set outside the
// ranges.
int32_t granulatorSamples(double value) {
  // 1999.7 becomes 1999, and 5e9 becomes 1073741824, which still fits the int32. Negative values
  // and NaN fail the comparison and give 0.
  const double samples = std::trunc(value);
  return samples > 0.0 ? int32_t(std::min(samples, double(1 << 30))) : 0;
}

}  // namespace

SEGranYouL8::SEGranYouL8() {
  setTypeId("com.korvane.AudioFileGranulator");
  setTypeName("Audio File Granulator");
  setName(getTypeName());
  setPortCounts(PortKind::Sample, 0, 2);
  insertParameter(choice_.createParameter(this, kAudioFile, "Audio File"));
  Parameter* shortcut = insertParameter(new Parameter(this, kShortcut, "MediaPool Shortcut", 0.0,
                                                      kGranulatorShortcutControl, false, "", 3, 0.0,
                                                      1.0, 0.01, kScalingLinear, ""));
  shortcut->setSecondExposed(true);
  struct Row {
    const char* name;
    double value, min, max, step;
    int32_t precision;
  };
  // Rows are found by id minus kMinStatic, so their order must follow the ParameterId enum from
  // kMinStatic to kFade.
  static constexpr Row kRows[kParameterCount - kMinStatic] = {
      {"Min Static Length", 0.0, 0.0, 4000.0, 0.01, 0},
      {"Max Static Length", 2000.0, 0.0, 4000.0, 0.01, 0},
      {"Zero Percent", 0.5, 0.0, 1.0, 0.01, 3},
      {"Min Pitch", -2.0, -2.0, 2.0, 0.01, 3},
      {"Max Pitch", 0.0, -2.0, 2.0, 0.01, 3},
      {"Change Pitch", 0.005, 0.0, 0.01, 0.0001, 3},
      {"Stretch 1", 1.0, 0.0, 2.0, 0.01, 3},
      {"Stretch 2", 0.005, 0.0, 0.01, 0.0001, 3},
      {"Fade", 4000.0, 0.0, 4000.0, 1.0, 0},
  };
  // The file choice and the shortcut have no numeric value to keep; their entries are set to 0 so
  // that no atomic is left unset.
  for (int32_t id = 0; id < kMinStatic; ++id) values_[id].store(0.0, std::memory_order_relaxed);
  for (int32_t id = kMinStatic; id < kParameterCount; ++id) {
    const Row& row = kRows[id - kMinStatic];
    insertParameter(new Parameter(this, id, row.name, row.value, kControlSlider, true, "",
                                  row.precision, row.min, row.max, row.step, kScalingLinear, ""));
    values_[id].store(row.value, std::memory_order_relaxed);
  }
  // A bound of -1 is the state without a file, the same as takeFile sets for an unreadable one.
  engine_.setWrapBound(-1.0);
  // Matches the default of the Fade row, so the engine and the parameter agree before the first
  // change arrives.
  engine_.requestFade(kMaxFade);
  MediaPool::instance()->addListener(this, kMediaAudio);
}

SEGranYouL8::~SEGranYouL8() {
  // The idle registration and the pool's listener entry both point at this object, so they are
  // ended before its members are destroyed.
  idle_.detach();
  MediaPool::instance()->removeListener(this, kMediaAudio);
}

void SEGranYouL8::initialize() {
  // The table is sized for the top of the Fade range, 4000 samples, and the requested fade is then
  // applied before the first block.
  engine_.allocateTable(kMaxFade, kMaxFade);
  engine_.applyFade();
  idle_.attach(getContext());
}

// Copies one parameter into its atomic. Fade also goes to the engine as a request, because it
// shapes the crossfade table and is not part of the block settings.
void SEGranYouL8::takeParameter(int32_t id) {
  Parameter* p = getParameter(id);
  if (p == nullptr) return;
  double value = 0.0;
  p->getValue(value);
  values_[id].store(value, std::memory_order_relaxed);
  if (id == kFade) engine_.requestFade(granulatorSamples(value));
}

void SEGranYouL8::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kAudioFile || id == kParamAll) choice_.choose();
  if (id == kParamAll) {
    for (int32_t i = kMinStatic; i < kParameterCount; ++i) takeParameter(i);
  } else if (id >= kMinStatic && id < kParameterCount) {
    takeParameter(id);
  }
}

void SEGranYouL8::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (kind == kMediaAudio) choice_.mediaAdded(name);
}

void SEGranYouL8::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind == kMediaAudio) choice_.mediaRemoved(name);
}

// A choice made while the module is not pulled takes effect here; the render and this tick
// never commit at once (each only tries the choice).
void SEGranYouL8::onNonGuiIdle() {
  if (!choice_.idleMayCommit(*this)) return;
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kIdle);
  if (hold.held() && hold.changed()) takeFile(choice_.current());
}

// Runs inside a hold that committed a new file (or none).
void SEGranYouL8::takeFile(KxAudioFile* file) {
  // With two frames the wrap bound is 1, the smallest span that can be read; a single frame would
  // give 0.
  const bool readable = file != nullptr && file->frameCount() >= 2;
  if (readable) {
    left_ = file->channelData(0);
    // A mono file feeds both sides from the same samples, so rendering needs no separate mono
    // path.
    right_ = file->channelCount() > 1 ? file->channelData(1) : left_;
    frames_ = double(file->frameCount());
  } else {
    left_ = right_ = nullptr;
    frames_ = 0.0;
  }
  engine_.setWrapBound(readable ? frames_ - 1.0 : -1.0);
  // Running grains hold positions in the former file, which may be longer than the new one.
  engine_.resetGrains();
  hasFile_.store(readable, std::memory_order_release);
}

void SEGranYouL8::silence(uint32_t frames) {
  std::fill(sampleOutput(0), sampleOutput(0) + frames, 0.0);
  std::fill(sampleOutput(1), sampleOutput(1) + frames, 0.0);
}

void SEGranYouL8::process() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  const uint32_t block = dsp->bufferSize;
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kRender);
  if (!hold.held()) {
    // The idle tick is committing a file at this moment: one silent block.
    silence(block);
    return;
  }
  // A new choice must be taken before the null check, or this block would still judge and render
  // the former file.
  if (hold.changed()) takeFile(choice_.current());
  if (left_ == nullptr) {
    silence(block);
    return;
  }
  // The engine reads a run of atomics starting at Zero Percent, so the enum order from there on is
  // part of this call.
  GrainEngine::BlockSettings s = GrainEngine::fromValues(&values_[kZeroPercent]);
  // The two lengths go in as they were set; nothing here swaps them when the minimum is above the
  // maximum.
  s.staticA = granulatorSamples(values_[kMinStatic].load(std::memory_order_relaxed));
  s.staticB = granulatorSamples(values_[kMaxStatic].load(std::memory_order_relaxed));
  s.spanUnit = frames_;
  engine_.beginBlock(s);
  engine_.render(left_, right_, sampleOutput(0), sampleOutput(1), block);
}

}  // namespace korvane
