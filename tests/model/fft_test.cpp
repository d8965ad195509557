/*
 * Checks the real FFT against a direct sum, and the frame clock that calls its listeners once per
 * hop. The round-trip tests run doFFT, then doIFFT, then rescale, which is needed to get the input
 * back. Buffers lends aligned memory and the scratch space of the FFT under test. The size fixture
 * sets a process-wide kernel switch, so it has to set it back afterwards. The clock tests call
 * tick by hand, one call per block, and watch the order, number and stamps of the callbacks.
 */
#include "model/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "model/dsp_buffers.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Entry i of the spectrum layout of x, the slow way in long double.
long double slowEntry(const std::vector<double>& x, size_t i) {
  const size_t n = x.size();
  // Entries 0 to n/2 are the real parts of bins 0 to n/2; the rest are the imaginary parts,
  // negated, of bins 1 to n/2 - 1. With n = 8, entry 5 belongs to bin 1.
  const size_t k = i <= n / 2 ? i : i - n / 2;
  long double re = 0.0L, im = 0.0L;
  for (size_t j = 0; j < n; ++j) {
    // Reducing k * j modulo n keeps the angle within one turn, so large products cost no
    // precision.
    const long double a = -2.0L * kPi * static_cast<long double>((k * j) % n) / n;
    re += x[j] * std::cos(a);
    im += x[j] * std::sin(a);
  }
  return i <= n / 2 ? re : -im;
}

std::vector<double> randomSignal(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> x(n);
  for (double& v : x) v = dist(gen);
  return x;
}

// Holds the spectrum f, the signal y and the scratch space for one FFTReal, and frees them on
// leaving the scope.
template <typename T>
struct Buffers {
  explicit Buffers(const FFTReal& fft)
      : n(fft.getLength()), f(alignedAllocArray<T>(n)), y(alignedAllocArray<T>(n)) {
    if constexpr (sizeof(T) == 8) {
      scratch = fft.allocScratchDouble();
    } else {
      scratch = fft.allocScratchFloat();
    }
  }
  ~Buffers() {
    alignedFree(f);
    alignedFree(y);
    // scratch is null for sizes up to 4, so it may not be set.
    alignedFreeIfSet(scratch);
  }
  // n has to stay ahead of f and y: members are set up in this order, and both allocations read n.
  int32_t n;
  T* f;
  T* y;
  T* scratch = nullptr;
};

// Every power of two up to the largest FFT the engine configures, on the
// baseline kernels and (where the processor has them) the vector ones.
class FFTRealSizes : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  void SetUp() override { FFTReal::forceBaselineKernels(std::get<1>(GetParam())); }
  void TearDown() override { FFTReal::forceBaselineKernels(false); }
};

TEST_P(FFTRealSizes, DoubleMatchesSlowTransformAndRoundTrips) {
  const int n = std::get<0>(GetParam());
  FFTReal fft(n);
  ASSERT_EQ(fft.getLength(), n);
  Buffers<double> b(fft);
  const std::vector<double> x = randomSignal(n, 1234u + n);
  const std::vector<double> keep = x;
  fft.doFFT(b.f, x.data(), b.scratch);
  EXPECT_EQ(x, keep);  // the input is left alone

  // Every entry for the smaller sizes; beyond, the entries around the ends
  // and the middle of both halves plus a random sample.
  std::vector<int> entries;
  if (n <= 1024) {
    for (int i = 0; i < n; ++i) entries.push_back(i);
  } else {
    for (int i : {0, 1, 2, n / 2 - 1, n / 2, n / 2 + 1, n - 1, n / 4, 3 * n / 4 - 1}) {
      entries.push_back(i);
    }
    std::mt19937 gen(n);
    // slowEntry costs n steps per entry, so checking all 131072 entries of the largest size would
    // take some 1.7e10.
    const int extra = n <= 16384 ? 16 : 4;
    for (int r = 0; r < extra; ++r) entries.push_back(static_cast<int>(gen() % n));
  }
  // The error grows with the number of summed terms; for n = 1024 the limit is about 1.1e-11.
  const double tol = 1e-14 * n + 1e-12;
  for (int i : entries) ASSERT_NEAR(b.f[i], slowEntry(x, i), tol) << "n " << n << " entry " << i;

  const std::vector<double> spectrum(b.f, b.f + n);
  fft.doIFFT(b.f, b.y, b.scratch);
  EXPECT_EQ(std::vector<double>(b.f, b.f + n), spectrum);  // the spectrum is left alone
  fft.rescale(b.y);
  for (int i = 0; i < n; ++i) ASSERT_NEAR(b.y[i], x[i], 1e-13) << "n " << n << " i " << i;
}

TEST_P(FFTRealSizes, FloatFollowsDouble) {
  const int n = std::get<0>(GetParam());
  FFTReal fft(n);
  Buffers<double> d(fft);
  Buffers<float> s(fft);
  const std::vector<double> x = randomSignal(n, 99u + n);
  // The float input is x rounded, so the round trip below is compared with xf and not with x.
  std::vector<float> xf(x.begin(), x.end());
  fft.doFFT(d.f, x.data(), d.scratch);
  fft.doFFT(s.f, xf.data(), s.scratch);
  // Rounding grows with the size and with the magnitude of the spectrum.
  const double tol = 2e-6 * std::sqrt(static_cast<double>(n)) * (1.0 + std::log2(n));
  for (int i = 0; i < n; ++i) ASSERT_NEAR(s.f[i], d.f[i], tol) << "n " << n << " i " << i;

  fft.doIFFT(s.f, s.y, s.scratch);
  fft.rescale(s.y);
  for (int i = 0; i < n; ++i) ASSERT_NEAR(s.y[i], xf[i], 1e-5) << "n " << n << " i " << i;
}

INSTANTIATE_TEST_SUITE_P(AllSizes, FFTRealSizes,
                         ::testing::Combine(::testing::Values(1, 2, 4, 8, 16, 32, 64, 128, 256, 512,
                                                              1024, 2048, 4096, 8192, 16384, 32768,
                                                              65536, 131072),
                                            ::testing::Bool()));

TEST(FFTReal, LayoutOfImpulseAndSine) {
  FFTReal fft(8);
  Buffers<double> b(fft);
  const std::vector<double> impulse = {1, 0, 0, 0, 0, 0, 0, 0};
  fft.doFFT(b.f, impulse.data(), b.scratch);
  // An impulse has 1 in every bin: five real entries, then three imaginary ones that are 0.
  EXPECT_EQ(std::vector<double>(b.f, b.f + 8), (std::vector<double>{1, 1, 1, 1, 1, 0, 0, 0}));

  // Imaginary parts are stored negated: sin gives +N/2 at N/2 + 1.
  std::vector<double> sine(8);
  for (int n = 0; n < 8; ++n) sine[n] = std::sin(2.0 * M_PI * n / 8.0);
  fft.doFFT(b.f, sine.data(), b.scratch);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(b.f[i], i == 5 ? 4.0 : 0.0, 1e-12) << i;

  // The same sign at a size that runs the vector code.
  FFTReal big(1024);
  Buffers<double> c(big);
  std::vector<double> s(1024);
  for (int n = 0; n < 1024; ++n) s[n] = std::sin(2.0 * M_PI * 3 * n / 1024.0);
  big.doFFT(c.f, s.data(), c.scratch);
  EXPECT_NEAR(c.f[512 + 3], 512.0, 1e-9);
  // The stored imaginary part is negated back before atan2, or the phase would come out as +pi/2.
  EXPECT_NEAR(std::atan2(-c.f[512 + 3], c.f[3]), -M_PI / 2, 1e-12);  // the phase of a sine
}

TEST(FFTReal, SmallSizesNeedNoScratch) {
  for (int n : {1, 2, 4}) {
    FFTReal fft(n);
    // Null here means that no scratch is needed, not that allocation failed.
    EXPECT_EQ(fft.allocScratchDouble(), nullptr) << n;
    EXPECT_EQ(fft.allocScratchFloat(), nullptr) << n;
  }
  FFTReal fft(8);
  double* s = fft.allocScratchDouble();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 32, 0u);
  s = fft.reallocScratchDouble(s);
  ASSERT_NE(s, nullptr);
  alignedFreeIfSet(s);
}

TEST(FFTReal, SizeThatIsNoPowerOfTwoNeverReadsPastIt) {
  testenv::CapturedLog capture;
  FFTReal fft(100);
  EXPECT_NE(capture.text().find("E:0x"), std::string::npos);
  EXPECT_NE(capture.text().find("size 100 is not a power of two"), std::string::npos);
  EXPECT_EQ(fft.getLength(), 100);
  // 64 is the largest power of two in 100. getLength keeps reporting the requested size, so
  // buffers sized by it are larger than the transform.
  EXPECT_EQ(fft.transformLength(), 64);
  // 100-value buffers are enough.
  std::vector<double> x = randomSignal(100, 5), f(100, 0.0), y(100, 0.0), scratch(100);
  fft.doFFT(f.data(), x.data(), scratch.data());
  fft.doIFFT(f.data(), y.data(), scratch.data());
  fft.rescale(y.data());
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(y[i], x[i], 1e-13);
  // y began as zeros and the transform stops at 64, so the tail is unwritten.
  for (int i = 64; i < 100; ++i) EXPECT_EQ(y[i], 0.0);
}

TEST(FFTReal, InPlaceGivesTheSameAsOutOfPlace) {
  for (int n : {4, 8, 64, 1024}) {
    FFTReal fft(n);
    Buffers<double> b(fft);
    const std::vector<double> x = randomSignal(n, 11u + n);
    fft.doFFT(b.f, x.data(), b.scratch);
    std::vector<double> v = x;
    // Input and output share v, and the results must agree to the last bit.
    fft.doFFT(v.data(), v.data(), b.scratch);
    EXPECT_EQ(v, std::vector<double>(b.f, b.f + n)) << n;
    fft.doIFFT(b.f, b.y, b.scratch);
    fft.doIFFT(v.data(), v.data(), b.scratch);
    EXPECT_EQ(v, std::vector<double>(b.y, b.y + n)) << n;
  }
}

TEST(FFTReal, RebuildKeepsTheTransform) {
  FFTReal fft(256);
  Buffers<double> b(fft);
  const std::vector<double> x = randomSignal(256, 3);
  fft.doFFT(b.f, x.data(), b.scratch);
  const std::vector<double> before(b.f, b.f + 256);
  fft.rebuild();
  fft.doFFT(b.f, x.data(), b.scratch);
  EXPECT_EQ(std::vector<double>(b.f, b.f + 256), before);
}

// ---------------------------------------------------------------------------
// Frame clock

struct CountingListener : FFTSyncListener {
  void frameTick(uint64_t stamp) override {
    ++ticks;
    last = stamp;
  }
  int ticks = 0;
  uint64_t last = 0;
};

TEST(FFTSync, BlocksPerFrame) {
  struct Case {
    int fft, overlap, block, expected;
  };
  // The hop is fft / overlap, and the result is hop / block rounded up, at least 1: for 1024, 3
  // and 256 the hop is about 341, or 1.33 blocks, giving 2. A zero in any setting also gives 1.
  for (const Case& c : {Case{512, 2, 1024, 1}, Case{4096, 1, 64, 64}, Case{1024, 2, 256, 2},
                        Case{1024, 2, 1024, 1}, Case{1024, 3, 256, 2}, Case{512, 2, 512, 1},
                        Case{0, 2, 256, 1}, Case{512, 0, 256, 1}, Case{512, 2, 0, 1}}) {
    FFTSync sync(c.fft, c.overlap, c.block);
    EXPECT_EQ(sync.blocksPerFrame(), c.expected) << c.fft << " " << c.overlap << " " << c.block;
  }
}

TEST(FFTSync, TicksListenersOncePerHopInOrder) {
  FFTSync sync(1024, 2, 256);  // hop 512: every second block
  std::vector<int> order;
  struct Recorder : FFTSyncListener {
    Recorder(std::vector<int>& o, int i) : out(o), id(i) {}
    void frameTick(uint64_t) override { out.push_back(id); }
    std::vector<int>& out;
    int id;
  };
  Recorder a(order, 1), b(order, 2);
  sync.addListener(&a);
  sync.addListener(nullptr);  // ignored
  sync.addListener(&b);
  for (uint64_t stamp = 0; stamp < 6 * 256; stamp += 256) sync.tick(stamp, false);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2, 1, 2}));

  CountingListener c;
  sync.addListener(&c);
  // Six blocks have passed, so a new frame starts counting here and the second tick, stamped 1792,
  // completes it.
  sync.tick(1536, false);
  sync.tick(1792, false);
  EXPECT_EQ(c.ticks, 1);
  EXPECT_EQ(c.last, 1792u);

  sync.reset(1024, 1, 256);  // hop 1024: every fourth block, counting anew
  EXPECT_EQ(sync.blocksPerFrame(), 4);
  // Repeated stamps still count: frames are measured in calls to tick. The listeners survived the
  // reset.
  for (int i = 0; i < 3; ++i) sync.tick(0, false);
  EXPECT_EQ(c.ticks, 1);
  sync.tick(0, false);
  EXPECT_EQ(c.ticks, 2);
}

TEST(FFTSync, RemovingADoubleEntryRemovesOnlyTheFirst) {
  FFTSync sync(512, 2, 512);
  CountingListener l, other;
  sync.addListener(&l);
  // Added twice, l would be called twice per frame; each removal takes out one entry.
  sync.addListener(&l);
  EXPECT_TRUE(sync.removeListener(&l));
  sync.tick(0, false);
  EXPECT_EQ(l.ticks, 1);
  EXPECT_TRUE(sync.removeListener(&l));
  EXPECT_FALSE(sync.removeListener(&l));
  EXPECT_FALSE(sync.removeListener(&other));
  EXPECT_FALSE(sync.removeListener(nullptr));
  sync.tick(0, false);
  EXPECT_EQ(l.ticks, 1);
}

TEST(FFTSync, ListenerMayLeaveFromItsOwnTick) {
  FFTSync sync(512, 2, 512);
  struct Leaver : FFTSyncListener {
    explicit Leaver(FFTSync& s) : sync(s) {}
    void frameTick(uint64_t) override {
      ++ticks;
      // Changes the listener list while tick is going through it.
      sync.removeListener(this);
    }
    FFTSync& sync;
    int ticks = 0;
  };
  Leaver leaver(sync);
  CountingListener after;
  sync.addListener(&leaver);
  sync.addListener(&after);
  sync.tick(0, false);
  sync.tick(0, false);
  EXPECT_EQ(leaver.ticks, 1);
  // after may miss the frame in which the list shrinks, so one tick out of two is enough.
  EXPECT_GE(after.ticks, 1);
}

}  // namespace
}  // namespace korvane
