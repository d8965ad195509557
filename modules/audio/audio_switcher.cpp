#include "modules/audio/audio_switcher.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/parameter_range.h"
#include "runtime/text.h"

namespace korvane {

// ---- SwitcherPublisher ----

void SwitcherPublisher::createParameters(const ParameterInserter& insert) {
  const double last = double(outputs_) - 1.0;
  published_.reserve(outputs_ + 1);
  Parameter* active = insert(new Parameter(&module_, 0, "Active Output", 0.0, 3, true, "", 0, 0.0,
                                           last, 1.0, kScalingLinear, ""));
  published_.push_back(active);
  std::vector<std::string> choices;
  choices.reserve(outputs_);
  for (uint32_t k = 1; k <= outputs_; ++k) choices.push_back("Output " + uintToString(k));
  active->addChoices(choices);
  for (uint32_t k = 1; k <= outputs_; ++k) {
    published_.push_back(insert(new Parameter(&module_, int32_t(k),
                                              "Processing Mode Output " + uintToString(k), 0.0, 0,
                                              true, "", 0, 0.0, 2.0, 1.0, kScalingLinear, "")));
  }
}

void SwitcherPublisher::publish(uint32_t k) {
  if (k >= outputs_ || published_.size() != outputs_ + 1) return;
  auto set = [this](uint32_t id, int32_t value) {
    Parameter* p = published_[id];
    module_.setParameterInt(p, value);
    module_.fireParameterUpdate(p, false);
  };
  set(0, int32_t(k));
  for (uint32_t i = 0; i < outputs_; ++i) {
    if (i != k) set(i + 1, 1);
  }
  set(k + 1, 0);
}

uint32_t SwitcherPublisher::activeParameter() {
  int32_t value = 0;
  if (!published_.empty()) published_[0]->getValue(value);
  return value >= 0 && uint32_t(value) < outputs_ ? uint32_t(value) : 0;
}

void SwitcherPublisher::tick(uint64_t stamp, bool isPre) {
  if (!isPre) return;
  cycleStamp_.store(stamp, std::memory_order_relaxed);
}

bool SwitcherPublisher::cycleSkipped(uint32_t blockSize) {
  // Without a clock tick (the module is not on a running board's clock) nothing is known.
  const uint64_t now = cycleStamp_.load(std::memory_order_relaxed);
  const bool skipped = lastStamp_ != 0 && lastStamp_ + blockSize < now;
  lastStamp_ = now;
  return skipped;
}

// ---- AudioSwitchCore ----

AudioSwitchCore::AudioSwitchCore(Zimble& module, uint32_t outputs, bool stereo,
                                 int32_t fadeParameterId, bool programMask)
    : module_(module),
      outputs_(outputs),
      stereo_(stereo),
      fadeId_(fadeParameterId),
      programMask_(programMask),
      publisher_(module, outputs),
      pendingClear_(new uint8_t[outputs]()),
      direction_(new int32_t[outputs]()),
      position_(new int32_t[outputs]()) {}

void AudioSwitchCore::createParameters(const ParameterInserter& insert) {
  publisher_.createParameters(insert);
  insert(new Parameter(&module_, fadeId_, "Use fade windows", false, 2, true, kScalingLinear));
}

void AudioSwitchCore::clearSwitchState() {
  std::fill(pendingClear_.get(), pendingClear_.get() + outputs_, uint8_t(0));
  std::fill(direction_.get(), direction_.get() + outputs_, 0);
  std::fill(position_.get(), position_.get() + outputs_, 0);
}

void AudioSwitchCore::describePorts() {
  if (!stereo_) return;
  module_.setPortName(kSideInput, 0, "Left Input");
  module_.setPortName(kSideInput, 1, "Right Input");
  for (uint32_t k = 1; k <= outputs_; ++k) {
    module_.setPortName(kSideOutput, 2 * (k - 1), "Output " + uintToString(k) + "Left");
    module_.setPortName(kSideOutput, 2 * (k - 1) + 1, "Output " + uintToString(k) + "Right");
  }
}

void SwitchRequests::select(uint32_t output) {
  const uint64_t ticket = tickets_.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (queue_.push({kSelectRecord, output, ticket})) return;
  if (output > 0xFFFF) return;  // no switcher has that many outputs
  const uint64_t packed = ticket << 16 | output;
  uint64_t seen = refusedSelect_.load(std::memory_order_acquire);
  while ((seen >> 16) < ticket &&
         !refusedSelect_.compare_exchange_weak(seen, packed, std::memory_order_acq_rel,
                                               std::memory_order_acquire)) {
  }
}

void SwitchRequests::act(Action action) {
  if (!queue_.push({int32_t(action), 0, 0}))
    refusedActions_.fetch_or(1u << uint32_t(action), std::memory_order_acq_rel);
}

void AudioSwitchCore::requestSelect(uint32_t j) {
  requests_.select(j);
  publisher_.publish(j);
}

void AudioSwitchCore::parameterChanged(int32_t id, Parameter* parameter) {
  if (id == kParamAll || id == 0) {
    if (id == kParamAll) {
      bool on = false;
      if (Parameter* p = module_.getParameter(fadeId_)) p->getValue(on);
      fadeWindows_.store(on);
      requests_.act(SwitchRequests::kTakeFadeFlag);
    }
    requestSelect(publisher_.activeParameter());
  } else if (id >= 1 && uint32_t(id) <= outputs_) {
    Parameter* p = parameter != nullptr ? parameter : module_.getParameter(id);
    int32_t value = 1;
    if (p != nullptr) p->getValue(value);
    if (value == 0) requestSelect(uint32_t(id - 1));
  } else if (id == fadeId_) {
    bool on = false;
    if (Parameter* p = parameter != nullptr ? parameter : module_.getParameter(id)) {
      p->getValue(on);
    }
    fadeWindows_.store(on);
    requests_.act(SwitchRequests::kResetFades);
  }
}

void AudioSwitchCore::select(uint32_t j) {
  previous_ = active_;
  pendingClear_[previous_] = 1;
  active_ = j;
  if (previous_ != j) {
    direction_[j] = 1;
    position_[j] = 0;
    direction_[previous_] = -1;
    position_[previous_] = 0;
  }
}

void AudioSwitchCore::takeRequests() {
  requests_.take(
      [this](uint32_t output) {
        if (output < outputs_) select(output);
      },
      [this](SwitchRequests::Action action) {
        if (action != SwitchRequests::kResetFades && action != SwitchRequests::kTakeFadeFlag)
          return;
        // Fade state left from blocks without fades means nothing once fades start.
        const bool on = fadeWindows_.load(std::memory_order_acquire);
        const bool starts = on && !useFades_;
        useFades_ = on;
        if (action != SwitchRequests::kResetFades && !starts) return;
        std::fill(direction_.get(), direction_.get() + outputs_, 0);
        std::fill(position_.get(), position_.get() + outputs_, 0);
      });
}

void AudioSwitchCore::zeroOutput(uint32_t i, uint32_t block, bool onlyConnected) {
  const uint32_t channels = stereo_ ? 2 : 1;
  for (uint32_t c = 0; c < channels; ++c) {
    const uint32_t port = i * channels + c;
    if (onlyConnected && stereo_ && !module_.isPortConnected(kSideOutput, port)) continue;
    double* out = module_.sampleOutput(port);
    std::fill(out, out + block, 0.0);
  }
}

void AudioSwitchCore::fadeOutput(uint32_t i, uint32_t block, uint32_t length, const double* table) {
  const uint32_t channels = stereo_ ? 2 : 1;
  const int32_t d = direction_[i];
  const int64_t p = position_[i];
  const bool finishes = p + int64_t(block) >= int64_t(length);
  // A fade that ends in this block weights its first L - P - 1 samples.
  const uint32_t faded = finishes ? uint32_t(std::max<int64_t>(0, int64_t(length) - p - 1)) : block;
  for (uint32_t c = 0; c < channels; ++c) {
    const double* in = module_.sampleInput(c);
    double* out = module_.sampleOutput(i * channels + c);
    const double* w = table + p;
    if (d > 0) {
      for (uint32_t n = 0; n < faded; ++n) out[n] = w[n] * in[n];
      if (finishes) std::copy(in + faded, in + block, out + faded);
    } else {
      for (uint32_t n = 0; n < faded; ++n) out[n] = (1.0 - w[n]) * in[n];
      if (finishes) std::fill(out + faded, out + block, 0.0);
    }
  }
  if (finishes) {
    direction_[i] = 0;
    position_[i] = 0;
  } else {
    position_[i] = int32_t(p + block);
  }
}

void AudioSwitchCore::process() {
  DSPInfo* dsp = module_.getDSPInfo();
  const uint32_t block = dsp->bufferSize;
  const uint32_t channels = stereo_ ? 2 : 1;
  takeRequests();
  if (publisher_.cycleSkipped(block)) publisher_.publish(active_);
  for (const MIDIEvent& e : module_.midiInput(0)) {
    if ((e.status & 0xF0) != 0xC0) continue;
    const uint32_t program = e.data1;
    const uint32_t j = programMask_ ? (program & 0x0F) : program % outputs_;
    select(j);
    publisher_.publish(j);
  }
  if (useFades_) {
    for (uint32_t i = 0; i < outputs_; ++i) {
      if (direction_[i] != 0) {
        fadeOutput(i, block, dsp->fadeLength, dsp->fadeTable);
      } else if (i == active_) {
        for (uint32_t c = 0; c < channels; ++c) {
          const double* in = module_.sampleInput(c);
          std::copy(in, in + block, module_.sampleOutput(i * channels + c));
        }
      } else {
        zeroOutput(i, block, true);
      }
    }
    return;
  }
  for (uint32_t i = 0; i < outputs_; ++i) {
    if (pendingClear_[i] == 0) continue;
    zeroOutput(i, block, false);
    pendingClear_[i] = 0;
  }
  for (uint32_t c = 0; c < channels; ++c) {
    const double* in = module_.sampleInput(c);
    std::copy(in, in + block, module_.sampleOutput(active_ * channels + c));
  }
  if (previous_ != active_) zeroOutput(previous_, block, false);
}

// ---- AudioSwitcher ----

AudioSwitcher::AudioSwitcher() : core_(*this, 16, false, 17, true) {
  setPortCounts(PortKind::Sample, 1, 16);
  setPortCounts(PortKind::MIDI, 1, 0);
  setTypeId("com.korvane.AudioSwitcher");
  setTypeName("Audio Switcher");
  core_.createParameters([this](Parameter* p) { return insertParameter(p); });
}

AudioSwitcher::~AudioSwitcher() { core_.publisher().registration().detach(); }

void AudioSwitcher::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  core_.parameterChanged(id, parameter);
}

void AudioSwitcher::process() { core_.process(); }

void AudioSwitcher::initialize() {
  core_.publisher().registration().attach(*this);
  core_.clearSwitchState();
}

void AudioSwitcher::preDSPInfoChanged() { core_.publisher().registration().beforeChange(*this); }

void AudioSwitcher::dspSettingsChanged() {
  core_.publisher().registration().afterChange(*this);
  core_.clearSwitchState();
}

// ---- AudioSwitcher2 ----

AudioSwitcher2::AudioSwitcher2(int32_t outputs, bool stereo)
    : core_(*this, uint32_t(std::clamp<int32_t>(outputs, 1, 128)), stereo, 129, false) {
  const uint32_t n = uint32_t(std::clamp<int32_t>(outputs, 1, 128));
  setPortCounts(PortKind::Sample, stereo ? 2 : 1, stereo ? 2 * n : n);
  setPortCounts(PortKind::MIDI, 1, 0);
  setTypeId(std::string(stereo ? "com.korvane.AudioSwitcher2S_" : "com.korvane.AudioSwitcher2_") +
            uintToString(n));
  setTypeName("Audio Switcher");
  core_.createParameters([this](Parameter* p) { return insertParameter(p); });
}

AudioSwitcher2::~AudioSwitcher2() { core_.publisher().registration().detach(); }

void AudioSwitcher2::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  core_.parameterChanged(id, parameter);
}

void AudioSwitcher2::process() { core_.process(); }

void AudioSwitcher2::initialize() {
  core_.publisher().registration().attach(*this);
  core_.clearSwitchState();
}

void AudioSwitcher2::preDSPInfoChanged() { core_.publisher().registration().beforeChange(*this); }

void AudioSwitcher2::dspSettingsChanged() {
  core_.publisher().registration().afterChange(*this);
  core_.clearSwitchState();
}

void AudioSwitcher2::describePorts() { core_.describePorts(); }

}  // namespace korvane
