/*
 * Checks what a module puts out while its mode switches between processing, mute and bypass, with
 * and without fades. The fixture feeds 1.0 into a doubling module, so processing gives 2.0, bypass
 * 1.0 and mute 0.0. Each call of block() renders the next 256 samples, so the place of setMode
 * among those calls decides which block a fade starts in.
 */
#include <cmath>

#include "model/zimble.h"
#include "zimble_test_support.h"

namespace korvane::testing {
namespace {

using Ports = TestModule::Ports;

// A source of 1.0 feeding a module whose processing doubles its input and emits a note-on.
class ZimbleModesTest : public ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    src = &make(Ports{.sampleOut = 1, .midiOut = 1}, [](TestModule& m) {
      m.fill(0, 1.0);
      m.midiOutput(0).push_back(MIDIEvent::make(0x90, 60, 100, 0));
    });
    mod = &make(Ports{.sampleIn = 1, .sampleOut = 1, .midiIn = 1, .midiOut = 1}, [](TestModule& m) {
      for (uint32_t k = 0; k < 256; ++k) m.sampleOutput(0)[k] = 2.0 * m.sampleInput(0)[k];
      m.midiOutput(0).push_back(MIDIEvent::make(0x90, 61, 100, 3));
    });
    connect(*src, 0, *mod, 0);
    // Port indices run on across kinds, samples before MIDI, so index 1 is the MIDI port on both
    // modules.
    connect(*src, 1, *mod, 1);
    // The expected values rest on this length: 256 ramp samples fall in the first block and 8 in
    // the second, where the end value is reached at k = 7.
    ASSERT_EQ(dsp.fadeLength, 264u);
  }
  const double* block() {
    const double* out = pullSample(*mod, stamp);
    stamp += 256;
    return out;
  }
  double g(uint32_t k) const { return dsp.fadeTable[k]; }

  TestModule* src = nullptr;
  TestModule* mod = nullptr;
  int64_t stamp = 0;
};

TEST_F(ZimbleModesTest, MuteFadesOutOverTheRampThenClears) {
  block();
  mod->setMode(kModeMute, false);
  EXPECT_EQ(context.kinds.back(), 0);  // mode change posted
  const double* out = block();
  for (uint32_t k : {0u, 100u, 255u}) EXPECT_DOUBLE_EQ(out[k], 2.0 * (1.0 - g(k))) << k;
  out = block();  // 7 more ramp samples, then silence
  for (uint32_t k = 0; k < 7; ++k) EXPECT_DOUBLE_EQ(out[k], 2.0 * (1.0 - g(256 + k))) << k;
  for (uint32_t k = 7; k < 256; ++k) ASSERT_EQ(out[k], 0.0) << k;
  out = block();
  for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(out[k], 0.0) << k;
  EXPECT_TRUE(mod->midiOutput(0).empty());
}

TEST_F(ZimbleModesTest, BypassCrossfadesToTheExactInput) {
  block();
  mod->setMode(kModeBypass, false);
  const double* out = block();
  // The processed 2.0 leaves with 1 - g while the input's 1.0 enters with g, so the sum slides
  // from 2.0 to 1.0.
  for (uint32_t k : {0u, 128u, 255u})
    EXPECT_DOUBLE_EQ(out[k], 2.0 * (1.0 - g(k)) + g(k) * 1.0) << k;
  out = block();
  for (uint32_t k = 7; k < 256; ++k) ASSERT_EQ(out[k], 1.0) << k;
  out = block();
  for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(out[k], 1.0) << k;
  ASSERT_EQ(mod->midiOutput(0).size(), 1u);  // the input's note passed through
  // The module's own note is 61, so a single 60 shows that its processing no longer contributes.
  EXPECT_EQ(mod->midiOutput(0)[0].data1, 60);
}

TEST_F(ZimbleModesTest, WithoutFadesTheSwitchIsImmediate) {
  mod->setUseFades(false);
  block();
  mod->setMode(kModeBypass, false);
  const double* out = block();
  for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(out[k], 1.0) << k;
  mod->setMode(kModeMute, false);
  out = block();
  for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(out[k], 0.0) << k;
}

TEST_F(ZimbleModesTest, ModeSetAndResetBeforeAnyBlockLeavesNoTransition) {
  // No block is rendered between the two calls, so there is nothing to fade from.
  mod->setMode(kModeMute, false);
  mod->setMode(kModeProcessing, false);
  const double* out = block();
  for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(out[k], 2.0) << k;
}

TEST_F(ZimbleModesTest, FadingInANoteOnKeepsItSounding) {
  mod->setMode(kModeMute, false);
  // The mute fade ends in the second block, so the next switch starts from full silence.
  for (int i = 0; i < 3; ++i) block();
  mod->setMode(kModeProcessing, false);
  const double* out = block();
  EXPECT_EQ(out[0], 0.0);  // g(0) = 0
  ASSERT_EQ(mod->midiOutput(0).size(), 1u);
  EXPECT_EQ(mod->midiOutput(0)[0].status, 0x90);
  // In MIDI a note-on with velocity 0 means note-off, so the faded velocity has to stay at 1 or
  // more.
  EXPECT_GE(mod->midiOutput(0)[0].data2, 1) << "a faded note-on must not become a note-off";
}

TEST_F(ZimbleModesTest, BypassCopiesOnlyPassThroughPorts) {
  TestModule& two = make(Ports{.sampleIn = 2, .sampleOut = 1});
  TestModule& other = make(Ports{.sampleOut = 1}, [](TestModule& m) { m.fill(0, 7.0); });
  connect(*src, 0, two, 0);
  connect(other, 0, two, 1);
  two.setUseFades(false);
  two.setMode(kModeBypass, false);
  // Input 1 has no output to match it, so its 7.0 must not be mixed in.
  EXPECT_EQ(pullSample(two, 0)[5], 1.0);
}

}  // namespace
}  // namespace korvane::testing
