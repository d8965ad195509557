/*
 * Binds the looper class under its one type id, returning 1 or 0.
 */
#include "modules/audiofile/audiofile_binds.h"
#include "modules/audiofile/vandrio_looper.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindVandrioLooperKinds() {
  return bindBuiltinKind<AudioFileLooper>("com.korvane.AudioFileLooper") ? 1 : 0;
}

}  // namespace korvane
