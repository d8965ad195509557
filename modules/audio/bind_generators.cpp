#include "modules/audio/bind_generators.h"

#include "modules/audio/clock_comment.h"
#include "modules/audio/delay_line.h"
#include "modules/audio/dummy_modules.h"
#include "modules/audio/fft_modules.h"
#include "modules/audio/noise_generator.h"
#include "modules/audio/parameter_modulator.h"
#include "modules/audio/pulse_generators.h"
#include "modules/audio/sync_transport.h"
#include "modules/audio/tone_generator.h"
#include "modules/audio/xy_gate.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindGeneratorKinds() {
  int bound = 0;
  // Kinds without constructor arguments.
  bound += bindBuiltinClass<FFT>();
  bound += bindBuiltinClass<iFFT>();
  bound += bindBuiltinClass<ToneGenerator>();
  bound += bindBuiltinClass<BLITGenerator>();
  bound += bindBuiltinClass<PulseGenerator>();
  bound += bindBuiltinClass<XY>();
  bound += bindBuiltinClass<Gate>();
  bound += bindBuiltinClass<SyncTransport>();
  bound += bindBuiltinClass<ZimbleClock>();
  bound += bindBuiltinClass<ZimbleComment>();
  // Families told apart by their arguments (each row binds with its own values).
  bound += bindBuiltinClass<NoiseGenerator>();
  bound += bindBuiltinClass<NoiseGenerator, int>();
  bound += bindBuiltinClass<DelayLine>();
  bound += bindBuiltinClass<DelayLine, int>();
  bound += bindBuiltinClass<AudioDummy, unsigned>();
  bound += bindBuiltinClass<AudioDummy, unsigned, bool>();
  bound += bindBuiltinClass<MIDIDummy>();
  bound += bindBuiltinClass<MIDIDummy, bool>();
  bound += bindBuiltinClass<DiscreteDummy>();
  bound += bindBuiltinClass<DiscreteDummy, bool>();
  bound += bindBuiltinClass<ParameterModulator, unsigned, bool>();
  bound += bindBuiltinClass<ParameterModulator, unsigned, bool, int>();
  bound += bindBuiltinClass<ParameterModulatorRelative, unsigned, int>();
  return bound;
}

}  // namespace korvane
