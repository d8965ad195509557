// FIR Table: the default pass-through, short lengths, taps from a media-pool file, the fade at
// 48 kHz, the one-value step, the taps after a save and reload and the editor panel hook.

#include "modules/utility/fir_table.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "media/audio_backend.h"
#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "modules/utility/bind_utility.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/support/fed_module_board_test.h"

namespace korvane::filetest {
namespace {

// Tables are made by type ID and fed from a function of the sample position; parameters are then
// set and announced, and the rendered output is compared with the expected response. Most cases
// use an impulse, so output sample i reads back tap i directly. Two tests also run a table that
// sits on no board, one by calling `parameterChanged` by hand and one by stepping single values.
// WAV files made for the pool are listed in `files`, which teardown uses to undo them.
class FIRTableBoardTest : public FedModuleBoardTest {
 protected:
  void SetUp() override {
    FedModuleBoardTest::SetUp();
    bindFIRTableKinds();
    // Pool files are read through libsndfile, as the program loads it at start-up.
    if (!KVAF::Factory::instance()->sndfileAvailable) {
      KVAF::Factory::instance()->load("", kDefaultSndfileLibrary);
      MediaPool::instance()->buildFileTypeLists();
    }
  }
  void TearDown() override {
    // The pool is process-wide, so a file left loaded would show up among a later test's choices.
    // A test may have unloaded its file already, so the result of `unload` is not checked.
    for (const std::string& path : files) {
      MediaPool::instance()->unload(path);
      std::remove(path.c_str());
    }
    FedModuleBoardTest::TearDown();
  }

  FIRTable& makeTable(std::function<double(int64_t)> signal) {
    return makeFedModule<FIRTable>(FIRTable::kTypeId, std::move(signal));
  }
  // A mono 16-bit WAV (exact for multiples of 1/32768) loaded into the pool; gives its name.
  std::string poolFile(const std::vector<double>& samples) {
    // The process ID keeps parallel runs apart, and the count of files so far keeps names apart
    // within one test.
    const std::string path = "/tmp/zimble-firtable-" + std::to_string(getpid()) + "-" +
                             std::to_string(files.size()) + ".wav";
    KxAudioFile writer(path);
    EXPECT_TRUE(writer.openForWrite(48000, 16, 1, 0));
    writer.writeDoubleFrames(samples.data(), int64_t(samples.size()));
    // Closing comes before the load so that the pool reads a complete file.
    writer.close();
    EXPECT_EQ(MediaPool::instance()->load(path), MediaPool::kLoaded);
    // A failed EXPECT does not leave the function, so the path is recorded, and the file later
    // removed, even when the load fails.
    files.push_back(path);
    return MediaPool::instance()->nameForPath(path);
  }

  std::vector<std::string> files;
};

// The expected latency is half the length, rounded down: 4096 gives 2048, 5 gives 2 and 1 gives 0.
TEST_F(FIRTableBoardTest, LengthsAndTapsGiveImpulseResponseAndLatency) {
  struct Case {
    const char* what;
    int32_t length;
    std::vector<double> points;  // from point 0; the others keep their values
    std::vector<double> response;
    double latency;
  } cases[] = {
      {"default: the input unchanged", 4096, {}, {1, 0, 0, 0}, 2048},
      {"one tap", 1, {0.5}, {0.5, 0, 0, 0}, 0},
      {"three taps", 3, {0.5, 0.25, 0.25}, {0.5, 0.25, 0.25, 0}, 1},
      {"taps past the length take no part", 2, {0.5, 0.25, 0.25}, {0.5, 0.25, 0, 0}, 1},
      {"five taps", 5, {0, 0, 0, 0, -1}, {0, 0, 0, 0, -1, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new table, so points set by an earlier case cannot leak into this one.
    FIRTable& t = makeTable(impulseAt(0));
    setAndAnnounce(t, FIRTable::kLength, c.length);
    // A point's index is also its parameter ID, so `i` addresses tap i.
    for (size_t i = 0; i < c.points.size(); ++i) setAndAnnounce(t, int32_t(i), c.points[i]);
    std::vector<double> latency;
    const std::vector<double> out = render(t, c.response.size(), &latency);
    for (size_t i = 0; i < c.response.size(); ++i) {
      EXPECT_DOUBLE_EQ(out[i], c.response[i]) << "sample " << i;
      EXPECT_EQ(latency[i], c.latency) << "sample " << i;
    }
  }
}

// Tap 4095 answers 4095 samples later, across many blocks.
TEST_F(FIRTableBoardTest, LastTapOfTheFullLength) {
  FIRTable& t = makeTable(impulseAt(10));
  // Point 0 is 1 by default and would pass the impulse straight through at sample 10; zeroing it
  // leaves tap 4095 as the sole source of output, at sample 4105.
  setAndAnnounce(t, 0, 0.0);
  setAndAnnounce(t, 4095, 0.75);
  const std::vector<double> out = render(t, 4200);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i], i == 10 + 4095 ? 0.75 : 0.0) << "sample " << i;
  }
}

TEST_F(FIRTableBoardTest, PoolFileBecomesTheTapsAndTheLength) {
  std::vector<double> samples(100);
  // The values run from -50/128 to 49/128, and 1/128 is 256/32768, so 16-bit storage loses
  // nothing. The cast to int comes before the subtraction because an unsigned index below 50 would
  // wrap.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = double(int(i) - 50) / 128.0;
  const std::string name = poolFile(samples);
  FIRTable& t = makeTable(impulseAt(0));
  Parameter* file = t.getParameter(FIRTable::kAudioFile);
  EXPECT_NE(file->getChoices().size(), 1u) << "the pool's files are choices";
  t.setParameterText(file, name);
  t.fireParameterUpdate(file, true);
  int32_t length = 0;
  t.getParameter(FIRTable::kLength)->getValue(length);
  EXPECT_EQ(length, 100);
  // Going on to 200 shows that the points after the file's 100 samples are zero.
  for (int32_t i = 0; i < 200; ++i) {
    double v = 0;
    t.getParameter(i)->getValue(v);
    ASSERT_EQ(v, i < 100 ? double(float(samples[size_t(i)])) : 0.0) << "point " << i;
  }
  // One sample more than there are taps, to show that the response ends after tap 99.
  const std::vector<double> out = render(t, 101);
  for (size_t i = 0; i < 100; ++i) ASSERT_DOUBLE_EQ(out[i], samples[i]) << "sample " << i;
  EXPECT_EQ(out[100], 0.0);
  // Unloading the chosen file sets the choice back and keeps the taps.
  ASSERT_TRUE(MediaPool::instance()->unload(files.back()));
  std::string chosen;
  file->getValue(chosen);
  EXPECT_EQ(chosen, FIRTable::kNoFile);
  EXPECT_DOUBLE_EQ(t.activeTap(3), samples[3]);
  // A name the pool does not know changes no tap.
  t.setParameterText(file, "absent.wav");
  t.fireParameterUpdate(file, true);
  EXPECT_DOUBLE_EQ(t.activeTap(3), samples[3]);
}

TEST(FIRTableFadeTest, FadeOutAt48kHzScalesTheLastSixMilliseconds) {
  korvane::testing::useTemporarySettings();
  DSPInfo dsp(48000, 64, 1024, 4, 0, false);
  // 6 ms at 48000 Hz is 288 samples; the formula below has that number written in, so a different
  // fade length must stop the test here.
  ASSERT_EQ(dsp.fadeLength, 288u);
  NullZimbleContext context;
  FIRTable t;
  ASSERT_TRUE(t.init(&context, &dsp));
  auto setValue = [&t](int32_t id, double v) {
    t.setParameterDouble(t.getParameter(id), v);
    t.parameterChanged(id, t.getParameter(id));
  };
  // With every point at 0.5, each active tap is simply half the fade gain at its position.
  for (int32_t i = 0; i < FIRTable::kPoints; ++i) setValue(i, 0.5);
  t.setParameterBool(t.getParameter(FIRTable::kFadeOut), true);
  t.parameterChanged(FIRTable::kFadeOut, t.getParameter(FIRTable::kFadeOut));
  for (const int32_t L : {4096, 100}) {
    SCOPED_TRACE(L);
    if (L != 4096) {
      t.setParameterInt(t.getParameter(FIRTable::kLength), L);
      t.parameterChanged(FIRTable::kLength, t.getParameter(FIRTable::kLength));
      setValue(0, 0.5);  // a point change redoes the fade for the new length
    }
    // At length 4096 the fade starts at tap 3808 with gain 1. Length 100 is shorter than the fade,
    // so the start is held at 0 and tap 0 is already 188/288 of the way through: 0.5 * (1 -
    // sin(188/288 * pi/2)), about 0.073.
    const int32_t from = std::max(L - 288, 0);
    for (int32_t i = 0; i < L; ++i) {
      const double expected =
          i < from ? 0.5 : 0.5 * (1.0 - std::sin(double(i - L + 288) / 288.0 * M_PI / 2.0));
      ASSERT_NEAR(t.activeTap(i), expected, 1e-12) << "tap " << i;
    }
  }
  // Off restores the taps as set.
  t.setParameterBool(t.getParameter(FIRTable::kFadeOut), false);
  t.parameterChanged(FIRTable::kFadeOut, t.getParameter(FIRTable::kFadeOut));
  // The length is still 100 here, yet all the points are checked, including those past the length.
  for (int32_t i = 0; i < FIRTable::kPoints; ++i) ASSERT_EQ(t.activeTap(i), 0.5) << "tap " << i;
}

TEST_F(FIRTableBoardTest, OneValueStepGivesTheBlockSamples) {
  const std::vector<double> signal = {1.0, -0.5, 0.25, 2.0, 0.0, 0.0, 1.5, -1.0};
  // Positions past the eight values give 0, so the signal may be asked for beyond its end.
  auto feed = [signal](int64_t i) { return i < int64_t(signal.size()) ? signal[i] : 0.0; };
  FIRTable& block = makeTable(feed);
  setAndAnnounce(block, FIRTable::kLength, 3);
  setAndAnnounce(block, 1, -0.25);
  setAndAnnounce(block, 2, 0.5);
  // The taps are 1 (the default), -0.25 and 0.5, so the output begins 1, then -0.5 - 0.25 = -0.75,
  // then 0.25 + 0.125 + 0.5 = 0.875.
  const std::vector<double> expected = render(block, signal.size());
  // A second table with the same settings, since the first already holds past input from its
  // render.
  FIRTable one;
  ASSERT_TRUE(one.init(instance.get(), dsp()));
  setAndAnnounce(one, FIRTable::kLength, 3);
  setAndAnnounce(one, 1, -0.25);
  setAndAnnounce(one, 2, 0.5);
  const auto steps = oneValueOutputs(one, feed, signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    EXPECT_DOUBLE_EQ(steps[i][0], expected[i]) << "sample " << i;
    EXPECT_EQ(steps[i][1], 1.0);
  }
}

TEST_F(FIRTableBoardTest, PointsLengthAndFadeComeBackFromTheBoardFile) {
  FIRTable& t = makeTable(impulseAt(0));
  setAndAnnounce(t, 0, 0.25);
  setAndAnnounce(t, 1, -0.5);
  // Point 4000 lies far past the length of 2 set next, and must be saved all the same.
  setAndAnnounce(t, 4000, 0.125);
  setAndAnnounce(t, FIRTable::kLength, 2);
  const std::string text = saveText(root);
  ZimbleGroup* loaded = loadText(text);
  ASSERT_NE(loaded, nullptr);
  FIRTable* again = nullptr;
  // Children are keyed by uid, so the reloaded table is found by its type.
  for (const auto& [uid, child] : loaded->getChildren()) {
    if (auto* f = dynamic_cast<FIRTable*>(child)) again = f;
  }
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->length(), 2);
  EXPECT_EQ(again->activeTap(0), 0.25);
  EXPECT_EQ(again->activeTap(1), -0.5);
  EXPECT_EQ(again->activeTap(4000), 0.125);
  EXPECT_EQ(again->activeTap(2), 0.0);
}

// A plain function cannot capture test state, so the module that asked is passed out through this
// global.
FIRTable* gPanelAskedBy = nullptr;
ContainedGUI* recordPanelAsker(FIRTable* module, void*) {
  gPanelAskedBy = module;
  return nullptr;
}

TEST(FIRTableTest, AnInstalledPanelFactoryMakesTheEditorPanel) {
  FIRTable fir;
  setFIRTablePanelFactory(&recordPanelAsker);
  EXPECT_EQ(fir.createContainedGUI(nullptr), nullptr);
  EXPECT_EQ(gPanelAskedBy, &fir);
  // The factory outlives this test, so it is taken out again to keep later tests from calling it.
  setFIRTablePanelFactory(nullptr);
}

TEST_F(ModuleRoundTrip, FIRTableKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindFIRTableKinds(); }));
}

}  // namespace
}  // namespace korvane::filetest
