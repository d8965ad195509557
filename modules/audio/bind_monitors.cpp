#include "modules/audio/bind_monitors.h"

#include "modules/audio/audio_level_meter.h"
#include "modules/audio/audio_monitors.h"
#include "modules/audio/wave_viewer.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMonitorKinds() {
  int bound = 0;
  bound += bindBuiltinKind<AudioMonitor>("com.korvane.AudioMonitor");
  bound += bindBuiltinKind<AudioStats>("com.korvane.AudioStats");
  bound += bindBuiltinKind<AudioStats, bool>("com.korvane.AudioStats.passthrough", true);
  bound += bindBuiltinKind<AudioValueDisplay, int>("com.korvane.AudioValueDisplay", 0);
  bound += bindBuiltinKind<AudioValueDisplay, int>("com.korvane.AudioValueDisplay.Terminal", 1);
  bound += bindBuiltinKind<AudioLevelMeter>("com.korvane.AudioLevelMeter");
  // The sized families: the normal rows record the channel count, the basic rows also the flag.
  bound += bindBuiltinClass<WaveViewer, unsigned>();
  bound += bindBuiltinClass<WaveViewer, unsigned, bool>();
  return bound;
}

}  // namespace korvane
