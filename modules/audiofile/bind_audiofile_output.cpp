/*
 * Binds the audio file output class, whose constructor arguments are recorded as one int32_t.
 */
#include "modules/audiofile/audio_file_output.h"
#include "modules/audiofile/audiofile_binds.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindAudioFileOutputKinds() {
  int bound = 0;
  bound += bindBuiltinClass<AudioFileOutput, int32_t>();
  return bound;
}

}  // namespace korvane
