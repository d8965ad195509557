// Offline renders of boards holding VST3 modules of the test bundles: exact samples in both
// sample sizes, and notes through an instrument's event buses.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "hosts/vst3/zimble_vst3.h"
#include "tests/engine/group_test_support.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

class VST3Render : public GroupFixture {
 protected:
  ZimbleVST3* place(const std::string& classId, const std::string& bundle) {
    auto* m =
        new ZimbleVST3(classId, "Fixture", "Zimble Tests", vst3test::fixture(bundle), classId);
    m->setContext(instance.get());
    m->setName(bundle);
    EXPECT_TRUE(m->init(instance.get(), dsp())) << bundle;
    root->addZimble(m);
    return m;
  }

  // The gain bundle halves every sample: exactly in 64 bits, after a float conversion in 32.
  void renderGain(const std::string& classId, const std::string& bundle, bool doubles) {
    auto& src = member<ConstantSource>(*root, [](int64_t s) {
      return std::sin(0.001 * double(s)) / 3.0 + 0.1 + 1e-9 * double(s);
    });
    ZimbleVST3* vst3 = place(classId, bundle);
    ASSERT_EQ(vst3->only32Bit(), !doubles);
    auto& rec = member<Recorder>(*root, 4u);  // the plug-in's outputs, then its inputs
    for (uint32_t ch = 0; ch < 2; ++ch) {
      ASSERT_TRUE(root->linkZimbles(cable(src, 0, *vst3, ch), true));
      ASSERT_TRUE(root->linkZimbles(cable(*vst3, ch, rec, ch), true));
      ASSERT_TRUE(root->linkZimbles(cable(src, 0, rec, ch + 2), true));
    }
    const auto blocks = renderOffline(rec, 4);
    ASSERT_GE(blocks.size(), 4u);
    for (size_t b = 0; b < 4; ++b) {
      for (size_t ch = 0; ch < 2; ++ch) {
        for (uint32_t k = 0; k < kGroupBlock; ++k) {
          const double in = blocks[b][ch + 2][k];
          const double expected = doubles ? in * 0.5 : double(float(in) * 0.5f);
          ASSERT_EQ(blocks[b][ch][k], expected) << "block " << b << " ch " << ch << " @" << k;
        }
      }
    }
  }
};

TEST_F(VST3Render, GainGivesExactSamplesIn64Bits) {
  renderGain(vst3test::kGain, "Gain.vst3", true);
}

TEST_F(VST3Render, GainGivesExactSamplesIn32BitsForAProcessorRefusing64) {
  renderGain(vst3test::kGainInfo, "module/Gain32.vst3", false);
}

}  // namespace
}  // namespace korvane::testing
