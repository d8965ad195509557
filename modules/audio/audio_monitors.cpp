#include "modules/audio/audio_monitors.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "engine/device_manager.h"
#include "model/dsp_info.h"
#include "runtime/text.h"

namespace korvane {

namespace {

std::atomic<MonitorEditorFactory> monitorEditor{nullptr};

constexpr double kMonitorLargest = DBL_MAX;
constexpr double kMonitorLowest = -DBL_MAX;
constexpr char kMonitorHeader[] = "Tick          value\n";

// One line of at most 127 characters that always ends in a line feed, also
// when the text had to be cut (a huge value prints hundreds of digits).
// Gives its length.
size_t formatMonitorLine(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
size_t formatMonitorLine(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = formatStringV(out, AudioMonitor::kLineChars, format, args);
  va_end(args);
  size_t length = written < 0 ? std::strlen(out) : size_t(written);
  if (length == 0) {
    out[0] = '\n';
    out[1] = '\0';
    return 1;
  }
  out[length - 1] = '\n';
  return length;
}

// The common start of a post-clock tick: Processing mode, a cable at input 0,
// then the module evaluated for the stamp (its inputs pulled).
bool monitorTickStarts(Zimble& module, uint64_t stamp, bool isPre) {
  if (isPre || module.getMode() != kModeProcessing) return false;
  if (!module.isPortConnected(kSideInput, 0)) return false;
  module.runCycle(int64_t(stamp), true);
  return true;
}

}  // namespace

void setMonitorEditorFactory(MonitorEditorFactory factory) {
  monitorEditor.store(factory, std::memory_order_release);
}

MonitorEditorFactory monitorEditorFactory() {
  return monitorEditor.load(std::memory_order_acquire);
}

ContainedGUI* AudioMonitor::createContainedGUI(void* parentWindow) {
  if (MonitorEditorFactory make = monitorEditorFactory()) return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

// ---- AudioMonitor ----

AudioMonitor::AudioMonitor()
    : registration_(this, ClockRegistration::List::Post), idle_(nullptr, this) {
  setTypeId("com.korvane.AudioMonitor");
  setTypeName("Audio Monitor");
  setName("Audio Monitor");
  setPortCounts(PortKind::Sample, 1, 0);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
  Parameter* freeze =
      insertParameter(new Parameter(this, 0, "Freeze", false, 2, true, kScalingLinear));
  Parameter* activity = insertParameter(
      new Parameter(this, 1, "Audio Activity", std::string(kMonitorHeader), 5, false, "",
                    kScalingLinear));
  activity->setSecondExposed(true);
  activity->setAttribute("textAreaReadOnly", "1");
  activity->setAttribute("textAreaMonospace", "1");
  Parameter* reset =
      insertParameter(new Parameter(this, 2, "Reset min/max", false, 6, true, kScalingLinear));
  for (Parameter* p : {freeze, activity, reset}) p->setSaveable(false);
  resetStatistics();
}

AudioMonitor::~AudioMonitor() {
  registration_.detach();
  idle_.detach();
}

void AudioMonitor::initialize() {
  registration_.attach(*this);
  idle_.attach(getContext());
  resetStatistics();
}

void AudioMonitor::preDSPInfoChanged() { registration_.beforeChange(*this); }

void AudioMonitor::dspSettingsChanged() {
  registration_.afterChange(*this);
  resetStatistics();
}

void AudioMonitor::resetStatistics() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp != nullptr && dsp->bufferSize > 0)
    tickInterval_ = int(dsp->sampleRate * 4096.0 / 44100.0 / double(dsp->bufferSize));
  minimum_ = kMonitorLargest;
  maximum_ = kMonitorLowest;
  formatMinMax();
  activity_[0] = '\0';
  activityLength_ = 0;
  lineCount_ = 0;
  tickCounter_ = 0;
}

void AudioMonitor::formatMinMax() {
  char minPart[kPartChars];
  char maxPart[kPartChars];
  if (minimum_ == kMonitorLargest)
    formatString(minPart, sizeof minPart, "Min: +oo      ");
  else
    formatString(minPart, sizeof minPart, "Min: %+9f", minimum_);
  if (maximum_ == kMonitorLowest)
    formatString(maxPart, sizeof maxPart, "Max: -oo      ");
  else
    formatString(maxPart, sizeof maxPart, "Max: %+9f", maximum_);
  formatMonitorLine(minMax_, "%s %s\n", minPart, maxPart);
}

void AudioMonitor::snapshotAndPublish() {
  std::memcpy(readyMinMax_, minMax_, sizeof readyMinMax_);
  ready_.store(true, std::memory_order_release);
}

void AudioMonitor::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    bool on = false;
    if (Parameter* p = getParameter(0)) p->getValue(on);
    frozen_.store(on, std::memory_order_relaxed);
  }
  if (id == 2) {
    bool on = false;
    if (Parameter* p = getParameter(2)) p->getValue(on);
    // Carried out by the next tick, the only writer of the statistics.
    if (on) resetRequested_.store(true, std::memory_order_release);
  }
}

void AudioMonitor::tick(uint64_t stamp, bool isPre) {
  if (!monitorTickStarts(*this, stamp, isPre)) return;
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* x = sampleInput(0);
  bool due = false;
  if (++tickCounter_ >= tickInterval_) {
    tickCounter_ = 0;
    due = true;
  }
  const bool frozen = frozen_.load(std::memory_order_relaxed);
  if (resetRequested_.exchange(false, std::memory_order_acq_rel)) {
    minimum_ = kMonitorLargest;
    maximum_ = kMonitorLowest;
    formatMinMax();
    // Published at once with the log as far as it goes.
    if (!ready_.load(std::memory_order_acquire)) snapshotAndPublish();
  }
  if (!frozen && lineCount_ >= kLogLines && !ready_.load(std::memory_order_acquire)) {
    activity_[0] = '\0';
    activityLength_ = 0;
    lineCount_ = 0;
  }
  bool changed = false;
  for (uint32_t i = 0; i < n; ++i) {
    const double v = x[i];
    if (v > maximum_) {
      maximum_ = v;
      changed = true;
    }
    if (!(minimum_ <= v)) {
      minimum_ = v;
      changed = true;
    }
  }
  if (changed) formatMinMax();
  if (!due || frozen || ready_.load(std::memory_order_acquire)) return;
  const uint64_t cycle =
      getContext() != nullptr ? DeviceManager::instance()->getCycleStamp(getContext()) : stamp;
  activityLength_ += formatMonitorLine(activity_ + activityLength_, "0x%" PRIx64 " %+9f\n",
                                       cycle, x[0]);
  if (++lineCount_ >= kLogLines) snapshotAndPublish();
}

void AudioMonitor::onNonGuiIdle() {
  if (!ready_.load(std::memory_order_acquire)) return;
  formatString(publish_, sizeof publish_, "%s%s%s", readyMinMax_, kMonitorHeader, activity_);
  ready_.store(false, std::memory_order_release);
  if (Parameter* activity = getParameter(1)) {
    setParameterText(activity, publish_);
    fireParameterUpdate(activity, true);
  }
  if (Parameter* reset = getParameter(2)) setParameterBool(reset, false);
}

// ---- AudioStats ----

AudioStats::AudioStats(bool passthrough)
    : passthrough_(passthrough),
      registration_(passthrough ? nullptr : this, ClockRegistration::List::Post) {
  setTypeId(passthrough ? "com.korvane.AudioStats.passthrough" : "com.korvane.AudioStats");
  setTypeName("Audio Stats");
  setName("Audio Stats");
  setPortCounts(PortKind::Sample, 1, passthrough ? 6 : 0);
  const char* names[5] = {"First sample", "Last sample", "Minimum sample", "Maximum sample",
                          "Average sample"};
  for (int32_t id = 0; id < 5; ++id) {
    Parameter* p = insertParameter(new Parameter(this, id, names[id], 0.0, 10, false, "", 3, -1e10,
                                                 1e10, 0.01, kScalingLinear, ""));
    p->setSecondExposed(true);
    p->setSaveable(false);
  }
}

AudioStats::~AudioStats() { registration_.detach(); }

void AudioStats::initialize() { registration_.attach(*this); }
void AudioStats::preDSPInfoChanged() { registration_.beforeChange(*this); }
void AudioStats::dspSettingsChanged() { registration_.afterChange(*this); }

void AudioStats::start() {
  Zimble::start();
  for (double& v : reported_) v = 0.0;
}

void AudioStats::describePorts() {
  if (!passthrough_) return;
  const char* names[6] = {"Passthrough Audio",        "First sample of buffer",
                          "Last sample of buffer",    "Minimum sample of buffer",
                          "Maximum sample of buffer", "Average sample of buffer"};
  for (uint32_t i = 0; i < 6; ++i) setPortName(kSideOutput, i, names[i]);
}

void AudioStats::measure(const double* x, uint32_t n) {
  if (n == 0) return;
  double lo = x[0], hi = x[0], sum = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    if (x[i] < lo) lo = x[i];
    if (x[i] > hi) hi = x[i];
    sum += x[i];
  }
  const double values[5] = {x[0], x[n - 1], lo, hi, sum * (1.0 / double(n))};
  if (passthrough_) {
    std::memcpy(sampleOutput(0), x, size_t(n) * sizeof(double));
    for (uint32_t k = 0; k < 5; ++k) {
      double* out = sampleOutput(k + 1);
      for (uint32_t i = 0; i < n; ++i) out[i] = values[k];
    }
  }
  for (int32_t k = 0; k < 5; ++k) {
    // A NaN never differs from what was reported.
    if (std::isnan(values[k]) || values[k] == reported_[k]) continue;
    Parameter* p = getParameter(k);
    if (p == nullptr) continue;
    setParameterDouble(p, values[k]);
    fireParameterUpdate(p, true);
    reported_[k] = values[k];
  }
}

void AudioStats::process() {
  if (passthrough_) measure(sampleInput(0), getDSPInfo()->bufferSize);
}

void AudioStats::tick(uint64_t stamp, bool isPre) {
  if (passthrough_ || !monitorTickStarts(*this, stamp, isPre)) return;
  measure(sampleInput(0), getDSPInfo()->bufferSize);
}

// ---- AudioValueDisplay ----

AudioValueDisplay::AudioValueDisplay(int terminal)
    : terminal_(terminal != 0),
      lastValue_(DBL_MAX),
      registration_(terminal != 0 ? this : nullptr, ClockRegistration::List::Post),
      idle_(this, nullptr) {
  setTypeId(terminal_ ? "com.korvane.AudioValueDisplay.Terminal"
                      : "com.korvane.AudioValueDisplay");
  setTypeName("Audio Value Display");
  setName("Audio Value Display");
  setPortCounts(PortKind::Sample, 1, terminal_ ? 0 : 1);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
  setEditorKind(2);
  if (Parameter* mode = getParameter(kParamMode)) mode->setExposed(false);
}

AudioValueDisplay::~AudioValueDisplay() {
  registration_.detach();
  idle_.detach();
}

void AudioValueDisplay::initialize() {
  registration_.attach(*this);
  idle_.attach(getContext());
}
void AudioValueDisplay::preDSPInfoChanged() { registration_.beforeChange(*this); }
void AudioValueDisplay::dspSettingsChanged() { registration_.afterChange(*this); }

void AudioValueDisplay::setName(const std::string& newName) { storeName(newName); }

void AudioValueDisplay::takeValue(const double* x) {
  const double v = x[0];
  // A NaN never differs from the last value.
  if (std::isnan(v) || v == lastValue_.load(std::memory_order_relaxed)) return;
  lastValue_.store(v, std::memory_order_relaxed);
  changed_.store(true, std::memory_order_release);
}

void AudioValueDisplay::process() {
  if (terminal_) return;
  std::memcpy(sampleOutput(0), sampleInput(0), getDSPInfo()->bufferBytes);
  takeValue(sampleInput(0));
}

void AudioValueDisplay::tick(uint64_t stamp, bool isPre) {
  if (!terminal_ || !monitorTickStarts(*this, stamp, isPre)) return;
  takeValue(sampleInput(0));
}

void AudioValueDisplay::onGuiIdle(double elapsedMs) {
  (void)elapsedMs;
  if (!changed_.exchange(false, std::memory_order_acq_rel)) return;
  std::string text;
  formatDouble(text, lastValue_.load(std::memory_order_relaxed), false);
  postRename(text, false);  // a reading, not an edit
}

}  // namespace korvane
