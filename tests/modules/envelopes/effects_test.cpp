// The bit and rate reducer, the dither and the time-domain convolver, each made by the catalogue
// from its type id and rendered block by block on a small board. numpy (python3) checks the
// dither's noise shaping in the spectrum and the convolver against numpy.convolve.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "modules/envelopes/bind_envelope_filter.h"
#include "runtime/random.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/envelopes/delay_resonant_test_support.h"
#include "tests/modules/envelopes/envelope_test_support.h"
#include "tests/modules/envelopes/numpy_peer.h"

namespace korvane::testing {
namespace {

// Each check builds one effect on its own rig, sets parameters by index, feeds the inputs with
// functions of the absolute sample index and compares the rendered outputs with values worked out
// from the same functions. The signals are deterministic, so the expected value at an index can be
// recomputed after rendering. The kinds must be bound before a rig makes a module, and the rig
// must report success before parameters, inputs or rendering touch that module. Two checks hand
// raw doubles to numpy through a temporary directory and read one number back.
constexpr const char* kDeconcrisseur = "com.korvane.Deconcrisseur";
constexpr const char* kDither = "com.korvane.Dither";
constexpr const char* kConvolver = "com.korvane.TimeDomainConvolver";

// The dither's id stands for the whole group, since one call binds the effect kinds together. The
// check lets tests run in any order, or alone, within one process.
void bindEffectKindsOnce() {
  if (!BuiltinBindings::instance().isBound(kDither)) bindEffectKinds();
}

// A rig whose module is the kind of typeId as the catalogue makes it.
struct EffectRig : EnvelopeRig {
  // A constructor cannot use ASSERT_TRUE, which returns from a void function, so the result is
  // kept in made. When the id is not bound, module stays null and set or feed would dereference
  // it; hence each test asserts made first.
  EffectRig(const std::string& typeId, uint32_t block = 64) : EnvelopeRig(block, 48000) {
    bindEffectKindsOnce();
    made = makeKind(typeId) != nullptr;
  }
  bool made = false;
};

TEST(EffectKinds, EveryRowIsBoundToItsKindWithItsPortsAndFlags) {
  useTemporarySettings();
  bindEffectKindsOnce();
  expectEveryKindMadeAsItself(
      rowsOfClasses({"korvane::Deconcrisseur", "korvane::Dither", "korvane::TimeDomainConvolver"}));
  // The presets column is compared with both kFlagPresets and kFlagRandomize, so a kind that has
  // one flag without the other needs a further column here.
  struct Shape {
    const char* typeId;
    const char* typeName;
    uint32_t inputs, outputs;
    bool oneValue, presets;
    int32_t editor;
  };
  for (const Shape& s : {Shape{kDeconcrisseur, "Deconcrisseur", 2, 2, false, true, 0},
                         Shape{kDither, "Dither", 1, 1, true, true, 0},
                         Shape{kConvolver, "Time-Domain Convolver", 2, 2, false, false, 2}}) {
    SCOPED_TRACE(s.typeId);
    EffectRig rig(s.typeId);
    ASSERT_TRUE(rig.made);
    Zimble& m = *rig.module;
    EXPECT_EQ(m.getTypeName(), s.typeName);
    EXPECT_EQ(m.portCount(kSideInput, PortKind::Sample), s.inputs);
    EXPECT_EQ(m.portCount(kSideOutput, PortKind::Sample), s.outputs);
    // Of the three kinds only the dither is expected to carry this flag, which is why it alone has
    // a test of the one-value step below.
    EXPECT_EQ(m.hasFlags(kFlagCombined), s.oneValue);
    EXPECT_EQ(m.hasFlags(kFlagPresets), s.presets);
    EXPECT_EQ(m.hasFlags(kFlagRandomize), s.presets);
    EXPECT_EQ(m.getEditorKind(), s.editor);
  }
}

// --- Deconcrisseur ---

TEST(Deconcrisseur, QuantisesToPowerOfTwoLevelsRoundingByTruncation) {
  struct Case {
    double bitDepth, input, expected;
  };
  // With L = 2^trunc(10 x depth), the expected output is trunc(input x L + 0.5) / L. At depth 1.0,
  // 0.1 gives 102.4 + 0.5 = 102.9, so 102/1024. Truncation goes towards zero, so negatives are not
  // mirrored: at depth 0.0, 0.6 gives 1 but -0.6 gives trunc(-0.1), a negative zero that compares
  // equal to 0.0.
  const Case cases[] = {
      // 1024 levels at 1.0: rounded to multiples of 1/1024, not a copy.
      {1.0, 0.1, 102.0 / 1024.0},
      {1.0, 0.3, 307.0 / 1024.0},
      {1.0, 1.6 / 1024.0, 2.0 / 1024.0},
      {1.0, -1.6 / 1024.0, -1.0 / 1024.0},  // truncation: one step nearer to zero
      // One level at 0.0: whole numbers.
      {0.0, 0.4, 0.0},
      {0.0, 0.6, 1.0},
      {0.0, -0.6, 0.0},
      {0.0, -1.6, -1.0},
      {0.0, 2.5, 3.0},
      // 2^5 levels at 0.5.
      {0.5, 0.2, 6.0 / 32.0},
      {0.5, -0.7, -21.0 / 32.0},  // -22.4 + 0.5 truncates to -21
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Bit Depth " + std::to_string(c.bitDepth) + ", input " + std::to_string(c.input));
    EffectRig rig(kDeconcrisseur);
    ASSERT_TRUE(rig.made);
    rig.set(1, c.bitDepth);
    rig.feed(0, constantSignal(c.input));
    // The negated input shows that the second channel is quantised by itself and not copied or
    // mirrored from the first: for 0.1 at depth 1.0 the outputs are 102/1024 and -101/1024.
    rig.feed(1, constantSignal(-c.input));
    // With blocks of 64, 130 samples reach into the third block, so index 129 also checks that the
    // result does not change from block to block.
    const auto out = rig.render(130);
    // Sample Rate 1.0 takes every sample.
    EXPECT_EQ(out[0][0], c.expected);
    EXPECT_EQ(out[0][129], c.expected);
    EXPECT_EQ(out[1][129], std::trunc(-c.input * std::exp2(std::trunc(c.bitDepth * 10.0)) + 0.5) /
                               std::exp2(std::trunc(c.bitDepth * 10.0)));
  }
}

TEST(Deconcrisseur, HoldsEachTakenSampleAcrossBlocks) {
  // Sample Rate s holds a taken pair for trunc((1 - s) x 100) further outputs; the counter starts
  // at 0, so the first pair is taken after one hold of the initial zeros.
  for (const auto& [rate, hold] : {std::pair{1.0, 0}, std::pair{0.5, 50}, std::pair{0.0, 100}}) {
    SCOPED_TRACE("Sample Rate " + std::to_string(rate));
    EffectRig rig(kDeconcrisseur);
    ASSERT_TRUE(rig.made);
    rig.set(0, rate);
    rig.set(1, 0.0);  // whole numbers pass unchanged
    rig.feed(0, [](int64_t n) { return double(n); });
    // The offset of 1000 tells the channels apart and shows that both samples of a pair are taken
    // at the same instant.
    rig.feed(1, [](int64_t n) { return double(n + 1000); });
    const auto out = rig.render(1000);
    const int64_t run = hold + 1;
    for (int64_t k = 0; k < 1000; ++k) {
      // Here -1 marks the initial zeros. At rate 0.5, hold is 50 and run is 51: outputs 0 to 49
      // are zero, 50 to 100 repeat input 50, and 101 takes input 101. Neither 51 nor 101, the run
      // at rate 0.0, divides the block of 64, so held values cross block ends and the counter must
      // survive them.
      const int64_t taken = k < hold ? -1 : hold + run * ((k - hold) / run);
      ASSERT_EQ(out[0][size_t(k)], taken < 0 ? 0.0 : double(taken)) << k;
      ASSERT_EQ(out[1][size_t(k)], taken < 0 ? 0.0 : double(taken + 1000)) << k;
    }
  }
}

// --- Dither ---

constexpr int32_t kEightBits = 4;  // "Final Bit Depth" choice index

TEST(Dither, TruncateOnlyFloorsToTheGridWithoutClipping) {
  struct Case {
    int32_t choice;
    double input, expected;
  };
  // The step q is 2^-(bits - 1), which is 1/128 for 8 bits. The result is floor(input / q) x q,
  // rounding down for negatives too: 0.3 is 38.4 steps and gives 38, while -0.3 gives -39.
  const Case cases[] = {
      {kEightBits, 0.3, 38.0 / 128.0},
      {kEightBits, -0.001, -1.0 / 128.0},  // below one step: -q, never 0
      {kEightBits, -0.3, -39.0 / 128.0},
      {kEightBits, 1.7, 217.0 / 128.0},  // not clipped
      {kEightBits, -1.7, -218.0 / 128.0},
      {0, 0.9, 0.0},  // 1 bit: L = 1, q = 1
      {0, -0.1, -1.0},
      {12, -1e-9, -std::ldexp(1.0, -23)},  // 24 bits
      {12, 0.5 + std::ldexp(1.5, -23), 0.5 + std::ldexp(1.0, -23)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("choice " + std::to_string(c.choice) + ", input " + std::to_string(c.input));
    EffectRig rig(kDither);
    ASSERT_TRUE(rig.made);
    rig.set(0, double(c.choice));
    // Parameter 2 selects truncation alone. Without it the output would carry random dither and
    // could not be compared exactly.
    rig.set(2, 1.0);
    rig.feed(0, constantSignal(c.input));
    const auto out = rig.render(70);
    EXPECT_EQ(out[0][0], c.expected);
    EXPECT_EQ(out[0][69], c.expected);
  }
}

TEST(Dither, DitheredOutputLiesOnTheGridNearTheInputAndIsClipped) {
  for (const double shaping : {0.0, 1.0}) {
    SCOPED_TRACE("Noise Shaping " + std::to_string(shaping));
    EffectRig rig(kDither);
    ASSERT_TRUE(rig.made);
    rig.set(0, kEightBits);
    rig.set(1, shaping);
    // Stays inside [-0.9, 0.9] for 4000 samples, then 1.7 and -1.7.
    rig.feed(
        0, [](int64_t n) { return n < 4000 ? 0.9 * whiteNoiseAt(n) : (n % 2 == 0 ? 1.7 : -1.7); });
    const auto out = rig.render(4200);
    // Without shaping the output is the input rounded after a dither of under one step either
    // way; shaping adds at most three steps of fed-back error on top.
    const double reach = (shaping == 0.0 ? 1.5 : 5.5) / 128.0;
    // Clipping cannot interfere in this range: the input stays within 0.9 and the larger reach is
    // 5.5/128, about 0.043, so the output stays below 1.0 in size.
    for (size_t n = 0; n < 4000; ++n) {
      const double y = out[0][n];
      // Multiplying by 128, a power of two, is exact in a double, so a value on the grid gives a
      // whole number without any tolerance.
      ASSERT_EQ(y * 128.0, std::round(y * 128.0)) << n;
      ASSERT_LE(std::fabs(y - 0.9 * whiteNoiseAt(int64_t(n))), reach) << n;
    }
    // The feedback settles within a few samples; then every output is at the clip level.
    for (size_t n = 4010; n < 4200; ++n) ASSERT_EQ(out[0][n], n % 2 == 0 ? 1.0 : -1.0) << n;
  }
}

TEST(Dither, OneBitGivesMinusOneZeroOrOne) {
  EffectRig rig(kDither);
  ASSERT_TRUE(rig.made);
  rig.set(0, 0.0);
  rig.set(1, 0.7);
  rig.feed(0, [](int64_t n) { return 1.5 * whiteNoiseAt(n); });
  const auto out = rig.render(4096);
  const std::set<double> seen(out[0].begin(), out[0].end());
  // At 1 bit the step is 1, so the grid holds whole numbers and clipping leaves these three. Set
  // equality also requires each of them to occur, which the input range of 1.5 either way provides
  // for.
  EXPECT_EQ(seen, (std::set<double>{-1.0, 0.0, 1.0}));
}

TEST(Dither, OneValueStepGivesTheBlockPathsSamples) {
  for (const bool truncateOnly : {false, true}) {
    SCOPED_TRACE(truncateOnly ? "truncate only" : "dithered");
    auto render = [truncateOnly](bool oneValue) {
      seedRandom(2024);  // the construction draw and every later one alike in both runs
      EffectRig rig(kDither);
      // The lambda returns a vector, so ASSERT_TRUE would not compile here and EXPECT_TRUE stands
      // in.
      EXPECT_TRUE(rig.made);
      rig.set(0, 5.0);  // 10 bits
      rig.set(1, 0.8);
      rig.set(2, truncateOnly ? 1.0 : 0.0);
      rig.feed(0, whiteNoiseAt);
      return oneValue ? rig.renderOneValue(640)[0] : rig.render(640)[0];
    };
    const std::vector<double> blocks = render(false), single = render(true);
    // The comparison is bit for bit, so both paths must draw random numbers in the same order and
    // number per sample.
    ASSERT_EQ(blocks, single);
  }
}

TEST(Dither, FullNoiseShapingMovesTheErrorAboveOneSixteenthOfTheRate) {
  if (pythonWithNumpy().empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with numpy");
  media_test::TempDir dir;
  const size_t n = 1 << 16;
  // The peak is at most 0.45, far from the clip level, so the error measured is that of dither and
  // rounding alone.
  auto input = [](int64_t i) {
    return 0.4 * std::sin(0.0577 * double(i)) + 0.05 * whiteNoiseAt(i);
  };
  for (const double shaping : {0.0, 1.0}) {
    EffectRig rig(kDither);
    ASSERT_TRUE(rig.made);
    rig.set(0, kEightBits);
    rig.set(1, shaping);
    rig.feed(0, input);
    std::vector<double> error = rig.render(n)[0];
    // Subtracting index by index relies on the dither adding no delay; a shift of even one sample
    // would leave part of the signal in the error.
    for (size_t i = 0; i < n; ++i) error[i] -= input(int64_t(i));
    writeDoubles(dir.file(shaping == 0.0 ? "plain.bin" : "shaped.bin"), error);
  }
  // Bin k of an N-point transform lies at k x fs / N, so bins 1 to N/16 - 1 cover the band below
  // fs/16 without the constant term. The printed value is plain over shaped power, so 10 dB means
  // that shaping leaves a tenth of the noise there.
  const std::string result = numpyRun(dir, R"(
import sys, numpy as np
def low(name):
    e = np.fromfile(sys.argv[1] + "/" + name, dtype=np.float64)
    p = np.abs(np.fft.rfft(e * np.hanning(len(e)))) ** 2
    return p[1:len(e) // 16].sum()
print("%.3f" % (10 * np.log10(low("plain.bin") / low("shaped.bin"))))
)");
  double gain = 0.0;
  ASSERT_EQ(std::sscanf(result.c_str(), "%lf", &gain), 1) << result;
  EXPECT_GE(gain, 10.0) << "error power below fs/16, Noise Shaping 0 over 1, in dB";
}

// --- Time-Domain Convolver ---

TEST(TimeDomainConvolver, OutputsAreTheConvolutionsOfTheHalfBlocksAsNumpyGivesThem) {
  if (pythonWithNumpy().empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with numpy");
  media_test::TempDir dir;
  auto a = [](int64_t i) { return whiteNoiseAt(i); };
  auto b = [](int64_t i) { return 0.5 * whiteNoiseAt(i + 77777) + 0.25; };
  // A block of 2 is the smallest with a non-empty half: each output is then one product followed
  // by a zero. At 8, two halves of 4 give 7 convolution samples and one zero.
  for (const uint32_t block : {2u, 8u, 64u, 256u}) {
    EffectRig rig(kConvolver, block);
    ASSERT_TRUE(rig.made);
    rig.feed(0, a);
    rig.feed(1, b);
    const size_t count = 4 * size_t(block);
    const auto out = rig.render(count);
    // The script reshapes this to rows of 4 x B and takes B from the digits in the name, so the
    // order of the four parts and the name pattern must match it.
    std::vector<double> data;  // per block: a, b, output 1, output 2
    for (size_t start = 0; start < count; start += block) {
      for (size_t i = 0; i < block; ++i) data.push_back(a(int64_t(start + i)));
      for (size_t i = 0; i < block; ++i) data.push_back(b(int64_t(start + i)));
      for (int o = 0; o < 2; ++o)
        data.insert(data.end(), out[size_t(o)].begin() + long(start),
                    out[size_t(o)].begin() + long(start + block));
    }
    writeDoubles(dir.file("block" + std::to_string(block) + ".bin"), data);
  }
  const std::string result = numpyRun(dir, R"(
import sys, glob, numpy as np
worst = 0.0
for path in glob.glob(sys.argv[1] + "/block*.bin"):
    B = int(path.rsplit("block", 1)[1][:-4]); H = B // 2
    for a, b, o1, o2 in np.fromfile(path, dtype=np.float64).reshape(-1, 4, B):
        for out, lo in ((o1, 0), (o2, H)):
            want = np.append(np.convolve(a[lo:lo + H], b[lo:lo + H]), 0.0)
            worst = max(worst, np.max(np.abs(out - want)))
print("%.3e" % worst)
)");
  double worst = 1.0;
  ASSERT_EQ(std::sscanf(result.c_str(), "%lf", &worst), 1) << result;
  EXPECT_LE(worst, 1e-12);
}

TEST(TimeDomainConvolver, ImpulsesCopyTheSecondInputsHalvesAndTheLastSampleIsZero) {
  const uint32_t block = 64, half = block / 2;
  auto b = [](int64_t i) { return 1.0 + whiteNoiseAt(i); };  // never 0
  struct Case {
    const char* name;
    int64_t impulseAt;  // within each block
    int output;         // the output that copies
  };
  for (const Case& c : {Case{"impulse at 0", 0, 0}, Case{"impulse at H", half, 1}}) {
    SCOPED_TRACE(c.name);
    EffectRig rig(kConvolver, block);
    ASSERT_TRUE(rig.made);
    // The impulse lies in only one half of the first input, so the other half is silent and its
    // output must be zero throughout. With a block of 64, an impulse at 32 makes output 1 repeat
    // samples 32 to 63 of the second input and then give 32 zeros.
    rig.feed(0, [&c](int64_t i) { return i % int64_t(block) == c.impulseAt ? 1.0 : 0.0; });
    rig.feed(1, b);
    const auto out = rig.render(3 * block);
    for (size_t start = 0; start < out[0].size(); start += block) {
      const size_t lo = c.output == 0 ? 0 : half;
      for (size_t k = 0; k < block; ++k) {
        const double want = k < half ? b(int64_t(start + lo + k)) : 0.0;
        ASSERT_EQ(out[size_t(c.output)][start + k], want) << "sample " << start + k;
        ASSERT_EQ(out[size_t(1 - c.output)][start + k], 0.0) << "sample " << start + k;
      }
    }
  }
}

TEST(TimeDomainConvolver, InputsAreInterchangeable) {
  auto a = [](int64_t i) { return whiteNoiseAt(i); };
  auto b = [](int64_t i) { return whiteNoiseAt(i + 4242); };
  EffectRig forward(kConvolver, 128), swapped(kConvolver, 128);
  ASSERT_TRUE(forward.made && swapped.made);
  forward.feed(0, a);
  forward.feed(1, b);
  swapped.feed(0, b);
  swapped.feed(1, a);
  const auto x = forward.render(512), y = swapped.render(512);
  for (int o = 0; o < 2; ++o) {
    for (size_t k = 0; k < 512; ++k) {
      // Swapping the inputs may change how the sums round, hence the tolerance. The closing zero
      // of each block of 128 involves no sum and is compared exactly.
      ASSERT_NEAR(x[size_t(o)][k], y[size_t(o)][k], 1e-12) << "output " << o << " sample " << k;
      if (k % 128 == 127) {
        ASSERT_EQ(x[size_t(o)][k], 0.0) << k;
      }
    }
  }
}

TEST(TimeDomainConvolver, SilentWithoutInputsAndAtABlockOfOneSample) {
  for (const uint32_t block : {1u, 64u}) {
    SCOPED_TRACE("block " + std::to_string(block));
    EffectRig rig(kConvolver, block);
    ASSERT_TRUE(rig.made);
    // These are two separate reasons for silence: at 64 nothing is connected, while at 1 both
    // inputs carry a signal but half a block is no samples at all.
    if (block == 1) {
      rig.feed(0, constantSignal(0.5));
      rig.feed(1, constantSignal(0.25));
    }
    for (int cycle = 0; cycle < 4; ++cycle) {
      // What an earlier use left in the buffers must not come out again.
      for (uint32_t o = 0; o < 2; ++o)
        for (uint32_t k = 0; k < block; ++k) rig.module->sampleOutput(o)[k] = 7.0;
      const auto out = rig.render(block);
      for (const auto& output : out)
        for (double v : output) ASSERT_EQ(v, 0.0);
    }
  }
}

}  // namespace
}  // namespace korvane::testing
