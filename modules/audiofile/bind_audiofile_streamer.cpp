/*
 * Binds the audio file streamer class through a single int argument and returns the count.
 */
#include "modules/audiofile/audio_file_streamer.h"
#include "modules/audiofile/audiofile_binds.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindAudioFileStreamerKinds() {
  int bound = 0;
  bound += bindBuiltinClass<AudioFileStreamer, int>();
  return bound;
}

}  // namespace korvane
