// Boards with adapters rendered by the offline render thread: a one-sample
// adapter and a x2 adapter give what the plain group gives (the x2 one within
// the resampler's tolerance, after its latency), also when the adapter is made
// while blocks render; the voices of a polyphonic group sound, and sound again
// after Undo and Redo.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "adapter_test_support.h"
#include "engine/device_manager.h"
#include "tests/support/eventually.h"

namespace korvane::boardtest {
namespace {

using korvane::testing::kGroupBlock;
using korvane::testing::Recorder;
using korvane::testing::TestModule;

constexpr double kRate = 44100.0;
constexpr double kTone = 100.0;

double tone(uint64_t sample) { return std::sin(2.0 * M_PI * kTone * double(sample) / kRate); }

// A 100 Hz sine on the board's sample clock.
class ToneSource : public TestModule {
 public:
  ToneSource() : TestModule(Ports{.sampleOut = 1}) {
    body = [this](TestModule& m) {
      const uint32_t n = m.getDSPInfo()->bufferSize;
      for (uint32_t k = 0; k < n; ++k) m.sampleOutput(0)[k] = tone(uint64_t(stamp) + k);
    };
  }
  void pull(PortDescriptor* port, int64_t s, double** out, std::vector<MIDIEvent>* midi,
            float** mag, float** fr) override {
    stamp = s;
    TestModule::pull(port, s, out, midi, mag, fr);
  }
  void getSampleOutput(PortDescriptor* port, int64_t s, double** out) override {
    stamp = s;
    TestModule::getSampleOutput(port, s, out);
  }
  int64_t stamp = 0;
};

// Sends note-ons (1) or note-offs (2) for notes 60 and 64 in the next block.
class NoteTrigger : public TestModule {
 public:
  NoteTrigger() : TestModule(Ports{.midiOut = 1}) {
    body = [this](TestModule& m) {
      m.midiOutput(0).clear();
      const int what = pending.exchange(0);
      for (int note : {60, 64}) {
        if (what == 1) m.midiOutput(0).push_back(korvane::testing::on(note));
        if (what == 2) m.midiOutput(0).push_back(korvane::testing::off(note));
      }
    };
  }
  std::atomic<int> pending{0};
};

using testenv::eventually;

class AdapterRenderTest : public AdapterCommandTest {
 protected:
  void SetUp() override {
    AdapterCommandTest::SetUp();
    rec = &member<Recorder>(*root, 1u);
    show(*rec, 200, 0);
    instance->addPostClockListener(rec);
    instance->setOffline(true);
    DeviceManager::instance()->setOffline(instance.get(), true);
  }
  void TearDown() override {
    DeviceManager* dm = DeviceManager::instance();
    if (dm->isPlaying(instance.get(), true)) dm->playStopRequest(instance.get(), false);
    instance->removePostClockListener(rec);
    AdapterCommandTest::TearDown();
  }
  void play(bool on) {
    ASSERT_TRUE(DeviceManager::instance()->playStopRequest(instance.get(), on));
  }
  size_t recorded() {
    std::lock_guard<std::mutex> lock(rec->mutex);
    return rec->blocks.size();
  }
  // Waits for `count` more blocks.
  void waitBlocks(size_t count) {
    const size_t seen = recorded();
    ASSERT_TRUE(eventually([&] { return recorded() >= seen + count; }));
  }
  // Forgets what was recorded and waits for `count` new blocks (the recorder keeps a bounded
  // number of blocks and the offline thread renders as fast as it can).
  void waitFreshBlocks(size_t count) {
    clearRecording();
    ASSERT_TRUE(eventually([&] { return recorded() >= count; }));
  }
  void clearRecording() {
    std::lock_guard<std::mutex> lock(rec->mutex);
    rec->blocks.clear();
    rec->stamps.clear();
  }
  // The largest difference between the recorded blocks from `from` on and 0.5 x the tone
  // `lag` samples earlier.
  double errorAt(size_t from, int lag) {
    std::lock_guard<std::mutex> lock(rec->mutex);
    double worst = 0.0;
    for (size_t i = from; i < rec->blocks.size(); ++i)
      for (uint32_t k = 0; k < kGroupBlock; ++k) {
        const int64_t t = int64_t(rec->stamps[i]) + k - lag;
        worst = std::max(worst, std::abs(rec->blocks[i][0][k] - 0.5 * tone(uint64_t(t))));
      }
    return worst;
  }
  // The recorded blocks that differ from 0.5 x the tone at their own stamps: how many, and the
  // first few with their worst sample, the lag of the tone that fits them best and their stamps.
  std::string mismatches() {
    std::lock_guard<std::mutex> lock(rec->mutex);
    std::string text;
    size_t differing = 0;
    for (size_t i = 0; i < rec->blocks.size(); ++i) {
      const std::vector<double>& block = rec->blocks[i][0];
      const int64_t stamp = int64_t(rec->stamps[i]);
      const auto error = [&](int lag) {
        double worst = 0.0;
        for (uint32_t k = 0; k < kGroupBlock; ++k)
          worst = std::max(worst, std::abs(block[k] - 0.5 * tone(uint64_t(stamp + k - lag))));
        return worst;
      };
      const double worst = error(0);
      if (worst < 1e-12) continue;
      if (++differing > 4) continue;
      int fit = 0;
      for (int lag = 1; lag < 441; ++lag)
        if (error(lag) < error(fit)) fit = lag;
      char line[256];
      std::snprintf(line, sizeof line,
                    "\n  block %zu of %zu (stamp %lld): off by up to %.3g, first samples %.4f %.4f "
                    "where %.4f %.4f were due; best fit the tone %d samples earlier (off %.2g)",
                    i, rec->blocks.size(), static_cast<long long>(stamp), worst, block[0], block[1],
                    0.5 * tone(uint64_t(stamp)), 0.5 * tone(uint64_t(stamp + 1)), fit, error(fit));
      text += line;
    }
    return differing == 0 ? std::string() : std::to_string(differing) + " blocks differ:" + text;
  }
  // Beside the exact check that follows: what differs, written out when anything does.
  void reportMismatches(const char* what) {
    const std::string text = mismatches();
    if (!text.empty()) std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  }
  // The lag in 0 ... 400 samples that fits best, and its error.
  std::pair<int, double> bestLag(size_t from) {
    std::pair<int, double> best{0, errorAt(from, 0)};
    for (int lag = 1; lag <= 400; ++lag) {
      const double e = errorAt(from, lag);
      if (e < best.second) best = {lag, e};
    }
    return best;
  }
  double lastValue() {
    std::lock_guard<std::mutex> lock(rec->mutex);
    return rec->blocks.empty() ? -1.0 : rec->blocks.back()[0][kGroupBlock - 1];
  }

  Recorder* rec = nullptr;
};

TEST_F(AdapterRenderTest, AdaptersRenderAsThePlainGroupDoes) {
  auto& src = member<ToneSource>(*root);
  show(src, -200, 0);
  ZimbleGroup& g = audioGroup("G");
  ASSERT_TRUE(link(ZimbleLink(src.getUID(), 0, g.getUID(), 0)));
  ASSERT_TRUE(link(ZimbleLink(g.getUID(), 0, rec->getUID(), 0)));

  play(true);
  waitBlocks(40);
  play(false);
  reportMismatches("the plain group");
  EXPECT_LT(errorAt(0, 0), 1e-12) << "the plain group";

  // One sample per block, made while stopped: the same samples.
  clearRecording();
  ASSERT_TRUE(
      submitCommand(instance.get(), new DSPAdaptCommand(root, &g, instance.get(), false, 1.0)));
  play(true);
  waitBlocks(40);
  play(false);
  reportMismatches("the one-sample adapter");
  EXPECT_LT(errorAt(0, 0), 1e-12) << "the one-sample adapter";
  ASSERT_TRUE(history().Undo());

  // Twice the rate, made while blocks render: after the resampler's latency the tone comes
  // out within its tolerance.
  clearRecording();
  play(true);
  waitBlocks(10);
  ASSERT_TRUE(
      submitCommand(instance.get(), new DSPAdaptCommand(root, &g, instance.get(), true, 2.0)));
  DSPAdapter* adapter = membersOfKind<DSPAdapter>().at(0);
  const size_t made = recorded();
  waitBlocks(60);
  play(false);
  const auto [lag, error] = bestLag(made + 10);
  EXPECT_LT(error, 1e-2) << "lag " << lag;
  EXPECT_NEAR(lag, adapter->getLatencySamples(), 2.0);
  EXPECT_GT(adapter->getLatencySamples(), 0.0);

  // Undone: the plain group again, exactly.
  ASSERT_TRUE(history().Undo());
  clearRecording();
  play(true);
  waitBlocks(20);
  play(false);
  reportMismatches("the plain group after the undo");
  EXPECT_LT(errorAt(0, 0), 1e-12) << "the plain group after the undo";
}

TEST_F(AdapterRenderTest, VoicesSoundAndSoundAgainAfterUndoAndRedo) {
  auto& keys = member<NoteTrigger>(*root);
  show(keys, -200, 0);
  ZimbleGroup& g = voiceGroup("Pad");
  ASSERT_TRUE(link(ZimbleLink(keys.getUID(), 0, g.getUID(), 0)));
  ASSERT_TRUE(link(ZimbleLink(g.getUID(), 0, rec->getUID(), 0)));
  // A chord on and off: while held two voices sound (60 + 64), a plain group's synth sounds
  // the last note; silence after.
  auto strike = [&](const char* what, double sound = 124.0) {
    SCOPED_TRACE(what);
    keys.pending = 1;
    ASSERT_TRUE(eventually([&] { return keys.pending == 0; }));
    waitFreshBlocks(4);
    EXPECT_EQ(lastValue(), sound);
    keys.pending = 2;
    ASSERT_TRUE(eventually([&] { return keys.pending == 0; }));
    waitFreshBlocks(8);
    EXPECT_EQ(lastValue(), 0.0);
  };

  play(true);
  waitFreshBlocks(4);
  ASSERT_TRUE(submitCommand(
      instance.get(),
      new PolyphonizeCommand(root, &g, instance.get(), 4, kProtectNone, kStealOldest, false)));
  VoiceSynth* synth = nullptr;
  for (const auto& [uid, m] : g.getChildren())
    if (auto* s = dynamic_cast<VoiceSynth*>(m)) synth = s;
  ASSERT_NE(synth, nullptr);
  EXPECT_GT(synth->starts, 1) << "made while playing: started at once";
  strike("polyphonic");
  ASSERT_TRUE(history().Undo());
  strike("plain after the undo", 64.0);
  ASSERT_TRUE(history().Redo());
  strike("polyphonic after the redo");

  // More voices while playing: the new ones are started.
  PolyphonicZimble* poly = membersOfKind<PolyphonicZimble>().at(0);
  ASSERT_TRUE(submitCommand(
      instance.get(),
      new EditPolyphonyCommand(poly, instance.get(), 6, kProtectNone, kStealOldest, false)));
  ASSERT_EQ(poly->voiceGroupCount(), 7u);
  for (size_t v = 5; v < 7; ++v) {
    VoiceSynth* copy = nullptr;
    for (const auto& [uid, m] : poly->getVoice(v)->getChildren())
      if (auto* s = dynamic_cast<VoiceSynth*>(m)) copy = s;
    ASSERT_NE(copy, nullptr);
    EXPECT_GE(copy->starts, 1) << "voice " << v;
  }
  strike("with six voices");

  // Unpolyphonized and back while playing: the rebuilt module is started.
  ASSERT_TRUE(submitCommand(instance.get(), new UnPolyphonizeCommand(root, poly, instance.get())));
  strike("unpolyphonized", 64.0);
  const int starts = synth->starts;
  ASSERT_TRUE(history().Undo());
  EXPECT_GT(synth->starts, starts) << "the rebuilt module is started while playing";
  strike("polyphonic after the unpolyphonize's undo");
  play(false);
}

}  // namespace
}  // namespace korvane::boardtest
