// The mixer family's catalogue bindings: every row bound, every generator making its own kind.

#include "modules/audio/bind_mixers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "registry/builtin/binding.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"

namespace korvane {
namespace {

TEST(BindMixersTest, EveryRowMakesItsKind) {
  testing::useTemporarySettings();
  bindMixerKinds();  // a second call (another test bound first) binds nothing new
  std::vector<std::string> ids;
  for (const char* family : {"MonoMixer", "StereoMixer", "MultiGain", "MonoITUMixer"}) {
    for (int n : {4, 8, 16, 24, 32})
      ids.push_back("com.korvane." + std::string(family) + std::to_string(n));
  }
  for (const char* suffix : {"S_4", "_4", "S_8", "_8", "S_16", "_16"}) {
    ids.push_back(std::string("com.korvane.MatrixMixer") + suffix);
  }
  for (const char* kind : {"Gain", "GainUnlimited", "Pan", "CSP5", "StereoSqueezer", "CrossFader",
                           "FaderCross", "BasicCrossFader", "BasicFaderCross"}) {
    ids.push_back(std::string("com.korvane.") + kind);
  }
  testing::expectEveryKindMadeAsItself(ids);
}

}  // namespace
}  // namespace korvane
