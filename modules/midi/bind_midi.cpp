/*
 * Runs the binder of each group of MIDI kinds and returns the sum of their results.
 */
#include "modules/midi/bind_midi.h"

#include "modules/midi/midi_binds.h"

namespace korvane {

int bindMIDIProcessingKinds() {
  return bindMIDIFilterKinds() + bindMIDIParameterKinds() + bindMIDIRemapKinds() +
         bindMIDITimeKinds() + bindMIDIArpeggiatorKinds() + bindMIDICaptureKinds() +
         bindMIDIFileKinds() + bindMIDIKeySwitchKinds();
}

}  // namespace korvane
