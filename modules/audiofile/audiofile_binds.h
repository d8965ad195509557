#pragma once
// The audio file family's bindings, one function per group of kinds; each gives the number of
// rows it bound.

namespace korvane {

int bindAudioFileStreamerKinds();  // streamed file players
int bindAudioFileOutputKinds();    // file recorders
int bindAudioMemoryBufferKinds();  // memory buffers (plain, "Ex", saving)
int bindAudioBufferKinds();        // the Audio Buffer, the basic file players and
                                   // the file granulator and the looper
int bindVandrioLooperKinds();      // the Vandrio Looper

}  // namespace korvane
