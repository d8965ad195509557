#pragma once
// The MIDI generator family's bindings, one function per group of kinds; each gives the number
// of rows it bound.

namespace korvane {

int bindMIDIEchoKinds();       // full and basic echo
int bindNoteMappingKinds();    // range and dynamic note filters, remappers, latch, shuffler
int bindNoteToolKinds();       // splitter, transposers, velocity scaler, program-change tools
int bindMIDIConverterKinds();  // to-parameter converters, value list, MIDI to value, particles
int bindHIDToMIDIKinds();      // HID to MIDI
int bindStepSequencerKinds();  // step sequencer
int bindMIDISyncKinds();       // MIDI clock to sync, sync to MIDI clock and DIN sync

}  // namespace korvane
