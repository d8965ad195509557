// A group's ports and its evaluation: the group hands its gathered inputs to the input
// connector, gathers the inputs of its output connector for the same stamp (which pulls the
// inner modules feeding the outputs, and through them the input connector) and copies what
// arrived there into its own outputs. Audio is copied once on the way in and once on the way
// out; nothing is allocated per cycle beyond the growth of event vectors.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/group_connector.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "runtime/log.h"

namespace korvane {

// Checked before the first sleep: a board being loaded has no cycle running,
// and every group of it rebuilds its ports.
void ZimbleGroup::waitUntilIdle() {
  while (isBusy() || processing_.load(std::memory_order_acquire) != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Cables still attached to the group's own ports would keep pointers to connectors and ports
// that the rebuild deletes; callers remove them first, and whatever is left goes here.
void ZimbleGroup::dropOwnPortLinks() {
  unlinkAllOf(getUID(), true);
  if (ZimbleGroup* parent = getGroup()) {
    if (parent->findZimble(getUID()) == this) parent->unlinkAllOf(getUID(), true);
  }
}

void ZimbleGroup::setChannels(uint32_t audioIn, uint32_t audioOut, uint32_t midiIn,
                              uint32_t midiOut, uint32_t discreteIn, uint32_t discreteOut,
                              uint32_t frequencyIn, uint32_t frequencyOut, uint32_t magnitudeIn,
                              uint32_t magnitudeOut) {
  // The rebuild must not overlap a cycle: the graph lock (which cycles only try) is held from
  // before the idle wait to the last connector, so no evaluation can start meanwhile.
  ZimbleInstance* instance = findInstance();
  const bool locked = instance != nullptr && instance->lockGraph();
  if (instance != nullptr && !locked) {
    logError("ZimbleGroup::setChannels graph lock failed");
    return;
  }
  waitUntilIdle();
  dropOwnPortLinks();
  channelsConfigured_ = true;
  tellListeners(GroupEvent::kChannelsRebuilding, this);

  destroyChannels();
  setAllPortCounts(audioIn, audioOut, midiIn, midiOut, discreteIn, discreteOut, frequencyIn,
                   frequencyOut, magnitudeIn, magnitudeOut);
  if (!createChannels()) logError("ZimbleGroup::setChannels createChannels failure");
  tellListeners(GroupEvent::kChannelsRebuilt, this);

  outputConnector_.reset();
  inputConnector_.reset();
  if (audioIn + midiIn + discreteIn + frequencyIn + magnitudeIn > 0) {
    inputConnector_ = std::make_unique<GroupConnector>(GroupConnector::kInputConnector, this);
    inputConnector_->init(getContext(), getDSPInfo());
    inputConnector_->setChannels(0, audioIn, 0, midiIn, 0, discreteIn, 0, frequencyIn, 0,
                                 magnitudeIn);
  }
  if (audioOut + midiOut + discreteOut + frequencyOut + magnitudeOut > 0) {
    outputConnector_ = std::make_unique<GroupConnector>(GroupConnector::kOutputConnector, this);
    outputConnector_->init(getContext(), getDSPInfo());
    outputConnector_->setChannels(audioOut, 0, midiOut, 0, discreteOut, 0, frequencyOut, 0,
                                  magnitudeOut, 0);
  }
  handedSamples_.assign(audioIn, nullptr);
  handedValues_.assign(audioIn, 0.0);
  handedMagnitude_.assign(magnitudeIn, nullptr);
  handedFrequency_.assign(frequencyIn, nullptr);
  if (locked) instance->unlockGraph();
}

// The group's gathered inputs as pointer arrays for the input connector.
void ZimbleGroup::handInputs() {
  const uint32_t audio = std::min<uint32_t>(portCount(kSideInput, PortKind::Sample),
                                            static_cast<uint32_t>(handedSamples_.size()));
  for (uint32_t i = 0; i < audio; ++i) handedSamples_[i] = sampleInput(i);
  const uint32_t magnitude = std::min<uint32_t>(portCount(kSideInput, PortKind::Magnitude),
                                                static_cast<uint32_t>(handedMagnitude_.size()));
  for (uint32_t i = 0; i < magnitude; ++i) handedMagnitude_[i] = magnitudeInput(i);
  const uint32_t frequency = std::min<uint32_t>(portCount(kSideInput, PortKind::Frequency),
                                                static_cast<uint32_t>(handedFrequency_.size()));
  for (uint32_t i = 0; i < frequency; ++i) handedFrequency_[i] = frequencyInput(i);
}

namespace {

template <class Events>
void assignEvents(Events& to, const Events& from) {
  if (&to != &from) to = from;
}

}  // namespace

void ZimbleGroup::copyOutputs() {
  GroupConnector* oc = outputConnector_.get();
  DSPInfo* dsp = getDSPInfo();
  if (oc == nullptr || dsp == nullptr) return;
  const uint32_t audio = portCount(kSideOutput, PortKind::Sample);
  for (uint32_t i = 0; i < audio; ++i) {
    const double* src = oc->sampleInput(i);
    if (src != m_sampleOut[i]) std::memcpy(m_sampleOut[i], src, dsp->bufferBytes);
  }
  const uint32_t midi = portCount(kSideOutput, PortKind::MIDI);
  for (uint32_t i = 0; i < midi; ++i) assignEvents(midiOutput(i), oc->midiInput(i));
  const uint32_t discrete = portCount(kSideOutput, PortKind::Discrete);
  for (uint32_t i = 0; i < discrete; ++i) assignEvents(discreteOutput(i), oc->discreteInput(i));
  auto frames = [&](PortKind kind, float*** outs, bool magnitude) {
    const uint32_t n = portCount(kSideOutput, kind);
    for (uint32_t i = 0; i < n; ++i) {
      float* const* in = magnitude ? oc->magnitudeInput(i) : oc->frequencyInput(i);
      for (uint32_t f = 0; f < dsp->framesPerBlock; ++f)
        if (in[f] != outs[i][f]) std::memcpy(outs[i][f], in[f], dsp->frameBytes);
    }
  };
  frames(PortKind::Magnitude, m_magnitudeOut, true);
  frames(PortKind::Frequency, m_frequencyOut, false);
}

namespace {

// Marks the group's process as running for setChannels, which waits while it is.
class ProcessingMark {
 public:
  explicit ProcessingMark(std::atomic<uint8_t>& flag) : flag_(flag) {
    flag_.store(1, std::memory_order_release);
  }
  ~ProcessingMark() { flag_.store(0, std::memory_order_release); }
  ProcessingMark(const ProcessingMark&) = delete;
  ProcessingMark& operator=(const ProcessingMark&) = delete;

 private:
  std::atomic<uint8_t>& flag_;
};

}  // namespace

void ZimbleGroup::process() {
  ProcessingMark mark(processing_);
  if (!isEnabled()) return;
  if (GroupConnector* ic = inputConnector_.get()) {
    handInputs();
    const bool midi = portCount(kSideInput, PortKind::MIDI) != 0;
    const bool discrete = portCount(kSideInput, PortKind::Discrete) != 0;
    ic->setBlockInputs(handedSamples_.data(), midi ? &midiInput(0) : nullptr,
                       discrete ? &discreteInput(0) : nullptr, handedMagnitude_.data(),
                       handedFrequency_.data());
  }
  if (GroupConnector* oc = outputConnector_.get()) {
    oc->runCycle(evaluatedStamp(), false);
    copyOutputs();
    oc->clearGatheredInputs();
  }
}

void ZimbleGroup::runFromInside(int64_t stamp) {
  runCycle(stamp, true);
  if (isEnabled()) {
    if (GroupConnector* ic = inputConnector_.get()) {
      handInputs();
      const bool midi = portCount(kSideInput, PortKind::MIDI) != 0;
      const bool discrete = portCount(kSideInput, PortKind::Discrete) != 0;
      ic->takeBlockInputs(handedSamples_.data(), midi ? &midiInput(0) : nullptr,
                          discrete ? &discreteInput(0) : nullptr, handedMagnitude_.data(),
                          handedFrequency_.data());
    }
  }
  process();
}

void ZimbleGroup::processOneValue() {
  ProcessingMark mark(processing_);
  if (!isEnabled()) return;
  if (GroupConnector* ic = inputConnector_.get()) {
    for (size_t i = 0; i < handedValues_.size(); ++i)
      handedValues_[i] = inputValue(static_cast<uint32_t>(i));
    const bool midi = portCount(kSideInput, PortKind::MIDI) != 0;
    const bool discrete = portCount(kSideInput, PortKind::Discrete) != 0;
    ic->setValueInputs(handedValues_.data(), midi ? &midiInput(0) : nullptr,
                       discrete ? &discreteInput(0) : nullptr);
  }
  if (GroupConnector* oc = outputConnector_.get()) {
    oc->gatherValues(evaluatedStamp());
    const uint32_t audio = portCount(kSideOutput, PortKind::Sample);
    for (uint32_t i = 0; i < audio; ++i) outputValue(i) = oc->gatheredValue(i);
    const uint32_t midi = portCount(kSideOutput, PortKind::MIDI);
    for (uint32_t i = 0; i < midi; ++i) assignEvents(midiOutput(i), oc->midiInput(i));
    const uint32_t discrete = portCount(kSideOutput, PortKind::Discrete);
    for (uint32_t i = 0; i < discrete; ++i) assignEvents(discreteOutput(i), oc->discreteInput(i));
    oc->clearGatheredValues();
  }
}

}  // namespace korvane
