#include "modules/utility/sync_tools.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/control_types.h"
#include "model/dsp_info.h"
#include "modules/utility/port_names.h"
#include "runtime/text.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

int32_t choiceIndex(Zimble& m, int32_t id) {
  int32_t v = 0;
  if (Parameter* p = m.getParameter(id)) p->getValue(v);
  return v;
}

// trunc(position / barLength) x barLength, the quotient truncated to a 32-bit int.
double barContaining(double position, double barLength) {
  if (!(barLength > 0.0)) return 0.0;
  const double bars = position / barLength;
  if (!(std::fabs(bars) < 2147483647.0)) return 0.0;
  return double(int32_t(bars)) * barLength;
}

// A sum without the rounding drift of plain addition (Neumaier), so that a constant input
// averages to itself.
struct ExactSum {
  double sum = 0.0, carry = 0.0;
  void add(double v) {
    const double t = sum + v;
    carry += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  }
  double value() const { return sum + carry; }
};

// Discrete events a block needs without the output vectors growing.
constexpr size_t kDiscreteReserve = 4;

}  // namespace

// ---- Sync creator ----

SyncCreator::SyncCreator() {
  setTypeId(kTypeId);
  setTypeName("Sync Creator");
  setName("Sync Creator");
  setFlags(getFlags() | kFlagSyncSource);
  setPortCounts(PortKind::Sample, kInputCount, 0);
  setOwner(this);
  std::vector<std::string> numbers;
  for (int i = 1; i <= 64; ++i) numbers.push_back(intToString(i));
  insertParameter(new Parameter(this, 0, "Time signature numerator", 3.0, kControlChoice, true, "",
                                0, 0.0, 63.0, 1.0, kScalingLinear, ""))
      ->addChoices(numbers);
  insertParameter(new Parameter(this, 1, "Time signature denominator", 2.0, kControlChoice, true,
                                "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""))
      ->addChoices({"1", "2", "4", "8", "16", "32"});
}

SyncCreator::~SyncCreator() {
  if (manager_ != nullptr) manager_->removeSource(this);
  registration_.detach();
}

void SyncCreator::describePorts() {
  namePortsInOrder(*this,
                   {"Playing Gate", "Tempo in BPM", "Reset to 0 at trigger", "Offset in PPQ",
                    "Looping Gate", "Cycle Start Pos in PPQ", "Cycle End Pos in PPQ"},
                   {});
}

void SyncCreator::initialize() {
  if (manager_ == nullptr && getContext() != nullptr) {
    manager_ = getContext()->getSyncSourceManager();
    if (manager_ != nullptr) manager_->addSource(this);
  }
  registration_.attach(*this);
}

void SyncCreator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll)
    pendingNumerator_.store(choiceIndex(*this, 0) + 1, std::memory_order_relaxed);
  if (id == 1 || id == kParamAll)
    pendingDenominator_.store(int32_t(std::pow(2.0, double(choiceIndex(*this, 1)))),
                              std::memory_order_relaxed);
}

void SyncCreator::applyPendingSignature() {
  const int32_t num = pendingNumerator_.load(std::memory_order_relaxed);
  const int32_t den = pendingDenominator_.load(std::memory_order_relaxed);
  // MusicalTime refuses what no signature can be; the one in force then stays.
  if (time_.setTimeSignature(num, den)) {
    numerator_ = num;
    denominator_ = den;
  }
}

void SyncCreator::tick(uint64_t stamp, bool isPre) {
  if (isPre || getMode() != kModeProcessing) return;
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  runCycle(int64_t(stamp), true);
  const uint32_t n = dsp->bufferSize;

  bool playing = true, reset = false, looping = true;
  samplesSinceReset_ = 0;
  if (runningPosition_ == 0.0) applyPendingSignature();
  const double barLength = double(numerator_) / double(denominator_) * 4.0;

  const double* gate = sampleInput(kPlayingGate);
  const double* tempoIn = sampleInput(kTempoInput);
  const double* resetIn = sampleInput(kResetTrigger);
  const double* offsetIn = sampleInput(kOffsetInput);
  const double* loopGate = sampleInput(kLoopingGate);
  uint32_t resetAt = 0;
  ExactSum tempoSum, offsetSum;
  for (uint32_t i = 0; i < n; ++i) {
    playing = playing && gate[i] == 1.0;
    looping = looping && loopGate[i] == 1.0;
    if (resetIn[i] == 1.0) {
      reset = true;
      resetAt = i;
    }
    tempoSum.add(tempoIn[i]);
    offsetSum.add(offsetIn[i]);
  }
  playing_ = playing;
  reset_ = reset;
  looping_ = looping;
  loopStart_ = sampleInput(kLoopStartInput)[0];
  loopEnd_ = sampleInput(kLoopEndInput)[0];
  tempo_ = tempoSum.value() / n;
  if (!(tempo_ > 0.05)) tempo_ = 120.0;
  const double offset = offsetSum.value() / n;

  if (reset) {
    samplesSinceReset_ = int32_t(n - resetAt);
    publishedPosition_ = offset;
    runningPosition_ = 0.0;
    currentBarStart_ = 0.0;
    applyPendingSignature();
    time_.setPpq(0.0, true);
    if (looping) time_.setPpq(loopStart_, true);
    return;
  }
  if (!playing) return;
  runningPosition_ += n * tempo_ / (60.0 * dsp->sampleRate);
  publishedPosition_ = runningPosition_ + offset;
  time_.setPpq(publishedPosition_, true);
  if (looping && time_.getPpq() > loopEnd_) {
    time_.setPpq(time_.getPpq() - loopEnd_ + loopStart_, true);
    publishedPosition_ = time_.getPpq();
    currentBarStart_ = barContaining(loopStart_, barLength);
    runningPosition_ = publishedPosition_ - offset;
  }
  // One bar per tick at most; a waiting time signature starts with the new bar.
  if ((runningPosition_ - currentBarStart_) / barLength >= 1.0) {
    currentBarStart_ += barLength;
    if (pendingNumerator_.load(std::memory_order_relaxed) != numerator_ ||
        pendingDenominator_.load(std::memory_order_relaxed) != denominator_)
      applyPendingSignature();
  }
}

void SyncCreator::notifyListeners() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp != nullptr) {
    TransportInfo& t = transport_;
    t.barStartPpq = time_.getBarStartPpq();
    t.playing = playing_ ? 1 : 0;
    t.ppqPos = publishedPosition_;
    t.samplePos = reset_ ? double(samplesSinceReset_) : t.samplePos + dsp->bufferSize;
    t.tempo = tempo_;
    t.timeSigNumerator = numerator_;
    t.timeSigDenominator = denominator_;
    t.looping = looping_ ? 1 : 0;
    double seconds = 0.0;
    getTimeSeconds(seconds);
    t.systemTimeNs = seconds * 1e9;
    t.transportChanged = playing_ != publishedPlaying_ || looping_ != publishedLooping_;
    if (looping_) {
      if (loopEnd_ != publishedLoopEnd_ || loopStart_ != publishedLoopStart_)
        t.transportChanged = 1;
      t.loopStartPpq = publishedLoopStart_ = loopStart_;
      t.loopEndPpq = publishedLoopEnd_ = loopEnd_;
    }
    t.validate(dsp->bufferSize, dsp->sampleRate, getName().c_str());
    publishedPlaying_ = playing_;
    publishedLooping_ = looping_;
  }
  SyncSource::notifyListeners();
}

// ---- Sync extractor ----

SyncExtractor::SyncExtractor(int variant) : discrete_(variant == 1) {
  setTypeId(discrete_ ? kDiscreteTypeId : kTypeId);
  setTypeName("Sync Extractor");
  setName("Sync Extractor");
  setFlags((getFlags() & ~(kFlagRandomize | kFlagPresets)) | kFlagSyncFollower);
  setEditorKind(2);
  if (discrete_) {
    setPortCounts(PortKind::Discrete, 0, kValueCount);
  } else {
    setPortCounts(PortKind::Sample, 0, kValueCount + 1);
  }
  std::fill(sent_, sent_ + kValueCount, 3.4028234663852886e38);
}

void SyncExtractor::describePorts() {
  static const char* const kNames[kValueCount + 1] = {"Playing (1 or 0)",
                                                      "BPM",
                                                      "Numerator",
                                                      "Denominator",
                                                      "Samples per ppq",
                                                      "ppqPos (in 1 ppq)",
                                                      "Last Bar Started at (in 1 ppq)",
                                                      "Trigger on bar Start",
                                                      "Looping",
                                                      "Cycle Start Pos",
                                                      "Cycle End Pos",
                                                      "Sample Pos"};
  const uint32_t count = discrete_ ? kValueCount : kValueCount + 1;
  for (uint32_t i = 0; i < count; ++i) setPortName(kSideOutput, i, kNames[i]);
}

void SyncExtractor::initialize() {
  if (getDSPInfo() != nullptr) halfRate_ = getDSPInfo()->sampleRate * 0.5;
  if (discrete_)
    for (uint32_t i = 0; i < kValueCount; ++i) discreteOutput(i).reserve(kDiscreteReserve);
}

void SyncExtractor::process() {
  const DSPInfo& dsp = *getDSPInfo();
  const uint32_t n = dsp.bufferSize;
  const TransportInfo* t = getSyncSource() != nullptr ? getTransport() : nullptr;
  if (t == nullptr) {
    if (!discrete_) processAudio(nullptr, n, -1);
    return;
  }
  values_[kPlaying] = t->playing ? 1.0 : 0.0;
  values_[kBPM] = t->tempo;
  values_[kNumeratorOut] = double(t->timeSigNumerator);
  values_[kDenominatorOut] = double(t->timeSigDenominator);
  values_[kSamplesPerPpq] =
      t->tempo == 0.0 ? (discrete_ ? 0.0 : halfRate_) : 60.0 / t->tempo * dsp.sampleRate;
  values_[kPpqPos] = t->ppqPos;
  values_[kBarStart] = t->barStartPpq;
  values_[kLooping] = t->looping ? 1.0 : 0.0;
  values_[kCycleStart] = t->loopStartPpq;
  values_[kCycleEnd] = t->loopEndPpq;
  values_[kSamplePos] = t->samplePos;
  const int32_t bar = t->playing ? t->samplesToNextBar : int32_t(n) + 1;
  if (discrete_) {
    processDiscrete(n, bar);
  } else {
    processAudio(t, n, bar);
  }
}

void SyncExtractor::processAudio(const TransportInfo* t, uint32_t n, int32_t bar) {
  if (t == nullptr) {
    std::fill(values_, values_ + kValueCount + 1, 0.0);
    values_[kBPM] = 120.0;
    values_[kNumeratorOut] = 4.0;
    values_[kDenominatorOut] = 4.0;
    values_[kSamplesPerPpq] = halfRate_;
  }
  for (uint32_t o = 0; o <= kValueCount; ++o) {
    double* out = sampleOutput(o);
    if (o == kBarTrigger) {
      std::fill(out, out + n, 0.0);
      if (bar >= 0 && uint32_t(bar) < n) out[bar] = 1.0;
    } else if (o == kSamplePos && t != nullptr && t->playing) {
      for (uint32_t i = 0; i < n; ++i) out[i] = values_[kSamplePos] + double(i);
    } else {
      std::fill(out, out + n, values_[o]);
    }
  }
}

void SyncExtractor::processDiscrete(uint32_t n, int32_t bar) {
  auto send = [this](uint32_t output, int32_t offset, double value) {
    DiscreteEvent e;
    e.kind = DiscreteEvent::kReal;
    e.offset = offset;
    e.value = value;
    discreteOutput(output).push_back(e);
  };
  for (uint32_t o = 0; o < kValueCount; ++o) {
    if (o == kBarTrigger || values_[o] == sent_[o]) continue;
    send(o, 0, values_[o]);
    sent_[o] = values_[o];
  }
  if (bar >= 0 && uint32_t(bar) < n) send(kBarTrigger, bar, 1.0);
}

}  // namespace korvane
