/*
 * Passes signals and events across the edge of a group, with one half handing inputs to output
 * ports and the other gathering from upstream cables. On the handing half, the setters store only
 * pointers, and process() copies whole blocks to the outputs while processOneValue() delivers one
 * sample per call. On the gathering half, gatherValues() and gatherSamples() pull each input
 * connection for a stamp and add to the input lists, so these are cleared beforehand. valueStamp_
 * and gathering_ are shared by both gatherers and keep a stamp from being gathered twice or
 * re-entered.
 */
#include "engine/group_connector.h"

#include <cstring>

#include "engine/zimble_group.h"
#include "model/dsp_info.h"
#include "runtime/log.h"

namespace korvane {

GroupConnector::GroupConnector(int side, ZimbleGroup* group) : side_(side), group_(group) {
  setTypeId("com.korvane.GroupConnector");
  setTypeName("GroupConnector");
  setEditorKind(2);
}

GroupConnector::~GroupConnector() = default;

bool GroupConnector::init(ZimbleContext* context, DSPInfo* dsp) {
  // All counts are still 0: the base makes no ports.
  Zimble::init(context, dsp);
  return true;
}

void GroupConnector::setChannels(uint32_t audioIn, uint32_t audioOut, uint32_t midiIn,
                                 uint32_t midiOut, uint32_t discreteIn, uint32_t discreteOut,
                                 uint32_t frequencyIn, uint32_t frequencyOut, uint32_t magnitudeIn,
                                 uint32_t magnitudeOut) {
  // The counts go in before the rebuild, since sizeValues() reads them back through portCount(). A
  // failed rebuild is only logged, so the caller gets no result to test.
  setAllPortCounts(audioIn, audioOut, midiIn, midiOut, discreteIn, discreteOut, frequencyIn,
                   frequencyOut, magnitudeIn, magnitudeOut);
  if (!rebuildChannels()) logError("GroupConnector::setChannels createChannels error");
}

bool GroupConnector::rebuildChannels() {
  destroyChannels();
  const bool ok = createChannels();
  // Runs even when creating the channels failed, so values_ has one zeroed slot for each sample
  // input port counted at that moment.
  sizeValues();
  return ok;
}

void GroupConnector::sizeValues() {
  // Sized on the GUI thread only, so one-value gathering never allocates.
  values_.assign(portCount(kSideInput, PortKind::Sample), 0.0);
  midiScratch_.reserve(32);
  discreteScratch_.reserve(32);
}

// ---- handing ----

void GroupConnector::store(const double* const* audio, std::vector<MIDIEvent>* midi,
                           std::vector<DiscreteEvent>* discrete, float* const* const* magnitude,
                           float* const* const* frequency) {
  // Only the pointers are kept. The arrays behind them must stay alive and in place until
  // process() or processOneValue() has read them.
  handedSamples_ = audio;
  handedMIDI_ = midi;
  handedDiscrete_ = discrete;
  handedMagnitude_ = magnitude;
  handedFrequency_ = frequency;
  // Tells process() that the inputs for this run are present, so it does not ask the group to run
  // first.
  inputsHanded_ = true;
  valueMode_ = false;
}

void GroupConnector::setBlockInputs(const double* const* audio, std::vector<MIDIEvent>* midi,
                                    std::vector<DiscreteEvent>* discrete,
                                    float* const* const* magnitude,
                                    float* const* const* frequency) {
  store(audio, midi, discrete, magnitude, frequency);
}

void GroupConnector::setSignalInputs(const double* const* audio, std::vector<MIDIEvent>* midi,
                                     float* const* const* magnitude,
                                     float* const* const* frequency) {
  // Passes the present discrete pointer back in, so the discrete events handed earlier stay in
  // force while the other four inputs are replaced.
  store(audio, midi, handedDiscrete_, magnitude, frequency);
}

void GroupConnector::setValueInputs(const double* values, std::vector<MIDIEvent>* midi,
                                    std::vector<DiscreteEvent>* discrete) {
  // One number per sample port instead of a block. The block pointers are left as they were, and
  // processOneValue() ignores them until store() switches valueMode_ off again.
  handedValues_ = values;
  handedMIDI_ = midi;
  handedDiscrete_ = discrete;
  inputsHanded_ = true;
  valueMode_ = true;
}

void GroupConnector::takeBlockInputs(const double* const* audio, std::vector<MIDIEvent>* midi,
                                     std::vector<DiscreteEvent>* discrete,
                                     float* const* const* magnitude,
                                     float* const* const* frequency) {
  store(audio, midi, discrete, magnitude, frequency);
  // Copies at once instead of waiting for process(). inputsHanded_ stays true, so a later
  // process() copies the same inputs again without running the group.
  copyHandedToOutputs();
}

void GroupConnector::copyHandedToOutputs() {
  DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  const uint32_t audio = portCount(kSideOutput, PortKind::Sample);
  for (uint32_t i = 0; i < audio; ++i) {
    const double* src = handedSamples_ != nullptr ? handedSamples_[i] : nullptr;
    // A missing array and a missing entry both end here, so an output without a source becomes
    // silence and does not keep its last block.
    if (src == nullptr) src = dsp->silentBuffer;
    // The handed block may be the output buffer itself. Copying it would be needless, and memcpy
    // does not allow overlapping ranges.
    if (src != m_sampleOut[i]) std::memcpy(m_sampleOut[i], src, dsp->bufferBytes);
  }
  const uint32_t midi = portCount(kSideOutput, PortKind::MIDI);
  for (uint32_t i = 0; i < midi; ++i) {
    std::vector<MIDIEvent>& out = midiOutput(i);
    if (handedMIDI_ == nullptr) {
      out.clear();
    } else if (&out != &handedMIDI_[i]) {
      out = handedMIDI_[i];
    }
  }
  const uint32_t discrete = portCount(kSideOutput, PortKind::Discrete);
  for (uint32_t i = 0; i < discrete; ++i) {
    std::vector<DiscreteEvent>& out = discreteOutput(i);
    if (handedDiscrete_ == nullptr) {
      out.clear();
    } else if (&out != &handedDiscrete_[i]) {
      out = handedDiscrete_[i];
    }
  }
  // Shared by magnitude and frequency ports, which hold framesPerBlock frames each. When an array
  // is handed, it needs an entry for every output port; only single frames may be null, and those
  // become the silent frame.
  auto frames = [&](PortKind kind, float*** outs, float* const* const* handed) {
    const uint32_t n = portCount(kSideOutput, kind);
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t f = 0; f < dsp->framesPerBlock; ++f) {
        const float* src = handed != nullptr ? handed[i][f] : nullptr;
        if (src == nullptr) src = dsp->silentFrame;
        if (src != outs[i][f]) std::memcpy(outs[i][f], src, dsp->frameBytes);
      }
    }
  };
  frames(PortKind::Magnitude, m_magnitudeOut, handedMagnitude_);
  frames(PortKind::Frequency, m_frequencyOut, handedFrequency_);
}

// ---- processing ----

void GroupConnector::process() {
  // Pulled from inside before the group was evaluated for this stamp: the group gathers its
  // inputs and runs first (the pull that reaches this connector again finds it busy and reads
  // the outputs copied by the fallback).
  if (!inputsHanded_ && group_ != nullptr) group_->runFromInside(evaluatedStamp());
  copyHandedToOutputs();
  // Cleared after the copy, so a process() with no new handing makes the group run first.
  inputsHanded_ = false;
}

// Passes on just the events that fall on this sample. With offset 5, an event at 5 goes out and
// those at 4 and 6 do not; clearing first keeps the previous sample's events from being repeated.
void GroupConnector::copyEventsAt(uint32_t offset) {
  const uint32_t midi = portCount(kSideOutput, PortKind::MIDI);
  for (uint32_t i = 0; i < midi; ++i) {
    std::vector<MIDIEvent>& out = midiOutput(i);
    out.clear();
    if (handedMIDI_ == nullptr) continue;
    for (const MIDIEvent& e : handedMIDI_[i])
      if (e.offset == static_cast<int32_t>(offset)) out.push_back(e);
  }
  const uint32_t discrete = portCount(kSideOutput, PortKind::Discrete);
  for (uint32_t i = 0; i < discrete; ++i) {
    std::vector<DiscreteEvent>& out = discreteOutput(i);
    out.clear();
    if (handedDiscrete_ == nullptr) continue;
    for (const DiscreteEvent& e : handedDiscrete_[i])
      if (e.offset == static_cast<int32_t>(offset)) out.push_back(e);
  }
}

void GroupConnector::processOneValue() {
  const uint32_t audio = portCount(kSideOutput, PortKind::Sample);
  // In value mode the events belong to the single value, so all of them are passed on whatever
  // their offset.
  if (valueMode_) {
    const uint32_t midi = portCount(kSideOutput, PortKind::MIDI);
    for (uint32_t i = 0; i < midi; ++i) {
      std::vector<MIDIEvent>& out = midiOutput(i);
      out.clear();
      if (handedMIDI_ != nullptr)
        out.insert(out.end(), handedMIDI_[i].begin(), handedMIDI_[i].end());
    }
    const uint32_t discrete = portCount(kSideOutput, PortKind::Discrete);
    for (uint32_t i = 0; i < discrete; ++i) {
      std::vector<DiscreteEvent>& out = discreteOutput(i);
      out.clear();
      if (handedDiscrete_ != nullptr)
        out.insert(out.end(), handedDiscrete_[i].begin(), handedDiscrete_[i].end());
    }
    for (uint32_t j = 0; j < audio; ++j)
      outputValue(j) = handedValues_ != nullptr ? handedValues_[j] : 0.0;
    return;
  }
  // Blocks handed, read one sample per call.
  copyEventsAt(valueIndex_);
  DSPInfo* dsp = getDSPInfo();
  // With a bufferSize of 64, calls at index 0 to 63 read the block, and a further call at 64 gives
  // 0.0 instead of reading past its end.
  const bool inBlock = dsp != nullptr && valueIndex_ < dsp->bufferSize;
  for (uint32_t j = 0; j < audio; ++j) {
    const double* block = handedSamples_ != nullptr ? handedSamples_[j] : nullptr;
    outputValue(j) = inBlock && block != nullptr ? block[valueIndex_] : 0.0;
  }
  ++valueIndex_;
}

void GroupConnector::lockForCycle() {
  Zimble::lockForCycle();
  // Each cycle reads its blocks from sample 0. An index left at the end of the last block would
  // yield only zeros.
  valueIndex_ = 0;
}

void GroupConnector::unlockAfterCycle() {
  Zimble::unlockAfterCycle();
  valueIndex_ = 0;
}

// ---- gathering ----

void GroupConnector::clearGatheredInputs() {
  // Ports with several cables start their mix afresh; a port with one cable or none keeps its
  // flag.
  for (PortDescriptor& p : getPorts(kSideInput))
    if (p.connectionCount > 1) p.mixStarted = 0;
  for (uint32_t i = 0; i < portCount(kSideInput, PortKind::MIDI); ++i) midiInput(i).clear();
  for (uint32_t i = 0; i < portCount(kSideInput, PortKind::Discrete); ++i) discreteInput(i).clear();
}

void GroupConnector::clearGatheredValues() {
  for (const PortDescriptor& p : getPorts(kSideInput)) {
    const auto k = static_cast<size_t>(p.kindIndex);
    // Only summed slots are zeroed, because gatherValues() adds to them. With a single cable, the
    // upstream module gets the slot itself to write to.
    if (p.kind == PortKind::Sample && p.connectionCount > 1 && k < values_.size()) values_[k] = 0.0;
  }
  for (uint32_t i = 0; i < portCount(kSideInput, PortKind::MIDI); ++i) midiInput(i).clear();
  for (uint32_t i = 0; i < portCount(kSideInput, PortKind::Discrete); ++i) discreteInput(i).clear();
}

void GroupConnector::gatherValues(int64_t stamp) {
  // A second call for the same stamp would append the events again and double the sums. gathering_
  // stops a feedback path that leads back here while the upstream modules are being pulled.
  if (!isEnabled() || stamp == valueStamp_ || gathering_) return;
  gathering_ = true;
  for (InputConnection* c : getInputConnections()) {
    PortDescriptor* in = c->inputPort;
    const auto ki = static_cast<uint32_t>(in->kindIndex);
    double local = 0.0;
    switch (in->kind) {
      case PortKind::MIDI:
        c->upstream->pullEvents(c->upstreamPort, stamp, &local, &midiScratch_, &discreteScratch_);
        midiInput(ki).insert(midiInput(ki).end(), midiScratch_.begin(), midiScratch_.end());
        break;
      case PortKind::Discrete:
        c->upstream->pullEvents(c->upstreamPort, stamp, &local, &midiScratch_, &discreteScratch_);
        discreteInput(ki).insert(discreteInput(ki).end(), discreteScratch_.begin(),
                                 discreteScratch_.end());
        break;
      case PortKind::Sample:
        if (ki >= values_.size()) break;
        if (in->connectionCount <= 1) {
          c->upstream->pullEvents(c->upstreamPort, stamp, &values_[ki], &midiScratch_,
                                  &discreteScratch_);
        } else {
          c->upstream->pullEvents(c->upstreamPort, stamp, &local, &midiScratch_, &discreteScratch_);
          // Two cables giving 0.25 and 0.5 leave 0.75 here, provided clearGatheredValues() set the
          // slot to 0 first.
          values_[ki] += local;
        }
        break;
      default:
        break;
    }
    // The scratch lists serve every cable in turn. Left filled, they could carry one cable's
    // events into the next cable's port.
    midiScratch_.clear();
    discreteScratch_.clear();
  }
  valueStamp_ = stamp;
  gathering_ = false;
  clearPorts(kSideOutput, PortKind::MIDI);
  clearPorts(kSideOutput, PortKind::Discrete);
}

// Gathers a block by pulling every cable once per sample, at stamp, stamp + 1 and so on. audioOut
// needs an array of at least count samples for each sample input; when it is null, the sample
// cables are still pulled but their values are dropped.
int64_t GroupConnector::gatherSamples(int64_t stamp, uint32_t count, double** audioOut) {
  DSPInfo* dsp = getDSPInfo();
  if (!isEnabled() || gathering_ || stamp == valueStamp_ || dsp == nullptr) return count;
  gathering_ = true;
  const uint32_t audio = portCount(kSideInput, PortKind::Sample);
  for (uint32_t i = 0; i < count; ++i) {
    if (audioOut != nullptr)
      for (uint32_t k = 0; k < audio; ++k) audioOut[k][i] = 0.0;
    for (InputConnection* c : getInputConnections()) {
      PortDescriptor* in = c->inputPort;
      const auto ki = static_cast<uint32_t>(in->kindIndex);
      double local = 0.0;
      c->upstream->pullEvents(c->upstreamPort, stamp + i, &local, &midiScratch_, &discreteScratch_);
      if (in->kind == PortKind::MIDI) {
        for (MIDIEvent e : midiScratch_) {
          // The event came from a pull for one sample, so its offset is replaced by that sample's
          // position in the block: an event pulled at i = 12 gets offset 12.
          e.offset = static_cast<int32_t>(i);
          midiInput(ki).push_back(e);
        }
      } else if (in->kind == PortKind::Discrete) {
        for (DiscreteEvent e : discreteScratch_) {
          e.offset = static_cast<int32_t>(i);
          discreteInput(ki).push_back(e);
        }
      } else if (in->kind == PortKind::Sample && audioOut != nullptr) {
        audioOut[ki][i] += local;  // one cable: onto 0; several: summed
      }
      midiScratch_.clear();
      discreteScratch_.clear();
    }
  }
  // Marks the block as gathered up to its last sample: stamp 1000 with a bufferSize of 64 gives
  // 1063.
  valueStamp_ = stamp + dsp->bufferSize - 1;
  gathering_ = false;
  return valueStamp_;
}

}  // namespace korvane
