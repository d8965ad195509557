// Offline renders of boards with plug-in host modules: audio through the float conversion, MIDI
// in and out of the fixed buffers, transport from a Sync Transport module and from a plug-in
// sync source, and the post-clock tick of a module without outputs.
#include <gtest/gtest.h>

#include <mutex>

#include "modules/audio/sync_transport.h"
#include "tests/hosts/plug/plug_test_support.h"

namespace {

using korvane::MIDIEvent;
using korvane::Parameter;
using korvane::ZimblePlug;
using korvane::testing::ConstantSource;
using korvane::testing::TestModule;

// Gathers two audio and two MIDI inputs after every cycle.
class PlugRecorder : public TestModule, public korvane::ClockListener {
 public:
  PlugRecorder() : TestModule(Ports{2, 0, 2, 0}) {}
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    std::lock_guard<std::mutex> lock(mutex);
    if (audio.size() >= limit) return;
    const uint32_t n = getDSPInfo()->bufferSize;
    audio.push_back({std::vector<double>(sampleInput(0), sampleInput(0) + n),
                     std::vector<double>(sampleInput(1), sampleInput(1) + n)});
    midi.push_back({midiInput(0), midiInput(1)});
  }
  size_t blocks() {
    std::lock_guard<std::mutex> lock(mutex);
    return audio.size();
  }
  std::mutex mutex;
  size_t limit = 4;
  std::vector<std::vector<std::vector<double>>> audio;   // [block][input][sample]
  std::vector<std::vector<std::vector<MIDIEvent>>> midi;  // [block][input][event]
};

class PlugRenderTest : public plugtest::PlugBoardTest {
 protected:
  PlugRecorder& recorder() {
    auto* r = new PlugRecorder;
    EXPECT_TRUE(r->init(instance.get(), dsp()));
    root->addZimble(r);
    return *r;
  }
  void link(korvane::Zimble& from, uint32_t out, korvane::Zimble& to, uint32_t in) {
    ASSERT_TRUE(root->linkZimbles(cable(from, out, to, in), true));
  }
  // Plays offline until the recorder holds its blocks.
  void render(PlugRecorder& rec) {
    instance->addPostClockListener(&rec);
    instance->setOffline(true);
    dm().setOffline(instance.get(), true);
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    EXPECT_TRUE(testenv::eventually([&] { return rec.blocks() >= rec.limit; }));
    EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
    instance->removePostClockListener(&rec);
  }
  void setReal(ZimblePlug& m, int32_t id, double value) {
    Parameter* p = m.getParameter(id);
    m.setParameterDouble(p, value);
    m.fireParameterUpdate(p, true);
  }
};

TEST_F(PlugRenderTest, GainIsExactThroughTheFloatConversion) {
  ZimblePlug* gain = create("test.gain");
  ASSERT_NE(gain, nullptr);
  setReal(*gain, 0, 1.7);
  auto& src = member<ConstantSource>(*root, [](int64_t) { return 1.0 / 3.0; });
  PlugRecorder& rec = recorder();
  link(src, 0, *gain, 0);
  link(src, 0, *gain, 1);
  link(*gain, 0, rec, 0);
  link(*gain, 1, rec, 1);
  render(rec);
  const double expected = double(float(1.0 / 3.0) * float(1.7));
  for (const auto& block : rec.audio)
    for (const auto& channel : block)
      for (double v : channel) ASSERT_EQ(v, expected);
}

TEST_F(PlugRenderTest, MidiKeepsOffsetsAndValuesAndOverflowIsCountedAndReportedOnce) {
  ZimblePlug* gain = create("test.gain");
  ASSERT_NE(gain, nullptr);
  // 600 events on port 0 each block, in falling offsets; three on port 1.
  auto& src = member<TestModule>(*root, TestModule::Ports{0, 0, 0, 2});
  src.body = [](TestModule& m) {
    for (int k = 0; k < 600; ++k) {
      MIDIEvent e = MIDIEvent::make(0x90, uint8_t(k % 128), 64, 63 - k % 64);
      e.tag = float(k) + 0.5f;
      m.midiOutput(0).push_back(e);
    }
    for (int k = 0; k < 3; ++k) {
      MIDIEvent e = MIDIEvent::make(0xB0, 7, uint8_t(k), 10 * k);
      e.data3 = 2;
      e.tag = -1.25f;
      m.midiOutput(1).push_back(e);
    }
  };
  PlugRecorder& rec = recorder();
  link(src, 0, *gain, 2);
  link(src, 1, *gain, 3);
  link(*gain, 2, rec, 2);
  link(*gain, 3, rec, 3);
  render(rec);
  for (const auto& block : rec.midi) {
    ASSERT_EQ(block[0].size(), 512u);
    for (size_t k = 1; k < block[0].size(); ++k) ASSERT_LE(block[0][k - 1].offset, block[0][k].offset);
    ASSERT_EQ(block[1].size(), 3u);
    for (int k = 0; k < 3; ++k) {
      const MIDIEvent& e = block[1][size_t(k)];
      EXPECT_EQ(e.status, 0xB0);
      EXPECT_EQ(e.data1, 7);
      EXPECT_EQ(e.data2, k);
      EXPECT_EQ(e.data3, 2);
      EXPECT_EQ(e.offset, 10 * k);
      EXPECT_EQ(e.tag, -1.25f);
      EXPECT_EQ(e.timeStamp, 0u);
    }
  }
  // The first 512 of the sorted input went through: the lowest offsets, with their values.
  const MIDIEvent& first = rec.midi[0][0][0];
  EXPECT_EQ(first.offset, 0);
  EXPECT_EQ(first.data1, 63);
  EXPECT_EQ(first.tag, 63.5f);
  EXPECT_GE(gain->droppedInputEvents(), 88u * rec.limit);

  testenv::CapturedLog log;
  instance->dispatchNonGuiIdle();
  instance->dispatchNonGuiIdle();
  const std::string text = log.text();
  const size_t at = text.find("MIDI input beyond 512 events");
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(text.find("MIDI input beyond 512 events", at + 1), std::string::npos);
}

TEST_F(PlugRenderTest, OutputCountsOutsideTheBufferAreClamped) {
  struct Case {
    double count;
    size_t expected;
  };
  for (const Case& c : {Case{600.0, 512u}, Case{-1.0, 0u}}) {
    SCOPED_TRACE(c.count);
    ZimblePlug* gain = create("test.gain");
    ASSERT_NE(gain, nullptr);
    setReal(*gain, 7, c.count);
    PlugRecorder& rec = recorder();
    link(*gain, 2, rec, 2);
    render(rec);
    for (const auto& block : rec.midi) {
      ASSERT_EQ(block[0].size(), c.expected);
      for (size_t k = 1; k < block[0].size(); ++k) {
        ASSERT_LE(block[0][k - 1].offset, block[0][k].offset);
        // Equal offsets keep the library's order.
        if (block[0][k - 1].offset == block[0][k].offset) {
          ASSERT_LT(block[0][k - 1].tag, block[0][k].tag);
        }
      }
    }
    EXPECT_GT(gain->clampedOutputCounts(), 0u);
    testenv::CapturedLog log;
    instance->dispatchNonGuiIdle();
    EXPECT_NE(log.text().find("MIDI output count outside 0..512 was clamped"), std::string::npos);
    root->removeZimble(rec.getUID(), true, true, false);
    delete &rec;
  }
}

TEST_F(PlugRenderTest, TransportComesInFromASyncTransportModule) {
  ZimblePlug* gain = create("test.gain");
  ASSERT_NE(gain, nullptr);
  ASSERT_TRUE(gain->followsSync());
  auto* transport = new korvane::SyncTransport;
  ASSERT_TRUE(transport->init(instance.get(), dsp()));
  root->addZimble(transport);
  Parameter* bpm = transport->getParameter(korvane::SyncTransport::kBPM);
  transport->setParameterDouble(bpm, 133.0);
  transport->fireParameterUpdate(bpm, true);
  gain->setSyncSource(transport);
  transport->addListener(gain);
  PlugRecorder& rec = recorder();
  link(*gain, 0, rec, 0);
  render(rec);
  ZimbleTransport seen{};
  ASSERT_EQ(plugtest::hook<int (*)(ZimbleTransport*)>(gain->libraryPath(), "fixtureTransport")(&seen), 1);
  EXPECT_DOUBLE_EQ(seen.tempo, 133.0);
  EXPECT_DOUBLE_EQ(seen.sampleRate, 44100.0);
  EXPECT_EQ(seen.timeSigNumerator, transport->getTransportRecord().timeSigNumerator);
  EXPECT_EQ(seen.timeSigDenominator, transport->getTransportRecord().timeSigDenominator);
}

TEST_F(PlugRenderTest, PluginSyncSourceStartsAt120BpmIn4_4) {
  ZimblePlug* source = create("test.sync");
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->isSyncSource());
  EXPECT_TRUE(source->hasFlags(korvane::kFlagSyncSource));
  std::vector<korvane::SyncSource*> sources;
  instance->getSyncSourceManager()->getSources(sources);
  EXPECT_NE(std::find(sources.begin(), sources.end(), static_cast<korvane::SyncSource*>(source)),
            sources.end());
  EXPECT_DOUBLE_EQ(source->transportOut().tempo, 120.0);
  EXPECT_EQ(source->transportOut().samplesToNextBar, 999999);

  ZimblePlug* gain = create("test.gain");
  ASSERT_NE(gain, nullptr);
  gain->setSyncSource(source);
  source->addListener(gain);
  PlugRecorder& rec = recorder();
  link(*source, 0, rec, 0);
  link(*gain, 0, rec, 1);
  render(rec);
  ZimbleTransport seen{};
  ASSERT_EQ(plugtest::hook<int (*)(ZimbleTransport*)>(gain->libraryPath(), "fixtureTransport")(&seen), 1);
  EXPECT_DOUBLE_EQ(seen.tempo, 120.0);
  EXPECT_EQ(seen.timeSigNumerator, 4);
  EXPECT_EQ(seen.timeSigDenominator, 4);
  EXPECT_DOUBLE_EQ(seen.sampleRate, 44100.0);
  // The source's own process advanced its transport, which reached the follower.
  EXPECT_EQ(seen.playing, 1);
  EXPECT_GT(seen.samplePos, 0.0);
}

TEST_F(PlugRenderTest, ModuleWithoutOutputsIsTickedAfterTheCycleInModeZeroOnly) {
  ZimblePlug* sinkModule = create("test.sink");
  ASSERT_NE(sinkModule, nullptr);
  EXPECT_TRUE(sinkModule->isPostClockListener());
  auto& src = member<ConstantSource>(*root, [](int64_t) { return 0.25; });
  link(src, 0, *sinkModule, 0);
  PlugRecorder& rec = recorder();
  render(rec);
  const int processed = plugtest::counter(sink, 7);
  EXPECT_GE(processed, int(rec.limit));
  EXPECT_EQ(plugtest::hook<float (*)()>(sink, "fixtureFirstInput")(), 0.25f);

  sinkModule->setMode(1, false);
  rec.limit *= 2;
  render(rec);
  EXPECT_EQ(plugtest::counter(sink, 7), processed);
}

}  // namespace
