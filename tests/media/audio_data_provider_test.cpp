// The shared peak summaries of in-memory audio: the byte rule of one block,
// one summary per channel shared by its views, released to count 0 and
// summarised again on the next request, replaced when the length changed;
// the listener events in order, and a real pool file as provider.

#include "media/audio_data_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/kx_audio_file.h"
#include "tests/media/support/media_test_support.h"

namespace korvane {
namespace {

using media_test::LogCapture;

// Channels held in vectors; a channel may be left without data.
class VectorProvider : public AudioDataProvider {
 public:
  std::vector<std::vector<double>> channels;
  // Indexed by channel; an index past the end of this vector counts as present, so an empty vector
  // leaves no channel without data.
  std::vector<bool> missing;
  // The length of channel 0 stands for all channels, so a test that changes the length must resize
  // them together, or a longer channel 0 would let readers run past the end of another.
  unsigned frameCount() const override {
    return channels.empty() ? 0 : unsigned(channels[0].size());
  }
  unsigned channelCount() const override { return unsigned(channels.size()); }
  // Null covers both an index beyond the channels and a channel flagged as missing. The pointer
  // reaches into the vector itself, so assigning new contents to the channel can leave it
  // dangling.
  double* channelData(unsigned c) override {
    if (c >= channels.size() || (c < missing.size() && missing[c])) return nullptr;
    return channels[c].data();
  }
};

struct RecordedEvent {
  char listener;
  int kind;
  void* provider;
};

class RecordingProviderListener : public AudioDataProviderListener,
                                  public AudioContextProviderListener {
 public:
  // The log is held by reference and shared between listeners, which puts their calls in one
  // common order; it must outlive them.
  RecordingProviderListener(char name, std::vector<RecordedEvent>& log) : name_(name), log_(log) {}
  void providerEvent(AudioDataProviderEvent& e) override {
    log_.push_back({name_, e.kind, e.provider});
  }
  void contextEvent(AudioDataProviderEvent& e) override {
    // Adding 32 turns an ASCII capital into its small letter, 'A' (65) into 'a' (97), so the log
    // shows which of the two interfaces was called. The name must therefore be a capital.
    log_.push_back({char(name_ + 32), e.kind, e.provider});
  }

 private:
  char name_;
  std::vector<RecordedEvent>& log_;
};

// Both end values are included, so n must be at least 2: the step divides by n - 1. With 32 points
// from -0.5 to 0.5 the step is 1/31.
std::vector<double> peaksRamp(double from, double to, int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = from + (to - from) * i / (n - 1);
  return v;
}

struct PeakBlockCase {
  const char* what;
  std::vector<double> samples;
  int8_t first, second;
};

TEST(PeaksModelTest, OneBlockStoresBothExtremesInTheOrderTheyOccur) {
  std::vector<double> spike(32, 0.0);
  // The maximum at 3 comes before the minimum at 20, so the expected pair is 127, -127 after
  // clamping 1.7 to 1 and -3 to -1.
  spike[3] = 1.7;
  spike[20] = -3.0;
  // Scaling is by 127 with halves rounded up, which makes the two signs differ: 0.5 gives
  // floor(63.5 + 0.5) = 64, while -0.5 gives floor(-63.5 + 0.5) = -63. The flat 0.25 gives
  // floor(31.75 + 0.5) = 32.
  const PeakBlockCase cases[] = {
      {"rising -0.5 to 0.5: minimum first", peaksRamp(-0.5, 0.5, 32), -63, 64},
      {"falling 0.5 to -0.5: maximum first", peaksRamp(0.5, -0.5, 32), 64, -63},
      {"flat 0.25: maximum first", std::vector<double>(32, 0.25), 32, 32},
      {"beyond +-1 clamps to +-127", spike, 127, -127},
      {"zeros", std::vector<double>(32, 0.0), 0, 0},
  };
  for (const PeakBlockCase& c : cases) {
    PeaksModel m(c.samples.data(), 32, 32);
    ASSERT_EQ(m.peakCount(), 1u) << c.what;
    EXPECT_EQ(m.peaks()[0], c.first) << c.what;
    EXPECT_EQ(m.peaks()[1], c.second) << c.what;
  }
}

// The rule written out plainly: scan from 9999 and -9999, first occurrence
// of each extreme, the earlier one first (maximum first on a tie).
std::pair<int8_t, int8_t> referencePeak(const double* b) {
  // The start values show in the result when no sample passes them. A block of 20000 leaves lo at
  // 9999 and yields 127, 127; a block of NaN leaves both and yields -127, 127, because neither
  // index moves and the tie puts hi first.
  double lo = 9999, hi = -9999;
  int loAt = 0, hiAt = 0;
  for (int k = 0; k < 32; ++k) {
    // Strict comparisons keep the first of equal values, and they are false for NaN, which is
    // thereby skipped.
    if (b[k] < lo) lo = b[k], loAt = k;
    if (b[k] > hi) hi = b[k], hiAt = k;
  }
  auto byte = [](double v) {
    // Clamping comes before the conversion, as a value such as 20000 * 127 would not fit in
    // int8_t.
    float f = std::min(1.0f, std::max(-1.0f, float(v)));
    return int8_t(std::floor(f * 127.0f + 0.5f));
  };
  return loAt < hiAt ? std::make_pair(byte(lo), byte(hi)) : std::make_pair(byte(hi), byte(lo));
}

TEST(PeaksModelTest, EveryBlockFollowsTheFirstOccurrenceRuleWithRepeatsAndNaNs) {
  // Few distinct values, so extremes repeat inside blocks; some NaNs and
  // values past the start values.
  std::mt19937 random(27);
  const double pool[] = {-0.75,    -0.25,   0.0,
                         0.25,     0.75,    1.5,
                         -20000.0, 20000.0, std::numeric_limits<double>::quiet_NaN()};
  std::vector<double> data(32 * 4000 + 7);
  for (double& v : data) {
    // Draws of 90 to 99 pick from the last four pool values, the rest from the first five, so
    // about one sample in ten is beyond full scale or NaN. The fixed seed and the plain remainder
    // give the same data on each run.
    const unsigned r = random() % 100;
    v = r < 90 ? pool[r % 5] : pool[5 + r % 4];
  }
  // A few whole blocks of one value, of NaN and of huge values.
  for (int k = 0; k < 32; ++k) {
    data[32 * 10 + k] = 0.75;
    data[32 * 11 + k] = std::numeric_limits<double>::quiet_NaN();
    data[32 * 12 + k] = 20000.0;
    data[32 * 13 + k] = -20000.0;
  }
  PeaksModel m(data.data(), uint32_t(data.size()), 32);
  ASSERT_EQ(m.peakCount(), 4000u);
  ASSERT_EQ(m.remainderFrames(), 7u);
  for (uint32_t i = 0; i < m.peakCount(); ++i) {
    const auto expected = referencePeak(data.data() + 32 * i);
    ASSERT_EQ(m.peaks()[2 * i], expected.first) << "block " << i;
    ASSERT_EQ(m.peaks()[2 * i + 1], expected.second) << "block " << i;
  }
}

TEST(PeaksModelTest, CountsLeaveTrailingFramesOutAndRebuildRefusesAnotherLength) {
  struct {
    uint32_t frames, peaks, remainder;
  } const cases[] = {{0, 0, 0}, {31, 0, 31}, {32, 1, 0}, {100, 3, 4}, {4096, 128, 0}};
  for (const auto& c : cases) {
    std::vector<double> data(c.frames + 1, 0.5);
    PeaksModel m(data.data(), c.frames, 32);
    EXPECT_EQ(m.frameCount(), c.frames);
    EXPECT_EQ(m.framesPerPeak(), 32u);
    EXPECT_EQ(m.peakCount(), c.peaks) << c.frames;
    EXPECT_EQ(m.remainderFrames(), c.remainder) << c.frames;
    EXPECT_EQ(m.peakCount() * 32 + m.remainderFrames(), c.frames);
  }
  // The trailing 4 of 100 frames are in no peak.
  std::vector<double> data(100, 0.0);
  for (int i = 96; i < 100; ++i) data[i] = 1.0;
  PeaksModel m(data.data(), 100, 32);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.peaks()[i], 0);
  // Same peak count and remainder: recomputed; another length: refused and unchanged.
  std::vector<double> loud(100, -1.0);
  EXPECT_TRUE(m.rebuild(loud.data(), 100, 32));
  EXPECT_EQ(m.peaks()[0], -127);
  // 101 frames would still give 3 peaks and only the remainder would differ, 5 instead of 4; 128
  // would give a fourth peak. Both are refused, so the frame count itself must match.
  EXPECT_FALSE(m.rebuild(data.data(), 101, 32));
  EXPECT_FALSE(m.rebuild(data.data(), 128, 32));
  EXPECT_EQ(m.peaks()[0], -127);
  EXPECT_EQ(m.frameCount(), 100u);
  // Fewer than 32 frames: nothing to read, the rebuild succeeds.
  PeaksModel tiny(nullptr, 20, 32);
  EXPECT_TRUE(tiny.rebuild(nullptr, 20, 32));
}

class AudioDataProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two blocks per channel, in opposite directions, so the summaries of the two channels cannot
    // be mistaken for each other: the first starts with -63, the second with 64.
    provider.channels = {peaksRamp(-0.5, 0.5, 64), peaksRamp(0.5, -0.5, 64)};
  }
  VectorProvider provider;
};

TEST_F(AudioDataProviderTest, ViewsOfOneChannelShareOneSummaryCountedPerView) {
  PeaksModel* a = provider.getPeaksModel(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(provider.peaksReferenceCount(0), 1);
  PeaksModel* b = provider.getPeaksModel(0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(provider.peaksReferenceCount(0), 2);
  // Another channel has its own.
  PeaksModel* other = provider.getPeaksModel(1);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, a);
  EXPECT_EQ(other->peaks()[0], 64);  // falling: maximum first
  EXPECT_EQ(provider.peaksReferenceCount(1), 1);

  // A summary held by a view is not recomputed under it.
  provider.channels[0].assign(64, 1.0);
  PeaksModel* third = provider.getPeaksModel(0);
  EXPECT_EQ(third, a);
  EXPECT_EQ(a->peaks()[0], -63);  // still the old data
  EXPECT_EQ(provider.peaksReferenceCount(0), 3);
  for (int i = 0; i < 3; ++i) provider.releasePeaksModel(0);
  // Released to 0: still cached; the next request summarises the data again in place.
  EXPECT_EQ(provider.peaksReferenceCount(0), 0);
  PeaksModel* again = provider.getPeaksModel(0);
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->peaks()[0], 127);
  EXPECT_EQ(again->peaks()[1], 127);
  EXPECT_EQ(provider.peaksReferenceCount(0), 1);
}

TEST_F(AudioDataProviderTest, ALengthChangeReplacesTheSummaryOnTheNextRequest) {
  PeaksModel* before = provider.getPeaksModel(0);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->peakCount(), 2u);
  // The count drops to 0 before the length changes, so no view still holds the old summary when it
  // is replaced. The pointer in before is not used again after this.
  provider.releasePeaksModel(0);
  provider.channels[0] = std::vector<double>(100, -1.0);
  provider.channels[1] = std::vector<double>(100, -1.0);
  PeaksModel* after = provider.getPeaksModel(0);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->peakCount(), 3u);
  EXPECT_EQ(after->remainderFrames(), 4u);
  EXPECT_EQ(after->peaks()[0], -127);
  EXPECT_EQ(provider.peaksReferenceCount(0), 1);
}

TEST_F(AudioDataProviderTest, BadRequestsAreLoggedAndChangeNothing) {
  // Channel 1 exists but has no data, whereas 7 lies beyond the two channels; both get the same
  // refusal.
  provider.missing = {false, true};
  LogCapture log;
  EXPECT_EQ(provider.getPeaksModel(1), nullptr);
  EXPECT_EQ(provider.getPeaksModel(7), nullptr);
  provider.releasePeaksModel(5);
  ASSERT_NE(provider.getPeaksModel(0), nullptr);
  provider.releasePeaksModel(0);
  // The second release finds the count at 0: it logs and leaves the count there rather than taking
  // it to -1, which is what a channel without a summary reports, as channel 1 does below.
  provider.releasePeaksModel(0);
  EXPECT_EQ(provider.peaksReferenceCount(0), 0);
  EXPECT_EQ(provider.peaksReferenceCount(1), -1);
  const std::string text = log.text();
  EXPECT_NE(text.find("AudioDataProvider::getPeaksModel - no data for channel: 1"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("AudioDataProvider::getPeaksModel - no data for channel: 7"),
            std::string::npos);
  EXPECT_NE(text.find("AudioDataProvider::releasePeaksModel - invalid channel request: 5"),
            std::string::npos);
  EXPECT_NE(text.find("AudioDataProvider::releasePeaksModel - ref count is below 0?!?"),
            std::string::npos);
}

TEST(AudioDataProviderEventsTest, ChangesGoInTwoPassesAndDestructionTellsEveryRegistration) {
  std::vector<RecordedEvent> events;
  RecordingProviderListener a('A', events), b('B', events);
  // The provider is declared after the log and the listeners, so even if a failed assertion ends
  // the test early it is destroyed first and its destruction event reaches live objects.
  auto provider = std::make_unique<VectorProvider>();
  void* sender = provider.get();
  provider->addListener(&a);
  provider->addListener(&b);
  // The same listener is registered twice on purpose and is called twice in each pass; the null
  // one adds no calls, or the count of 6 below would not hold.
  provider->addListener(&a);
  provider->addListener(nullptr);
  provider->notifyDataChanged();
  const std::vector<std::pair<char, int>> twoPasses = {{'A', 0}, {'B', 0}, {'A', 0},
                                                       {'A', 1}, {'B', 1}, {'A', 1}};
  ASSERT_EQ(events.size(), twoPasses.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].listener, twoPasses[i].first) << i;
    EXPECT_EQ(events[i].kind, twoPasses[i].second) << i;
    EXPECT_EQ(events[i].provider, sender);
  }
  events.clear();
  // One registration leaves at a time.
  EXPECT_TRUE(provider->removeListener(&a));
  EXPECT_FALSE(provider->removeListener(nullptr));
  provider->notifyDataChanged();
  // Two registrations times two passes. B now comes first, which shows that the earlier of A's two
  // registrations was the one removed.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].listener, 'B');
  EXPECT_EQ(events[1].listener, 'A');
  EXPECT_TRUE(provider->removeListener(&a));
  EXPECT_FALSE(provider->removeListener(&a));
  events.clear();
  provider.reset();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].listener, 'B');
  EXPECT_EQ(events[0].kind, kAudioDataDestroyed);
}

TEST(AudioContextProviderTest, CursorsDefaultToNoneAndListenersHearChangesAndDestruction) {
  std::vector<RecordedEvent> events;
  RecordingProviderListener a('A', events);
  auto context = std::make_unique<AudioContextProvider>();
  EXPECT_EQ(context->cursorCount(), 0u);
  EXPECT_EQ(context->cursorPosition(1), 0.0f);
  context->addListener(&a);
  context->notifyContextChanged();
  context.reset();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].listener, 'a');
  EXPECT_EQ(events[0].kind, kAudioContextChanged);
  EXPECT_EQ(events[1].kind, kAudioContextDestroyed);
}

TEST(AudioDataProviderFileTest, APoolAudioFileSummarisesItsChannelsAndNoneBeyondItsCount) {
  REQUIRE_TOOL("sox");
  media_test::restoreAudioLibraries();
  media_test::TempDir dir;
  const std::string path = dir.file("two.wav");
  // 0.1 s of a full-scale square on the left, silence on the right.
  ASSERT_TRUE(media_test::sox("-n -r 8000 -c 2 -b 16 " + path +
                              " synth 0.1 square 100 sine 100 remix 1 0"));
  KxAudioFile file(path);
  ASSERT_TRUE(file.open());
  ASSERT_EQ(file.loadIntoRam(), 0);
  ASSERT_EQ(file.channelCount(), 2u);
  PeaksModel* left = file.getPeaksModel(0);
  PeaksModel* right = file.getPeaksModel(1);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  // 0.1 s at 8000 Hz is 800 frames, exactly 25 blocks, hence no remainder.
  EXPECT_EQ(left->peakCount(), 800u / 32);
  EXPECT_EQ(left->remainderFrames(), 0u);
  int loudest = 0;
  for (uint32_t i = 0; i < 2 * left->peakCount(); ++i)
    loudest = std::max(loudest, std::abs(int(left->peaks()[i])));
  EXPECT_GE(loudest, 120);
  for (uint32_t i = 0; i < 2 * right->peakCount(); ++i) EXPECT_EQ(right->peaks()[i], 0) << i;
  LogCapture log;
  EXPECT_EQ(file.getPeaksModel(2), nullptr);
  EXPECT_EQ(file.getPeaksModel(64), nullptr);
  EXPECT_TRUE(log.contains("AudioDataProvider::getPeaksModel - no data for channel: 2"));
  file.releasePeaksModel(0);
  file.releasePeaksModel(1);
}

}  // namespace
}  // namespace korvane
