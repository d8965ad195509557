#pragma once
// The MIDI processing family's bindings, one function per group of kinds; each gives the number
// of rows it bound.

namespace korvane {

int bindMIDIFilterKinds();     // note, controller, channel, kind, message, sysex, gate, comparison
int bindMIDIParameterKinds();  // to-parameter modules, transposers, scaler, latch, splitters
int bindMIDIRemapKinds();      // remappers, CC type remapper, message remappers
int bindMIDITimeKinds();       // delays, quantizer
int bindMIDIArpeggiatorKinds();  // the three arpeggiators
int bindMIDICaptureKinds();      // buffers, file recorder
int bindMIDIFileKinds();         // file players, file looper
int bindMIDIKeySwitchKinds();    // key switch

}  // namespace korvane
