/*
 * Copies audio, MIDI or discrete events from input to output; the terminal variants have no
 * outputs and call runCycle from their own tick instead. The constructor's terminal flag decides
 * which: it fixes the output count and hands the clock registration either the module or null. In
 * a terminal, process() returns at once because there is no output to write. The same registration
 * object then follows the module's life through attach, beforeChange, afterChange and detach.
 */
#include "modules/audio/dummy_modules.h"

#include <cstring>

#include "runtime/text.h"

namespace korvane {

DummyModule::DummyModule(bool terminal, bool needsCable)
    : terminal_(terminal),
      needsCable_(needsCable),
      registration_(terminal ? this : nullptr, ClockRegistration::List::Post) {
  setEditorKind(2);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
}

DummyModule::~DummyModule() { registration_.detach(); }

void DummyModule::initialize() { registration_.attach(*this); }
void DummyModule::preDSPInfoChanged() { registration_.beforeChange(*this); }
void DummyModule::dspSettingsChanged() { registration_.afterChange(*this); }

void DummyModule::tick(uint64_t stamp, bool isPre) {
  if (isPre || !terminal_ || getMode() != kModeProcessing) return;
  if (needsCable_ && !isPortConnected(kSideInput, 0)) return;
  runCycle(int64_t(stamp), true);
}

AudioDummy::AudioDummy(uint32_t channels, bool terminal)
    : DummyModule(terminal, false), channels_(channels) {
  std::string id = terminal ? "com.korvane.DummyTerminal" : "com.korvane.Dummy";
  // Only counts above 2 get a suffix: 4 channels give com.korvane.Dummy_4, while mono and stereo
  // share com.korvane.Dummy.
  if (channels > 2) id += "_" + uintToString(channels);
  setTypeId(id);
  setTypeName("Audio Dummy");
  setName("Audio Dummy");
  setPortCounts(PortKind::Sample, channels, terminal ? 0 : channels);
  setFlags(getFlags() | kFlagCombined);
}

void AudioDummy::process() {
  if (isTerminal()) return;
  const size_t bytes = getDSPInfo()->bufferBytes;
  // Stereo copies both channels whether or not a cable is attached; other counts skip the outputs
  // without one.
  for (uint32_t i = 0; i < channels_; ++i)
    if (channels_ == 2 || isPortConnected(kSideOutput, i))
      std::memcpy(sampleOutput(i), sampleInput(i), bytes);
}

void AudioDummy::processOneValue() {
  if (isTerminal()) return;
  for (uint32_t i = 0; i < channels_; ++i) outputValue(i) = inputValue(i);
}

MIDIDummy::MIDIDummy(bool terminal) : DummyModule(terminal, true) {
  setTypeId(terminal ? "com.korvane.MIDIDummyTerminal" : "com.korvane.MIDIDummy");
  setTypeName("MIDI Dummy");
  setName("MIDI Dummy");
  setPortCounts(PortKind::MIDI, 1, terminal ? 0 : 1);
}

void MIDIDummy::process() {
  if (isTerminal()) return;
  const std::vector<MIDIEvent>& in = midiInput(0);
  std::vector<MIDIEvent>& out = midiOutput(0);
  // Appends, so events already in the output list stay ahead of the copied ones.
  out.insert(out.end(), in.begin(), in.end());
}

DiscreteDummy::DiscreteDummy(bool terminal) : DummyModule(terminal, true) {
  setTypeId(terminal ? "com.korvane.DiscreteDummyTerminal" : "com.korvane.DiscreteDummy");
  setTypeName("Discrete Dummy");
  setName("Discrete Dummy");
  setPortCounts(PortKind::Discrete, 1, terminal ? 0 : 1);
}

void DiscreteDummy::process() {
  if (isTerminal()) return;
  const std::vector<DiscreteEvent>& in = discreteInput(0);
  std::vector<DiscreteEvent>& out = discreteOutput(0);
  out.insert(out.end(), in.begin(), in.end());
}

}  // namespace korvane
