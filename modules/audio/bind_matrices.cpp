#include "modules/audio/bind_matrices.h"

#include "modules/audio/audio_matrix.h"
#include "modules/audio/midi_matrix.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMatrixKinds() {
  int bound = 0;
  bound += bindBuiltinKind<AudioMatrix>("com.korvane.AudioMatrix");
  // Mono rows record the size only (the stereo flag defaults to mono), stereo rows both.
  bound += bindBuiltinClass<AudioMatrix2, int>();
  bound += bindBuiltinClass<AudioMatrix2, int, bool>();
  bound += bindBuiltinKind<MIDIMatrix>("com.korvane.MIDIMatrix");
  bound += bindBuiltinClass<MIDIMatrix2, int>();
  return bound;
}

}  // namespace korvane
