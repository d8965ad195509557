#pragma once
// Binds the control-value classes to their rows of the built-in catalogue. Called once at
// start-up, before the catalogue is first used. The trigger and MIDI-value kinds have functions
// of their own (bindTriggerKinds, bindMIDIValueKinds); each kind is bound by one function.

namespace korvane {

// The number of catalogue rows bound.
int bindControlKinds();

}  // namespace korvane
