/*
 * Adds up the class bindings of five module groups, each bound in its own file.
 */
#include "modules/audiofile/bind_audiofile.h"

#include "modules/audiofile/audiofile_binds.h"

namespace korvane {

int bindAudioFileKinds() {
  return bindAudioFileStreamerKinds() + bindAudioFileOutputKinds() + bindAudioMemoryBufferKinds() +
         bindAudioBufferKinds() + bindVandrioLooperKinds();
}

}  // namespace korvane
