// Allpass and comb sections: the millisecond lines, the sample-delay family's
// responses, the growth of its ring off the processing thread and its bad
// delay values.

#include "modules/envelopes/delay_filters.h"

#include <limits>

#include "tests/modules/envelopes/delay_resonant_test_support.h"

namespace korvane::testing {
namespace {

double rampSample(int64_t i) { return double(i + 1); }

TEST(DelayFilterKinds, PortsParametersAndFlags) {
  FilterRig<CombFilter2> comb(48000, 64, whiteNoiseAt, {});
  EXPECT_EQ(comb.filter->getTypeId(), "com.korvane.CombFilter2");
  EXPECT_EQ(comb.filter->getPorts(kSideInput)[1].name, "Delay Length (in samples) [0, 65535]");
  EXPECT_EQ(comb.filter->getPorts(kSideInput)[2].name,
            "Filter Frequency Input (Hz) [0, 24000.000000]");
  EXPECT_EQ(comb.filter->getParameter(0)->getName(), "Feedback");
  EXPECT_TRUE(comb.filter->hasFlags(kFlagCombined));
  FilterRig<AllpassFilter2> allpass(48000, 64, whiteNoiseAt, {});
  EXPECT_EQ(allpass.filter->getEditorKind(), 2);
  EXPECT_EQ(allpass.filter->bufferSize(), DelayBuffer::kInitialSize);
  FilterRig<CombFilter> ms(44100, 64, whiteNoiseAt, {});
  EXPECT_EQ(ms.filter->getPorts(kSideInput)[1].name, "delay time (ms) [0, 1000]");
  EXPECT_EQ(ms.filter->getParameter(1)->getName(), "Dampening");
}

// Comb Filter with feedback 0 and dampening 1 passes the line's content
// unchanged; Allpass Filter with coefficient 0 gives x[n - L] - x[n].
TEST(MillisecondDelayFilters, LineSizesAndDelayLengths) {
  struct Case {
    bool comb;
    int rate;
    double ms;
    int32_t size;
    int32_t length;
  };
  const Case cases[] = {
      {true, 44100, 0.0, 44100, 2},        {false, 44100, 0.0, 44100, 2},
      {true, 44100, 1.0, 44100, 44},       {false, 44100, 10.0, 44100, 441},
      {true, 11025, 1000.0, 11028, 11025}, {false, 11025, 1000.0, 11025, 11024},
      {true, 11025, 5000.0, 11028, 11027}, {false, 48000, -3.0, 48000, 2},
      {true, 48000, 0.01, 48000, 2},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.comb ? "comb" : "allpass") + " " +
                              std::to_string(c.rate) + " Hz " + std::to_string(c.ms) + " ms";
    std::vector<double> y;
    int32_t size = 0, length = 0;
    if (c.comb) {
      FilterRig<CombFilter> rig(c.rate, 64, unitImpulse, {constantSignal(c.ms)});
      setReal(*rig.filter, 0, 0.0);
      setReal(*rig.filter, 1, 1.0);
      y = rig.renderOutputs(size_t(c.length) + 64);
      size = rig.filter->lineSize();
      length = rig.filter->delayLength();
    } else {
      FilterRig<AllpassFilter> rig(c.rate, 64, unitImpulse, {constantSignal(c.ms)});
      setReal(*rig.filter, 0, 0.0);
      y = rig.renderOutputs(size_t(c.length) + 64);
      size = rig.filter->lineSize();
      length = rig.filter->delayLength();
      EXPECT_EQ(y[0], -1.0) << label;
    }
    EXPECT_EQ(size, c.size) << label;
    EXPECT_EQ(length, c.length) << label;
    for (size_t n = 1; n < y.size(); ++n)
      EXPECT_EQ(y[n], n == size_t(c.length) ? 1.0 : 0.0) << label << " sample " << n;
  }
}

TEST(MillisecondDelayFilters, CombFilterFeedsBackThroughItsDampingPole) {
  // Feedback 0.5, dampening 0.25: the line gets 0.25 x + 0.5 store, store
  // follows the output through 0.75 out + 0.25 store.
  FilterRig<CombFilter> rig(44100, 64, unitImpulse, {constantSignal(1.0)});  // 44 samples
  setReal(*rig.filter, 0, 0.5);
  setReal(*rig.filter, 1, 0.25);
  const auto y = rig.renderOutputs(200);
  std::vector<double> line(44, 0.0);
  double store = 0.0;
  for (size_t n = 0, pos = 0; n < y.size(); ++n, pos = (pos + 1) % 44) {
    const double out = line[pos];
    store = 0.75 * out + 0.25 * store;
    line[pos] = 0.25 * unitImpulse(int64_t(n)) + 0.5 * store;
    ASSERT_EQ(y[n], out) << n;
  }
  EXPECT_EQ(y[44], 0.25);
  EXPECT_EQ(y[88], 0.5 * 0.75 * 0.25);
}

TEST(MillisecondDelayFilters, DelayChangeKeepsTheLineAndStartClearsIt) {
  double ms = 10.0;  // 441 samples
  FilterRig<AllpassFilter> rig(44100, 64, rampSample, {[&](int64_t) { return ms; }});
  setReal(*rig.filter, 0, 0.0);
  rig.renderOutputs(512);  // position 512 % 441 = 71
  ms = 1.0;                // 44 samples: the position falls outside and restarts at 0
  const auto y = rig.renderOutputs(64);
  EXPECT_EQ(rig.filter->delayLength(), 44);
  EXPECT_EQ(y[0], rampSample(441) - rampSample(512));  // slot 0, last written on sample 441
  rig.filter->stop();
  rig.filter->start();
  const auto z = rig.renderOutputs(64);
  for (size_t n = 0; n < 44; ++n) EXPECT_EQ(z[n], -rampSample(int64_t(576 + n))) << n;
  // A delay time that is not a number keeps the length in effect.
  ms = std::nan("");
  rig.renderOutputs(64);
  EXPECT_EQ(rig.filter->delayLength(), 44);
}

// Comb Filter 2 undamped: peaks 1 / (1 - g) at multiples of fs / D, troughs
// 1 / (1 + g) half way between.
TEST(CombFilter2Response, IntegerDelayPeaksAndTroughs) {
  struct Case {
    double delay;
    double feedback;
    double frequency;  // the frequency input; 0 means no damping as well
  };
  const Case cases[] = {{8, 0.5, 24000}, {20, 0.9, 24000}, {50, 0.7, 24000},
                        {16, 0.3, 0.0},  {33, 0.8, 1e9},   {12, 0.6, std::nan("")}};
  const double fs = 48000;
  for (const Case& c : cases) {
    FilterRig<CombFilter2> rig(48000, 64, unitImpulse,
                               {constantSignal(c.delay), constantSignal(c.frequency)});
    setReal(*rig.filter, 0, c.feedback);
    const auto h = rig.renderOutputs(65536);
    for (int k = 0; k < 4; ++k) {
      const double peak = std::abs(responseAt(h, k * fs / c.delay, fs));
      const double trough = std::abs(responseAt(h, (k + 0.5) * fs / c.delay, fs));
      EXPECT_NEAR(peak, 1.0 / (1.0 - c.feedback), 1e-9) << "D " << c.delay << " k " << k;
      EXPECT_NEAR(trough, 1.0 / (1.0 + c.feedback), 1e-9) << "D " << c.delay << " k " << k;
    }
  }
}

TEST(CombFilter2Response, FeedbackZeroIsAPureDelay) {
  for (double delay : {1.0, 2.0, 37.0, 1000.0, 0.0, -5.0}) {
    FilterRig<CombFilter2> rig(48000, 64, rampSample, {constantSignal(delay)});
    setReal(*rig.filter, 0, 0.0);
    const auto y = rig.renderOutputs(1200);
    const int64_t d = delay < 1.0 ? 1 : int64_t(delay);
    for (int64_t n = 0; n < int64_t(y.size()); ++n)
      ASSERT_EQ(y[size_t(n)], n >= d ? rampSample(n - d) : 0.0) << "D " << delay << " n " << n;
  }
}

TEST(CombFilter2Response, DampingPoleFollowsTheFrequencyInput) {
  // Feedback 0: the output is the one-pole low pass of the input, delayed.
  const double fc = 6000.0, fs = 48000.0;
  FilterRig<CombFilter2> rig(48000, 64, unitImpulse,
                             {constantSignal(10.0), constantSignal(fc)});
  setReal(*rig.filter, 0, 0.0);
  const auto h = rig.renderOutputs(4096);
  const double a = (1 - 2 * fc / fs) * (1 - 2 * fc / fs);
  for (double hz : {100.0, 3000.0, 12000.0, 20000.0}) {
    const auto z = std::polar(1.0, -2.0 * M_PI * hz / fs);
    const double expected = std::abs((1.0 - a) / (1.0 - a * z));
    EXPECT_NEAR(std::abs(responseAt(h, hz, fs)), expected, 1e-9) << hz;
  }
}

TEST(AllpassFilter2Response, IntegerDelayDelaysByOneMore) {
  for (double delay : {1.0, 5.0, 64.0, 999.0}) {
    FilterRig<AllpassFilter2> rig(48000, 64, rampSample, {constantSignal(delay)});
    const auto y = rig.renderOutputs(1200);
    const int64_t d = int64_t(delay) + 1;
    for (int64_t n = 0; n < int64_t(y.size()); ++n)
      ASSERT_EQ(y[size_t(n)], n >= d ? rampSample(n - d) : 0.0) << "D " << delay << " n " << n;
  }
  // Unconnected: a delay of 1 sample, so 2 in all.
  FilterRig<AllpassFilter2> open(48000, 64, rampSample, {});
  EXPECT_EQ(open.renderOutputs(64)[10], rampSample(8));
}

// A negative delay reads at 1 sample but keeps its fractional part for the
// allpass coefficient: the section alone, unit gain at every frequency.
TEST(AllpassFilter2Response, AllpassSectionHasUnitGain) {
  const double fs = 48000;
  for (double delay : {-0.3, -0.1, -0.7}) {
    FilterRig<AllpassFilter2> rig(48000, 64, unitImpulse, {constantSignal(delay)});
    const auto h = rig.renderOutputs(4096);
    const double u = delay;
    const double t = u < -0.5 ? u + 2 : u + 1;
    const double eta = (1 - t) / (1 + t);
    for (int k = 1; k <= 20; ++k) {
      const double hz = k * 1150.0;
      const auto z1 = std::polar(1.0, -2.0 * M_PI * hz / fs);
      const auto expected = z1 * (eta + z1) / (1.0 + eta * z1);
      EXPECT_NEAR(std::abs(responseAt(h, hz, fs)), 1.0, 1e-9) << delay << " " << hz;
      EXPECT_NEAR(std::abs(responseAt(h, hz, fs) - expected), 0.0, 1e-9) << delay << " " << hz;
    }
  }
}

TEST(SampleDelayFilters, FractionalReadIsTheFourPointCubic) {
  // A linear ramp is reproduced exactly by the cubic: feedback 0 delays it by D.
  FilterRig<CombFilter2> rig(48000, 64, rampSample, {constantSignal(7.25)});
  setReal(*rig.filter, 0, 0.0);
  const auto y = rig.renderOutputs(256);
  for (size_t n = 20; n < y.size(); ++n) EXPECT_NEAR(y[n], rampSample(int64_t(n)) - 7.25, 1e-12);
}

TEST(SampleDelayFilters, LongDelayGrowsTheRingOffTheProcessingThread) {
  const double delay = 140000.0;
  FilterRig<AllpassFilter2> rig(48000, 256, rampSample, {constantSignal(delay)});
  auto y = rig.renderOutputs(512);
  EXPECT_EQ(rig.filter->bufferSize(), DelayBuffer::kInitialSize);  // asked for, not grown
  EXPECT_EQ(y[511], 0.0);
  rig.context.tickIdle();  // prepares the larger ring
  y = rig.renderOutputs(256);  // the next block takes it: silent
  EXPECT_EQ(rig.filter->bufferSize(), 262144u);
  for (double v : y) EXPECT_EQ(v, 0.0);
  // From then on the full delay: the first sample written into the new ring
  // comes out D + 1 samples later.
  const int64_t grownAt = 512;
  y = rig.renderOutputs(size_t(delay) + 1024);
  const int64_t base = 768;
  for (int64_t n = base; n < base + int64_t(y.size()); n += 97) {
    const int64_t src = n - int64_t(delay) - 1;
    EXPECT_EQ(y[size_t(n - base)], src >= grownAt ? rampSample(src) : 0.0) << n;
  }
}

TEST(SampleDelayFilters, HeldDelayStaysInsideTheOldRing) {
  // Comb Filter 2 at feedback 0 with a delay longer than the ring, no idle tick: the
  // output is the input delayed by the longest delay the ring holds.
  FilterRig<CombFilter2> rig(48000, 4096, rampSample, {constantSignal(1e7)});
  setReal(*rig.filter, 0, 0.0);
  const int64_t held = int64_t(DelayBuffer::kInitialSize) - 2;
  const auto y = rig.renderOutputs(size_t(held) + 4096);
  EXPECT_EQ(y[size_t(held) - 1], 0.0);
  EXPECT_EQ(y[size_t(held)], rampSample(0));
  EXPECT_EQ(y[size_t(held) + 100], rampSample(100));
  // Huge and infinite delays grow to a bounded ring.
  rig.context.tickIdle();
  rig.renderOutputs(4096);
  EXPECT_EQ(rig.filter->bufferSize(), 8388608u);
}

TEST(SampleDelayFilters, NotANumberDelayCountsAsOneSample) {
  const double nan = std::nan("");
  FilterRig<CombFilter2> comb(48000, 64, rampSample, {constantSignal(nan), constantSignal(nan)});
  setReal(*comb.filter, 0, 0.0);
  FilterRig<AllpassFilter2> allpass(48000, 64, rampSample, {constantSignal(nan)});
  const auto c = comb.renderOutputs(128);
  const auto a = allpass.renderOutputs(128);
  for (int64_t n = 2; n < 128; ++n) {
    EXPECT_EQ(c[size_t(n)], rampSample(n - 1)) << n;
    EXPECT_EQ(a[size_t(n)], rampSample(n - 2)) << n;
  }
  FilterRig<AllpassFilter2> inf(48000, 64, rampSample,
                                {constantSignal(std::numeric_limits<double>::infinity())});
  for (double v : inf.renderOutputs(128)) EXPECT_TRUE(std::isfinite(v));
}

TEST(SampleDelayFilters, RingIsKeptThroughStopAndZeroedAtStart) {
  FilterRig<CombFilter2> rig(48000, 64, rampSample, {constantSignal(100.0)});
  setReal(*rig.filter, 0, 0.5);
  rig.renderOutputs(512);
  rig.filter->stop();
  EXPECT_EQ(rig.filter->bufferSize(), DelayBuffer::kInitialSize);
  // Processing between stop and start still has its ring.
  rig.renderOutputs(64);
  rig.filter->start();
  const auto y = rig.renderOutputs(164);
  for (size_t n = 0; n < 100; ++n) EXPECT_EQ(y[n], 0.0) << n;
  EXPECT_EQ(y[100], rampSample(576));
}

TEST(DelayFilterOneValue, OneValueStepEqualsBlockPath) {
  expectOneValueMatchesBlocks<AllpassFilter>("allpass 3 ms", {3.0}, [](AllpassFilter& m) {
    setReal(m, 0, 0.7);
  });
  expectOneValueMatchesBlocks<CombFilter>("comb 2.5 ms", {2.5}, [](CombFilter& m) {
    setReal(m, 0, 0.8);
    setReal(m, 1, 0.3);
  });
  expectOneValueMatchesBlocks<AllpassFilter2>("allpass 2", {17.4}, {});
  expectOneValueMatchesBlocks<AllpassFilter2>("allpass 2 negative", {-0.8}, {});
  expectOneValueMatchesBlocks<CombFilter2>("comb 2", {23.6, 5000.0},
                                           [](CombFilter2& m) { setReal(m, 0, 0.9); });
}

}  // namespace
}  // namespace korvane::testing
