#pragma once
// The module that stands for a group's ports inside the group. The input connector has one
// output port for every input port of the group, kind for kind; the output connector one input
// port for every output port. Cables from the group's inputs start at the input connector,
// cables to the group's outputs end at the output connector.
//
// The group hands its gathered inputs to the input connector before it evaluates its inside; the
// connector copies them to its outputs when an inner module pulls it. When something inside
// pulls the input connector before the group was evaluated for the stamp (a sink or post-clock
// listener inside the group), the connector makes the group gather its inputs and run first.
//
// Threads: the processing thread that evaluates the group; setChannels on the GUI thread while
// the group is idle and the graph lock is held.

#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "engine/group_module.h"
#include "model/records.h"
#include "model/zimble.h"

namespace korvane {

class ZimbleGroup;

class GroupConnector : public GroupModule {
 public:
  static constexpr int kOutputConnector = 0;
  static constexpr int kInputConnector = 1;

  // side 1: input connector, 0: output connector. No ports yet.
  GroupConnector(int side, ZimbleGroup* group);
  ~GroupConnector() override;

  // Stores context and engine settings; makes no ports.
  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  // Counts in the group's order (audio, MIDI, discrete, frequency, magnitude; in before out).
  // Logs "GroupConnector::setChannels createChannels error" when the ports cannot be made.
  void setChannels(uint32_t audioIn, uint32_t audioOut, uint32_t midiIn, uint32_t midiOut,
                   uint32_t discreteIn, uint32_t discreteOut, uint32_t frequencyIn,
                   uint32_t frequencyOut, uint32_t magnitudeIn, uint32_t magnitudeOut);
  bool rebuildChannels();

  // The group's inputs for the coming evaluation (arrays indexed by port of each kind; the
  // connector never owns them).
  void setBlockInputs(const double* const* audio, std::vector<MIDIEvent>* midi,
                      std::vector<DiscreteEvent>* discrete, float* const* const* magnitude,
                      float* const* const* frequency);
  void setSignalInputs(const double* const* audio, std::vector<MIDIEvent>* midi,
                       float* const* const* magnitude, float* const* const* frequency);
  void setValueInputs(const double* values, std::vector<MIDIEvent>* midi,
                      std::vector<DiscreteEvent>* discrete);
  // As setBlockInputs, and copies them into the outputs at once.
  void takeBlockInputs(const double* const* audio, std::vector<MIDIEvent>* midi,
                       std::vector<DiscreteEvent>* discrete, float* const* const* magnitude,
                       float* const* const* frequency);

  // One-value audio input i as gathered by gatherValues.
  double gatheredValue(uint32_t i) const { return i < values_.size() ? values_[i] : 0.0; }
  // After a block was read: fan-in flags reset, MIDI and discrete inputs emptied.
  void clearGatheredInputs();
  // After one value was read: fan-in value inputs set to 0, MIDI and discrete inputs emptied.
  void clearGatheredValues();
  // One-value gathering of the inputs for a stamp.
  void gatherValues(int64_t stamp);
  // Per-sample gathering of `count` samples from stamp on into the given audio blocks (one per
  // audio input); answers the last stamp gathered, or count when nothing was done.
  int64_t gatherSamples(int64_t stamp, uint32_t count, double** audioOut);

  void process() override;
  void processOneValue() override;
  void lockForCycle() override;
  void unlockAfterCycle() override;

  int getSide() const { return side_; }
  bool inputsHanded() const { return inputsHanded_; }
  bool valueMode() const { return valueMode_; }
  uint32_t valueIndex() const { return valueIndex_; }
  ZimbleGroup* getOwningGroup() const { return group_; }

 private:
  void copyHandedToOutputs();
  void copyEventsAt(uint32_t offset);
  void store(const double* const* audio, std::vector<MIDIEvent>* midi,
             std::vector<DiscreteEvent>* discrete, float* const* const* magnitude,
             float* const* const* frequency);
  void sizeValues();

  const int side_;
  bool inputsHanded_ = false;
  bool valueMode_ = false;
  const double* const* handedSamples_ = nullptr;
  const double* handedValues_ = nullptr;
  std::vector<MIDIEvent>* handedMIDI_ = nullptr;
  std::vector<DiscreteEvent>* handedDiscrete_ = nullptr;
  float* const* const* handedMagnitude_ = nullptr;
  float* const* const* handedFrequency_ = nullptr;
  ZimbleGroup* const group_;
  uint32_t valueIndex_ = 0;

  // One-value gathering: its own inputs and stamp bookkeeping.
  std::vector<double> values_;
  std::vector<MIDIEvent> midiScratch_;
  std::vector<DiscreteEvent> discreteScratch_;
  int64_t valueStamp_ = INT64_MIN;
  bool gathering_ = false;
};

}  // namespace korvane
