#pragma once
// Binds the utility kinds to the built-in catalogue.

namespace korvane {

// Every utility kind; returns how many class bindings were made.
int bindUtilityKinds();

// The FIR table (its own source).
int bindFIRTableKinds();
// The multi-tap delay (its own source).
int bindMultiTapDelayKinds();
// The value, MIDI and discrete stacks.
int bindStackKinds();
// The discrete converters, time delta, activity, basic delay and matrix.
int bindDiscreteToolKinds();
// The banks of value sliders, plain and indexed.
int bindVariablesMultiKinds();
// The values and MIDI matrix sequencers.
int bindMatrixSequencerKinds();
// The MIDI and discrete monitors and value displays.
int bindMonitorDisplayKinds();
// The value map and the MIDI map.
int bindMapKinds();
// The sync creator and the audio and discrete sync extractors.
int bindSyncToolKinds();
// The OSC extractors, creators and OSC MIDI.
int bindOSCModuleKinds();

}  // namespace korvane
