// Groups wrapped in a rate adapter: audio resampled into and out of a group running at a multiple
// of the board's rate, per-sample evaluation, event offsets scaled into the inner block and back,
// the resample quality setting, and multiplier changes.

#include "engine/dsp_adapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/clock.h"
#include "group_test_support.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"

namespace korvane::testing {
namespace {

constexpr double kSineHz = 1000.0;
constexpr double kAmplitude = 0.5;

double sine(double t) {
  return kAmplitude * std::sin(2.0 * std::numbers::pi * kSineHz * t / 44100.0);
}

// Sample n of the stream is sine(n), block after block.
class SineSource : public TestModule {
 public:
  SineSource() : TestModule(Ports{0, 1}) {
    body = [](TestModule& m) {
      const uint32_t n = m.getDSPInfo()->bufferSize;
      const double start = double(m.processed.load() - 1) * n;
      for (uint32_t k = 0; k < n; ++k) m.sampleOutput(0)[k] = sine(start + k);
    };
  }
};

// Emits the given MIDI offsets every block.
class OffsetNoteSource : public TestModule {
 public:
  explicit OffsetNoteSource(std::vector<int32_t> offsets) : TestModule(Ports{.midiOut = 1}) {
    body = [offsets](TestModule& m) {
      for (int32_t o : offsets) m.midiOutput(0).push_back(MIDIEvent::make(0x90, 60, 100, o));
    };
  }
};

// Inside the adapter: records the offsets that arrive, emits the given ones.
class NoteEcho : public TestModule {
 public:
  explicit NoteEcho(std::vector<int32_t> emit) : TestModule(Ports{.midiIn = 1, .midiOut = 1}) {
    body = [this, emit](TestModule& m) {
      blockSize = m.getDSPInfo()->bufferSize;
      for (const MIDIEvent& e : m.midiInput(0)) seen.push_back(e.offset);
      for (int32_t o : emit) m.midiOutput(0).push_back(MIDIEvent::make(0x80, 60, 0, o));
    };
  }
  std::vector<int32_t> seen;
  uint32_t blockSize = 0;
};

class DSPAdapterTest : public GroupFixture {
 protected:
  void TearDown() override {
    adapter.reset();
    GroupFixture::TearDown();
  }
  // A group under the board's settings, not yet on the board.
  ZimbleGroup& innerGroup(const GroupPorts& ports) {
    pending = new ZimbleGroup(nullptr);
    pending->setName("Inner");
    pending->init(instance.get(), dsp());
    applyPorts(*pending, ports);
    return *pending;
  }
  // The inner group through a gain (audio) or an echo (MIDI).
  GainModule& audioChain(double gain) {
    ZimbleGroup& g = innerGroup({.audioIn = 1, .audioOut = 1});
    auto& m = member<GainModule>(g, gain);
    m.setUseFades(false);
    EXPECT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, m.getUID(), 0), true));
    EXPECT_TRUE(g.linkZimbles(ZimbleLink(m.getUID(), 0, g.getUID(), 0), true));
    return m;
  }
  DSPAdapter& adapt(bool rate, double m) {
    std::unique_ptr<DSPInfo> settings(DSPAdapter::makeInnerSettings(*dsp(), rate, m, false));
    adapter = std::make_unique<DSPAdapter>(instance.get(), pending, *settings, rate, m);
    pending = nullptr;
    EXPECT_TRUE(adapter->init(instance.get(), dsp()));
    return *adapter;
  }
  // Runs `blocks` outer cycles from the sine source and returns the output stream.
  std::vector<double> runSine(int blocks) {
    auto& src = member<SineSource>(*root);
    connectModules(src, 0, *adapter, 0);
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
      adapter->processCycle(int64_t(b) * kGroupBlock);
      out.insert(out.end(), adapter->sampleOutput(0), adapter->sampleOutput(0) + kGroupBlock);
    }
    return out;
  }
  // Largest difference from gain x sine delayed by `delay` outer samples, from `from` on.
  static double maxError(const std::vector<double>& out, double gain, double delay, size_t from) {
    double worst = 0.0;
    for (size_t t = from; t < out.size(); ++t)
      worst = std::max(worst, std::abs(out[t] - gain * sine(double(t) - delay)));
    return worst;
  }

  ZimbleGroup* pending = nullptr;
  std::unique_ptr<DSPAdapter> adapter;
};

TEST_F(DSPAdapterTest, RateModeOutputIsTheResampledSignalDelayedByTheReportedLatency) {
  for (double m : {2.0, 4.0}) {
    SCOPED_TRACE(m);
    GainModule& gain = audioChain(1.0);
    DSPAdapter& a = adapt(true, m);
    EXPECT_EQ(a.getDSPInfo()->bufferSize, uint32_t(kGroupBlock * m));
    EXPECT_EQ(a.getDSPInfo()->sampleRateInt, uint32_t(44100 * m));
    EXPECT_EQ(gain.getDSPInfo(), a.getDSPInfo());
    const std::vector<double> out = runSine(60);
    EXPECT_EQ(gain.processed.load(), 60);
    EXPECT_EQ(a.getInnerStamp(), uint64_t(60 * kGroupBlock * m));
    // Every block is filled with fresh samples: no silent gaps, no repeated tails.
    EXPECT_EQ(a.getResampleShortfalls(), 0u);
    const double latency = a.getLatencySamples();
    EXPECT_GT(latency, 0.0);
    EXPECT_LT(maxError(out, 1.0, latency, 512), 2e-3) << "latency " << latency;
    // The first samples are the primed silence, not garbage.
    EXPECT_LT(std::abs(out[0]), 1e-6);
    adapter.reset();
  }
}

TEST_F(DSPAdapterTest, PerSampleModeEvaluatesTheGroupOneValueAtATime) {
  GainModule& gain = audioChain(2.0);
  DSPAdapter& a = adapt(false, 1.0);
  EXPECT_FALSE(a.usesSampleRateMultiplier());
  EXPECT_EQ(a.getDSPInfo()->bufferSize, 1u);
  EXPECT_EQ(gain.getDSPInfo()->bufferSize, 1u);
  const std::vector<double> out = runSine(8);
  EXPECT_EQ(maxError(out, 2.0, 0.0, 0), 0.0);  // exact, no delay
  EXPECT_EQ(gain.processed.load(), 0);         // never the block operation
  EXPECT_DOUBLE_EQ(a.getLatencySamples(), 0.0);
  // processOneValue does nothing in this mode.
  a.lockForCycle();
  a.outputValue(0) = 42.0;
  a.processOneValue();
  a.unlockAfterCycle();
  EXPECT_EQ(a.outputValue(0), 42.0);
}

// A rate adapter inside a group that runs one value at a time: one inner cycle per value, and
// nothing at all without the cycle lock.
TEST_F(DSPAdapterTest, RateModeOneValueRunsAnInnerCyclePerValue) {
  DSPInfo oneSample(44100, 1, 1024, 4, 0, false);
  GainModule& gain = audioChain(3.0);
  std::unique_ptr<DSPInfo> settings(DSPAdapter::makeInnerSettings(oneSample, true, 2.0, false));
  adapter = std::make_unique<DSPAdapter>(instance.get(), pending, *settings, true, 2.0);
  pending = nullptr;
  ASSERT_TRUE(adapter->init(instance.get(), &oneSample));
  DSPAdapter& a = *adapter;
  EXPECT_EQ(gain.getDSPInfo()->bufferSize, 2u);
  auto& src = member<ConstantSource>(*root, [](int64_t) { return 0.25; });
  connectModules(src, 0, a, 0);
  a.outputValue(0) = 42.0;
  double v = 0.0;
  a.processOneValue();  // no cycle lock: untouched
  EXPECT_EQ(a.outputValue(0), 42.0);
  for (int64_t s = 0; s < 400; ++s) {
    a.lockForCycle();
    a.pullEvents(&a.getPorts(kSideOutput)[0], s, &v, nullptr, nullptr);
    a.unlockAfterCycle();
  }
  EXPECT_EQ(gain.processed.load(), 400);
  EXPECT_EQ(a.getInnerStamp(), 800u);
  EXPECT_NEAR(v, 0.75, 1e-3);
}

struct EventCase {
  double multiplier;
  int32_t in;       // offset entering the adapter
  int32_t inner;    // offset the group sees
  int32_t emitted;  // offset the group emits
  int32_t out;      // offset leaving the adapter
  uint32_t innerBlock;
};

TEST_F(DSPAdapterTest, EventOffsetsAreScaledIntoTheInnerBlockAndBack) {
  const EventCase cases[] = {
      {2.0, 5, 10, 7, 3, 128},
      {4.0, 63, 252, 255, 63, 256},
      // 44100 x 3 is not an accepted rate and 192 not a native block: the settings make 44100 Hz
      // and 256 samples, so offsets scale by 256 / 64.
      {3.0, 5, 20, 7, 1, 256},
      // Offsets outside the block are kept inside it: 70 enters as 63, the last offset of the
      // outer block, and the inner block sees 126.
      {2.0, 70, 126, 1000, 63, 128},
      {2.0, -3, 0, -8, 0, 128},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.multiplier);
    SCOPED_TRACE(c.in);
    ZimbleGroup& g = innerGroup({.midiIn = 1, .midiOut = 1});
    auto& echo = member<NoteEcho>(g, std::vector<int32_t>{c.emitted});
    ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, echo.getUID(), 0), true));
    ASSERT_TRUE(g.linkZimbles(ZimbleLink(echo.getUID(), 0, g.getUID(), 0), true));
    DSPAdapter& a = adapt(true, c.multiplier);
    EXPECT_DOUBLE_EQ(a.getEventScale(), double(c.innerBlock) / kGroupBlock);
    auto& src = member<OffsetNoteSource>(*root, std::vector<int32_t>{c.in});
    connectModules(src, 0, a, 0);
    a.processCycle(0);
    EXPECT_EQ(echo.blockSize, c.innerBlock);
    EXPECT_EQ(echo.seen, std::vector<int32_t>{c.inner});
    ASSERT_EQ(a.midiOutput(0).size(), 1u);
    EXPECT_EQ(a.midiOutput(0)[0].offset, c.out);
    EXPECT_EQ(a.midiOutput(0)[0].status, 0x80);
    a.processCycle(kGroupBlock);
    EXPECT_EQ(a.midiOutput(0).size(), 1u);  // appended once per block, not accumulated
    adapter.reset();
  }
}

TEST_F(DSPAdapterTest, MultiplierChangeRebuildsTheInnerSettingsAndRefusesInvalidValues) {
  GainModule& gain = audioChain(1.0);
  DSPAdapter& a = adapt(true, 2.0);
  auto& src = member<SineSource>(*root);
  connectModules(src, 0, a, 0);
  for (int b = 0; b < 4; ++b) a.processCycle(int64_t(b) * kGroupBlock);
  EXPECT_EQ(a.getInnerStamp(), 4u * 128u);

  ASSERT_TRUE(a.setSampleRateMultiplier(4.0));
  EXPECT_EQ(a.getInnerStamp(), 0u);
  EXPECT_DOUBLE_EQ(a.getSampleRateMultiplier(), 4.0);
  EXPECT_EQ(a.getDSPInfo()->bufferSize, 256u);
  EXPECT_EQ(gain.getDSPInfo(), a.getDSPInfo());
  EXPECT_DOUBLE_EQ(a.getEventScale(), 4.0);
  for (int b = 4; b < 10; ++b) a.processCycle(int64_t(b) * kGroupBlock);
  EXPECT_EQ(a.getInnerStamp(), 6u * 256u);
  EXPECT_EQ(a.getResampleShortfalls(), 0u);
  for (uint32_t k = 0; k < kGroupBlock; ++k)
    ASSERT_LE(std::abs(a.sampleOutput(0)[k]), kAmplitude * 1.05);

  testenv::CapturedLog log;
  for (double bad : {0.0, -2.0, std::nan(""), double(INFINITY), 1e-9}) {
    EXPECT_FALSE(a.setSampleRateMultiplier(bad)) << bad;
    EXPECT_DOUBLE_EQ(a.getSampleRateMultiplier(), 4.0);
    EXPECT_EQ(a.getDSPInfo()->bufferSize, 256u);
  }
  EXPECT_NE(log.text().find("DSPAdapter refused sample rate multiplier"), std::string::npos);
}

TEST_F(DSPAdapterTest, DamagedMultiplierFallsBackToTheInnerSettings) {
  audioChain(1.0);
  std::unique_ptr<DSPInfo> settings(DSPAdapter::makeInnerSettings(*dsp(), true, 2.0, false));
  testenv::CapturedLog log;
  adapter = std::make_unique<DSPAdapter>(instance.get(), pending, *settings, true, std::nan(""));
  pending = nullptr;
  ASSERT_TRUE(adapter->init(instance.get(), dsp()));
  EXPECT_DOUBLE_EQ(adapter->getSampleRateMultiplier(), 2.0);
  EXPECT_NE(log.text().find("DSPAdapter refused sample rate multiplier"), std::string::npos);
  // New board settings: the inner ones follow with the same multiplier.
  DSPInfo larger(48000, 128, 1024, 4, 0, false);
  ASSERT_TRUE(adapter->resetDSPInfo(&larger));
  EXPECT_EQ(adapter->getDSPInfo()->bufferSize, 256u);
  EXPECT_EQ(adapter->getDSPInfo()->sampleRateInt, 96000u);
  EXPECT_EQ(adapter->getInnerStamp(), 0u);
  adapter->processCycle(0);
  EXPECT_EQ(adapter->getInnerStamp(), 256u);
  adapter.reset();
}

// Parameter links between modules inside the group survive its move out of the parameter pool.
TEST_F(DSPAdapterTest, LinksInsideTheGroupAreKept) {
  ZimbleGroup& g = innerGroup({.audioIn = 1, .audioOut = 1});
  auto& first = member<GainModule>(g, 1.0);
  auto& second = member<GainModule>(g, 1.0);
  ParameterPool* pool = ParameterPool::instance();
  pool->addZimble(&g, false, true);
  ASSERT_TRUE(pool->link(first.gain, second.gain, nullptr, true));
  adapt(true, 2.0);
  std::vector<ParameterLink> links;
  pool->getLinksOfZimble(&first, links);
  EXPECT_NE(std::find(links.begin(), links.end(), ParameterLink{first.gain, second.gain}),
            links.end());
}

// Modules inside that registered with the inner clock are ticked on the inner stamps.
TEST_F(DSPAdapterTest, InnerClockTicksOnTheInnerStamps) {
  struct Ticks : ClockListener {
    void tick(uint64_t stamp, bool isPre) override { (isPre ? pre : post).push_back(stamp); }
    std::vector<uint64_t> pre, post;
  } ticks;
  audioChain(1.0);
  DSPAdapter& a = adapt(true, 2.0);
  Clock* clock = a.getDSPInfo()->clock;
  ASSERT_NE(clock, nullptr);
  clock->addPreClockListener(&ticks);
  clock->addPostClockListener(&ticks);
  for (int b = 0; b < 3; ++b) a.processCycle(int64_t(b) * kGroupBlock);
  EXPECT_EQ(ticks.pre, (std::vector<uint64_t>{0, 128, 256}));
  EXPECT_EQ(ticks.post, ticks.pre);
  clock->removePreClockListener(&ticks);
  clock->removePostClockListener(&ticks);
}

TEST_F(DSPAdapterTest, PerSampleAdapterIgnoresMultiplierChanges) {
  audioChain(1.0);
  DSPAdapter& a = adapt(false, 1.0);
  EXPECT_FALSE(a.setSampleRateMultiplier(2.0));
  EXPECT_EQ(a.getDSPInfo()->bufferSize, 1u);
}

TEST_F(DSPAdapterTest, ResampleQualityIsReadAndCorrected) {
  struct Case {
    int stored;
    int used;
    const char* line;
  };
  const Case cases[] = {
      {-3, 0, "auto correcting resample quality from -3 to 0."},
      {12, 10, "auto correcting resample quality from 12 to 10."},
      {4, 4, "DSPAdapter will use resample quality : 4"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(writeRegistryInt(settingsRoot, DSP_resamplerQuality, c.stored));
    audioChain(1.0);
    testenv::CapturedLog log;
    DSPAdapter& a = adapt(true, 2.0);
    EXPECT_EQ(a.getResampleQuality(), c.used);
    EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
    adapter.reset();
  }
}

TEST_F(DSPAdapterTest, AdapterPresentsTheGroupAndHandsItBack) {
  audioChain(1.0);
  ZimbleGroup* g = pending;
  DSPAdapter& a = adapt(true, 2.0);
  EXPECT_EQ(a.getTypeId(), "com.korvane.DSPAdapter");
  EXPECT_EQ(a.getInnerGroup(), g);
  EXPECT_TRUE(g->isWrapped());
  a.setUID("adapter-1");
  EXPECT_EQ(g->getWrapperUID(), "adapter-1");
  a.setName("Oversampled");
  EXPECT_EQ(g->getName(), "Oversampled");
  EXPECT_EQ(a.getName(), "Oversampled");
  EXPECT_EQ(a.portCount(kSideInput, PortKind::Sample), 1u);
  EXPECT_EQ(a.portCount(kSideOutput, PortKind::Sample), 1u);
  // Mode is the adapter's own; Preset Number and the group's parameters are the group's.
  Parameter* mode = a.getParameter(kParamMode);
  if (mode != nullptr) {
    EXPECT_EQ(mode->getOwnerZimble(), &a);
  }
  EXPECT_EQ(a.getParameter(kParamPresetNumber), g->getParameter(kParamPresetNumber));
  std::vector<Parameter*> all;
  a.collectAllParameters(all);
  for (Parameter* p : all) {
    EXPECT_FALSE(p->getId() == kParamPresetNumber && p->getOwnerZimble() == &a);
    if (p->getId() == kParamMode) {
      EXPECT_EQ(p->getOwnerZimble(), &a);
    }
  }

  std::unique_ptr<ZimbleGroup> back(a.releaseInnerGroup());
  ASSERT_EQ(back.get(), g);
  EXPECT_EQ(a.getInnerGroup(), nullptr);
  EXPECT_FALSE(back->isWrapped());
  EXPECT_TRUE(back->getWrapperUID().empty());
  EXPECT_EQ(back->getDSPInfo(), dsp());
  a.processCycle(0);  // without a group: silence, no crash
  EXPECT_EQ(a.sampleOutput(0)[0], 0.0);
}

}  // namespace
}  // namespace korvane::testing
