/*
 * Plays a region of a media-pool file as a loop, freely at its own tempo or locked to a sync
 * source's transport. Parameter changes edit the current settings and the selected file's entry in
 * a map, under a lock that the render only tries. process copies the settings, rebuilds a list of
 * audio and silence segments when something that shapes it has changed, and renders from a
 * position in quarter-note beats. Files are swapped only inside a hold, by process or the idle
 * tick. Gains travel apart from the settings, as atomic targets with a ramp request.
 */
#include "modules/audiofile/audio_file_looper2.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/sync.h"
#include "runtime/log.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {
// Null until a factory is set; createContainedGUI then falls back to the base class's panel.
std::atomic<AudioFileLooper2PanelFactory> gAudioFileLooper2Panel{nullptr};
}  // namespace

// The release store pairs with the acquire load in createContainedGUI, so whatever the factory
// relies on is visible before it is called.
void setAudioFileLooper2PanelFactory(AudioFileLooper2PanelFactory factory) {
  gAudioFileLooper2Panel.store(factory, std::memory_order_release);
}

ContainedGUI* AudioFileLooper2::createContainedGUI(void* parentWindow) {
  if (AudioFileLooper2PanelFactory make = gAudioFileLooper2Panel.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

namespace {

constexpr int32_t kLooper2ShortcutControl = 8;
constexpr double kMaxGain = 3.1622776601683795;  // +10 dB
// 256 samples at 44.1 kHz.
constexpr double kRampSeconds = 0.005804988662131519;
constexpr double kMarkerIntervalMs = 50.0;

// Stand-ins where a loaded numerator, denominator, beat count or loop would divide by zero.
int32_t layoutCount(int32_t v) { return v > 0 ? v : 4; }
// NaN fails the first test and infinity the second, so both give 4 beats, as zero and negative
// counts do.
double layoutBeats(double v) { return v > 0.0 && std::isfinite(v) ? v : 4.0; }

// A NaN or infinite gain becomes 0, because a bad value would otherwise spread through the ramp's
// running sums into every later sample.
float finiteGain(double v) { return std::isfinite(v) ? float(v) : 0.0f; }

// Decimal digits after leading blanks; 0 when there are none.
int32_t loopInfoInteger(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  // Text such as "12ab" gives 12, and "-5" gives 0 because the minus sign is not a digit. Capping
  // after each digit keeps the next multiplication by ten far from overflowing the int64, however
  // long the text is.
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return int32_t(value);
}

// Writes one number and its separator: 0.5 with "%f" becomes "0.500000;". Saved values are thus
// rounded to six decimals.
void appendField(std::string& out, const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  out += text;
  out += ';';
}

}  // namespace

// Builds the first settings of a file from the loop data it carries. The playback settings are the
// same for each file and match the parameter defaults; with no file the loop fields keep the
// struct's initial values.
FileLoopInfo FileLoopInfo::fromFile(KxAudioFile* file) {
  FileLoopInfo info;
  if (file != nullptr) {
    const AudioLoopInfo& loop = file->loopInfo();
    info.numerator = loop.timeSigNumerator;
    info.denominator = loop.timeSigDenominator;
    info.beats = loop.beats;
    info.tempo = loop.tempo;
    info.rootKey = uint8_t(loop.rootKey);
    info.loop = loop.loop ? 1 : 0;
    info.in = loop.loopStart;
    info.out = loop.loopEnd;
  }
  info.fileAmplitude = 1.0f;
  info.stretchType = 0;
  info.grainSize = 800.0f;
  info.meterAdaptation = 1;
  info.interpolation = 5;
  info.pitchShift = 0.0f;
  return info;
}

// Compares the fields that lead to a new segment list. Gain, interpolation, stretch, pitch and
// grain size are left out because they reach the sound by other paths, and meter adaptation
// because process checks it separately, only while synced.
bool FileLoopInfo::layoutDiffers(const FileLoopInfo& o) const {
  return numerator != o.numerator || denominator != o.denominator || beats != o.beats ||
         tempo != o.tempo || rootKey != o.rootKey || loop != o.loop || in != o.in || out != o.out;
}

// ---------------------------------------------------------------------------------------------
// Construction and lifetime

AudioFileLooper2::AudioFileLooper2() {
  setTypeId("com.korvane.AudioFileLooper2");
  setTypeName("Looper");
  setName(getTypeName());
  setPortCounts(PortKind::Sample, 0, 2);
  current_.rootKey = 255;
  // All three copies start equal, so the first comparisons in process see only real changes.
  applied_ = block_ = current_;
  MediaPool::instance()->addListener(this, kMediaAudio);

  insertParameter(choice_.createParameter(this, kAudioFile, "Audio File"));
  Parameter* shortcut = insertParameter(new Parameter(this, kShortcut, "MediaPool Shortcut", 0.0,
                                                      kLooper2ShortcutControl, false, "", 3, 0.0,
                                                      1.0, 0.01, kScalingLinear, ""));
  shortcut->setSecondExposed(true);
  auto real = [this](int32_t id, const char* name, int32_t control, const char* unit,
                     uint16_t precision, double min, double max, double step, double value,
                     int32_t scaling) {
    return insertParameter(new Parameter(this, id, name, value, control, true, unit, precision, min,
                                         max, step, scaling, ""));
  };
  real(kMainAmplitude, "Main Amplitude", kControlSlider, "dB", 3, 0.0, kMaxGain, 0.1, 1.0,
       kScalingGain);
  real(kFileAmplitude, "File Amplitude", kControlSlider, "dB", 3, 0.0, kMaxGain, 0.1, 1.0,
       kScalingGain);
  real(kInterpolation, "Interpolation", kControlChoice, "", 0, 0.0, 5.0, 1.0, 5.0, kScalingLinear)
      ->addChoices({"Truncation", "Rounding", "2-point linear", "4-point spline4",
                    "4-point hermite", "6-point spline"});
  // The choice index is one below the numerator: indices 0 to 63 stand for 1 to 64, and the
  // default 3 means 4. Reading adds 1 and showing subtracts 1.
  Parameter* numerator =
      real(kNumerator, "time sig num", kControlChoice, "", 0, 0.0, 63.0, 1.0, 3.0, kScalingLinear);
  std::vector<std::string> numerators;
  for (int k = 1; k <= 64; ++k) numerators.push_back(std::to_string(k));
  numerator->addChoices(numerators);
  numerator->setAttribute("useCachedChoice", "1");
  // The choice index is the power of two: the default 2 means a denominator of 4.
  real(kDenominator, "time sig denom", kControlChoice, "", 0, 0.0, 5.0, 1.0, 2.0, kScalingLinear)
      ->addChoices({"1", "2", "4", "8", "16", "32"});
  real(kBeats, "Number of beats", kControlSlider, "beats", 6, 0.0, 256.0, 0.01, 4.0,
       kScalingLinear);
  real(kTempo, "Orig.BPM", kControlSlider, "bpm", 6, 1.0, 999.0, 0.01, 120.0, kScalingLinear);
  // The largest In Point is one below the largest Out Point, which leaves room for an end above
  // any start.
  insertParameter(new Parameter(this, kInPoint, "In Point", int32_t(0), kControlSlider, true,
                                "offset", 0, 2147483646, kScalingLinear));
  insertParameter(new Parameter(this, kOutPoint, "Out Point", int32_t(1), kControlSlider, true,
                                "offset", 1, 2147483647, kScalingLinear));
  real(kMeterAdaptation, "Meter Adaptation", kControlChoice, "", 0, 0.0, 1.0, 1.0, 1.0,
       kScalingLinear)
      ->addChoices({"None", "Trunc-n-Mute"});
  real(kStretchType, "Stretch Type", kControlChoice, "", 0, 0.0, 2.0, 1.0, 0.0, kScalingLinear)
      ->addChoices({"None", "CHEAP-OLA"});
  real(kPitchShift, "Pitch Shift", kControlSlider, "cents", 6, -1200.0, 1200.0, 0.01, 0.0,
       kScalingLinear);
  real(kGrainSize, "Stretch Grain Size", kControlSlider, "samples", 6, 10.0, 4000.0, 0.01, 800.0,
       kScalingLinear);
  real(kUpdateLoopPoints, "Update loop points", kControlChoice, "", 0, 0.0, 1.0, 1.0, 0.0,
       kScalingLinear)
      ->addChoices({"While Dragging", "On Release"});

  // Every pool file's own settings.
  MediaPool* pool = MediaPool::instance();
  // Files already in the pool send no added notice, so their entries are made here. The map is
  // keyed by pool name, the same text that the "Audio File" parameter holds.
  std::vector<std::string> paths;
  pool->getFileNames(kMediaAudio, paths);
  for (const std::string& path : paths) {
    const std::string name = pool->nameForPath(path);
    loopData_[name] = FileLoopInfo::fromFile(pool->getAudioFile(path));
  }
  setFlags((getFlags() & ~kFlagPresets) | kFlagSyncFollower);
}

AudioFileLooper2::~AudioFileLooper2() {
  // Ticks and pool notices reach this object by pointer, so both are ended before the members go.
  idle_.detach();
  MediaPool::instance()->removeListener(this, kMediaAudio);
}

// The smallest beat count follows the engine rate, about 0.000347 at 48 kHz, so it must be set
// again after each rate change. Being above zero, it also keeps the slider off an empty loop.
void AudioFileLooper2::setBeatsMinimum() {
  const DSPInfo* dsp = getDSPInfo();
  Parameter* beats = getParameter(kBeats);
  if (dsp != nullptr && dsp->sampleRate > 0.0 && beats != nullptr) {
    beats->setRangeMin(16.666666666666668 / dsp->sampleRate);
  }
}

void AudioFileLooper2::newStreamer() {
  const DSPInfo* dsp = getDSPInfo();
  const double rate = dsp != nullptr && dsp->sampleRate > 0.0 ? dsp->sampleRate : 44100.0;
  streamer_ = std::make_unique<AudioRegionStreamer>(rate);
  // Rounded up, the ramp takes 279 samples at 48 kHz. The lower limit of 1 matters because process
  // divides by this length.
  rampLength_ = std::max<uint32_t>(1, uint32_t(std::ceil(kRampSeconds * rate)));
  // A ramp in progress was counted in the old rate's samples; with none left, applyGains ends it
  // at its targets.
  rampLeft_ = 0;
  // The new streamer knows none of the settings, so applyStreamerSettings has to send them all,
  // not just those that differ.
  streamerFresh_ = true;
}

// The streamer must exist before the ticks start and before the first block; process stays silent
// without one.
void AudioFileLooper2::initialize() {
  setBeatsMinimum();
  newStreamer();
  idle_.attach(getContext());
}

// Audio is stopped while the engine's settings change.
void AudioFileLooper2::dspSettingsChanged() {
  setBeatsMinimum();
  newStreamer();
  // The new streamer has no segments, and the settings may not have changed, so the rebuild has to
  // be forced.
  layoutForced_.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Settings

template <typename F>
void AudioFileLooper2::update(F&& change) {
  // Runs a change on the current settings and, when a file is selected and known, on its map
  // entry, both under one lock so that they can't drift apart. The entry is null otherwise, and
  // each change must test it. Keep changes short and fire parameters only afterwards: the
  // reactions come back here for the lock, and the render keeps its old settings while the lock is
  // taken.
  lock_.lock();
  FileLoopInfo* entry = nullptr;
  if (fileSelected_.load(std::memory_order_acquire)) {
    auto at = loopData_.find(currentName_);
    if (at != loopData_.end()) entry = &at->second;
  }
  change(current_, entry);
  lock_.unlock();
}

// Returns a copy because pool notices may add or erase entries as soon as the lock is free.
std::map<std::string, FileLoopInfo> AudioFileLooper2::loopData() const {
  lock_.lock();
  std::map<std::string, FileLoopInfo> copy = loopData_;
  lock_.unlock();
  return copy;
}

FileLoopInfo AudioFileLooper2::currentSettings() const {
  lock_.lock();
  const FileLoopInfo copy = current_;
  lock_.unlock();
  return copy;
}

double AudioFileLooper2::parameterValue(int32_t id) {
  double value = 0.0;
  Parameter* p = getParameter(id);
  if (p != nullptr) p->getValue(value);
  return value;
}

// Sets a parameter and announces it, which leads back into parameterChanged. A missing parameter
// or a value that is not finite changes nothing.
void AudioFileLooper2::setAndFire(int32_t id, double value) {
  Parameter* p = getParameter(id);
  if (p == nullptr || !std::isfinite(value)) return;
  if (id == kInPoint || id == kOutPoint) {
    // Converting a double outside the int32 range is undefined, so the value is clamped first.
    setParameterInt(p, int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX))));
  } else {
    setParameterDouble(p, value);
  }
  fireParameterUpdate(p, true);
}

// The loop points in order (out one past in when equal), with the error line when they fall
// outside the file; the values are kept as they are.
void AudioFileLooper2::checkLoopPoints(int32_t id, int32_t& in, int32_t& out) {
  const int32_t a = int32_t(parameterValue(kInPoint));
  const int32_t b = int32_t(parameterValue(kOutPoint));
  in = std::min(a, b);
  // Points of 500 and 200 give 200 and 500; two points at 300 give 300 and 301. At the very top of
  // the int32 range an equal pair stays equal, since adding 1 would overflow.
  out = std::max(a, b);
  if (in == out && out < INT32_MAX) ++out;
  Parameter* outPoint = getParameter(kOutPoint);
  const double max = outPoint != nullptr ? outPoint->getRangeMax() : 0.0;
  if (in < 0 || double(out) > max) {
    logErrorf("%d out of bound [%d;%d%s%g", id, in, out, id == kParamAll ? "] " : "] :", max);
  }
}

// Both points are written in one locked step, so the render can't copy a new start with an old
// end.
void AudioFileLooper2::storeLoopPoints(int32_t in, int32_t out) {
  update([&](FileLoopInfo& c, FileLoopInfo* e) {
    c.in = in;
    c.out = out;
    if (e != nullptr) e->in = in, e->out = out;
  });
}

// Sets the parameters from the current settings and fires each, with the guard set so that the
// reactions keep the settings exactly as they are.
void AudioFileLooper2::showSettings(bool withRanges, double frames) {
  // Works from a copy, so the lock is free while the parameters fire.
  const FileLoopInfo s = currentSettings();
  // Without the guard, firing the tempo would recompute the beats and firing the loop points would
  // rescale them, spoiling the stored values. The guard names a thread, so changes from other
  // threads are still taken as edits.
  guardOwner_.store(std::this_thread::get_id());
  setAndFire(kFileAmplitude, s.fileAmplitude);
  setAndFire(kInterpolation, s.interpolation);
  setAndFire(kNumerator, s.numerator - 1);
  if (s.denominator > 0) {
    // The factor is 1 / ln 2, which turns the natural logarithm into a power of two: 8 gives
    // 2.0794 * 1.442695, about 3. Zero or less has no logarithm and leaves the parameter alone.
    setAndFire(kDenominator, float(std::log(float(s.denominator))) * 1.442695f);
  }
  setAndFire(kBeats, s.beats);
  setAndFire(kTempo, s.tempo);
  if (withRanges && frames >= 1.0) {
    // The limits must belong to the new file before its points are set. A file of 1000 frames
    // allows 998 for the start and 999 for the end.
    if (Parameter* p = getParameter(kInPoint)) p->setRangeMax(frames - 2.0);
    if (Parameter* p = getParameter(kOutPoint)) p->setRangeMax(frames - 1.0);
  }
  setAndFire(kInPoint, s.in);
  setAndFire(kOutPoint, s.out);
  setAndFire(kMeterAdaptation, s.meterAdaptation);
  setAndFire(kStretchType, s.stretchType);
  setAndFire(kGrainSize, s.grainSize);
  setAndFire(kPitchShift, s.pitchShift);
  guardOwner_.store(std::thread::id());
}

// Makes the named file the selected one: it registers the choice for a later commit, loads the
// file's settings and shows them in the parameters. The samples are swapped later, by whichever of
// process and the idle tick commits the choice.
void AudioFileLooper2::selectFile() {
  Parameter* p = getParameter(kAudioFile);
  std::string name;
  if (p != nullptr) p->getValue(name);
  MediaPool* pool = MediaPool::instance();
  const bool found = choice_.choose();
  KxAudioFile* file = found ? pool->getAudioFile(pool->pathForName(name)) : nullptr;
  bool haveEntry = false;
  double frames = 0.0;
  if (file != nullptr) {
    frames = double(file->frameCount());
    // The tempo reaction needs this rate to turn frames into beats, and it may run before the file
    // is committed.
    selectedRate_.store(double(file->sampleRate()));
    selectedFrames_.store(frames);
    lock_.lock();
    currentName_ = name;
    auto at = loopData_.find(name);
    haveEntry = at != loopData_.end();
    // A file without an entry keeps the settings now in use, and nothing is shown.
    if (haveEntry) current_ = at->second;
    lock_.unlock();
  }
  if (haveEntry) showSettings(true, frames);
  // Set last, after the name and settings are in place. When no file is found this turns false,
  // which makes process silent and makes update pass a null entry, so the former file's settings
  // are not edited.
  fileSelected_.store(file != nullptr, std::memory_order_release);
}

// Takes the whole parameter set at once after a full update. It must run after selectFile, which
// has by then put the file's own settings into the parameters. Only the current settings are
// written here, not the map entry.
void AudioFileLooper2::readAllParameters() {
  int32_t in = 0, out = 1;
  checkLoopPoints(kParamAll, in, out);
  // Starting from a copy keeps the fields that have no parameter, such as the root key.
  FileLoopInfo s = currentSettings();
  s.interpolation = int32_t(parameterValue(kInterpolation));
  s.numerator = int32_t(parameterValue(kNumerator)) + 1;
  s.denominator = int32_t(std::pow(2.0f, float(parameterValue(kDenominator))));
  s.beats = parameterValue(kBeats);
  s.tempo = parameterValue(kTempo);
  s.in = in;
  s.out = out;
  s.meterAdaptation = int32_t(parameterValue(kMeterAdaptation));
  s.stretchType = int32_t(parameterValue(kStretchType));
  s.grainSize = float(parameterValue(kGrainSize));
  s.pitchShift = float(parameterValue(kPitchShift));
  update([&](FileLoopInfo& c, FileLoopInfo*) {
    // Taken inside the lock, so a file amplitude that was changed after the copy was made is not
    // overwritten.
    s.fileAmplitude = c.fileAmplitude;
    c = s;
  });
  // Pitch shift and grain size act through the stretch, so their controls are off while the type
  // is "None".
  setParameterEnabled(getParameter(kPitchShift), s.stretchType != 0);
  setParameterEnabled(getParameter(kGrainSize), s.stretchType != 0);
}

void AudioFileLooper2::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool keep = guarded();  // settings are being shown: they stay as they are
  const double value = id >= 0 ? parameterValue(id) : 0.0;
  switch (id) {
    case kParamAll:
      selectFile();
      mainTarget_.store(finiteGain(parameterValue(kMainAmplitude)));
      fileTarget_.store(finiteGain(parameterValue(kFileAmplitude)));
      // The targets are stored before the request. process takes the request with an acquire, so
      // it can't start a ramp towards the old gains.
      rampRequest_.store(kRampFromSilence, std::memory_order_release);
      readAllParameters();
      break;
    case kAudioFile:
      selectFile();
      break;
    case kMainAmplitude:
      mainTarget_.store(finiteGain(value));
      rampRequest_.store(kRamp, std::memory_order_release);
      break;
    case kFileAmplitude:
      // While settings are shown only the storing is skipped; the new target and its ramp must
      // still reach the render, or a newly selected file would play with the former file's gain.
      if (!keep) {
        update([&](FileLoopInfo& c, FileLoopInfo* e) {
          c.fileAmplitude = float(value);
          if (e != nullptr) e->fileAmplitude = float(value);
        });
      }
      fileTarget_.store(finiteGain(value));
      rampRequest_.store(kRamp, std::memory_order_release);
      break;
    case kInterpolation:
    case kNumerator:
    case kMeterAdaptation:
      if (keep) break;
      update([&](FileLoopInfo& c, FileLoopInfo* e) {
        int32_t& field = id == kInterpolation ? c.interpolation
                         : id == kNumerator   ? c.numerator
                                              : c.meterAdaptation;
        // One branch serves three integer fields; the numerator alone is shifted from choice index
        // to count.
        field = int32_t(value) + (id == kNumerator ? 1 : 0);
        if (e != nullptr) {
          (id == kInterpolation ? e->interpolation
           : id == kNumerator   ? e->numerator
                                : e->meterAdaptation) = field;
        }
      });
      break;
    case kDenominator:
      if (keep) break;
      update([&](FileLoopInfo& c, FileLoopInfo* e) {
        if (e == nullptr) return;
        // The choice index is a power of two: 3 gives 8.
        c.denominator = e->denominator = int32_t(std::pow(2.0f, float(value)));
      });
      break;
    case kBeats:
      if (keep) break;
      update([&](FileLoopInfo& c, FileLoopInfo* e) {
        c.beats = value;
        if (e != nullptr) e->beats = value;
      });
      break;
    case kTempo: {
      if (keep) break;
      const double rate = selectedRate_.load();
      bool rescale = false;
      double beats = 0.0;
      update([&](FileLoopInfo& c, FileLoopInfo* e) {
        c.tempo = value;
        if (e == nullptr) return;
        e->tempo = value;
        const int32_t out = e->out > e->in ? e->out : e->in + 1;
        // The loop's frames stay as they are and the beat count follows the tempo: 88200 frames at
        // 44.1 kHz and 120 bpm are 2 / 44100 * 88200 = 4 beats.
        beats = value / 60.0 / rate * double(out - e->in);
        // With no rate the division above gives no usable number, so the beats are left alone.
        rescale = rate > 0.0;
      });
      // Fired after update has released the lock, because the beats reaction calls update itself.
      if (rescale) setAndFire(kBeats, beats);
      break;
    }
    case kInPoint:
    case kOutPoint: {
      int32_t in = 0, out = 1;
      checkLoopPoints(id, in, out);
      if (keep) break;
      // The old points must be read before the new ones replace them, as the ratio below needs
      // both lengths.
      const FileLoopInfo old = currentSettings();
      storeLoopPoints(in, out);
      const int32_t oldOut = old.out > old.in ? old.out : old.in + 1;
      // Keeps the tempo and scales the beats with the loop: halving a 4-beat loop from 88200 to
      // 44100 frames leaves 2 beats.
      setAndFire(kBeats, old.beats * double(out - in) / double(oldOut - old.in));
      break;
    }
    case kStretchType:
      if (!keep) {
        update([&](FileLoopInfo& c, FileLoopInfo* e) {
          c.stretchType = int32_t(value);
          if (e != nullptr) e->stretchType = c.stretchType;
        });
      }
      // Runs during guarded updates too, so the two controls also follow the stretch type of a
      // newly selected file.
      setParameterEnabled(getParameter(kPitchShift), int32_t(value) != 0);
      setParameterEnabled(getParameter(kGrainSize), int32_t(value) != 0);
      break;
    case kPitchShift:
    case kGrainSize:
      if (keep) break;
      update([&](FileLoopInfo& c, FileLoopInfo* e) {
        float& field = id == kPitchShift ? c.pitchShift : c.grainSize;
        field = float(value);
        if (e != nullptr) (id == kPitchShift ? e->pitchShift : e->grainSize) = field;
      });
      break;
    default:
      break;  // the shortcut and "Update loop points" belong to editors
  }
}

// ---------------------------------------------------------------------------------------------
// Pool notices

void AudioFileLooper2::mediaAdded(const std::string& path, const std::string& name, int kind) {
  if (kind != kMediaAudio) return;
  choice_.mediaAdded(name);
  // The file is read before the lock is taken, which keeps the locked part down to one map write.
  // An entry of the same name is replaced.
  const FileLoopInfo info = FileLoopInfo::fromFile(MediaPool::instance()->getAudioFile(path));
  lock_.lock();
  loopData_[name] = info;
  lock_.unlock();
}

void AudioFileLooper2::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaAudio) return;
  choice_.mediaRemoved(name);
  lock_.lock();
  // Only the entry goes. The current settings stay, and update finds no entry for later edits, so
  // a removed file is not brought back into the map.
  loopData_.erase(name);
  lock_.unlock();
}

// ---------------------------------------------------------------------------------------------
// Saving and loading

void AudioFileLooper2::preSave() {
  std::string text;
  lock_.lock();
  // Writes one line per file: the name and twelve settings, each followed by a semicolon. The
  // order is the format: postLoad reads the fields by index, so the two must change together. The
  // root key and the loop flag are not written.
  for (const auto& [name, s] : loopData_) {
    text += name;
    text += ';';
    appendField(text, "%f", s.fileAmplitude);
    text += std::to_string(s.interpolation) + ';';
    text += std::to_string(s.numerator) + ';';
    text += std::to_string(s.denominator) + ';';
    appendField(text, "%f", s.beats);
    appendField(text, "%f", s.tempo);
    text += std::to_string(s.in) + ';';
    text += std::to_string(s.out) + ';';
    text += std::to_string(s.meterAdaptation) + ';';
    text += std::to_string(s.stretchType) + ';';
    appendField(text, "%f", s.pitchShift);
    appendField(text, "%f", s.grainSize);
    text += '\n';
  }
  lock_.unlock();
  // With no files the attribute keeps whatever it held before.
  if (!text.empty()) setAttribute(kLoopInfosKey, text);
}

void AudioFileLooper2::postLoad() {
  Zimble::postLoad();
  if (!hasAttribute(kLoopInfosKey)) return;
  std::vector<std::string> lines;
  splitLines(getAttribute(kLoopInfosKey), lines, true);
  // The text is parsed into a list of its own first, so decoding and its error lines don't hold
  // the lock.
  std::vector<std::pair<std::string, FileLoopInfo>> read;
  for (const std::string& line : lines) {
    std::vector<std::string> f;
    splitString(line, ";", f);
    if (f.empty()) continue;
    FileLoopInfo s;
    // The root key is not in the saved line, so it gets the same starting value as in the
    // constructor.
    s.rootKey = 255;
    auto number = [&](size_t i, double& target, const char* what) {
      // A line with fewer fields is accepted, and the missing ones keep their defaults. A field
      // that fails to decode is logged and the rest of the line is still read.
      if (i >= f.size()) return;
      if (!KStringToDouble(f[i], target)) {
        logError(std::string("AudioFileLooper2::postLoad()") + what + " decoding");
      }
    };
    auto integer = [&](size_t i, int32_t& target) {
      // Unlike the real numbers, an integer field without digits becomes 0 and logs nothing.
      if (i < f.size()) target = loopInfoInteger(f[i]);
    };
    // The decoder writes doubles while these three fields are floats, so they pass through local
    // values that start at the defaults.
    double amplitude = s.fileAmplitude, pitch = s.pitchShift, grain = s.grainSize;
    number(1, amplitude, "fileamp");
    integer(2, s.interpolation);
    integer(3, s.numerator);
    integer(4, s.denominator);
    number(5, s.beats, "num_beats");
    number(6, s.tempo, "bpm");
    integer(7, s.in);
    integer(8, s.out);
    integer(9, s.meterAdaptation);
    integer(10, s.stretchType);
    number(11, pitch, "pitch");
    number(12, grain, "stretch0");
    s.fileAmplitude = float(amplitude);
    s.pitchShift = float(pitch);
    s.grainSize = float(grain);
    read.emplace_back(f[0], s);
  }
  bool haveEntry = false;
  lock_.lock();
  // Saved settings replace the entries that the constructor or a pool notice made from the files.
  // Names that are not in the pool are kept as well.
  for (auto& [name, s] : read) loopData_[name] = s;
  auto at = loopData_.find(currentName_);
  if (fileSelected_.load() && at != loopData_.end()) {
    current_ = at->second;
    haveEntry = true;
  }
  lock_.unlock();
  // Called after the unlock, since showSettings takes the lock for its copy. The file itself has
  // not changed, so the ranges of the loop points stay.
  if (haveEntry) showSettings(false, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Idle ticks and the wave view

float AudioFileLooper2::cursorPosition(unsigned) const {
  const double frames = currentFrames_.load(std::memory_order_acquire);
  const double position = frames > 0.0 ? playFrame_.load(std::memory_order_acquire) / frames : 0.0;
  // Remembers what the view was last told, so that onGuiIdle asks for a new drawing only when the
  // position has moved.
  lastMarker_.store(position);
  return float(position);
}

void AudioFileLooper2::onGuiIdle(double elapsedMs) {
  guiIdleMs_ += elapsedMs;
  if (guiIdleMs_ < kMarkerIntervalMs) return;
  // The count starts again even when nothing moved, so the comparison runs at most once per
  // interval.
  guiIdleMs_ = 0.0;
  const double frames = currentFrames_.load(std::memory_order_acquire);
  const double position = frames > 0.0 ? playFrame_.load(std::memory_order_acquire) / frames : 0.0;
  // Exact comparison works because both sides come from the same division.
  if (position != lastMarker_.load()) notifyContextChanged();
}

// A choice made while the module is not pulled takes effect here; the render and this tick
// never commit at once (each only tries the choice).
void AudioFileLooper2::onNonGuiIdle() {
  if (!choice_.idleMayCommit(*this)) return;
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kIdle);
  if (hold.held() && hold.changed()) takeFile(choice_.current());
}

// ---------------------------------------------------------------------------------------------
// Processing

// Runs inside a hold that committed a new file (or none).
void AudioFileLooper2::takeFile(KxAudioFile* file) {
  // Clearing first means that a missing or empty file ends with a null channel and zero frames,
  // which process treats as silence.
  file_ = PlayedFile{};
  if (file != nullptr && file->frameCount() > 0 && file->channelCount() > 0) {
    file_.channel0 = file->channelData(0);
    // Null marks a mono file: process then renders one channel and applyGains copies it to the
    // right.
    file_.channel1 = file->channelCount() > 1 ? file->channelData(1) : nullptr;
    file_.frames = double(file->frameCount());
    file_.rate = double(file->sampleRate());
  }
  currentFrames_.store(file_.frames, std::memory_order_release);
  // After a commit by the idle tick, process sees no changed hold, so this flag is what tells it
  // to rebuild the layout.
  layoutForced_.store(true, std::memory_order_release);
}

// Sends the streamer only the settings that differ from those it got last, or all of them when it
// is new. process must call this before rendering, and after it has taken the block's settings.
void AudioFileLooper2::applyStreamerSettings() {
  AudioRegionStreamer& s = *streamer_;
  const FileLoopInfo& b = block_;
  if (streamerFresh_ || b.interpolation != streamerSettings_.interpolation) {
    s.setInterpolation(b.interpolation);
  }
  if (streamerFresh_ || b.stretchType != streamerSettings_.stretchType) {
    s.setStretchMode(b.stretchType);
  }
  if (streamerFresh_ || b.grainSize != streamerSettings_.grainSize) s.setGrainSize(b.grainSize);
  if (streamerFresh_ || b.pitchShift != streamerSettings_.pitchShift) {
    s.setPitchShift(b.pitchShift);
  }
  streamerSettings_ = b;
  streamerFresh_ = false;
}

// The segment list of the loop, in quarter-note beats, into the reserved layout storage.
void AudioFileLooper2::buildLayout(bool synced, double sourceBar, double beatLength) {
  // Cleared and refilled in place, because this runs on the processing thread.
  layout_.clear();
  const FileLoopInfo& b = block_;
  const double numerator = layoutCount(b.numerator);
  const double denominator = layoutCount(b.denominator);
  const double beats = layoutBeats(b.beats);
  // Loop points within the file's frames, out above in.
  const double last = std::max(0.0, file_.frames - 1.0);
  // The start is kept a frame below the end of the file, so there is room for an end above it. In
  // a file of 1000 frames, points 990 and 5000 become 990 and 1000.
  const double in = std::clamp(double(b.in), 0.0, last);
  const double out =
      std::clamp(b.out > b.in ? double(b.out) : double(b.in) + 1.0, in + 1.0, file_.frames);
  StreamSegment audio;
  audio.kind = StreamSegment::kAudio;
  audio.channel0 = file_.channel0;
  audio.channel1 = file_.channel1;
  const DSPInfo* dsp = getDSPInfo();
  // A 44.1 kHz file in a 48 kHz engine gives 0.91875 source frames per output sample.
  audio.rateRatio = dsp != nullptr && dsp->sampleRate > 0.0 ? file_.rate / dsp->sampleRate : 1.0;
  StreamSegment silence;
  silence.kind = StreamSegment::kSilence;
  double at = 0.0;
  auto add = [&](const StreamSegment& s, double length) {
    // An empty, negative or NaN length is skipped and still counts as success; false means only
    // that the layout had no room.
    if (!(length > 0.0)) return true;
    StreamSegment copy = s;
    copy.length = length;
    if (!layout_.insert(at, copy)) return false;
    at += length;
    return true;
  };
  auto region = [&](double from, double to) {
    audio.startFrame = from;
    audio.endFrame = to;
    return audio;
  };

  if (!synced || b.meterAdaptation != kTruncAndMute) {
    // Without meter adaptation the loop is one segment, with its beats turned into quarter notes:
    // 6 beats of an eighth each last 6 / 8 * 4 = 3.
    add(region(in, out), beats / denominator * 4.0);
    return;
  }
  // The file's own bar in quarter notes: 3 for 6/8, 4 for 4/4. S is the source's bar, or this one
  // when the source's is not usable.
  const double F = 4.0 / denominator * numerator;
  const double S = sourceBar > 0.0 && std::isfinite(sourceBar) ? sourceBar : F;
  // Six beats in 4/4 are 1.5 bars: n is 2, half a bar is missing, and a loop of 132300 frames has
  // v = 88200 frames per bar.
  const double bars = beats / numerator;
  const double n = std::ceil(bars);
  const double missing = n - bars;
  const double v = (out - in) / bars;
  // The length of one output sample in beats serves as tolerance, so a gap made by rounding does
  // not produce a sliver of silence.
  const double u = beatLength;
  for (double k = 0.0; k < n; k += 1.0) {
    const bool lastBar = k + 1.0 >= n;
    const double t = in + k * v;
    bool room = true;
    if (S == F || S > F) {
      // When the source bar is as long or longer, each file bar plays whole and silence fills the
      // rest. With F = 3, S = 4 and half a bar missing, the last bar has 1.5 beats of audio and 4
      // - 3 + 1.5 = 2.5 of silence, so each bar still lasts 4.
      const double o = missing * F;
      const bool short_ = lastBar && o > u;
      room = add(region(t, std::min(out, t + v)), short_ ? F - o : F);
      if (S == F) {
        if (short_ && room) room = add(silence, o);
      } else if (room) {
        room = add(silence, short_ ? S - F + o : S - F);
      }
    } else {
      // When the source bar is shorter, each file bar is cut at its end. With F = 4, S = 3 and
      // 88200 frames per bar, 66150 frames play, and the next bar starts again at its own first
      // frame.
      const double H = v * S / F;
      // The audio left in an incomplete last bar, in quarter notes; 0 stands for a complete one,
      // which is cut like the others. Half of a 4-beat bar gives 2, so with S = 3 one beat of
      // silence follows.
      const double D = missing > u ? (1.0 - missing) * F : 0.0;
      const double m = std::min(D, S);
      if (lastBar && m > u) {
        room = add(region(t, std::min(out, t + H)), m);
        if (room && S - m > 0.0) room = add(silence, S - m);
      } else {
        room = add(region(t, std::min(out, t + H)), S);
      }
    }
    if (!room) break;  // a loop longer than the reserved layout plays what fits
  }
}

void AudioFileLooper2::finishRamp() {
  // Copying the targets removes the rounding error that the added steps have built up.
  mainGain_ = mainTarget_.load(std::memory_order_relaxed);
  fileGain_ = fileTarget_.load(std::memory_order_relaxed);
  mainStep_ = fileStep_ = 0.0f;
  ramping_ = false;
  rampLeft_ = 0;
}

void AudioFileLooper2::applyGains(double* left, double* right, uint32_t n, bool stereo) {
  uint32_t k = 0;
  // A ramp may span blocks. At 279 samples and blocks of 128 it covers two whole blocks and 23
  // samples of the third, and the loop below handles the other 105 with fixed gains.
  for (; k < n && ramping_; ++k) {
    if (rampLeft_ == 0) {
      finishRamp();
      break;
    }
    left[k] = double(mainGain_) * left[k] * double(fileGain_);
    if (stereo) right[k] = double(mainGain_) * right[k] * double(fileGain_);
    mainGain_ += mainStep_;
    fileGain_ += fileStep_;
    --rampLeft_;
  }
  // Ends a ramp whose last step fell on the last sample of the block, so the next block starts
  // with the exact targets.
  if (ramping_ && rampLeft_ == 0) finishRamp();
  const double gain = double(mainGain_);
  const double file = double(fileGain_);
  for (; k < n; ++k) {
    left[k] = gain * left[k] * file;
    if (stereo) right[k] = gain * right[k] * file;
  }
  // The streamer wrote nothing to the right for a mono file. Copying after the gains gives both
  // sides the same level.
  if (!stereo) std::copy(left, left + n, right);
}

void AudioFileLooper2::process() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  const uint32_t n = dsp->bufferSize;
  double* left = sampleOutput(0);
  double* right = sampleOutput(1);
  auto silent = [&] {
    std::fill(left, left + n, 0.0);
    std::fill(right, right + n, 0.0);
  };
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kRender);
  // No file data may be touched without the hold, as the idle tick could be replacing it.
  if (!hold.held() || streamer_ == nullptr) {
    silent();  // the idle tick is committing a file at this moment
    return;
  }
  const bool switched = hold.changed();
  if (switched) takeFile(choice_.current());
  // The settings of this block: a copy taken when the lock is free, else the last one.
  if (lock_.tryLock()) {
    block_ = current_;
    lock_.unlock();
  }
  // Comes before any rendering, so that the block plays with the settings just copied.
  applyStreamerSettings();

  const TransportInfo* transport = getTransport();
  const bool synced = getSyncSource() != nullptr && transport != nullptr;
  const bool playing = synced ? transport->playing == 1 : true;
  // The source's bar in quarter notes: 4/4 gives 4 and 6/8 gives 3. A denominator of zero or less
  // counts as 4.
  const double sourceBar =
      synced ? (transport->timeSigDenominator > 0
                    ? 4.0 / transport->timeSigDenominator * transport->timeSigNumerator
                    : 4.0)
             : 0.0;
  bool rebuild = synced != syncedLast_ || switched;
  // While synced and stopped, changes are not compared. The last lines of process leave applied_
  // and lastSourceBar_ alone in that state, so the differences are still there to trigger the
  // rebuild when playback starts.
  if (synced && playing) {
    rebuild = rebuild || sourceBar != lastSourceBar_ ||
              block_.meterAdaptation != applied_.meterAdaptation;
  }
  if (!synced || playing) rebuild = rebuild || block_.layoutDiffers(applied_);
  // Exchanged in every block, so one request causes one rebuild even when another reason was found
  // already.
  if (layoutForced_.exchange(false, std::memory_order_acq_rel)) rebuild = true;
  const bool resync = rebuild;
  const double rate = dsp->sampleRate;
  const double tempo = synced ? transport->tempo : block_.tempo;
  // Without a file the old segments stay in the streamer; the channel test further down keeps them
  // from being rendered.
  if (rebuild && file_.channel0 != nullptr) {
    buildLayout(synced, sourceBar, tempo / 60.0 / rate);
    streamer_->setSegments(layout_);
  }

  const int request = rampRequest_.exchange(kNoRamp, std::memory_order_acq_rel);
  if (request != kNoRamp) {
    // A plain ramp starts from the gains reached so far, so a change in the middle of a ramp makes
    // no jump. Only a full update starts from zero.
    if (request == kRampFromSilence) mainGain_ = fileGain_ = 0.0f;
    rampLeft_ = rampLength_;
    mainStep_ = (mainTarget_.load(std::memory_order_relaxed) - mainGain_) / float(rampLength_);
    fileStep_ = (fileTarget_.load(std::memory_order_relaxed) - fileGain_) / float(rampLength_);
    ramping_ = true;
  }

  // Read after the rebuild, so the position is checked against the new layout.
  const double length = streamer_->getLength();
  const bool selected = fileSelected_.load(std::memory_order_acquire);
  // The negated comparison also catches a NaN length.
  if (!selected || file_.channel0 == nullptr || !playing || !(length > 0.0)) {
    // A ramp can't be heard in silence, so it is completed now and playback later starts at the
    // target gains.
    if (ramping_) finishRamp();
    silent();
  } else {
    double bound = length;
    if (!synced) {
      // Free running wraps at the loop's end and keeps the remainder: 4.5 in a loop of 4 beats
      // becomes 0.5.
      if (position_ > length) position_ = std::fmod(position_, length);
    } else {
      const double ppq = transport->ppqPos;
      if (transport->looping) {
        // Inside a transport loop the position must stay below both ends, so the nearer one is the
        // bound.
        bound = std::min(length, transport->loopEndPpq);
        if (position_ < transport->loopStartPpq) {
          position_ = transport->loopStartPpq;
        } else if (position_ > transport->loopEndPpq) {
          position_ = ppq;
        }
        if (position_ > bound) position_ = ppq;
      }
      if (block_.meterAdaptation != kTruncAndMute) {
        // Without meter adaptation the position follows the transport in each block, replacing the
        // loop corrections above. At beat 9 with a bound of 4 it is 1; the test for a positive
        // bound avoids a remainder by zero.
        position_ = ppq;
        if (position_ > bound && bound > 0.0) position_ = std::fmod(position_, bound);
      } else if (position_ > bound || transport->transportChanged != 0 || resync) {
        // With adaptation the position runs on by itself and is derived again only past the bound,
        // after a transport change or after a rebuild. At beat 9.5 in a bar that starts at 8 it
        // becomes 1.5.
        const double base = transport->looping && transport->loopStartPpq < length
                                ? transport->loopStartPpq
                                : transport->barStartPpq;
        position_ = ppq - base;
      }
    }
    // The beats covered by this block: 512 samples at 120 bpm and 48 kHz are about 0.0213.
    const double span = tempo / 60.0 / rate * double(n);
    const bool stereo = file_.channel1 != nullptr;
    streamer_->render(left, stereo ? right : nullptr, int32_t(n), span, position_);
    // A tempo that gives no usable span leaves the position where it is, since a NaN would stay in
    // it for all later blocks.
    if (span > 0.0 && std::isfinite(span)) position_ += span;
    applyGains(left, right, n, stereo);
    // Published for the wave view, which divides it by the committed file's frame count to place
    // its cursor.
    playFrame_.store(streamer_->getPlayFrame(), std::memory_order_release);
  }
  if (synced && playing) lastSourceBar_ = sourceBar;
  syncedLast_ = synced;
  if (!(synced && !playing)) applied_ = block_;
}

}  // namespace korvane
