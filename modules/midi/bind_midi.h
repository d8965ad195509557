#pragma once

namespace korvane {

// Binds the MIDI processing classes (filters, remappers, arpeggiator, delays, quantizer,
// buffers, MIDI file recorder, player and looper, key switch) to their rows of the built-in
// catalogue. Start-up calls it once, before the catalogue is first used; gives the number of
// rows bound.
int bindMIDIProcessingKinds();

}  // namespace korvane
