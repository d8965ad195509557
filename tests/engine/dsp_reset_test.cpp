// Engine settings reset in place: the board stays, every module gets the new
// configuration, the stamp starts again at 0.

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "model/fft.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// Checks what a DSP reset on a stopped instance changes and what it leaves alone. The chain
// fixture supplies a generator, doubler and sink at 44100 Hz and 256 samples, and each test calls
// resetStaticDSP between hand-run cycles, then compares the instance's new DSPInfo with what the
// modules hold. Captured log text shows which path ran. One test also writes registry settings,
// which have to be in place before the reset they influence.
class DspResetTest : public ChainFixture {
 protected:
  // MethodChoiceLines ends with both settings at 1, so they go back to 0 after each test.
  void TearDown() override {
    writeRegistryInt(settingsRoot, DSP_useOldResetDSP, 0);
    writeRegistryInt(settingsRoot, DSP_alwaysUseDeviceSampleRate, 0);
    ChainFixture::TearDown();
  }
};

TEST_F(DspResetTest, InPlaceKeepsTheBoardAndItsCables) {
  runCycles(2);
  // Belongs to neither the board nor the root's members, so the root's forwarding can't reach it.
  auto* detached = new Doubler();
  ASSERT_TRUE(detached->init(instance.get(), instance->getDSPInfo()));
  instance->holdDetachedModule(detached);
  const DSPInfo* oldDsp = instance->getDSPInfo();

  testenv::CapturedLog log;
  instance->resetStaticDSP(48000, 64, 1024, 4, -1, true);
  const DSPInfo* dsp = instance->getDSPInfo();
  EXPECT_NE(dsp, oldDsp);
  EXPECT_EQ(dsp->sampleRateInt, 48000u);
  EXPECT_EQ(dsp->bufferSize, 64u);
  EXPECT_EQ(dsp->fftSize, 1024u);
  EXPECT_EQ(instance->getFFT()->getLength(), 1024);
  EXPECT_EQ(stamp(), 0u);
  EXPECT_EQ(root->preChanges, 1);
  EXPECT_EQ(root->resets, 1);
  EXPECT_EQ(detached->getDSPInfo(), dsp);
  for (auto& module : board) EXPECT_EQ(module->getDSPInfo(), dsp);
  // Stopped: nothing stopped or started.
  EXPECT_EQ(log.text().find("reset DSP audio stop"), std::string::npos);
  EXPECT_EQ(log.text().find("reset DSP audio start"), std::string::npos);
  EXPECT_NE(log.text().find("resetDSPInfo out"), std::string::npos);

  // The cables survived: the chain still produces the doubled count, in 64-sample blocks.
  sinkModule->values.clear();
  // The sink appends on each tick, so the stamps 0 and 256 from before the reset would otherwise
  // come first.
  sinkModule->stamps.clear();
  runCycles(2);
  EXPECT_EQ(sinkModule->stamps, (std::vector<uint64_t>{0, 64}));
  // The generator's count outlives the reset: blocks 3 and 4, doubled, give 6 and 8.
  EXPECT_EQ(sinkModule->values, (std::vector<double>{6.0, 8.0}));
  // lastSample was not cleared and still holds the earlier entries, so just its newest one is
  // compared.
  EXPECT_EQ(sinkModule->lastSample.back(), 8.0);
}

TEST_F(DspResetTest, ZeroAndMinusOneKeepTheCurrentValues) {
  const DSPInfo* oldDsp = instance->getDSPInfo();
  runCycles(3);
  instance->resetStaticDSP(44100, 0, 0, 0, -1, true);
  const DSPInfo* dsp = instance->getDSPInfo();
  EXPECT_NE(dsp, oldDsp);
  EXPECT_EQ(dsp->bufferSize, 256u);
  EXPECT_EQ(dsp->fftSize, 512u);
  EXPECT_EQ(dsp->fftOverlap, 2u);
  // Three blocks of 256 had brought the stamp to 768.
  EXPECT_EQ(stamp(), 0u);
  // The frame clock is the new one on the post-clock list.
  EXPECT_TRUE(instance->getClock()->removePostClockListener(instance->getFFTSync()));
  // The check above took the listener off the list, so it is put back.
  instance->getClock()->addPostClockListener(instance->getFFTSync());
}

TEST_F(DspResetTest, MethodChoiceLines) {
  struct Case {
    int useOld, alwaysDevice;
    bool oldLine, forcedLine;
  };
  // With the old method off, the device-rate setting alone logs neither line.
  const Case cases[] = {{0, 1, false, false}, {1, 0, true, false}, {1, 1, true, true}};
  for (const Case& c : cases) {
    writeRegistryInt(settingsRoot, DSP_useOldResetDSP, c.useOld);
    writeRegistryInt(settingsRoot, DSP_alwaysUseDeviceSampleRate, c.alwaysDevice);
    // A fresh capture per case keeps an earlier case's lines out of the search.
    testenv::CapturedLog log;
    instance->resetStaticDSP(44100, 128, 0, 0, -1, true);
    const std::string text = log.text();
    EXPECT_EQ(text.find("config set to use old reset DSP method") != std::string::npos, c.oldLine);
    EXPECT_EQ(text.find("but set to always use device SR") != std::string::npos, c.forcedLine);
    // Either way the board is kept.
    EXPECT_EQ(sinkModule->getDSPInfo(), instance->getDSPInfo());
  }
}

}  // namespace
}  // namespace korvane::testing
