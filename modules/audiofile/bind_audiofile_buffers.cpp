/*
 * Binds the audio buffer, player, granulator and second looper classes and counts the bindings
 * made.
 */
#include "modules/audiofile/audio_buffer.h"
#include "modules/audiofile/audio_file_granulator.h"
#include "modules/audiofile/audio_file_looper2.h"
#include "modules/audiofile/audiofile_binds.h"
#include "modules/audiofile/basic_audio_file_player.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindAudioBufferKinds() {
  int bound = 0;
  bound += bindBuiltinKind<AudioBuffer>("com.korvane.AudioBuffer") ? 1 : 0;
  // The types follow the constructor's (variant, outputs); this call adds its own count, not 0 or
  // 1.
  bound += bindBuiltinClass<BasicAudioFilePlayer, int, unsigned>();
  bound += bindBuiltinKind<SEGranYouL8>("com.korvane.AudioFileGranulator") ? 1 : 0;
  bound += bindBuiltinKind<AudioFileLooper2>("com.korvane.AudioFileLooper2") ? 1 : 0;
  return bound;
}

}  // namespace korvane
