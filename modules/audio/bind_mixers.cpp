#include "modules/audio/bind_mixers.h"

#include "modules/audio/cross_fader.h"
#include "modules/audio/gain.h"
#include "modules/audio/matrix_mixer.h"
#include "modules/audio/mixer_itu_out.h"
#include "modules/audio/mixer_stereo_out.h"
#include "modules/audio/mixer_straight_out.h"
#include "modules/audio/pan.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMixerKinds() {
  int bound = 0;
  // Sized families: every row of the class with its own sizes.
  bound += bindBuiltinClass<MixerStereoOut, unsigned short, unsigned short>();
  bound += bindBuiltinClass<MixerStraightOut, unsigned short>();
  bound += bindBuiltinClass<MixerITUOut, unsigned short, unsigned short>();
  bound += bindBuiltinClass<MatrixMixer, unsigned int, bool>();
  // Single kinds.
  bound += bindBuiltinKind<Gain>("com.korvane.Gain");
  bound += bindBuiltinKind<Gain, bool>("com.korvane.GainUnlimited", true);
  bound += bindBuiltinKind<Pan>("com.korvane.Pan");
  bound += bindBuiltinKind<CSP5>("com.korvane.CSP5");
  bound += bindBuiltinKind<StereoSqueezer>("com.korvane.StereoSqueezer");
  bound += bindBuiltinKind<CrossFader>("com.korvane.CrossFader");
  bound += bindBuiltinKind<FrossCader>("com.korvane.FaderCross");
  bound += bindBuiltinKind<BasicCrossFader>("com.korvane.BasicCrossFader");
  bound += bindBuiltinKind<BasicFrossCader>("com.korvane.BasicFaderCross");
  return bound;
}

}  // namespace korvane
