// Offline renders of boards holding VST 2.x plug-in modules: exact samples in both precisions,
// the latency output, MIDI offsets and ports both ways, notes-off at stop, time information and
// a plug-in that throws while processing.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/hosts/vst_module_test_support.h"
#include "model/sync.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

class VSTModuleRender : public VSTModuleFixture {};

double waveValue(int64_t stamp, int k, int channel) {
  return std::sin(0.001 * double(stamp + k) + channel) / 3.0 + 0.1;
}

// A source whose every sample differs: sample k of the block at stamp s is waveValue(s, k, c).
class WaveSource : public TestModule {
 public:
  WaveSource() : TestModule(Ports{0, 2}) {
    body = [this](TestModule& m) {
      for (int c = 0; c < 2; ++c)
        for (uint32_t k = 0; k < kGroupBlock; ++k)
          m.sampleOutput(c)[k] = waveValue(stamp, int(k), c);
    };
  }
  void pull(PortDescriptor* port, int64_t s, double** out, std::vector<MIDIEvent>* midi,
            float** mag, float** fr) override {
    stamp = s;
    TestModule::pull(port, s, out, midi, mag, fr);
  }
  int64_t stamp = 0;
};

TEST_F(VSTModuleRender, GainGivesExactSamplesInTheDoubleAndTheFloatPath) {
  struct Case {
    const char* name;
    bool doubles;
  };
  for (const Case& c : {Case{"module_gain", true}, Case{"module_gain32", false}}) {
    SCOPED_TRACE(c.name);
    auto& src = member<WaveSource>(*root);
    ZimbleVST* vst = place(c.name, kModuleGainId, 2, 2);
    auto& rec = member<Recorder>(*root, 4u);  // the plug-in's outputs, then its inputs
    ASSERT_EQ(vst->usesDoublePrecision(), c.doubles);
    ASSERT_EQ(vst->getPorts(kSideOutput).size(), 2u);
    EXPECT_EQ(vst->getPorts(kSideInput)[1].name, "In R");
    EXPECT_EQ(vst->getPorts(kSideOutput)[0].name, "Out L");
    setValue(*vst, 0, 0.37);
    for (uint32_t ch = 0; ch < 2; ++ch) {
      root->linkZimbles(cable(src, ch, *vst, ch), true);
      root->linkZimbles(cable(*vst, ch, rec, ch), true);
      root->linkZimbles(cable(src, ch, rec, ch + 2), true);
    }
    const auto blocks = renderOffline(rec, 4);
    ASSERT_GE(blocks.size(), 4u);
    const float gain = 0.37f;
    for (size_t b = 0; b < 4; ++b) {
      for (int ch = 0; ch < 2; ++ch) {
        for (uint32_t k = 0; k < kGroupBlock; ++k) {
          const double in = blocks[b][ch + 2][k];
          ASSERT_NE(in, blocks[b][ch + 2][(k + 1) % kGroupBlock]);
          const double expected = c.doubles ? in * double(gain)
                                            : double(static_cast<float>(in) * gain);
          ASSERT_EQ(blocks[b][ch][k], expected) << "block " << b << " ch " << ch << " @" << k;
        }
      }
    }
  }
}

TEST_F(VSTModuleRender, LatencyOutputFollowsThePluginOutputsAndCarriesTheDelay) {
  ZimbleVST* vst = place("module_gain_latency", kModuleGainId, 2, 2);
  ASSERT_EQ(vst->portCount(kSideOutput, PortKind::Sample), 3u);
  EXPECT_EQ(vst->getPluginOutputs(), 2u);
  EXPECT_EQ(vst->getPorts(kSideOutput)[2].name, kLatencyOutputName);
  auto& rec = member<Recorder>(*root, 1u);
  root->linkZimbles(cable(*vst, 2, rec, 0), true);
  const auto blocks = renderOffline(rec, 3);
  ASSERT_GE(blocks.size(), 3u);
  for (const auto& block : blocks)
    for (double v : block[0]) ASSERT_EQ(v, 64.0);
}

TEST_F(VSTModuleRender, MIDIReachesThePluginAtItsOffsetsAndComesBackOnItsPorts) {
  struct Case {
    const char* name;
    uint32_t inputPort;   // the cable's MIDI input of the module
    uint32_t outputPort;  // where the echo is expected
  };
  for (const Case& c : {Case{"module_synth", 0, 0}, Case{"module_synth_ports", 3, 3}}) {
    SCOPED_TRACE(c.name);
    auto& src = member<MIDISource>(
        *root, std::vector<MIDIEvent>{MIDIEvent::make(0x90, 60, 100, 5),
                                      MIDIEvent::make(0x91, 64, 90, 63)});
    ZimbleVST* vst = place(c.name, kModuleSynthId, 0, 2);
    const uint32_t midiIn = vst->portCount(kSideInput, PortKind::MIDI);
    const uint32_t midiOut = vst->portCount(kSideOutput, PortKind::MIDI);
    EXPECT_EQ(midiIn, c.inputPort == 0 ? 1u : 16u);
    EXPECT_EQ(midiOut, c.inputPort == 0 ? 1u : 16u);
    auto& rec = member<MIDIRecorder>(*root, 2u, midiOut);
    const int midiInPort = vst->findPortNumber(PortKind::MIDI, int(c.inputPort), true, 0);
    root->linkZimbles(cable(src, 0, *vst, uint32_t(midiInPort)), true);
    for (uint32_t ch = 0; ch < 2; ++ch) root->linkZimbles(cable(*vst, ch, rec, ch), true);
    for (uint32_t p = 0; p < midiOut; ++p) {
      const int out = vst->findPortNumber(PortKind::MIDI, int(p), false, 0);
      const int in = rec.findPortNumber(PortKind::MIDI, int(p), true, 0);
      root->linkZimbles(cable(*vst, uint32_t(out), rec, uint32_t(in)), true);
    }
    renderMIDI(rec, 3);
    std::lock_guard<std::mutex> lock(rec.mutex);
    // Audio: the note number at the note's offset, the port byte + 1 beside it.
    const auto& block = rec.audio[1];
    EXPECT_EQ(block[0][5], 60.0);
    EXPECT_EQ(block[1][5], double(c.inputPort + 1));
    EXPECT_EQ(block[0][63], 64.0);
    EXPECT_EQ(block[0][6], 0.0);
    // MIDI: each event back an octave up, at its offset, on the expected port.
    ASSERT_GE(rec.midi.size(), 4u);
    for (const auto& [port, e] : rec.midi) {
      EXPECT_EQ(port, c.outputPort);
      EXPECT_TRUE((e.offset == 5 && e.data1 == 72) || (e.offset == 63 && e.data1 == 76))
          << e.offset << " " << int(e.data1);
      EXPECT_GE(e.offset, 0);
      EXPECT_LT(e.offset, int32_t(kGroupBlock));
    }
  }
}

TEST_F(VSTModuleRender, StopSendsNotesOffOnEveryChannelAndTimeInfoIsTheFreeRunningOne) {
  ZimbleVST* vst = place("module_synth", kModuleSynthId, 0, 2);
  auto log = fixtureFunction<int (*)(int*, int)>(moduleFixture("module_synth"), "fixtureEventLog");
  auto clear = fixtureFunction<void (*)()>(moduleFixture("module_synth"), "fixtureClearLog");
  auto flags = fixtureFunction<int (*)()>(moduleFixture("module_synth"), "fixtureTimeFlags");
  ASSERT_TRUE(log && clear && flags);
  clear();
  auto& rec = member<MIDIRecorder>(*root, 2u, 0u);
  for (uint32_t ch = 0; ch < 2; ++ch) root->linkZimbles(cable(*vst, ch, rec, ch), true);
  renderMIDI(rec, 2);
  // No sync source: position 0, 120 BPM, 4/4, never playing.
  EXPECT_EQ(flags(), 0x2f00);
  std::vector<int> events(4 * 64);
  ASSERT_EQ(log(events.data(), 64), 32);
  for (int c = 0; c < 16; ++c) {
    for (int k = 0; k < 2; ++k) {
      const int* e = &events[4 * (2 * c + k)];
      EXPECT_EQ(e[0], 0);
      EXPECT_EQ(e[1], 0xB0 | c);
      EXPECT_EQ(e[2], k == 0 ? 123 : 120);
    }
  }
}

// Playing transport at 120 BPM for the first blocks, then at 140.
class TempoSource : public SyncSource {
 public:
  void notifyListeners() override {
    TransportInfo& t = getTransportRecord();
    t.reset();
    t.sampleRate = 44100.0;
    t.playing = 1;
    t.samplePos = double(blocks * kGroupBlock);
    t.tempo = blocks < 4 ? 120.0 : 140.0;
    ++blocks;
    SyncSource::notifyListeners();
  }
  int blocks = 0;
};

TEST_F(VSTModuleRender, TimeInformationFollowsTheSyncSourceAndFlagsATempoChangeOnce) {
  ZimbleVST* vst = place("module_synth", kModuleSynthId, 0, 2);
  auto timeLog = fixtureFunction<int (*)(int*, double*, int)>(moduleFixture("module_synth"),
                                                              "fixtureTimeLog");
  auto clear = fixtureFunction<void (*)()>(moduleFixture("module_synth"), "fixtureClearLog");
  ASSERT_TRUE(timeLog && clear);
  TempoSource source;
  instance->getSyncSourceManager()->addSource(&source);
  vst->setSyncSource(&source);
  source.addListener(vst);
  clear();
  auto& rec = member<MIDIRecorder>(*root, 2u, 0u);
  for (uint32_t ch = 0; ch < 2; ++ch) root->linkZimbles(cable(*vst, ch, rec, ch), true);
  renderMIDI(rec, 8);
  vst->setSyncSource(nullptr);
  instance->getSyncSourceManager()->removeSource(&source);
  int flags[64];
  double tempos[64];
  const int n = timeLog(flags, tempos, 64);
  ASSERT_GE(n, 7);
  int changes = 0;
  for (int b = 0; b < n && b < 64; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(flags[b] & 0x3f00, 0x3f00);
    EXPECT_NE(flags[b] & vst2::kVstTransportPlaying, 0);
    if ((flags[b] & vst2::kVstTransportChanged) != 0) {
      ++changes;
      EXPECT_EQ(tempos[b], 140.0) << "the first block at the new tempo";
      EXPECT_EQ(tempos[b - 1], 120.0);
    }
  }
  EXPECT_EQ(changes, 1);
}

TEST_F(VSTModuleRender, MoreEventsThanABlockHoldsSendTheFirstOnesAndReportTheRestOnce) {
  std::vector<MIDIEvent> flood;
  for (int i = 0; i < 2100; ++i) flood.push_back(MIDIEvent::make(0x80, uint8_t(i % 128), 0, i % 64));
  auto& src = member<MIDISource>(*root, flood);
  ZimbleVST* vst = place("module_synth", kModuleSynthId, 0, 2);
  auto log = fixtureFunction<int (*)(int*, int)>(moduleFixture("module_synth"), "fixtureEventLog");
  auto clear = fixtureFunction<void (*)()>(moduleFixture("module_synth"), "fixtureClearLog");
  ASSERT_TRUE(log && clear);
  clear();
  auto& rec = member<MIDIRecorder>(*root, 2u, 0u);
  root->linkZimbles(cable(src, 0, *vst, uint32_t(vst->findPortNumber(PortKind::MIDI, 0, true, 0))),
                    true);
  for (uint32_t ch = 0; ch < 2; ++ch) root->linkZimbles(cable(*vst, ch, rec, ch), true);
  std::string text;
  {
    testenv::CapturedLog captured;
    renderMIDI(rec, 3);
    text = captured.text();
  }
  std::vector<int> events(4 * 2048);
  const int total = log(events.data(), 2048);
  // Whole blocks of 2048, then the 32 notes-off of the stop.
  EXPECT_EQ((total - 32) % 2048, 0) << total;
  EXPECT_GE(total, 2048 * 3 + 32);
  for (int i = 1; i < 2048; ++i)
    ASSERT_LE(events[4 * (i - 1)], events[4 * i]) << "the block's first 2048 in time order";
  const std::string report = "events of a block beyond 2048 skipped";
  EXPECT_NE(text.find(report), std::string::npos);
  EXPECT_EQ(text.find(report), text.rfind(report));
}

TEST_F(VSTModuleRender, AThrowingPluginIsBypassedEachTimeAndReportedOnce) {
  auto& src = member<WaveSource>(*root);
  ZimbleVST* vst = place("module_gain_throw", kModuleGainId, 2, 2);
  auto& rec = member<Recorder>(*root, 2u);
  for (uint32_t ch = 0; ch < 2; ++ch) {
    root->linkZimbles(cable(src, ch, *vst, ch), true);
    root->linkZimbles(cable(*vst, ch, rec, ch), true);
  }
  setValue(*vst, 1, 1.0);  // the fixture throws from now on
  std::string text;
  {
    testenv::CapturedLog captured;
    for (int round = 0; round < 2; ++round) {
      vst->setMode(kModeProcessing, false);
      rec.blocks.clear();
      rec.stamps.clear();
      renderOffline(rec, 3);
      EXPECT_TRUE(testenv::eventually([&] { return vst->getMode() == kModeBypass; }));
    }
    text = captured.text();
  }
  size_t count = 0;
  const std::string report = "caused a fixture failure and will be set to bypass!!";
  for (size_t at = text.find(report); at != std::string::npos; at = text.find(report, at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
}

}  // namespace
}  // namespace korvane::testing
