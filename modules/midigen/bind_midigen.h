#pragma once

namespace korvane {

// Binds the MIDI generator classes (echo, note filters and remappers, latch and shuffler,
// splitter, transposers, velocity scaler, converters to parameters and values, program-change
// tools, particle arpeggiator, HID to MIDI) to their rows of the built-in catalogue. Start-up
// calls it once, before the catalogue is first used; gives the number of rows bound.
int bindMIDIGeneratorKinds();

}  // namespace korvane
