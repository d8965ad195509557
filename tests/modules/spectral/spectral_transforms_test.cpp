// The frame transforms on hand-made frames: gates one block late, inversion, Pitch Scaler and
// Magnitude Scaler, shifters, stretchers, with one and with four frames per block.

#include <cmath>
#include <string>
#include <vector>

#include "tests/modules/spectral/spectral_frames_test_support.h"

namespace korvane::testing {
namespace {

struct TransformsShape {
  uint32_t block;
  int32_t fft;
  uint32_t overlap;
};
// FFT 512 (256 bins): one frame per block, and four.
const TransformsShape kTransformsShapes[] = {{256, 512, 2}, {512, 512, 4}};

// A module of one kind fed by one feed with a Frequency and a Magnitude output.
struct TransformsRig {
  TransformsRig(const TransformsShape& s, const std::string& typeId)
      : bench(s.block, s.fft, s.overlap), module(bench.make(typeId)), feed(bench.feed(1, 1)) {
    const uint32_t frequencyInputs = module.portCount(kSideInput, PortKind::Frequency);
    if (frequencyInputs > 0) SpectralFrameBench::connect(feed, 0, module, 0);
    if (module.portCount(kSideInput, PortKind::Magnitude) > 0)
      SpectralFrameBench::connect(feed, 1, module, int(frequencyInputs));
  }
  // Frame slot f of the kind holds bin(k, f).
  void input(PortKind kind, const std::function<float(uint32_t, uint32_t)>& bin) {
    for (uint32_t f = 0; f < bench.frames(); ++f)
      feed.setFrame(kind, 0, f, [&](uint32_t k) { return bin(k, f); });
  }
  // Every bin of every frame slot of output 0 of the kind against want(k, f).
  void expectOutput(PortKind kind, const std::function<float(uint32_t, uint32_t)>& want,
                    float tolerance = 0.0f) {
    for (uint32_t f = 0; f < bench.frames(); ++f)
      for (uint32_t k = 0; k < bench.bins(); ++k)
        ASSERT_NEAR(spectralOut(module, kind, 0, f)[k], want(k, f), tolerance)
            << "bin " << k << " frame " << f;
  }
  void cycle() { bench.cycle(module); }

  SpectralFrameBench bench;
  Zimble& module;
  SpectralFeed& feed;
};

TEST(SpectralGate, BoundsApplyOneBlockLateInEitherOrderAndIncludeTheirValues) {
  for (const TransformsShape& shape : kTransformsShapes) {
    for (const char* id : {"com.korvane.FrequencyGate", "com.korvane.MagnitudeGate"}) {
      SCOPED_TRACE(id);
      TransformsRig rig(shape, id);
      const bool frequency = std::string(id).find("Frequency") != std::string::npos;
      const PortKind kind = frequency ? PortKind::Frequency : PortKind::Magnitude;
      // Bins 0, 1, 2, ... (in tens of Hz or 1024ths) plus twice the frame slot.
      const float unit = frequency ? 10.0f : 1.0f / 1024.0f;  // exact in both precisions
      rig.input(kind, [unit](uint32_t k, uint32_t f) { return unit * float(k + 2 * f); });
      // First block: both bounds in use are 0, so only zero bins pass.
      rig.cycle();
      rig.expectOutput(kind, [](uint32_t, uint32_t) { return 0.0f; });
      // The defaults (0 and the top) read in the first block pass everything now.
      rig.cycle();
      rig.expectOutput(kind, [unit](uint32_t k, uint32_t f) { return unit * float(k + 2 * f); });
      // "Bound 1" above "Bound 2": the same band as the other way round, bounds included.
      setReal(rig.module, 0, 100 * unit);
      setReal(rig.module, 1, 50 * unit);
      rig.cycle();  // read here, used from the next block
      rig.expectOutput(kind, [unit](uint32_t k, uint32_t f) { return unit * float(k + 2 * f); });
      rig.cycle();
      rig.expectOutput(kind, [unit](uint32_t k, uint32_t f) {
        const uint32_t n = k + 2 * f;
        return n >= 50 && n <= 100 ? unit * float(n) : 0.0f;
      });
    }
  }
}

TEST(SpectralGate, FrequencyBoundsReachTheNyquistFrequency) {
  SpectralFrameBench bench(256, 512, 2, 48000);
  Zimble& gate = bench.make("com.korvane.FrequencyGate");
  for (int32_t id : {0, 1}) {
    EXPECT_EQ(gate.getParameter(id)->getMax(), 24000.0) << id;
    EXPECT_EQ(gate.getParameter(id)->getRangeMax(), 24000.0) << id;
  }
  double upper = 0.0;
  gate.getParameter(1)->getValue(upper);
  EXPECT_EQ(upper, 24000.0);
  EXPECT_EQ(gate.getParameter(1)->getDefaultText(), "24000.000000");
  SpectralFrameBench at44(256, 512, 2, 44100);
  EXPECT_EQ(at44.make("com.korvane.FrequencyGate").getParameter(1)->getDefaultText(),
            "22050.000000");
}

TEST(SpectralInversion, MirrorsAroundTheLargestValueAndZeroForNegativeFrames) {
  for (const TransformsShape& shape : kTransformsShapes) {
    TransformsRig rig(shape, "com.korvane.FrequencyInversion");
    EXPECT_EQ(rig.module.getEditorKind(), 2);
    EXPECT_FALSE(rig.module.hasFlags(kFlagRandomize));
    EXPECT_FALSE(rig.module.hasFlags(kFlagPresets));
    EXPECT_TRUE(rig.module.hasFlags(kFlagModes));
    // Frame slot 0 positive (largest 255 + 0), the others all negative.
    rig.input(PortKind::Frequency, [](uint32_t k, uint32_t f) {
      return f == 0 ? float(k) : -1.0f - float(k) - float(f);
    });
    rig.cycle();
    rig.expectOutput(PortKind::Frequency, [&](uint32_t k, uint32_t f) {
      return f == 0 ? float(rig.bench.bins() - 1) - float(k) : 1.0f + float(k) + float(f);
    });
  }
}

// Magnitudes 1 + bin (all above 0) at frequencies 100 x bin.
TEST(SpectralPitchScaler, ScalesTwoAndHalfMoveTheBinsAndTheirFrequencies) {
  for (const TransformsShape& shape : kTransformsShapes) {
    TransformsRig rig(shape, "com.korvane.PitchScaler");
    EXPECT_EQ(rig.module.getTypeName(), "Pitch Scaler");
    const uint32_t bins = rig.bench.bins();
    rig.input(PortKind::Frequency, [](uint32_t k, uint32_t f) { return 100.0f * float(k) + f; });
    rig.input(PortKind::Magnitude, [](uint32_t k, uint32_t f) { return 1.0f + float(k) + f; });
    setReal(rig.module, 0, 2.0);
    rig.cycle();
    // Output bin j takes input bin j div 2 at twice its frequency (bin 0 at 0 Hz repeats
    // nothing: it is the first bin).
    rig.expectOutput(PortKind::Magnitude, [](uint32_t j, uint32_t f) { return 1.0f + float(j / 2) + f; });
    rig.expectOutput(PortKind::Frequency, [](uint32_t j, uint32_t f) {
      return 2.0f * (100.0f * float(j / 2) + f);
    });
    setReal(rig.module, 0, 0.5);
    rig.cycle();
    rig.expectOutput(PortKind::Magnitude, [bins](uint32_t j, uint32_t f) {
      return j < bins / 2 ? 1.0f + float(2 * j) + f : 0.0f;
    });
    rig.expectOutput(PortKind::Frequency, [bins](uint32_t j, uint32_t f) {
      return j < bins / 2 ? 0.5f * (100.0f * float(2 * j) + f) : 0.0f;
    });
  }
}

TEST(SpectralPitchScaler, BinsWithoutMagnitudeOrFrequencyRepeatThePreviousOutputBin) {
  TransformsRig rig(kTransformsShapes[0], "com.korvane.PitchScaler");
  // Scale 1: bins 3 (no magnitude) and 5 (frequency 0) repeat their left neighbour.
  rig.input(PortKind::Frequency, [](uint32_t k, uint32_t) { return k == 5 ? 0.0f : 50.0f * float(k); });
  rig.input(PortKind::Magnitude, [](uint32_t k, uint32_t) { return k == 3 ? 0.0f : 0.5f; });
  rig.cycle();
  const float* f = spectralOut(rig.module, PortKind::Frequency);
  const float* m = spectralOut(rig.module, PortKind::Magnitude);
  EXPECT_EQ(f[0], 0.0f);  // bin 0 has no left neighbour
  EXPECT_EQ(m[0], 0.5f);
  EXPECT_EQ(f[1], 50.0f);
  EXPECT_EQ(f[3], 100.0f);
  EXPECT_EQ(m[3], 0.5f);
  EXPECT_EQ(f[4], 200.0f);
  EXPECT_EQ(f[5], 200.0f);
  EXPECT_EQ(f[6], 300.0f);
}

TEST(SpectralMagnitudeScaler, MultipliesEveryBin) {
  for (const TransformsShape& shape : kTransformsShapes) {
    TransformsRig rig(shape, "com.korvane.MagnitudeScaler");
    rig.input(PortKind::Magnitude, [](uint32_t k, uint32_t f) { return 0.001f * float(k) + f; });
    setReal(rig.module, 0, 1.5);
    rig.cycle();
    rig.expectOutput(PortKind::Magnitude,
                     [](uint32_t k, uint32_t f) { return 1.5f * (0.001f * float(k) + f); });
  }
}

TEST(SpectralShifter, HorizontalShiftRotatesTheFrame) {
  for (const TransformsShape& shape : kTransformsShapes) {
    for (const char* id : {"com.korvane.FrequencyShifter", "com.korvane.MagnitudeShifter"}) {
      SCOPED_TRACE(id);
      TransformsRig rig(shape, id);
      const PortKind kind = std::string(id).find("Frequency") != std::string::npos
                                ? PortKind::Frequency
                                : PortKind::Magnitude;
      const int bins = int(rig.bench.bins());
      // Values inside both limits (0 ... 1 for magnitudes).
      auto value = [](uint32_t k, uint32_t f) { return 0.001f * float(k) + 0.1f * float(f); };
      rig.input(kind, value);
      for (double shift : {0.0, 1.0}) {  // h = 0 and h = B leave the bins in place
        setReal(rig.module, 0, shift);
        rig.cycle();
        rig.expectOutput(kind, value);
      }
      // -0.5: bin k moves to k - B / 2, the lower half wrapping to the top.
      setReal(rig.module, 0, -0.5);
      rig.cycle();
      rig.expectOutput(kind, [&](uint32_t j, uint32_t f) {
        return value(uint32_t((int(j) + bins / 2) % bins), f);
      });
    }
  }
}

TEST(SpectralShifter, VerticalShiftOffsetsAndLimits) {
  // Frequency: one bin spacing per unit, kept inside 0 ... Nyquist.
  {
    SpectralFrameBench bench(256, 1024, 2, 44100);
    Zimble& shifter = bench.make("com.korvane.FrequencyShifter");
    SpectralFeed& feed = bench.feed(1, 0);
    SpectralFrameBench::connect(feed, 0, shifter, 0);
    feed.set(PortKind::Frequency, 0, {1000.0f, 22040.0f, -100.0f, 0.0f});
    setReal(shifter, 1, 1.0);
    bench.cycle(shifter);
    const float* out = spectralOut(shifter, PortKind::Frequency);
    EXPECT_NEAR(out[0], 1043.066f, 1e-3);
    EXPECT_EQ(out[1], 22050.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_NEAR(out[3], 43.066f, 1e-3);
  }
  // Magnitude: the value itself, kept inside 0 ... 1.
  SpectralFrameBench bench;
  Zimble& shifter = bench.make("com.korvane.MagnitudeShifter");
  SpectralFeed& feed = bench.feed(0, 1);
  SpectralFrameBench::connect(feed, 0, shifter, 0);
  feed.set(PortKind::Magnitude, 0, {0.2f, 0.9f, 0.0f});
  setReal(shifter, 1, 0.25);
  bench.cycle(shifter);
  EXPECT_FLOAT_EQ(spectralOut(shifter, PortKind::Magnitude)[0], 0.45f);
  EXPECT_EQ(spectralOut(shifter, PortKind::Magnitude)[1], 1.0f);
  setReal(shifter, 1, -0.5);
  bench.cycle(shifter);
  EXPECT_EQ(spectralOut(shifter, PortKind::Magnitude)[0], 0.0f);
  EXPECT_FLOAT_EQ(spectralOut(shifter, PortKind::Magnitude)[1], 0.4f);
}

// Input bins k squared: a curve that straight segments do not reproduce by accident.
float transformsCurve(uint32_t k, uint32_t f) { return float(k * k) + 7.0f * float(f); }

TEST(SpectralStretcher, FrequencyStretcherJoinsPointsWithStraightLines) {
  for (const TransformsShape& shape : kTransformsShapes) {
    TransformsRig rig(shape, "com.korvane.FrequencyStretcher");
    rig.input(PortKind::Frequency, transformsCurve);
    rig.cycle();  // "Stretch" 1 copies
    rig.expectOutput(PortKind::Frequency, transformsCurve);
    // 0.5 with B = 256: even bins copy, odd bins are the mean of their neighbours (the last of
    // bins 254 and 255).
    setReal(rig.module, 0, 0.5);
    rig.cycle();
    rig.expectOutput(PortKind::Frequency, [](uint32_t k, uint32_t f) {
      if (k % 2 == 0) return transformsCurve(k, f);
      const uint32_t next = k == 255 ? 255 : k + 1;
      return 0.5f * (transformsCurve(k - 1, f) + transformsCurve(next, f));
    }, 0.01f);
    // 0: one point, a straight line from bin 0 towards bin B - 1.
    setReal(rig.module, 0, 0.0);
    rig.cycle();
    rig.expectOutput(PortKind::Frequency, [](uint32_t k, uint32_t f) {
      return transformsCurve(0, f) +
             float(k) * (transformsCurve(255, f) - transformsCurve(0, f)) / 256.0f;
    }, 0.05f);
  }
}

TEST(SpectralStretcher, MagnitudeStretcherLeavesTheBinsPastItsSegments) {
  for (const TransformsShape& shape : kTransformsShapes) {
    TransformsRig rig(shape, "com.korvane.MagnitudeStretcher");
    rig.input(PortKind::Magnitude, transformsCurve);
    rig.cycle();
    rig.expectOutput(PortKind::Magnitude, transformsCurve);
    // 0.3 with B = 256: M = 76 points of S = 3 bins; bins 228 to 255 keep the copy above.
    setReal(rig.module, 0, 0.3);
    rig.cycle();
    rig.expectOutput(PortKind::Magnitude, [](uint32_t k, uint32_t f) {
      if (k >= 228) return transformsCurve(k, f);
      const uint32_t j = k / 3, at = k % 3;
      const float c = transformsCurve(3 * j, f), d = transformsCurve(3 * j + 3, f);
      return c + float(at) * (d - c) / 3.0f;
    }, 0.05f);
  }
}

// A board file may hold values beyond a parameter's range, or no number at all (they are not
// limited when read): the modules stay inside their frames and write no NaN.
TEST(SpectralTransformsBadValues, ValuesBeyondTheirRangesStayInsideTheFrame) {
  const struct {
    const char* id;
    int32_t parameter;
    double value;
  } cases[] = {
      {"com.korvane.FrequencyShifter", 0, 7.0},       {"com.korvane.MagnitudeShifter", 0, -7.0},
      {"com.korvane.FrequencyShifter", 0, NAN},       {"com.korvane.FrequencyStretcher", 0, 5.0},
      {"com.korvane.MagnitudeStretcher", 0, 5.0},     {"com.korvane.MagnitudeStretcher", 0, -2.0},
      {"com.korvane.FrequencyStretcher", 0, NAN},     {"com.korvane.PitchScaler", 0, 1e-30},
      {"com.korvane.PitchScaler", 0, NAN},            {"com.korvane.PitchScaler", 0, -1.0},
      {"com.korvane.FrequencyBinaryOperator", 0, 9.0}, {"com.korvane.MagnitudeLogicGate", 0, -3.0},
      {"com.korvane.FrequencyBuffer", 1, 50.0},       {"com.korvane.MagnitudeBuffer", 1, -1.0},
      {"com.korvane.FrequencyBuffer", 0, 7.0},       {"com.korvane.FrequencyShifter", 1, NAN},
      {"com.korvane.MagnitudeShifter", 1, NAN},       {"com.korvane.FrequencyVariable", 0, NAN},
      {"com.korvane.MagnitudeBreeder", 0, NAN},       {"com.korvane.MagnitudeGate", 1, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.parameter) + " = " +
                 std::to_string(c.value));
    TransformsRig rig(kTransformsShapes[1], c.id);
    rig.input(PortKind::Frequency, [](uint32_t k, uint32_t) { return 10.0f * float(k); });
    rig.input(PortKind::Magnitude, [](uint32_t k, uint32_t) { return 0.5f + 0.001f * float(k); });
    Parameter* p = rig.module.getParameter(c.parameter);
    ASSERT_NE(p, nullptr);
    p->setValue(c.value);
    rig.module.parameterChanged(c.parameter, p);
    for (int block = 0; block < 3; ++block) rig.cycle();
    // The values written are the input's or plain zeros, never stray memory.
    for (const PortKind kind : {PortKind::Frequency, PortKind::Magnitude}) {
      if (rig.module.portCount(kSideOutput, kind) == 0) continue;
      for (uint32_t f = 0; f < rig.bench.frames(); ++f)
        for (uint32_t k = 0; k < rig.bench.bins(); ++k)
          ASSERT_TRUE(std::isfinite(spectralOut(rig.module, kind, 0, f)[k])) << k;
    }
  }
}

}  // namespace
}  // namespace korvane::testing
