#pragma once
// Binds the bridges between MIDI and control values (message creators and extractors, note
// creators and extractors, MIDI utilities) to their rows of the built-in catalogue. Called once
// at start-up, before the catalogue is first used.

namespace korvane {

// The number of catalogue rows bound.
int bindMIDIValueKinds();

}  // namespace korvane
