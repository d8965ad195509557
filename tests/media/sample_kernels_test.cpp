// The sample kernels against their formulas, written out here per output: copies, the 4-point
// and linear reads (one and four at a time) over a table of positions, steps and counts on
// 16-bit and float runs, and the layout and integer conversions.

#include "media/sample_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace korvane {
namespace {

// The margin makes index -1 and the two samples beyond a read position valid memory, as the
// 4-point reads need.
constexpr int kKernelPad = 8;       // readable samples before index 0 and after the run
// Long enough for the furthest table entry: 1.0 + 63 * 0.91875 is about 58.9, and the entry with
// step 0 stays at 60.
constexpr int kKernelRun = 96;      // samples of the test runs
// Far outside the roughly -1 to 1 of the kernels' scaled output, and exact in both float and
// double, so an untouched slot can be told by plain equality.
constexpr float kKernelSentinel = 12345.0f;

// A 16-bit run with both extremes and a float run, each with kKernelPad samples of margin.
struct SampleKernelRuns {
  // The accessors below return pointers into these vectors, so the runs object must outlive their
  // use.
  std::vector<int16_t> ints;
  std::vector<float> floats;
  SampleKernelRuns() {
    for (int k = -kKernelPad; k < kKernelRun + kKernelPad; ++k) {
      // The two amplitudes add up to at most 1.0, so 32000 times the value stays within 16 bits.
      const double v = std::sin(0.37 * k) * 0.9 + 0.1 * std::cos(2.1 * k);
      ints.push_back(int16_t(std::lround(v * 32000.0)));
      floats.push_back(float(v));
    }
    // Set after the fill, which would overwrite them. The extremes are neighbours, so reads
    // between index 3 and 4 meet the largest jump 16-bit samples can have, 65535.
    ints[kKernelPad + 3] = -32768;
    ints[kKernelPad + 4] = 32767;
  }
  const int16_t* int16At0() const { return ints.data() + kKernelPad; }
  const float* floatAt0() const { return floats.data() + kKernelPad; }
};

// The step is a float but is widened before it is added to the double position, so 1.37f moves the
// position by the float's exact value and not by 1.37.
struct SampleKernelReadCase {
  double position;
  float step;
  int count;
};

// Positions inside the run (the 4-point reads need index - 1 .. index + 2).
const SampleKernelReadCase kSampleKernelReadCases[] = {
    {2.0, 1.0f, 8},        {2.25, 0.5f, 13},    {3.7, 1.37f, 9},     {40.5, -0.75f, 7},
    {-0.5, 0.25f, 5},      {1.0, 0.91875f, 64}, {5.123456789, 2.0f, 17}, {7.999, 0.001f, 4},
    {60.0, 0.0f, 3},       {10.0, 3.5f, 1},
};

// ---- the formulas, one output at a time

float kernelCubicC2Standard(float xm1, float x0, float x1, float x2) {
  // The sum is taken in float from left to right. hermiteToFloatFormula uses an algebraically
  // equal form that can round differently; as results are compared exactly, the two must not be
  // merged.
  return xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
}

// The coefficients are float in both cases. With int16 set, the polynomial is evaluated in double
// and scaled afterwards; otherwise it is evaluated in float and just the result is widened.
template <class T>
std::vector<double> hermiteToDoubleFormula(const T* src, const SampleKernelReadCase& c, bool int16) {
  std::vector<double> out;
  double p = c.position;
  // The position grows by repeated addition. Computing position + k * step instead could round
  // differently and select another fraction.
  for (int k = 0; k < c.count; ++k, p += double(c.step)) {
    // For -0.5 this gives index 0 and fraction -0.5, where floor would give index -1 and fraction
    // 0.5.
    const int64_t i = int64_t(p);  // toward zero
    const float xm1 = float(src[i - 1]), x0 = float(src[i]), x1 = float(src[i + 1]),
                x2 = float(src[i + 2]);
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = kernelCubicC2Standard(xm1, x0, x1, x2);
    const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
    if (int16) {
      const double f = p - double(i);
      const double v = ((double(c3) * f + double(c2)) * f + double(c1)) * f + double(x0);
      // The factor is 2 to the power of -15, which maps -32768 to exactly -1.
      out.push_back(v * 0.000030517578125);
    } else {
      // The fraction is rounded to float before it enters the polynomial, unlike in the 16-bit
      // branch.
      const float f = float(p - double(i));
      out.push_back(double(((c3 * f + c2) * f + c1) * f + x0));
    }
  }
  return out;
}

// Same curve as the double version, but fraction, polynomial and scaling are all done in float.
template <class T>
std::vector<float> hermiteToFloatFormula(const T* src, const SampleKernelReadCase& c, bool int16) {
  std::vector<float> out;
  double p = c.position;
  for (int k = 0; k < c.count; ++k, p += double(c.step)) {
    const int64_t i = int64_t(p);
    const float f = float(p - double(i));
    const float xm1 = float(src[i - 1]), x0 = float(src[i]), x1 = float(src[i + 1]),
                x2 = float(src[i + 2]);
    const float c1 = 0.5f * (x1 - xm1);
    const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
    // Expanding c1 - c3 + (xm1 - x0) gives xm1 - 2.5 x0 + 2 x1 - 0.5 x2, the same as the standard
    // coefficient up to rounding.
    const float c2 = c1 - c3 + (xm1 - x0);
    const float v = ((c3 * f + c2) * f + c1) * f + x0;
    out.push_back(int16 ? v * 0.000030517578125f : v);
  }
  return out;
}

// Linear reads scale each sample before interpolating, where the 4-point formulas scale the
// result. The overload for float returns its input, so one template serves both sample types.
float kernelScaledForLinear(int16_t s) { return float(double(s) * 0.000030517578125); }
float kernelScaledForLinear(float s) { return s; }

// Reads just the sample at the index and the one after it. At position 2.25 the result is a
// quarter of the way from sample 2 to sample 3.
template <class T>
std::vector<float> linearFormula(const T* src, const SampleKernelReadCase& c) {
  std::vector<float> out;
  double p = c.position;
  for (int k = 0; k < c.count; ++k, p += double(c.step)) {
    const int64_t i = int64_t(p);
    const float f = float(p - double(i));
    const float a = kernelScaledForLinear(src[i]), b = kernelScaledForLinear(src[i + 1]);
    out.push_back((b - a) * f + a);
  }
  return out;
}

// Scaling in float loses nothing here: a 16-bit value fits a float's mantissa and the factor is a
// power of two.
double kernelWidenedForLinear4(int16_t s) { return double(float(s) * 0.000030517578125f); }
double kernelWidenedForLinear4(float s) { return double(s); }

// Produces whole groups of four and drops the rest, so a count of 13 gives 12 values. Unlike
// linearFormula it interpolates in double and rounds to float once, at the end.
template <class T>
std::vector<float> linear4Formula(const T* src, const SampleKernelReadCase& c) {
  std::vector<float> out;
  double p = c.position;
  const double s = c.step;
  for (int g = 0; g < c.count / 4; ++g) {
    // The sums are written out from left to right, which gives the same positions as adding the
    // step once per output. Using p + 3 * s could round differently.
    const double ps[4] = {p, p + s, p + s + s, p + s + s + s};
    for (double q : ps) {
      const int64_t i = int64_t(q);
      const double f = q - double(i);
      const double a = kernelWidenedForLinear4(src[i]), b = kernelWidenedForLinear4(src[i + 1]);
      out.push_back(float((b - a) * f + a));
    }
    p = ps[3] + s;
  }
  return out;
}

// Runs a kernel into a destination of count + 4 sentinels: the written part, and whether the
// sentinels behind it stayed.
template <class D, class Kernel>
std::vector<D> runSampleKernel(Kernel kernel, int count, int written, bool& untouchedBehind) {
  // A negative count still gets the four sentinels, so a kernel that writes anyway is noticed.
  std::vector<D> dst(size_t(std::max(count, 0) + 4), D(kKernelSentinel));
  EXPECT_EQ(kernel(dst.data()), 0);
  untouchedBehind = true;
  // Checking starts at written and not at count: for the four-at-a-time reads the unwritten
  // remainder must keep its sentinels too.
  for (size_t k = size_t(std::max(written, 0)); k < dst.size(); ++k)
    untouchedBehind = untouchedBehind && dst[k] == D(kKernelSentinel);
  // Trimmed to the written part, so the caller can compare whole vectors.
  dst.resize(size_t(std::max(written, 0)));
  return dst;
}

TEST(SampleKernelsTest, CopiesScaleSixteenBitByTwoToTheMinusFifteenAndWidenFloats) {
  const SampleKernelRuns runs;
  // Besides zero and a negative count, the values lie below, at and above four, and 11 is two
  // groups of four plus three.
  for (int count : {0, -2, 1, 3, 4, 5, 11}) {
    SCOPED_TRACE(count);
    bool behind = false;
    // The last argument is the start index in the source, which is why the expected samples are
    // taken at 2 + k.
    const std::vector<double> i16 = runSampleKernel<double>(
        [&](double* d) { return copyInt16ToDouble(runs.int16At0(), d, count, 2); }, count, count,
        behind);
    EXPECT_TRUE(behind);
    const std::vector<double> f32 = runSampleKernel<double>(
        [&](double* d) { return copyFloatToDouble(runs.floatAt0(), d, count, 2); }, count, count,
        behind);
    EXPECT_TRUE(behind);
    for (int k = 0; k < count; ++k) {
      // Exact equality is justified because multiplying a 16-bit value by a power of two does not
      // round.
      EXPECT_EQ(i16[size_t(k)], double(runs.int16At0()[2 + k]) * 0.000030517578125);
      EXPECT_EQ(f32[size_t(k)], double(runs.floatAt0()[2 + k]));
    }
  }
  // The extremes: index 3 holds -32768 and index 4 32767.
  double extremes[2] = {};
  copyInt16ToDouble(runs.int16At0(), extremes, 2, 3);
  EXPECT_EQ(extremes[0], -1.0);
  // 32767 / 32768; full positive scale stays one step below 1.
  EXPECT_EQ(extremes[1], 0.999969482421875);
}

TEST(SampleKernelsTest, InterpolatedReadsFollowTheirFormulasOverTheTable) {
  const SampleKernelRuns runs;
  const int16_t* i16 = runs.int16At0();
  const float* f32 = runs.floatAt0();
  for (const SampleKernelReadCase& c : kSampleKernelReadCases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << " step " << c.step
                                    << " count " << c.count);
    bool behind = false;
    // The vectors are compared bit for bit, without tolerance. A kernel therefore has to use the
    // formula's precision and order of operations; a reordered sum or a fused multiply-add on one
    // side can change the last bit and fail the test.
    EXPECT_EQ(runSampleKernel<double>(
                  [&](double* d) {
                    return hermiteInt16ToDouble(i16, d, c.count, c.position, c.step);
                  },
                  c.count, c.count, behind),
              hermiteToDoubleFormula(i16, c, true));
    EXPECT_TRUE(behind);
    EXPECT_EQ(runSampleKernel<double>(
                  [&](double* d) {
                    return hermiteFloatToDouble(f32, d, c.count, c.position, c.step);
                  },
                  c.count, c.count, behind),
              hermiteToDoubleFormula(f32, c, false));
    EXPECT_TRUE(behind);
    EXPECT_EQ(runSampleKernel<float>(
                  [&](float* d) { return hermiteInt16ToFloat(i16, d, c.count, c.position, c.step); },
                  c.count, c.count, behind),
              hermiteToFloatFormula(i16, c, true));
    EXPECT_TRUE(behind);
    EXPECT_EQ(runSampleKernel<float>(
                  [&](float* d) { return hermiteFloatToFloat(f32, d, c.count, c.position, c.step); },
                  c.count, c.count, behind),
              hermiteToFloatFormula(f32, c, false));
    EXPECT_TRUE(behind);
    EXPECT_EQ(runSampleKernel<float>(
                  [&](float* d) { return linearInt16ToFloat(i16, d, c.count, c.position, c.step); },
                  c.count, c.count, behind),
              linearFormula(i16, c));
    EXPECT_TRUE(behind);
    EXPECT_EQ(runSampleKernel<float>(
                  [&](float* d) { return linearFloatToFloat(f32, d, c.count, c.position, c.step); },
                  c.count, c.count, behind),
              linearFormula(f32, c));
    EXPECT_TRUE(behind);
    // Integer division rounds down to whole groups: 13 gives 12, 7 gives 4, and 3 or 1 give 0.
    const int whole = c.count / 4 * 4;
    // The buffer is sized for the full count but just the first whole outputs may change, so a
    // kernel that finishes the remainder one by one would fail here.
    EXPECT_EQ(runSampleKernel<float>(
                  [&](float* d) { return linearInt16ToFloat4(i16, d, c.count, c.position, c.step); },
                  c.count, whole, behind),
              linear4Formula(i16, c));
    EXPECT_TRUE(behind) << "a remainder of " << c.count - whole << " was written";
    EXPECT_EQ(runSampleKernel<float>(
                  [&](float* d) { return linearFloatToFloat4(f32, d, c.count, c.position, c.step); },
                  c.count, whole, behind),
              linear4Formula(f32, c));
    EXPECT_TRUE(behind) << "a remainder of " << c.count - whole << " was written";
  }
}

TEST(SampleKernelsTest, CountsOfZeroOrLessWriteNothing) {
  const SampleKernelRuns runs;
  for (int count : {0, -1, -7}) {
    SCOPED_TRACE(count);
    // The destinations are filled beforehand with values the checks at the end of the loop expect
    // to find again.
    double d[4] = {kKernelSentinel, kKernelSentinel, kKernelSentinel, kKernelSentinel};
    float f[4] = {kKernelSentinel, kKernelSentinel, kKernelSentinel, kKernelSentinel};
    int16_t s[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    int32_t n[4] = {9, 9, 9, 9};
    EXPECT_EQ(copyInt16ToDouble(runs.int16At0(), d, count, 0), 0);
    EXPECT_EQ(copyFloatToDouble(runs.floatAt0(), d, count, 0), 0);
    // Position and step are valid ones, so the count alone is the reason for writing nothing.
    EXPECT_EQ(hermiteInt16ToDouble(runs.int16At0(), d, count, 2.5, 1.5f), 0);
    EXPECT_EQ(hermiteFloatToDouble(runs.floatAt0(), d, count, 2.5, 1.5f), 0);
    EXPECT_EQ(hermiteInt16ToFloat(runs.int16At0(), f, count, 2.5, 1.5f), 0);
    EXPECT_EQ(hermiteFloatToFloat(runs.floatAt0(), f, count, 2.5, 1.5f), 0);
    EXPECT_EQ(linearInt16ToFloat(runs.int16At0(), f, count, 2.5, 1.5f), 0);
    EXPECT_EQ(linearFloatToFloat(runs.floatAt0(), f, count, 2.5, 1.5f), 0);
    EXPECT_EQ(linearInt16ToFloat4(runs.int16At0(), f, count, 2.5, 1.5f), 0);
    EXPECT_EQ(linearFloatToFloat4(runs.floatAt0(), f, count, 2.5, 1.5f), 0);
    EXPECT_EQ(deinterleaveInt16Stereo(runs.int16At0(), s, count), 0);
    EXPECT_EQ(deinterleaveFloatStereo(runs.floatAt0(), f, count), 0);
    // The count is a number of groups of four here, not of samples.
    EXPECT_EQ(truncateFloatToInt32x4(runs.floatAt0(), n, count), 0);
    for (double v : d) EXPECT_EQ(v, kKernelSentinel);
    for (float v : f) EXPECT_EQ(v, kKernelSentinel);
    for (int16_t v : s) EXPECT_EQ(v, 7);
    for (int32_t v : n) EXPECT_EQ(v, 9);
  }
  // Below four, the four-at-a-time reads write nothing either.
  float f[4] = {kKernelSentinel, kKernelSentinel, kKernelSentinel, kKernelSentinel};
  // Three is a positive count, but 3 / 4 gives no whole group.
  linearFloatToFloat4(runs.floatAt0(), f, 3, 2.5, 1.0f);
  linearInt16ToFloat4(runs.int16At0(), f, 3, 2.5, 1.0f);
  for (float v : f) EXPECT_EQ(v, kKernelSentinel);
}

// At a whole position the fraction is 0, so each polynomial reduces to the sample itself whatever
// its neighbours hold. That makes exact comparison with the stored values possible.
TEST(SampleKernelsTest, UnitStepFromWholePositionsGivesTheStoredSamples) {
  const SampleKernelRuns runs;
  double d[6];
  float f[6];
  // Outputs 0 to 5 are samples 1 to 6, so output 2 is index 3 with -32768 and output 3 is index 4
  // with 32767.
  hermiteInt16ToDouble(runs.int16At0(), d, 6, 1.0, 1.0f);  // through -32768 and 32767
  for (int k = 0; k < 6; ++k) EXPECT_EQ(d[k], runs.int16At0()[1 + k] / 32768.0) << k;
  EXPECT_EQ(d[2], -1.0);
  hermiteFloatToDouble(runs.floatAt0(), d, 6, 1.0, 1.0f);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(d[k], double(runs.floatAt0()[1 + k])) << k;
  hermiteInt16ToFloat(runs.int16At0(), f, 6, 1.0, 1.0f);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(f[k], float(runs.int16At0()[1 + k]) / 32768.0f) << k;
  EXPECT_EQ(f[2], -1.0f);
  hermiteFloatToFloat(runs.floatAt0(), f, 6, 1.0, 1.0f);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(f[k], runs.floatAt0()[1 + k]) << k;
  linearInt16ToFloat(runs.int16At0(), f, 6, 1.0, 1.0f);
  EXPECT_EQ(f[2], -1.0f);
  EXPECT_EQ(f[3], 0.999969482421875f);
}

TEST(SampleKernelsTest, DeinterleaveSplitsStereoIntoTwoRuns) {
  for (int frames : {1, 3, 4, 9}) {
    SCOPED_TRACE(frames);
    std::vector<int16_t> si;
    std::vector<float> sf;
    for (int k = 0; k < frames; ++k) {
      // Left samples are positive and right ones negative, so a swapped or shifted channel cannot
      // match by chance.
      si.push_back(int16_t(100 + k));
      si.push_back(int16_t(-200 - k));
      sf.push_back(0.5f + float(k));
      sf.push_back(-0.25f - float(k));
    }
    // Two extra slots lie behind the output, and the first of them is checked for a write past the
    // end.
    std::vector<int16_t> di(size_t(2 * frames + 2), 7);
    std::vector<float> df(size_t(2 * frames + 2), kKernelSentinel);
    EXPECT_EQ(deinterleaveInt16Stereo(si.data(), di.data(), frames), 0);
    EXPECT_EQ(deinterleaveFloatStereo(sf.data(), df.data(), frames), 0);
    // The result is planar: the left run comes first and the right run starts at index frames.
    // With 3 frames, pairs L0 R0 L1 R1 L2 R2 become L0 L1 L2 R0 R1 R2.
    for (int k = 0; k < frames; ++k) {
      EXPECT_EQ(di[size_t(k)], si[size_t(2 * k)]);
      EXPECT_EQ(di[size_t(frames + k)], si[size_t(2 * k + 1)]);
      EXPECT_EQ(df[size_t(k)], sf[size_t(2 * k)]);
      EXPECT_EQ(df[size_t(frames + k)], sf[size_t(2 * k + 1)]);
    }
    EXPECT_EQ(di[size_t(2 * frames)], 7);
    EXPECT_EQ(df[size_t(2 * frames)], kKernelSentinel);
  }
}

TEST(SampleKernelsTest, FloatToInt32TruncatesTowardZeroInGroupsOfFour) {
  // 2147483520 is the largest float below 2 to the power of 31, and -2147483648 is exactly the
  // lowest int32. The values of 1e20 lie outside the range and must saturate; a plain C++ cast of
  // them would be undefined.
  const float in[12] = {1.9f,  -1.9f, 0.4f,     -0.4f,    2147483520.0f, -2147483648.0f,
                        1e20f, -1e20f, 32767.5f, -32768.7f, 99.0f,        5.0f};
  const int32_t expected[8] = {1, -1, 0, 0, 2147483520, INT32_MIN, INT32_MAX, INT32_MIN};
  int32_t out[12];
  for (int32_t& v : out) v = 77;
  // The last argument counts groups, so 2 converts eight values and leaves out[8] to out[11] at
  // 77.
  EXPECT_EQ(truncateFloatToInt32x4(in, out, 2), 0);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(out[k], expected[k]) << k;
  for (int k = 8; k < 12; ++k) EXPECT_EQ(out[k], 77) << "group 3 was not asked for";
  // The third group is converted on its own and overwrites the first four outputs.
  EXPECT_EQ(truncateFloatToInt32x4(in + 8, out, 1), 0);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
}

}  // namespace
}  // namespace korvane
