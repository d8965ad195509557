// Offline renders of boards holding VST3 modules of the test bundles: exact samples in both
// sample sizes, notes through an instrument's event buses, controllers through its MIDI mapping
// and the processor's output values on to the controller; the process context with and without
// a sync source; a render written as a WAV file and measured by sox.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "hosts/vst3/zimble_vst3.h"
#include "model/parameter.h"
#include "model/sync.h"
#include "tests/engine/group_test_support.h"
#include "tests/hosts/midi_test_modules.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/hosts/vst3/vst3_state_support.h"
#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "tests/modules/audio/sox_stat_peer.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// Each test builds its board on the inherited root: members first, then cables that name them by
// reference and pin number, then an offline render whose recorder is read afterwards. The cables
// need their members to exist already, so the order matters.
class VST3Render : public GroupFixture {
 protected:
  // Hands the module to root as a raw pointer and never deletes it here. The context and the name
  // are set before init(). A failed init() is only recorded, because a function returning a value
  // cannot use ASSERT, so the module still joins the board and the test runs on to further
  // failures.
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
  void renderGain(const std::string& classId, const std::string& bundle, bool doubles,
                  double gain = 0.5) {
    // The values are chosen so that a detour through float shows. At s = 0 the sample is 0.1,
    // which float cannot hold exactly, so a 64-bit path that narrowed it anywhere would fail the
    // exact comparison below. The small ramp keeps later samples from repeating exactly with the
    // sine.
    auto& src = member<ConstantSource>(*root, [](int64_t s) {
      return std::sin(0.001 * double(s)) / 3.0 + 0.1 + 1e-9 * double(s);
    });
    ZimbleVST3* vst3 = place(classId, bundle);
    // Checked before rendering, since the expected values below are computed for one sample size
    // or the other.
    ASSERT_EQ(vst3->only32Bit(), !doubles);
    // With the default argument the parameter is left untouched, so those runs also show that the
    // plug-in starts at a gain of 0.5.
    if (gain != 0.5) {
      // As a control sets it: stored, then fired.
      Parameter* p = vst3->getParameter(1);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->getName(), "Gain");
      vst3->setParameterDouble(p, gain);
      vst3->fireParameterUpdate(p, true);
    }
    auto& rec = member<Recorder>(*root, 4u);  // the plug-in's outputs, then its inputs
    // Both plug-in inputs get the same source, which is also recorded directly at ch + 2. Output
    // and input are therefore compared within one recorded block, and the check need not know at
    // which sample number the recording began.
    for (uint32_t ch = 0; ch < 2; ++ch) {
      ASSERT_TRUE(root->linkZimbles(cable(src, 0, *vst3, ch), true));
      ASSERT_TRUE(root->linkZimbles(cable(*vst3, ch, rec, ch), true));
      ASSERT_TRUE(root->linkZimbles(cable(src, 0, rec, ch + 2), true));
    }
    const auto blocks = renderOffline(rec, 4);
    // An ASSERT, because the loop below indexes blocks 0 to 3 and a shorter result would be read
    // past its end.
    ASSERT_GE(blocks.size(), 4u);
    for (size_t b = 0; b < 4; ++b) {
      for (size_t ch = 0; ch < 2; ++ch) {
        for (uint32_t k = 0; k < kGroupBlock; ++k) {
          const double in = blocks[b][ch + 2][k];
          // In 32 bits both factors are narrowed first and the product stays a float until it is
          // widened for the comparison. For an input of 0.1 and a gain of 0.5 that gives about
          // 0.05000000075, where the 64-bit path gives 0.05.
          const double expected = doubles ? in * gain : double(float(in) * float(gain));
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

// A gain of 0.25 differs from the starting 0.5, so a change that got lost would show: an input of
// 0.1 must come out as 0.025, not 0.05.
TEST_F(VST3Render, AParameterChangeReachesTheProcessor) {
  renderGain(vst3test::kGain, "Gain.vst3", true, 0.25);
}

TEST_F(VST3Render, NotesReachTheInstrumentAndItsEventsTheMIDIOutput) {
  // The instrument sends every note back one sample later on its event output.
  auto& src = member<MIDISource>(*root, std::vector<MIDIEvent>{
                                            MIDIEvent::make(0x91, 60, 100, 3),
                                            MIDIEvent::make(0x81, 60, 64, 10),
                                            MIDIEvent::make(0x91, 62, 0, 20),
                                            MIDIEvent::make(0xB1, 1, 5, 30),  // no mapping: dropped
                                            MIDIEvent::make(0xA1, 60, 127, 63),
                                        });
  ZimbleVST3* synth = place(vst3test::kSynth, "Instruments/Synth.vst3");
  auto& rec = member<MIDIRecorder>(*root, 0u, 1u);
  ASSERT_TRUE(root->linkZimbles(cable(src, 0, *synth, 0), true));
  ASSERT_TRUE(root->linkZimbles(cable(*synth, 2, rec, 0), true));
  renderMIDIOffline(*instance, dm(), rec, 3);
  std::lock_guard<std::mutex> lock(rec.mutex);
  std::vector<std::string> seen;
  // Five events go in and the controller is dropped, which leaves four for one block. The cap
  // keeps what later blocks of the render bring out of the comparison.
  for (size_t i = 0; i < rec.midi.size() && seen.size() < 4; ++i) {
    const MIDIEvent& e = rec.midi[i].second;
    char text[64];
    // Status in hex, then both data bytes and the offset in decimal. The note-on sent at sample 3
    // reads "91 60 100 @4", one sample later; the pressure event sent at 63 stays at 63 instead of
    // moving to 64.
    std::snprintf(text, sizeof text, "%02X %d %d @%d", e.status, e.data1, e.data2, e.offset);
    seen.push_back(text);
  }
  // Velocities go through d / 127 and back; a note-on of velocity 0 is a note-off; an event
  // past the block's end lands on its last sample.
  EXPECT_EQ(seen, (std::vector<std::string>{"91 60 100 @4", "81 60 64 @11", "81 62 0 @21",
                                            "A1 60 127 @63"}));
}

TEST_F(VST3Render, AGainRenderWrittenAsWAVMeasuresAtHalfItsInputWithSox) {
  if (soxPeerRun("command -v sox").empty()) SKIP_OR_FAIL_WITHOUT_PEER("sox");
  if (!loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1"))
    SKIP_OR_FAIL_WITHOUT_PEER("libsndfile");
  struct Case {
    const char* classId;
    const char* bundle;
  };
  // The ids repeat the values of vst3test::kGain and vst3test::kGainInfo as literals, so a change
  // there has to be made here too.
  const Case cases[] = {{"{5A474E31-0000-0000-5A69-6D626C654731}", "Gain.vst3"},
                        {"{5A474E32-0000-0000-5A69-6D626C654732}", "module/Gain32.vst3"}};
  testenv::TempDir dir;
  // Nothing takes the first case's members off the board, so the second case renders with both
  // chains present. Its own new recorder keeps the measurements apart.
  for (const Case& c : cases) {
    auto& src = member<ConstantSource>(*root, [](int64_t s) { return 0.8 * std::sin(0.05 * double(s)); });
    ZimbleVST3* vst3 = place(c.classId, c.bundle);
    auto& rec = member<Recorder>(*root, 2u);  // the plug-in's left output, then its input
    ASSERT_TRUE(root->linkZimbles(cable(src, 0, *vst3, 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(*vst3, 0, rec, 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(src, 0, rec, 1), true));
    const auto blocks = renderOffline(rec, 400);
    ASSERT_GE(blocks.size(), 400u);
    std::vector<double> frames;
    // Interleaves the two channels, output left and input right, so one file holds both sides of
    // the comparison. The vector has two values per frame, hence the size() / 2 given to the
    // writer.
    for (size_t b = 0; b < 400; ++b)
      for (uint32_t k = 0; k < kGroupBlock; ++k) {
        frames.push_back(blocks[b][0][k]);
        frames.push_back(blocks[b][1][k]);
      }
    // The first three letters of the bundle path give "Gai.wav" and "mod.wav", so the cases do not
    // overwrite each other's file. A new case needs a different beginning.
    const std::string path = dir.str() + "/" + std::string(c.bundle).substr(0, 3) + ".wav";
    {
      KxAudioFile file(path);
      ASSERT_TRUE(file.openForWrite(int32_t(dsp()->sampleRate), 32, 2, 0));
      ASSERT_EQ(file.writeDoubleFrames(frames.data(), int64_t(frames.size() / 2)),
                int64_t(frames.size() / 2));
      // The file must be complete on disk before sox, a separate process, opens it below.
      file.close();
    }
    // The remix effect picks one channel, counted from 1, so the statistics cover that channel
    // alone. sox prints them on standard error, which is why 2>&1 is needed to catch them.
    const auto stat = [&](int channel, const char* label) {
      return soxStatValue(
          soxPeerRun("sox '" + path + "' -n remix " + std::to_string(channel) + " stat 2>&1"),
          label);
    };
    const double out = stat(1, "RMS     amplitude"), in = stat(2, "RMS     amplitude");
    ASSERT_FALSE(std::isnan(out)) << c.bundle;
    // sox prints its figures with six decimals, so an exact comparison is not possible. The input
    // sine peaks at 0.8 with an RMS of about 0.566, so the output should measure about 0.283.
    EXPECT_NEAR(out, in / 2, 1e-6) << c.bundle;
    EXPECT_NEAR(stat(1, "Maximum amplitude"), stat(2, "Maximum amplitude") / 2, 1e-6) << c.bundle;
    EXPECT_NEAR(stat(1, "Length (seconds)"), 400.0 * kGroupBlock / dsp()->sampleRate, 1e-3);
  }
}

TEST_F(VST3Render, MappedMIDIBecomesParameterPointsAndOutputValuesReachTheController) {
  struct Case {
    MIDIEvent event;
    double gain;        // the processor's
    double controller;  // the controller's after the GUI tick (programs are not reported back)
  };
  // Seven-bit values are divided by 127 and pitch bend by 16383: data bytes 0x00 and 0x40 make
  // 0x40 * 128 + 0 = 8192, or about 0.50003. That is close to the untouched gain of 0.5 but not
  // equal to it, so the exact comparison still tells a mapped event from a dropped one.
  const Case cases[] = {
      {MIDIEvent::make(0xB3, 1, 64, 5), 64 / 127.0, 64 / 127.0},              // controller 1, channel 4
      {MIDIEvent::make(0xE0, 0x00, 0x40, 5), 8192 / 16383.0, 8192 / 16383.0},  // pitch bend centre
      {MIDIEvent::make(0xD0, 32, 0, 5), 32 / 127.0, 32 / 127.0},               // channel pressure
      {MIDIEvent::make(0xB0, 7, 100, 5), 100 / 127.0, 100 / 127.0},  // to an id not listed
      // Program changes reach the program parameter of the unit named for bus and channel:
      // channels 0 to 7 have one; the processor takes program 127 / 127 as "Full", 0 as "Soft".
      {MIDIEvent::make(0xC0, 127, 0, 5), 1.0, 0.5},
      {MIDIEvent::make(0xC7, 0, 0, 5), 0.25, 0.5},
      {MIDIEvent::make(0xC8, 127, 0, 5), 0.5, 0.5},  // no unit for channel 8
      {MIDIEvent::make(0xB0, 2, 100, 5), 0.5, 0.5},  // not mapped
  };
  // Every case gets a new synth, so its gain starts at 0.5 again. The cases that expect no effect
  // rely on this.
  for (const Case& c : cases) {
    auto& src = member<MIDISource>(*root, std::vector<MIDIEvent>{c.event});
    ZimbleVST3* synth = place(vst3test::kSynth, "Instruments/Synth.vst3");
    auto& rec = member<MIDIRecorder>(*root, 0u, 1u);
    ASSERT_TRUE(root->linkZimbles(cable(src, 0, *synth, 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(*synth, 2, rec, 0), true));
    renderMIDIOffline(*instance, dm(), rec, 2);
    // The idle tick has to come before preSave(): it passes the processor's output values to the
    // controller, whose state is then saved with them.
    synth->onGuiIdle(0);
    synth->preSave();
    EXPECT_EQ(vst3test::savedGain(*synth, "VST3ComponentState"), c.gain) << int(c.event.status);
    EXPECT_EQ(vst3test::savedGain(*synth, "VST3ControllerState"), c.controller)
        << int(c.event.status);
    // Starts at a value no case expects, so a getValue() that wrote nothing would fail the
    // comparison.
    double parameter = -1;
    synth->getParameter(1)->getValue(parameter);
    EXPECT_EQ(parameter, c.controller) << "the module's parameter follows the output values";
  }
}

// A playing, looping transport at 140 in 3/4, a block further each cycle.
class LoopSource : public SyncSource {
 public:
  // Fills the record completely before calling the base class, so listeners notified there find
  // this cycle's values.
  void notifyListeners() override {
    TransportInfo& t = getTransportRecord();
    t.reset();
    t.sampleRate = 44100.0;
    t.playing = 1;
    t.looping = 1;
    t.loopStartPpq = 4;
    t.loopEndPpq = 8;
    // The fraction shows truncation: rounding would turn .75 into one sample more, and the
    // position would no longer be a multiple of the block size. The .9 of the system time serves
    // the same end.
    t.samplePos = double(blocks * kGroupBlock) + 0.75;
    t.ppqPos = 5.5;
    t.barStartPpq = 3;
    t.tempo = 140;
    t.timeSigNumerator = 3;
    t.timeSigDenominator = 4;
    t.samplesToNextClock = 7;
    t.systemTimeNs = 1234567.9;
    ++blocks;
    SyncSource::notifyListeners();
  }
  int blocks = 0;
};

TEST_F(VST3Render, TheFollowedSyncSourcesTransportFillsTheProcessContext) {
  ZimbleVST3* vst3 = place(vst3test::kGain, "Gain.vst3");
  LoopSource source;
  instance->getSyncSourceManager()->addSource(&source);
  vst3->setSyncSource(&source);
  source.addListener(vst3);
  auto& rec = member<Recorder>(*root, 2u);
  ASSERT_TRUE(root->linkZimbles(cable(*vst3, 0, rec, 0), true));
  renderOffline(rec, 3);
  // Taken as a copy before the source is detached, so the checks below see the context as the
  // render left it.
  const vst3::ProcessContext c = vst3->processContext();
  // The source lives on this test's stack while the module belongs to the board, so module and
  // manager must both let go of it before the test returns.
  vst3->setSyncSource(nullptr);
  instance->getSyncSourceManager()->removeSource(&source);
  using namespace vst3;
  // Compared as a whole, so a missing flag fails and so does an extra one.
  EXPECT_EQ(c.state, uint32_t(kSystemTimeValid | kTempoValid | kTimeSigValid | kPlaying |
                              kBarPositionValid | kCycleActive | kCycleValid |
                              kProjectTimeMusicValid | kClockValid));
  EXPECT_EQ(c.projectTimeSamples % kGroupBlock, 0) << "the sample position, truncated";
  EXPECT_EQ(c.continousTimeSamples, c.projectTimeSamples);
  EXPECT_EQ(c.projectTimeMusic, 5.5);
  EXPECT_EQ(c.barPositionMusic, 3.0);
  EXPECT_EQ(c.cycleStartMusic, 4.0);
  EXPECT_EQ(c.cycleEndMusic, 8.0);
  EXPECT_EQ(c.systemTime, 1234567);
  EXPECT_EQ(c.tempo, 140.0);
  EXPECT_EQ(c.timeSigNumerator, 3);
  EXPECT_EQ(c.timeSigDenominator, 4);
  EXPECT_EQ(c.samplesToNextClock, 7);
}

TEST_F(VST3Render, WithoutASyncSourceThePluginSeesTheCycleStampAt120InFourFour) {
  ZimbleVST3* vst3 = place(vst3test::kGain, "Gain.vst3");
  auto& rec = member<Recorder>(*root, 2u);
  ASSERT_TRUE(root->linkZimbles(cable(*vst3, 0, rec, 0), true));
  renderOffline(rec, 3);
  const vst3::ProcessContext& c = vst3->processContext();
  // Neither kPlaying nor kProjectTimeMusicValid is set, so the musical position of 0 checked below
  // is a default and not a reported position.
  EXPECT_EQ(c.state, uint32_t(vst3::kSystemTimeValid | vst3::kTempoValid | vst3::kTimeSigValid));
  EXPECT_EQ(c.tempo, 120.0);
  EXPECT_EQ(c.timeSigNumerator, 4);
  EXPECT_EQ(c.timeSigDenominator, 4);
  EXPECT_GT(c.systemTime, 0);
  EXPECT_EQ(c.projectTimeMusic, 0.0);
  EXPECT_GT(c.projectTimeSamples, 0) << "the board's cycle stamp";
}

}  // namespace
}  // namespace korvane::testing
