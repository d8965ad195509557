/*
 * Checks the lookup tables for notes, colours and waveforms, the all-notes-off messages, and the
 * wavelength and logarithm functions. The StaticTables fixture seeds the random generator and
 * fills the tables before its tests read them; the plain tests use functions and a message table
 * without that set-up. Many values are compared exactly, so a change in the order or precision of
 * the arithmetic can fail a test even when the result looks the same.
 */
#include "runtime/static_tables.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "runtime/random.h"

namespace k = korvane;

namespace {

class StaticTables : public testing::Test {
 protected:
  // Runs once for the whole suite, so its tests share the same tables. Seeding comes first so that
  // whatever the set-up draws from this generator is repeatable.
  static void SetUpTestSuite() {
    k::seedRandom(1234);
    k::initStaticTables();
  }
};

}  // namespace

TEST_F(StaticTables, NoteNames) {
  // The octave is note / 12 and the name follows from the remainder: 60 gives 5 and 0, so C5; 126
  // gives 10 and 6, so F#10.
  const struct {
    int note;
    const char* name;
  } cases[] = {{0, "C0"},   {1, "C#0"},  {11, "B0"},   {60, "C5"},    {61, "C#5"}, {69, "A5"},
               {70, "A#5"}, {119, "B9"}, {120, "C10"}, {126, "F#10"}, {127, "G10"}};
  for (const auto& c : cases) EXPECT_STREQ(k::noteNames[size_t(c.note)].data(), c.name);
  for (const auto& name : k::noteNames) {
    // Reading the array as a C string needs a terminator inside its eight characters, hence the
    // limit of seven below.
    const std::string s(name.data());
    EXPECT_LE(s.size(), 7u);
    for (size_t i = s.size(); i < 8; ++i) EXPECT_EQ(name[i], '\0');
  }
}

TEST_F(StaticTables, NoteFrequencies) {
  EXPECT_EQ(k::noteFrequencies[69], 440.0f);
  EXPECT_NEAR(k::noteFrequencies[0], 8.1757989f, 1e-6f);
  EXPECT_NEAR(k::noteFrequencies[60], 261.6256f, 1e-4f);
  EXPECT_EQ(k::noteFrequenciesDouble[0], 8.175798915643709);
  // Built by repeated multiplication, each entry from the one before.
  double x = 8.175798915643709;
  // Exact comparison works because the test repeats the same multiplications in the same order.
  // Computing an entry directly with pow could differ in the last bits. The float and the
  // reciprocal are both derived from the double, not from each other.
  for (size_t n = 0; n < k::kNoteCount; ++n) {
    ASSERT_EQ(k::noteFrequenciesDouble[n], x) << n;
    EXPECT_EQ(k::noteFrequencies[n], float(x));
    EXPECT_EQ(k::noteFrequencyReciprocals[n], 1.0 / x);
    x *= 1.0594630943592953;
  }
  EXPECT_NEAR(k::noteFrequenciesDouble[127], 12543.85, 0.01);
}

TEST_F(StaticTables, NoteColors) {
  const struct {
    int note;
    float r, g, b;
  } expected[] = {
      {66, 0.6035f, 0, 0}, {67, 0.7983f, 0, 0},       {68, 0.9718f, 0, 0},
      {69, 1, 0.4704f, 0}, {70, 1, 0.9392f, 0},       {71, 0.6655f, 1, 0},
      {72, 0.229f, 1, 0},  {73, 0, 1, 0.9256f},       {74, 0, 0.5603f, 1},
      {75, 0.061f, 0, 1},  {76, 0.4716f, 0, 0.9092f}, {77, 0.4788f, 0, 0.5573f},
  };
  for (const auto& e : expected) {
    const k::NoteColor& c = k::noteColors[size_t(e.note)];
    EXPECT_NEAR(c.red, e.r, 5e-5f) << e.note;
    EXPECT_NEAR(c.green, e.g, 5e-5f) << e.note;
    EXPECT_NEAR(c.blue, e.b, 5e-5f) << e.note;
  }
  // Every other note repeats the colour of its pitch class.
  for (size_t n = 0; n < k::kNoteCount; ++n) {
    const k::NoteColor& c = k::noteColors[n];
    // Maps a note to the one of the same pitch class in 66 to 77: note 9 gives 66 + 15 % 12 = 69,
    // and note 0 gives 66 + 6 = 72.
    const k::NoteColor& ref = k::noteColors[66 + (n + 6) % 12];
    EXPECT_EQ(c.red, ref.red) << n;
    EXPECT_EQ(c.green, ref.green) << n;
    EXPECT_EQ(c.blue, ref.blue) << n;
  }
  EXPECT_EQ(k::noteColors[9].green, k::noteColors[69].green);
  EXPECT_EQ(k::noteColors[0].red, k::noteColors[72].red);
}

TEST(WavelengthToRGB, BandsAndGaps) {
  const struct {
    double nm;
    float r, g, b;
  } cases[] = {
      {379, 0, 0, 0},   {380, float(std::pow(0.3, 0.8)), 0, float(std::pow(0.3, 0.8))},
      {419.5, 0, 0, 0},  // between the factor ranges
      {439.5, 0, 0, 0},  // between two bands
      {440, 0, 0, 1},   {500, 0, 1, float(std::pow(0.5, 0.8))},
      {580, 1, 1, 0},   {650, 1, 0, 0},
      {650.5, 0, 0, 0}, {780, float(std::pow(0.3, 0.8)), 0, 0},
      {781, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The nines must be overwritten even in the gaps, where the function has to write black and
    // not leave the colour alone.
    k::NoteColor out{9, 9, 9};
    k::wavelengthToRGB(c.nm, out);
    EXPECT_FLOAT_EQ(out.red, c.r) << c.nm;
    EXPECT_FLOAT_EQ(out.green, c.g) << c.nm;
    EXPECT_FLOAT_EQ(out.blue, c.b) << c.nm;
  }
  // Wavelength is inversely proportional to frequency: 440 Hz gives about 619.68, and an octave
  // higher gives half of that.
  EXPECT_DOUBLE_EQ(k::frequencyToWavelength(440.0), 272659.6521824831 / 440.0);
}

TEST(AllNotesOff, TwoControllersPerChannel) {
  const auto& m = k::allNotesOffMessages;
  ASSERT_EQ(m.size(), 32u);
  // In MIDI, 0xB0 | c is a control change on channel c, 123 is All Notes Off and 120 is All Sound
  // Off. Channel c owns entries 2c and 2c + 1, so channel 15 fills entries 30 and 31 with status
  // 0xBF.
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(m[size_t(2 * c)].status, 0xB0 | c);
    EXPECT_EQ(m[size_t(2 * c)].data1, 123);
    EXPECT_EQ(m[size_t(2 * c + 1)].status, 0xB0 | c);
    EXPECT_EQ(m[size_t(2 * c + 1)].data1, 120);
    EXPECT_EQ(m[size_t(2 * c)].data2, 0);
    EXPECT_EQ(m[size_t(2 * c + 1)].data2, 0);
  }
  EXPECT_EQ(m[1].status, 0xB0);
  EXPECT_EQ(m[31].status, 0xBF);
  EXPECT_EQ(m[31].data1, 120);
}

TEST_F(StaticTables, SmallWaveTables) {
  const auto& sine = k::waveTables512[k::kWaveSine];
  const auto& tri = k::waveTables512[k::kWaveTriangle];
  const auto& saw = k::waveTables512[k::kWaveFallingSaw];
  const auto& square = k::waveTables512[k::kWaveSquare];
  const auto& noise = k::waveTables512[k::kWaveNoise];
  const auto& ramp = k::waveTables512[k::kWaveRisingRamp];

  // One cycle has 512 entries, so a quarter is 128 and three quarters is 384.
  EXPECT_EQ(sine[0].value, 0.0f);
  EXPECT_EQ(sine[128].value, 1.0f);
  EXPECT_EQ(sine[384].value, -1.0f);
  EXPECT_EQ(sine[100].value, float(std::sin(100 * 2 * M_PI / 512)));

  // The triangle climbs by 1/128 per entry up to 128, falls through zero at 256 down to -1 at 384,
  // then climbs again. Entry 255 is therefore 1 - 127/128 = 1/128.
  EXPECT_EQ(tri[0].value, 0.0f);
  EXPECT_EQ(tri[64].value, 0.5f);
  EXPECT_EQ(tri[128].value, 1.0f);
  EXPECT_EQ(tri[255].value, 1.0f / 128);
  // Positive and negative zero compare equal, so this accepts either sign.
  EXPECT_EQ(tri[256].value, -0.0f);
  EXPECT_EQ(tri[384].value, -1.0f);
  EXPECT_EQ(tri[511].value, -1.0f / 128);
  EXPECT_EQ(tri[511].delta, 1.0f / 128);

  EXPECT_EQ(saw[0].value, 1.0f);
  EXPECT_EQ(saw[256].value, 0.0f);
  EXPECT_EQ(saw[511].value, -0.99609375f);
  // The step wraps to entry 0: 1 - (-0.99609375) = 1.99609375.
  EXPECT_EQ(saw[511].delta, 1.99609375f);

  EXPECT_EQ(square[255].value, 1.0f);
  EXPECT_EQ(square[256].value, -1.0f);
  EXPECT_EQ(square[255].delta, -2.0f);
  EXPECT_EQ(square[511].delta, 2.0f);

  EXPECT_EQ(ramp[0].value, 0.0f);
  EXPECT_EQ(ramp[511].value, 511.0f / 512);
  EXPECT_EQ(ramp[511].delta, -511.0f / 512);

  // Deltas step to the next entry, wrapping at the end; noise keeps 0.
  for (int w = 0; w < k::kWaveformCount; ++w) {
    const auto& t = k::waveTables512[size_t(w)];
    for (size_t i = 0; i < 512; ++i) {
      const float want = w == k::kWaveNoise ? 0.0f : t[(i + 1) % 512].value - t[i].value;
      ASSERT_EQ(t[i].delta, want) << "wave " << w << " entry " << i;
    }
  }
  // The range check alone would also accept a constant table, so at least one noise value must
  // differ from the first.
  bool varied = false;
  for (const auto& e : noise) {
    ASSERT_TRUE(e.value >= -1.0f && e.value <= 1.0f);
    varied |= e.value != noise[0].value;
  }
  EXPECT_TRUE(varied);
}

TEST_F(StaticTables, LargeWaveTables) {
  const auto& sine = k::waveTables65536[k::kWaveSine];
  const auto& tri = k::waveTables65536[k::kWaveTriangle];
  const auto& saw = k::waveTables65536[k::kWaveFallingSaw];
  const auto& square = k::waveTables65536[k::kWaveSquare];
  const auto& ramp = k::waveTables65536[k::kWaveRisingRamp];
  // These tables hold plain floats without deltas. With 65536 entries a quarter cycle is 16384, so
  // the triangle moves by 1/16384 per entry.
  EXPECT_EQ(sine[16384], 1.0f);
  EXPECT_EQ(sine[12345], float(std::sin(12345 * 2 * M_PI / 65536)));
  EXPECT_EQ(tri[8192], 0.5f);
  EXPECT_EQ(tri[16384], 1.0f);
  EXPECT_EQ(tri[32767], 1.0f / 16384);
  EXPECT_EQ(tri[49152], -1.0f);
  EXPECT_EQ(tri[65535], -1.0f / 16384);
  EXPECT_EQ(saw[0], 1.0f);
  EXPECT_EQ(saw[32768], 0.0f);
  EXPECT_EQ(saw[65535], 1.0f - 65535.0f / 32768);
  EXPECT_EQ(square[32767], 1.0f);
  EXPECT_EQ(square[32768], -1.0f);
  EXPECT_EQ(ramp[32768], 0.5f);
  EXPECT_EQ(ramp[65535], 65535.0f / 65536);
  for (float v : k::waveTables65536[k::kWaveNoise]) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
}

TEST_F(StaticTables, SecondInitKeepsTables) {
  // Noise is the telling table: the others follow fixed formulas and would look the same after
  // being rebuilt.
  const float noise = k::waveTables512[k::kWaveNoise][17].value;
  k::initStaticTables();
  EXPECT_EQ(k::waveTables512[k::kWaveNoise][17].value, noise);
}

TEST(LogBase, ResultsAndErrors) {
  // Cleared first because library functions set errno on failure but do not reset it on success.
  errno = 0;
  EXPECT_DOUBLE_EQ(k::logBase(8, 2), 3.0);
  EXPECT_DOUBLE_EQ(k::logBase(1000, 10), 3.0);
  // The logarithm of base 1 is 0 and would be the divisor. The expected answer is 0 with EDOM, not
  // an infinity.
  EXPECT_EQ(k::logBase(8, 1), 0.0);
  EXPECT_EQ(errno, EDOM);
  EXPECT_TRUE(std::isnan(k::logBase(-1, 2)));
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(k::logBase(0, 2), -HUGE_VAL);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_TRUE(std::isnan(k::logBase(8, -2)));
  EXPECT_EQ(errno, EDOM);
}
