// The vector kernels: whole groups of four (a count of 5 treats 8 elements, 0 none), any
// address, the AVX, SSE2 and scalar forms equal, the run test, and the "%f" text of
// doubleToString.

#include "model/vector_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace korvane {
namespace {

constexpr double kKernelSentinel = 77.0;

struct KernelCountCase {
  uint32_t count;
  uint32_t treated;
};
const KernelCountCase kKernelCounts[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {13, 16}};

// Every kernel on a run starting at `offset` elements into a buffer of sentinels: the treated
// elements change, the rest stay.
TEST(VectorKernelsTest, KernelsTreatWholeGroupsOfFour) {
  for (const KernelCountCase& c : kKernelCounts) {
    for (uint32_t offset : {0u, 1u, 3u}) {
      SCOPED_TRACE("count " + std::to_string(c.count) + " offset " + std::to_string(offset));
      std::vector<double> d(32, kKernelSentinel), a(32, 2.0), b(32, 3.0);
      std::vector<float> f(32, float(kKernelSentinel)), fa(32, 2.0f), fb(32, 3.0f);
      auto check = [&](auto& data, double inside, const char* what) {
        for (uint32_t i = 0; i < data.size(); ++i) {
          const bool in = i >= offset && i < offset + c.treated;
          EXPECT_EQ(double(data[i]), in ? inside : kKernelSentinel) << what << " @" << i;
        }
      };
      clearDoubleVector(d.data() + offset, c.count);
      check(d, 0.0, "clearDoubleVector");
      std::fill(d.begin(), d.end(), kKernelSentinel);
      multiplyDoubleVectors(a.data() + offset, b.data() + offset, d.data() + offset, c.count);
      check(d, 6.0, "multiplyDoubleVectors");
      clearFloatVector(f.data() + offset, c.count);
      check(f, 0.0, "clearFloatVector");
      std::fill(f.begin(), f.end(), float(kKernelSentinel));
      multiplyFloatVectors(fa.data() + offset, fb.data() + offset, f.data() + offset, c.count);
      check(f, 6.0, "multiplyFloatVectors");
      std::fill(f.begin(), f.end(), float(kKernelSentinel));
      copyFloatVector(f.data() + offset, fb.data() + offset, c.count);
      check(f, 3.0, "copyFloatVector");
    }
  }
}

// Random data, in place and out of place: every form gives the scalar loop's bits.
TEST(VectorKernelsTest, VectorFormsEqualTheScalarLoops) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> uniform(-1e3, 1e3);
  const bool avx = vector_kernels::avxAvailable();
  if (!avx) std::cout << "AVX is not usable here: SSE2 against scalar only\n";
  for (uint32_t count : {1u, 4u, 7u, 64u, 1021u}) {
    SCOPED_TRACE(count);
    const uint32_t n = (count + 3) & ~3u;
    std::vector<double> a(n + 1), b(n + 1);
    for (double& v : a) v = uniform(random);
    for (double& v : b) v = uniform(random);
    std::vector<double> scalar(n + 1), sse2(n + 1), wide(n + 1), chosen(n + 1);
    vector_kernels::multiplyDoubleScalar(a.data() + 1, b.data(), scalar.data() + 1, count);
    vector_kernels::multiplyDoubleSSE2(a.data() + 1, b.data(), sse2.data() + 1, count);
    multiplyDoubleVectors(a.data() + 1, b.data(), chosen.data() + 1, count);
    EXPECT_EQ(0, std::memcmp(scalar.data(), sse2.data(), scalar.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(scalar.data(), chosen.data(), scalar.size() * sizeof(double)));
    if (avx) {
      vector_kernels::multiplyDoubleAVX(a.data() + 1, b.data(), wide.data() + 1, count);
      EXPECT_EQ(0, std::memcmp(scalar.data(), wide.data(), scalar.size() * sizeof(double)));
      std::vector<double> inPlace = a;
      vector_kernels::multiplyDoubleAVX(inPlace.data(), b.data(), inPlace.data(), count);
      vector_kernels::multiplyDoubleScalar(a.data(), b.data(), scalar.data(), count);
      EXPECT_EQ(0, std::memcmp(scalar.data(), inPlace.data(), n * sizeof(double)));
      std::vector<double> cleared = a, reference = a;
      vector_kernels::clearDoubleAVX(cleared.data() + 1, count);
      vector_kernels::clearDoubleScalar(reference.data() + 1, count);
      EXPECT_EQ(cleared, reference);
    }
    std::vector<double> cleared = a, reference = a;
    vector_kernels::clearDoubleSSE2(cleared.data() + 1, count);
    vector_kernels::clearDoubleScalar(reference.data() + 1, count);
    EXPECT_EQ(cleared, reference);
    std::vector<float> fa(n), fb(n), fs(n), fv(n);
    for (uint32_t i = 0; i < n; ++i) fa[i] = float(a[i]), fb[i] = float(b[i]);
    vector_kernels::multiplyFloatScalar(fa.data(), fb.data(), fs.data(), count);
    multiplyFloatVectors(fa.data(), fb.data(), fv.data(), count);
    EXPECT_EQ(fs, fv);
    vector_kernels::copyFloatScalar(fs.data(), fa.data(), count);
    copyFloatVector(fv.data(), fa.data(), count);
    EXPECT_EQ(fs, fv);
  }
}

// Sums of many inputs (the fan-in of cables into one input): every form gives the bits of one
// add pass per input in input order, for counts around the vector tiles and for input counts
// below and above the look-ahead of the AVX form, also when out is the first input.
TEST(VectorKernelsTest, SumsEqualOneAddPassPerInputInOrder) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const bool avx = vector_kernels::avxAvailable();
  for (uint32_t inputs : {1u, 2u, 3u, 8u, 9u, 10u, 17u, 40u}) {
    for (uint32_t count : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 64u, 65u, 100u}) {
      SCOPED_TRACE("inputs " + std::to_string(inputs) + " count " + std::to_string(count));
      std::vector<std::vector<double>> data(inputs, std::vector<double>(count + 1));
      std::vector<const double*> blocks;
      for (auto& block : data) {
        for (double& v : block) v = uniform(random) * 1e3;  // sums that round
        blocks.push_back(block.data() + 1);
      }
      std::vector<double> passes(data[0].begin() + 1, data[0].end());
      for (uint32_t k = 1; k < inputs; ++k)
        for (uint32_t i = 0; i < count; ++i) passes[i] += data[k][i + 1];
      auto sameBits = [count](const double* a, const double* b) {
        return count == 0 || std::memcmp(a, b, count * sizeof(double)) == 0;
      };
      auto expectForm = [&](auto sum, const char* form) {
        std::vector<double> out(count, kKernelSentinel);
        sum(out.data(), blocks.data(), inputs, count);
        EXPECT_TRUE(sameBits(out.data(), passes.data())) << form;
        std::vector<double> first = data[0];  // in place: out is the first input
        std::vector<const double*> inPlace = blocks;
        inPlace[0] = first.data() + 1;
        sum(first.data() + 1, inPlace.data(), inputs, count);
        EXPECT_TRUE(sameBits(first.data() + 1, passes.data())) << form << " in place";
      };
      expectForm(vector_kernels::sumDoubleScalar, "scalar");
      expectForm(vector_kernels::sumDoubleSSE2, "SSE2");
      expectForm(sumDoubleVectors, "chosen");
      if (avx) expectForm(vector_kernels::sumDoubleAVX, "AVX");
    }
  }
}

// Whether a run holds one value: counts of whole steps of sixteen, of groups of four and the
// rest, the first differing element at any position, -0 equal to 0, not-a-number equal to
// nothing; each form alike.
TEST(VectorKernelsTest, HoldsAnswersWhetherEveryElementEqualsTheValue) {
  const bool avx = vector_kernels::avxAvailable();
  auto forms = [&](const double* data, uint32_t count, double value) {
    const bool sse2 = vector_kernels::holdsDoubleSSE2(data, count, value);
    EXPECT_EQ(doubleVectorHolds(data, count, value), sse2);
    if (avx) { EXPECT_EQ(vector_kernels::holdsDoubleAVX(data, count, value), sse2); }
    return sse2;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (uint32_t count : {0u,  1u,  2u,  3u,  4u,  5u,  6u,  7u,  8u,  9u,  13u, 15u, 16u,
                         17u, 19u, 20u, 23u, 31u, 32u, 35u, 48u, 63u, 64u, 65u, 67u}) {
    SCOPED_TRACE(count);
    std::vector<double> run(count + 1, 2000.0);
    EXPECT_TRUE(forms(run.data() + 1, count, 2000.0));  // an empty run holds any value
    for (uint32_t at = 0; at < count; ++at) {
      for (double other : {2000.5, nan}) {
        run[1 + at] = other;
        EXPECT_FALSE(forms(run.data() + 1, count, 2000.0)) << "differs at " << at;
        run[1 + at] = 2000.0;
      }
    }
    std::vector<double> zeros(count, -0.0);
    EXPECT_TRUE(forms(zeros.data(), count, 0.0));
    if (count > 0) { EXPECT_FALSE(forms(std::vector<double>(count, nan).data(), count, nan)); }
  }
}

TEST(VectorKernelsTest, DoubleToStringFormatsSixDecimals) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{22050.0, "22050.000000"},
               {-0.5, "-0.500000"},
               {0.0, "0.000000"},
               {1e20, "100000000000000000000.000000"},
               {1.0 / 3.0, "0.333333"}};
  for (const auto& c : cases) EXPECT_EQ(doubleToString(c.value), c.text);
  EXPECT_EQ(doubleToString(1e300).size(), 301u + 7u);
}

}  // namespace
}  // namespace korvane
