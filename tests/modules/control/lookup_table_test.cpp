// The lookup table: the six interpolations, wrapping, sizes and filling from an audio file of
// the media pool.

#include "modules/control/lookup_table.h"

#include <cmath>

#include "media/audio_backend.h"
#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
#include "tests/modules/control/control_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// Checks a lookup table against reference values worked out here: sinePoint gives point k of one
// sine period of n points, which the tests expect an unedited table to hold. Two tests send whole
// and fractional positions through checkAudioCase for interpolation numbers 0 to 5. Another edits
// points by parameter on a board and reads them back through the audio output. The file test uses
// a fixture that writes a WAV, loads it into the shared media pool and unloads in TearDown
// whatever paths are still listed.
double sinePoint(int k, int n) { return std::sin(2.0 * M_PI * k / n); }

TEST(LookupTableTest, EveryInterpolationHitsThePointsAndWraps) {
  for (int n : {512, 1024}) {
    // At a whole position the fraction is 0 and every formula reduces to the point itself, so one
    // expected column serves all six numbers.
    for (int interpolation = 0; interpolation < 6; ++interpolation) {
      Column in, want;
      for (int k : {0, 1, 7, n - 1}) {
        in.push_back(k);
        want.push_back(sinePoint(k, n));
      }
      in.push_back(n + 10);  // reads as 10
      want.push_back(sinePoint(10, n));
      in.push_back(-1);  // reads point N - 1
      want.push_back(sinePoint(n - 1, n));
      checkAudioCase<LookupTable>(
          {"size " + std::to_string(n) + " interpolation " + std::to_string(interpolation),
           [n, interpolation](Zimble& m) { setParam(m, n, interpolation); },
           {in},
           {want},
           {}},
          [n] { return std::make_unique<LookupTable>(n); }, 8);
    }
  }
}

TEST(LookupTableTest, FractionalPositions) {
  const int n = 512;
  // Wraps k in both directions. The first % can leave a negative number, so n is added before the
  // second: k = -1 gives -1 + 512 = 511.
  auto y = [n](int k) { return sinePoint(((k % n) + n) % n, n); };
  // 100.25 both truncates and rounds to point 100, so entries 0 and 1 are equal here; only the
  // 511.6 and 3.9 cases below tell them apart.
  const double f = 0.25;
  const int i = 100;
  const double ym2 = y(i - 2), ym1 = y(i - 1), y0 = y(i), y1 = y(i + 1), y2 = y(i + 2),
               y3 = y(i + 3);
  // Fifth degree in f over the four points ym1 to y2. At f = 1 the outer bracket sums to 2 * (y1 -
  // y0), so the curve ends on y1 and meets the next segment.
  const double spline4 =
      y0 + 0.5 * f *
               ((y1 - ym1) +
                f * ((y1 - 2 * y0 + ym1) + f * ((9 * (y1 - y0) + 3 * (ym1 - y2)) +
                                                f * ((15 * (y0 - y1) + 5 * (y2 - ym1)) +
                                                     f * (2 * (ym1 - y2) + 6 * (y1 - y0))))));
  // Cubic in f over the same four points, leaving y0 with the central slope 0.5 * (y1 - ym1) and
  // reaching y1 at f = 1.
  const double hermite =
      y0 + f * (0.5 * (y1 - ym1) + f * ((ym1 - 2.5 * y0 + 2 * y1 - 0.5 * y2) +
                                        f * (1.5 * (y0 - y1) + 0.5 * (y2 - ym1))));
  // The six-point form also needs ym2 and y3. At f = 1 these five terms add up to 24 * (y1 - y0).
  const double s1 = 16 * (y1 - ym1) + 2 * (ym2 - y2), s2 = 16 * (y1 + ym1) - ym2 - 30 * y0 - y2,
               s3 = 66 * y1 - 70 * y0 - 33 * y2 + 39 * ym1 + 7 * y3 - 9 * ym2,
               s4 = 126 * y0 - 124 * y1 + 61 * y2 - 64 * ym1 - 12 * y3 + 13 * ym2,
               s5 = 50 * (y1 - y0) + 25 * (ym1 - y2) + 5 * (y3 - ym2);
  const double spline6 =
      y0 + 0.0416666679084301 * f * (s1 + f * (s2 + f * (s3 + f * (s4 + f * s5))));
  // The position in this list is the interpolation number.
  const std::vector<double> want{y0, y0, y0 + (y1 - y0) * f, spline4, hermite, spline6};
  for (int interpolation = 0; interpolation < 6; ++interpolation) {
    checkAudioCase<LookupTable>(
        {"fraction " + std::to_string(interpolation),
         [interpolation](Zimble& m) { setParam(m, 512, interpolation); },
         {{100.25}},
         {{want[size_t(interpolation)]}},
         {}},
        [] { return std::make_unique<LookupTable>(); }, 4);
  }
  // Across the end: 511.5 mixes points 511 and 0; 511.6 rounds to point 0; -0.5 truncates to 0.
  auto with = [](int interpolation) {
    return [interpolation](Zimble& m) { setParam(m, 512, interpolation); };
  };
  auto make = [] { return std::make_unique<LookupTable>(); };
  checkAudioCase<LookupTable>(
      {"linear end", with(2), {{511.5}}, {{y(511) + (y(0) - y(511)) * 0.5}}, {}}, make);
  checkAudioCase<LookupTable>({"rounding end", with(1), {{511.6}}, {{y(0)}}, {}}, make);
  // Truncation goes towards zero; rounding down would send -0.5 to point 511 instead.
  checkAudioCase<LookupTable>({"truncation", with(0), {{-0.5, 3.9}}, {{y(0), y(3)}}, {}}, make);
}

TEST(LookupTableTest, IdentityPortsAndEditedPoints) {
  ControlBoard board;
  LookupTable& big = board.make<LookupTable>(1024);
  EXPECT_EQ(big.getTypeId(), "com.korvane.LookupTable1024");
  EXPECT_EQ(big.getPorts(kSideInput)[0].name, "Index [0,1023]");
  // Ids 0 to n - 1 are the points, n is the interpolation and n + 1 the file, hence 1025 here and
  // 513 for the 512-point table.
  EXPECT_EQ(big.getParameter(1025)->getName(), "Audio File");
  EXPECT_EQ(paramText(big, 1025), LookupTable::kNoFile);
  EXPECT_EQ(big.interpolation(), 2);
  LookupTable small;
  EXPECT_EQ(small.getTypeId(), "com.korvane.LookupTable");
  // An edited point near the end also reaches its copy, so a wrapped read sees it.
  setParam(big, 1023, 0.5);
  setParam(big, 0, -0.25);
  // Relies on the default interpolation 2: 1023.5 gives 0.5 - 0.75 * 0.5 = 0.125, and 1024 wraps
  // to point 0.
  board.source->columns = {{1023.5, 1023, 0, 1024}};
  board.run(1);
  expectColumn(board.out(), {0.5 + (-0.25 - 0.5) * 0.5, 0.5, -0.25, -0.25}, "edited");
}

class LookupFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useTemporarySettings();
    KVAF::Factory::instance()->load("libzimble-no-kvaf.so", kDefaultSndfileLibrary);
  }
  // A mono 16-bit WAV of the given frames, loaded into the pool; its short name.
  std::string poolFile(const std::string& name, const std::vector<float>& frames) {
    const std::string path = dir / name;
    {
      KxAudioFile f(path);
      if (!f.openForWrite(8000, 16, 1, 0)) return "";
      f.writeFloatFrames(frames.data(), int64_t(frames.size()));
      f.close();
    }
    if (MediaPool::instance()->load(path) != MediaPool::kLoaded) return "";
    // Recorded only once the load has succeeded, so TearDown unloads just what this fixture put
    // into the pool.
    paths.push_back(path);
    return MediaPool::instance()->nameForPath(path);
  }
  void TearDown() override {
    for (const std::string& p : paths) MediaPool::instance()->unload(p);
  }
  testenv::TempDir dir;
  std::vector<std::string> paths;
};

TEST_F(LookupFileTest, ChoosingAFileFillsThePointsAndTheRestWithZero) {
  ControlBoard board;
  LookupTable& table = board.make<LookupTable>();
  std::vector<float> frames(100);
  // The largest value is 99 / 128, about 0.77, so nothing clips. A 16-bit step is about 0.00003,
  // well inside the 1e-4 tolerance used below.
  for (size_t k = 0; k < frames.size(); ++k) frames[k] = float(k) / 128.0f;
  const std::string name = poolFile("ramp.wav", frames);
  ASSERT_FALSE(name.empty()) << "could not write or load the test file";
  std::vector<std::string> choices = table.getParameter(513)->getChoices();
  ASSERT_EQ(choices.back(), name);
  setParamText(table, 513, name);
  for (int k = 0; k < 512; ++k) {
    const double want = k < 100 ? double(frames[size_t(k)]) : 0.0;
    EXPECT_NEAR(table.point(k), want, 1e-4) << k;
    EXPECT_NEAR(paramReal(table, k), want, 1e-4) << k;
  }
  // Choosing the same name again changes nothing, even after the points were edited.
  setParam(table, 5, 0.75);
  setParamText(table, 513, name);
  EXPECT_EQ(table.point(5), 0.75);
  // Removing the file from the pool sets the choice back to none; the table keeps the data.
  MediaPool::instance()->unload(paths.back());
  // Already unloaded, so the path must leave the list or TearDown would unload it a second time.
  paths.pop_back();
  EXPECT_EQ(paramText(table, 513), LookupTable::kNoFile);
  EXPECT_EQ(table.point(5), 0.75);
  // An unknown name leaves the table alone.
  setParamText(table, 513, "nothing.wav");
  EXPECT_EQ(table.point(5), 0.75);
}

}  // namespace
}  // namespace korvane::testing
