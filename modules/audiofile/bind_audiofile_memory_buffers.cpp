#include "modules/audiofile/audiofile_binds.h"
#include "modules/audiofile/basic_audio_buffer.h"
#include "modules/audiofile/basic_audio_buffer2.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindAudioMemoryBufferKinds() {
  int bound = 0;
  if (bindBuiltinKind<BasicAudioBuffer>("com.korvane.BasicAudioBuffer")) ++bound;
  // The plain rows record the channel count, the "Ex" rows the count and the complex flag.
  bound += bindBuiltinClass<BasicAudioBuffer2, unsigned>();
  bound += bindBuiltinClass<BasicAudioBuffer2, unsigned, bool>();
  return bound;
}

}  // namespace korvane
