#pragma once
// Binds the audio file modules to the built-in catalogue.

namespace korvane {

// Every audio file kind; returns how many class bindings were made.
int bindAudioFileKinds();

}  // namespace korvane
