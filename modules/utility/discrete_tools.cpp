#include "modules/utility/discrete_tools.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

constexpr uint32_t kToolFlags = kDefaultFlags & ~(kFlagRandomize | kFlagPresets);
constexpr int32_t kNoEditorWindow = 2;
constexpr int32_t kSamplingTypeId = 0;
constexpr int32_t kChoiceControl = 3;
// Outputs hold at least this many events before they would grow on the processing thread.
constexpr uint32_t kEventReserve = 4096;
constexpr PendingNodePool::Sizes kPendingSizes{2048, 2048, 1024, SIZE_MAX};

// An ordered inequality: equal values, and any comparison with NaN, count as equal.
constexpr bool differs(double a, double b) { return a < b || a > b; }

uint32_t eventReserve(const DSPInfo* dsp) {
  return std::max<uint32_t>(dsp != nullptr ? dsp->bufferSize : 0, kEventReserve);
}

// The sample of smallest (or largest) magnitude, its sign kept; the first of equal ones.
template <class Better>
double byMagnitude(const double* in, uint32_t n, Better better) {
  double best = in[0];
  for (uint32_t i = 1; i < n; ++i)
    if (better(std::fabs(in[i]), std::fabs(best))) best = in[i];
  return best;
}

}  // namespace

// ---- discrete to audio ----

DiscreteToAudio::DiscreteToAudio() {
  setTypeId(kTypeId);
  setTypeName("Discrete to Audio");
  setName("Discrete to Audio");
  setPortCounts(PortKind::Discrete, 1, 0);
  setPortCounts(PortKind::Sample, 0, 1);
  setFlags(kToolFlags);
  setEditorKind(kNoEditorWindow);
  segments_.reserve(32);
}

void DiscreteToAudio::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  splitBlockAtDiscreteEvents(discreteInput(0), segments_, n, 1, kNoRunLimit);
  double* out = sampleOutput(0);
  uint32_t at = 0;
  for (const DiscreteBlockSegment& s : segments_) {
    if (s.kind == kSegmentEvent) {
      held_ = s.event.value;
      continue;
    }
    const uint32_t end = std::min(n, at + uint32_t(s.length));
    std::fill(out + at, out + end, held_);
    at = end;
  }
}

// ---- audio to discrete ----

AudioToDiscrete::AudioToDiscrete() {
  setTypeId(kTypeId);
  setTypeName("Audio To Discrete");
  setName("Audio To Discrete");
  setPortCounts(PortKind::Sample, 1, 0);
  setPortCounts(PortKind::Discrete, 0, 1);
  Parameter* type =
      insertParameter(new Parameter(this, kSamplingTypeId, "Sampling Type", 0.0, kChoiceControl,
                                    true, "", 0, 0.0, 6.0, 1.0, kScalingLinear, ""));
  type->addChoices({"All Changes", "Minimum Value of Each Buffer",
                    "Minimum Value of Each Buffer If Different", "Maximum Value of Each Buffer",
                    "Maximum Value of Each Buffer If Different", "Average Value of Each Buffer",
                    "Average Value of Each Buffer If Different"});
}

void AudioToDiscrete::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kSamplingTypeId && id != kParamAll) return;
  double v = 0.0;
  if (Parameter* p = getParameter(kSamplingTypeId)) p->getValue(v);
  const int32_t type = std::isfinite(v) ? int32_t(std::clamp(std::lround(v), 0L, 6L)) : 0;
  type_.store(type, std::memory_order_relaxed);
}

void AudioToDiscrete::initialize() { discreteOutput(0).reserve(eventReserve(getDSPInfo())); }

void AudioToDiscrete::start() { last_ = kNoValueYet; }

void AudioToDiscrete::send(int32_t offset, double value) {
  last_ = value;
  discreteOutput(0).push_back(DiscreteEvent::makeReal(offset, value));
}

void AudioToDiscrete::process() {
  if (!isPortConnected(kSideInput, 0)) return;
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* in = sampleInput(0);
  if (n == 0) return;
  const int32_t type = type_.load(std::memory_order_relaxed);
  if (type == kAllChanges) {
    for (uint32_t i = 0; i < n; ++i)
      if (differs(in[i], last_)) send(int32_t(i), in[i]);
    return;
  }
  double value = 0.0;
  if (type <= kMinimumIfDifferent) {
    value = byMagnitude(in, n, [](double a, double b) { return a < b; });
  } else if (type <= kMaximumIfDifferent) {
    value = byMagnitude(in, n, [](double a, double b) { return a > b; });
  } else {
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i) sum += in[i];
    value = sum / double(n);
  }
  // The odd types send every block, the even ones only a value that differs.
  if (type % 2 == 1 || differs(value, last_)) send(0, value);
}

// ---- time delta ----

DiscreteTimeDelta::DiscreteTimeDelta() {
  setTypeId(kTypeId);
  setTypeName("Time Delta");
  setName("Time Delta");
  setPortCounts(PortKind::Discrete, 1, 2);
  setFlags(kToolFlags);
  setEditorKind(kNoEditorWindow);
  segments_.reserve(32);
}

void DiscreteTimeDelta::describePorts() {
  setPortName(kSideOutput, 0, "Discrete Passthrough");
  setPortName(kSideOutput, 1, "Time in samples between last 2 events");
}

void DiscreteTimeDelta::initialize() {
  discreteOutput(0).reserve(eventReserve(getDSPInfo()));
  discreteOutput(1).reserve(eventReserve(getDSPInfo()));
}

void DiscreteTimeDelta::start() {
  waiting_ = true;
  counter_ = 0;
}

void DiscreteTimeDelta::stop() {
  Zimble::stop();
  waiting_ = true;
  counter_ = 0;
}

void DiscreteTimeDelta::process() {
  const std::vector<DiscreteEvent>& in = discreteInput(0);
  std::vector<DiscreteEvent>& pass = discreteOutput(0);
  pass.insert(pass.end(), in.begin(), in.end());
  splitBlockAtDiscreteEvents(in, segments_, getDSPInfo()->bufferSize, 1, kNoRunLimit);
  for (const DiscreteBlockSegment& s : segments_) {
    if (s.kind != kSegmentEvent) {
      if (!waiting_) counter_ += uint64_t(s.length);
    } else if (s.event.kind != DiscreteEvent::kEmpty) {
      if (waiting_) {
        waiting_ = false;  // the count starts here
      } else {
        discreteOutput(1).push_back(DiscreteEvent::makeReal(s.event.offset, double(counter_)));
        counter_ = 0;
      }
    }
  }
}

// ---- activity ----

DiscreteActivity::DiscreteActivity() {
  setTypeId(kTypeId);
  setTypeName("Activity");
  setName("Activity");
  setPortCounts(PortKind::Discrete, 1, 2);
  setFlags(kToolFlags);
  setEditorKind(kNoEditorWindow);
}

void DiscreteActivity::describePorts() {
  setPortName(kSideOutput, 0, "Discrete Passthrough");
  setPortName(kSideOutput, 1, "Discrete Event trigger");
}

void DiscreteActivity::initialize() {
  discreteOutput(0).reserve(eventReserve(getDSPInfo()));
  discreteOutput(1).reserve(eventReserve(getDSPInfo()));
}

void DiscreteActivity::process() {
  for (const DiscreteEvent& e : discreteInput(0)) {
    discreteOutput(1).push_back(DiscreteEvent::makeReal(e.offset, 1.0));
    discreteOutput(0).push_back(e);
  }
}

// ---- basic delay ----

DiscreteBasicDelay::DiscreteBasicDelay() : pending_(kPendingSizes) {
  setTypeId(kTypeId);
  setTypeName("Discrete Delay Basic");
  setName("Discrete Delay Basic");
  setPortCounts(PortKind::Discrete, 2, 1);
  setFlags(kToolFlags);
  setEditorKind(kNoEditorWindow);
}

DiscreteBasicDelay::~DiscreteBasicDelay() { idle_.detach(); }

void DiscreteBasicDelay::describePorts() {
  setPortName(kSideInput, 0, "Discrete events input");
  setPortName(kSideInput, 1, "Delay time in samples");
}

void DiscreteBasicDelay::initialize() {
  discreteOutput(0).reserve(eventReserve(getDSPInfo()));
  idle_.attach(getContext());
}

void DiscreteBasicDelay::start() {
  Zimble::start();
  pending_.clear();
}

void DiscreteBasicDelay::onNonGuiIdle() {
  pending_.pool().topUp();
  pending_.pool().reportDropped(getTypeName());
}

void DiscreteBasicDelay::process() {
  pending_.pool().adoptChunks();
  const int32_t n = int32_t(getDSPInfo()->bufferSize);
  mergeDiscreteInputs();
  pending_.forEach([n](DiscreteEvent& e) { e.offset -= n; });
  double d = 0.0;
  for (const DiscreteSet& set : getDiscreteSets()) {
    if (const int32_t k = set.entries[1]; k >= 0) delayTime_ = discreteInput(1)[size_t(k)];
    if (delayTime_.kind == DiscreteEvent::kReal) d = delayTime_.value;
    const int32_t k = set.entries[0];
    if (k < 0) continue;
    DiscreteEvent e = discreteInput(0)[size_t(k)];
    // Negative (and NaN) delays count as none: an event never leaves before it came.
    const double samples = std::isfinite(d) || d > 0.0 ? std::max(0.0, std::trunc(d)) : 0.0;
    const double at = std::min(double(e.offset) + samples, double(INT32_MAX));
    e.offset = int32_t(at);
    pending_.insertOrdered(
        e, [](const DiscreteEvent& a, const DiscreteEvent& b) { return a.offset < b.offset; });
  }
  std::vector<DiscreteEvent>& out = discreteOutput(0);
  DiscreteEvent e;
  while (const DiscreteEvent* front = pending_.front()) {
    if (front->offset < 0 || front->offset >= n) break;
    pending_.pop(e);
    out.push_back(e);
  }
}

}  // namespace korvane
