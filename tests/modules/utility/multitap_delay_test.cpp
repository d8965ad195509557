// Multi-tap Delay: ring lengths from size and rate, the taps and their six kernels, the bounds on
// tap delays, both clear modes, resizing on the idle tick, the OSC commands, the one-value step,
// the catalogue binding and the board-file round trip.

#include <cmath>
#include <limits>
#include <random>

#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/utility/multitap_delay_test_support.h"

namespace korvane::filetest {
namespace {

// OSC arguments as the OSC server hands them over.
OSCCommandArgument multitapArgument(int32_t kind, int32_t i, float f, const char* text) {
  // All fields are filled whatever the kind, so the unused ones hold 0 or an empty text rather
  // than leftovers; kind alone tells the receiver which one to read.
  return {.kind = kind, .intValue = i, .floatValue = f, .stringValue = text};
}
OSCCommandArgument multitapInt(int32_t v) {
  return multitapArgument(OSCCommandArgument::kInt, v, 0, "");
}
OSCCommandArgument multitapFloat(float v) {
  return multitapArgument(OSCCommandArgument::kFloat, 0, v, "");
}
OSCCommandArgument multitapText(const char* v) {
  return multitapArgument(OSCCommandArgument::kString, 0, 0, v);
}

// The input: sample i is i + 1, so a delay of d gives n + 1 - d at sample n once n >= d.
double multitapRamp(int64_t i) { return double(i + 1); }

// Fixes the port order, names and defaults of a fresh delay: 5000 ms, choice 2 (linear), clearing
// left to the idle tick. The other tests connect and pull by these port positions, so a reordered
// port would break them too.
TEST_F(MultitapBoardTest, KindPortsParametersAndFlags) {
  MultitapDelay& d = makeDelay({});
  EXPECT_EQ(d.getTypeName(), "Multi-tap Delay");
  const std::vector<PortDescriptor>& in = d.getPorts(kSideInput);
  const std::vector<PortDescriptor>& out = d.getPorts(kSideOutput);
  ASSERT_EQ(in.size(), 6u);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(in[0].name, "Audio Input");
  EXPECT_EQ(in[1].name, "Delay for Tap 1 in samples");
  EXPECT_EQ(in[4].name, "Delay for Tap 4 in samples");
  EXPECT_EQ(in[5].name, "Clear Contents Trigger");
  EXPECT_EQ(out[0].name, "Tap 1 Output");
  EXPECT_EQ(out[3].name, "Tap 4 Output");
  EXPECT_EQ(sizeMs(d), 5000.0);
  EXPECT_EQ(d.getParameter(MultitapDelay::kSizeMs)->getName(), "Size in ms");
  const Parameter* choice = d.getParameter(MultitapDelay::kInterpolation);
  ASSERT_EQ(choice->getChoices().size(), 6u);
  EXPECT_EQ(choice->getChoices()[2], "2-point linear");
  EXPECT_EQ(choice->getChoices()[5], "6-point spline");
  // Starts at a value no choice has, so a getValue that writes nothing fails the check below;
  // immediate starts at true, the opposite of its default, for the same reason.
  double chosen = -1;
  choice->getValue(chosen);
  EXPECT_EQ(chosen, 2.0);
  bool immediate = true;
  d.getParameter(MultitapDelay::kImmediateClear)->getValue(immediate);
  EXPECT_FALSE(immediate);
  EXPECT_FALSE(d.hasFlags(kFlagRandomize));
  EXPECT_TRUE(d.hasFlags(kFlagCombined | kFlagPresets | kFlagModes));
}

// Length is the size in samples at the board's rate, raised to a power of two so that positions
// can wrap with a mask. At 44.1 kHz, 1000 ms is 44100 samples; 32768 is too short, so the ring
// gets 65536. The table runs from the smallest accepted size, 1 ms, to the largest, 120000 ms.
TEST_F(MultitapBoardTest, RingLengthIsThePowerOfTwoAboveTheSize) {
  struct Case {
    double ms;
    uint64_t length;
  } cases[] = {
      {5000, 262144},    // 220500 samples
      {1000, 65536},     // 44100
      {2000, 131072},    // 88200
      {1, 64},           // 44
      {120000, 8388608}  // 5292000
  };
  MultitapDelay& d = makeDelay({});
  EXPECT_EQ(d.ringLength(), 262144u) << "the first resize happens at init";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    setAndAnnounce(d, MultitapDelay::kSizeMs, c.ms);
    // Announcing the parameter only marks the resize; the ring is replaced by the idle tick, which
    // also takes the mark away.
    EXPECT_TRUE(d.resizePending());
    idleTick();
    EXPECT_FALSE(d.resizePending());
    EXPECT_EQ(d.ringLength(), c.length);
    EXPECT_EQ(d.appliedSizeMs(), int32_t(c.ms));
  }
  // The rate comes from the DSP configuration: 96 kHz gives 480000 samples for 5000 ms.
  DSPInfo fast(96000, 64, 1024, 4, 0, false);
  // Set up directly instead of through makeDelay, so that it gets its own rate. Declared after the
  // configuration it is given, it is destroyed before it.
  MultitapDelay alone;
  ASSERT_TRUE(alone.init(instance.get(), &fast));
  EXPECT_EQ(alone.ringLength(), 524288u);
}

// A new size must not disturb blocks that run before the idle tick. Samples 0 to 255 go into the
// old ring, the size is announced, and sample 256 still reads sample 156 (value 157) from it. The
// resize does not copy old contents: the next block starts at sample 320, so a delay of 100 gives
// zeros for 100 samples and then the value 321.
TEST_F(MultitapBoardTest, SizeChangeKeepsTheOldRingUntilTheIdleTick) {
  MultitapFeed feed;
  feed.delays[0] = MultitapFeed::constant(100);
  MultitapDelay& d = makeDelay(feed);
  renderTaps(d, 256);
  setAndAnnounce(d, MultitapDelay::kSizeMs, 2000);
  // Still the old ring, with its contents.
  MultitapTaps y = renderTaps(d, 64);
  EXPECT_EQ(y[0][0], multitapRamp(256 - 100));
  EXPECT_EQ(d.ringLength(), 262144u);
  idleTick();
  EXPECT_EQ(d.ringLength(), 131072u);
  // The new ring is silent until new input reaches the tap.
  y = renderTaps(d, 128);
  for (size_t n = 0; n < 100; ++n) ASSERT_EQ(y[0][n], 0.0) << n;
  EXPECT_EQ(y[0][100], multitapRamp(320));
}

// The accepted range is 1 to 120000 ms. A value outside it is replaced in the parameter by the
// last applied size, with no resize left waiting.
TEST_F(MultitapBoardTest, SizeOutsideTheRangeIsSetBackAndKeepsTheRing) {
  MultitapFeed feed;
  feed.delays[0] = MultitapFeed::constant(10);
  MultitapDelay& d = makeDelay(feed);
  setAndAnnounce(d, MultitapDelay::kSizeMs, 1000);
  idleTick();
  renderTaps(d, 64);
  for (double bad : {0.0, 120001.0, -5.0}) {
    SCOPED_TRACE(bad);
    setAndAnnounce(d, MultitapDelay::kSizeMs, bad);
    idleTick();
    EXPECT_EQ(sizeMs(d), 1000.0);
    EXPECT_EQ(d.ringLength(), 65536u);
    EXPECT_FALSE(d.resizePending());
  }
  // The contents went on: the tap reads what was written before the refusals.
  const MultitapTaps y = renderTaps(d, 1);
  EXPECT_EQ(y[0][0], multitapRamp(64 - 10));
}

// Each case looks at sample 200, where the ramp is 201, so a delay of d should give 201 - d:
// truncating 2.7 leaves 2 and reads 199, and linear 1.5 gives the mean of 200 and 199. Delays that
// are negative, not finite or far beyond the ring give 0 instead of reading some wrapped position.
TEST_F(MultitapBoardTest, TapsReadTheirDelays) {
  struct Case {
    const char* what;
    int32_t choice;
    double delay;
    double expected;  // tap 3 at sample 200 of the ramp
    // The 6-point kernel scales by a single-precision 1/24, which is about 3e-8 too large relative
    // to the exact value. On a ramp with fraction 0.75 the result is off by about 2.2e-8, inside
    // the 1e-7 allowed.
    bool nearRamp;    // within 1e-7 (the 6-point 1/24 is single precision)
  } cases[] = {
      {"delay 0 is the input", MultitapDelay::kTruncation, 0, multitapRamp(200), false},
      {"delay 0 with the linear kernel", MultitapDelay::kLinear, 0, multitapRamp(200), false},
      {"delay 0 with the 4-point spline", MultitapDelay::kSpline4, 0, multitapRamp(200), false},
      {"delay 0 with the hermite", MultitapDelay::kHermite4, 0, multitapRamp(200), false},
      {"delay 0 with the 6-point spline", MultitapDelay::kSpline6, 0, multitapRamp(200), false},
      {"1.5 linear is the mean of one and two old", MultitapDelay::kLinear, 1.5,
       (multitapRamp(199) + multitapRamp(198)) / 2, false},
      {"2.7 truncated", MultitapDelay::kTruncation, 2.7, multitapRamp(198), false},
      {"2.7 rounding reads as truncation", MultitapDelay::kRounding, 2.7, multitapRamp(198), false},
      {"4-point spline on a ramp", MultitapDelay::kSpline4, 3.25, 201 - 3.25, true},
      {"hermite on a ramp", MultitapDelay::kHermite4, 3.25, 201 - 3.25, true},
      {"6-point spline on a ramp", MultitapDelay::kSpline6, 4.75, 201 - 4.75, true},
      {"negative delay", MultitapDelay::kTruncation, -1, 0, false},
      {"small negative delay", MultitapDelay::kLinear, -0.25, 0, false},
      {"very negative delay", MultitapDelay::kSpline6, -1e12, 0, false},
      {"not a number", MultitapDelay::kLinear, std::numeric_limits<double>::quiet_NaN(), 0, false},
      {"infinite", MultitapDelay::kTruncation, std::numeric_limits<double>::infinity(), 0, false},
      {"beyond 32 bits", MultitapDelay::kLinear, 1e10, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultitapFeed feed;
    feed.audio = multitapRamp;
    feed.delays[2] = MultitapFeed::constant(c.delay);
    // Only tap 3 gets the delay under test. Tap 2 at delay 1 and tap 1, left at its default, are
    // checked at the end, so a refused delay that silenced or shifted its neighbours would show.
    feed.delays[1] = MultitapFeed::constant(1);  // the other taps go on by themselves
    MultitapDelay& d = makeDelay(feed);
    setChoice(d, c.choice);
    const MultitapTaps y = renderTaps(d, 256);
    if (c.nearRamp)
      EXPECT_NEAR(y[2][200], c.expected, 1e-7);
    else
      EXPECT_EQ(y[2][200], c.expected);
    EXPECT_EQ(y[1][200], multitapRamp(199));
    EXPECT_EQ(y[0][200], multitapRamp(200));
  }
}

// At the ring's end (64 samples for 1 ms): up to L + reach reads the wrapped ring, beyond is 0.
TEST_F(MultitapBoardTest, DelaysAroundTheRingLengthWrapOrGiveZero) {
  // The limit is the ring length plus the slots a kernel reads past the delay: 0 for truncation, 1
  // for linear. With 64 slots, truncation accepts 64, which wraps to slot 0, the current sample,
  // and refuses 65; linear accepts 65, which wraps to one sample old, and refuses 66.
  struct Case {
    const char* what;
    int32_t choice;
    double delay;
    int64_t lag;  // -1: zero
  } cases[] = {
      {"L truncated reads the current sample", MultitapDelay::kTruncation, 64, 0},
      {"L + 1 truncated is beyond the reach", MultitapDelay::kTruncation, 65, -1},
      {"L + 1 linear reads the wrapped ring", MultitapDelay::kLinear, 65, 1},
      {"L + 2 linear is beyond the reach", MultitapDelay::kLinear, 66, -1},
      {"L - 1 is the oldest sample", MultitapDelay::kTruncation, 63, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultitapFeed feed;
    feed.delays[0] = MultitapFeed::constant(c.delay);
    MultitapDelay& d = makeDelay(feed);
    setAndAnnounce(d, MultitapDelay::kSizeMs, 1);
    idleTick();
    // By sample 200 a ring of 64 has been overwritten three times, so the expected values come
    // from wrapped positions and not from a part still empty.
    ASSERT_EQ(d.ringLength(), 64u);
    setChoice(d, c.choice);
    const MultitapTaps y = renderTaps(d, 256);
    EXPECT_EQ(y[0][200], c.lag < 0 ? 0.0 : multitapRamp(200 - c.lag));
  }
}

// Both choices are fed the same random signal and delays and must agree bit for bit. The seed is
// fixed, so a failure can be repeated.
TEST_F(MultitapBoardTest, RoundingGivesExactlyTheOutputOfTruncation) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0), delay(0.0, 40.0);
  std::vector<double> audio(1024), delays(1024);
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = value(random), delays[i] = delay(random);
  MultitapTaps results[2];
  for (int32_t choice : {MultitapDelay::kTruncation, MultitapDelay::kRounding}) {
    MultitapFeed feed;
    feed.audio = [&](int64_t i) { return audio[size_t(i) % audio.size()]; };
    for (auto& tap : feed.delays)
      tap = [&](int64_t i) { return delays[size_t(i) % delays.size()]; };
    MultitapDelay& d = makeDelay(feed);
    setChoice(d, choice);
    // The signal and delays are looked up by sample number, so both runs must start at 0 to see
    // the same series.
    stamp = 0;
    // The two choices have the values 0 and 1 and serve directly as indices here.
    results[choice] = renderTaps(d, 1024);
  }
  EXPECT_EQ(results[0], results[1]);
  // 2.7 reads two steps old in both.
  EXPECT_EQ(results[1][0][100], audio[100 - size_t(delays[100])]);
}

// The kernels evaluate their expressions term for term (exactly, not just nearly).
TEST(MultitapKernelTest, KernelsEvaluateTheirFormulas) {
  // Calls readTap directly on a small ring, without a module. The comparison is exact, so
  // regrouping the terms of a kernel can fail here even when the algebra is the same, because the
  // rounding differs.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  double ring[16];
  for (double& v : ring) v = value(random);
  // Older samples lie at higher positions, so the tap is at 9 + 4 = 13 and x(1) is one sample
  // older. x(3) falls on 16 and wraps to 0, which makes the 6-point kernel cross the ring's end.
  const uint32_t mask = 15, written = 9, d = 4;
  auto x = [&](int j) { return ring[(written + d + uint32_t(j)) & mask]; };
  for (double f : {0.0, 0.1, 0.37, 0.5, 0.93}) {
    SCOPED_TRACE(f);
    const double xm2 = x(-2), xm1 = x(-1), x0 = x(0), x1 = x(1), x2 = x(2), x3 = x(3);
    const double c1 = x1 - xm1, c2 = x1 - 2 * x0 + xm1, c3 = 9 * (x1 - x0) + 3 * (xm1 - x2),
                 c4 = 15 * (x0 - x1) + 5 * (x2 - xm1), c5 = 6 * (x1 - x0) + 2 * (xm1 - x2);
    const double d1 = 16 * (x1 - xm1) + 2 * (xm2 - x2), d2 = 16 * (xm1 + x1) - xm2 - 30 * x0 - x2,
                 d3 = 39 * xm1 - 70 * x0 + 66 * x1 - 9 * xm2 - 33 * x2 + 7 * x3,
                 d4 = 13 * xm2 - 64 * xm1 + 126 * x0 - 124 * x1 + 61 * x2 - 12 * x3,
                 d5 = 25 * (xm1 - x2) + 50 * (x1 - x0) + 5 * (x3 - xm2);
    // Ordered by choice number. The first two ignore f, so rounding stays on x0 even at 0.93,
    // where x1 is nearer. At f = 0 every entry comes down to x0.
    const double expected[6] = {
        x0,
        x0,
        (1 - f) * x0 + f * x1,
        x0 + 0.5 * f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * c5)))),
        x0 + f * (0.5 * (x1 - xm1) + f * ((xm1 - 2.5 * x0 + 2 * x1 - 0.5 * x2) +
                                          f * (1.5 * (x0 - x1) + 0.5 * (x2 - xm1)))),
        x0 + 0.0416666679084301 * f * (d1 + f * (d2 + f * (d3 + f * (d4 + f * d5)))),
    };
    for (int32_t choice = 0; choice < 6; ++choice)
      EXPECT_EQ(MultitapDelay::readTap(choice, ring, mask, written, d, f), expected[choice])
          << "choice " << choice;
  }
  // The reach is the highest slot past the delay that a kernel reads: none for x0 alone, x1 for
  // linear, x2 for the hermite, x3 for the 6-point spline. It sets how far a delay may exceed the
  // ring length, so it must grow with any kernel that reads further.
  EXPECT_EQ(MultitapDelay::kernelReach(MultitapDelay::kRounding), 0u);
  EXPECT_EQ(MultitapDelay::kernelReach(MultitapDelay::kLinear), 1u);
  EXPECT_EQ(MultitapDelay::kernelReach(MultitapDelay::kHermite4), 2u);
  EXPECT_EQ(MultitapDelay::kernelReach(MultitapDelay::kSpline6), 3u);
}

// A trigger fires from 1.0 upward; 0.999 does not. In the waiting mode the audio side only marks
// the clear and goes silent, and the idle tick empties the ring. In the immediate mode the ring is
// emptied within the sample and nothing is left pending.
TEST_F(MultitapBoardTest, ClearTriggerWaitsForTheIdleTickUnlessImmediate) {
  for (bool immediate : {false, true}) {
    SCOPED_TRACE(immediate);
    MultitapFeed feed;
    feed.delays[0] = MultitapFeed::constant(10);
    feed.delays[1] = MultitapFeed::constant(0);
    feed.trigger = [](int64_t i) {
      if (i == 100) return 1.0;
      if (i == 50) return 0.999;  // not a trigger
      return 0.0;
    };
    MultitapDelay& d = makeDelay(feed);
    setImmediate(d, immediate);
    stamp = 0;
    MultitapTaps y = renderTaps(d, 192);
    EXPECT_EQ(y[0][99], multitapRamp(89));
    EXPECT_EQ(y[0][60], multitapRamp(50));
    if (!immediate) {
      // Silent from the trigger on, every tap, until the idle tick; the ring then starts empty.
      for (size_t n = 100; n < 192; ++n) ASSERT_TRUE(y[0][n] == 0.0 && y[1][n] == 0.0) << n;
      EXPECT_TRUE(d.clearPending());
      idleTick();
      EXPECT_FALSE(d.clearPending());
      y = renderTaps(d, 64);
      for (size_t n = 0; n < 10; ++n) ASSERT_EQ(y[0][n], 0.0) << n;
      // Input that arrived during the silence is not heard later. The first sample after the tick
      // is 192, so the tap at 10 gives 193 ten samples on, while the tap at 0 gives it at once.
      EXPECT_EQ(y[0][10], multitapRamp(192));
      EXPECT_EQ(y[1][0], multitapRamp(192));
    } else {
      // Emptied in the sample: the taps go on reading the zeros and the new input.
      for (size_t n = 100; n < 110; ++n) ASSERT_EQ(y[0][n], 0.0) << n;
      // The ring is emptied before sample 100 is written, so that sample survives: the tap at 0
      // gives 101 straight away and the tap at 10 gives it at sample 110.
      EXPECT_EQ(y[0][110], multitapRamp(100));
      EXPECT_EQ(y[1][100], multitapRamp(100));
      EXPECT_FALSE(d.clearPending());
    }
  }
}

// Ordered comparisons with NaN are false, so a plain "at least 1" condition would ignore it. The
// trigger counts it as firing, and rewriting the condition that way would change the behaviour.
TEST_F(MultitapBoardTest, NotANumberTriggerClears) {
  MultitapFeed feed;
  feed.delays[0] = MultitapFeed::constant(10);
  feed.trigger = [](int64_t i) {
    return i == 100 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
  };
  MultitapDelay& d = makeDelay(feed);
  const MultitapTaps y = renderTaps(d, 128);
  EXPECT_EQ(y[0][99], multitapRamp(89));
  EXPECT_EQ(y[0][100], 0.0);
  EXPECT_TRUE(d.clearPending());
}

TEST_F(MultitapBoardTest, OSCCommandsSetTheSizeAndClear) {
  MultitapFeed feed;
  feed.delays[0] = MultitapFeed::constant(10);
  MultitapDelay& d = makeDelay(feed);
  std::vector<std::string> names;
  d.listOSCCommands(names);
  // Counted from the end, so the check does not depend on how many commands are listed before
  // these two.
  EXPECT_EQ(names[names.size() - 2], "delay_size_set");
  EXPECT_EQ(names.back(), "delay_clear");
  std::string help;
  EXPECT_TRUE(d.getOSCCommandHelp("delay_size_set", help));
  EXPECT_EQ(help, "Set the delay line size in milliseconds :\n[float|int]");
  EXPECT_TRUE(d.getOSCCommandHelp("delay_clear", help));
  EXPECT_EQ(help, "Clear the delay line contents");
  EXPECT_FALSE(d.getOSCCommandHelp("delay_unknown", help));

  const std::string address = "/board/Multi-tap Delay/";
  // The cases build on each other and their order matters: the text case expects the 3000 set just
  // before it, and the last one expects nothing pending because the idle tick of the previous case
  // used up its resize. A text argument leaves the size alone yet still marks a resize; an empty
  // list does neither.
  struct Case {
    const char* what;
    std::vector<OSCCommandArgument> arguments;
    double size;
    bool pending;
  } cases[] = {
      {"an int", {multitapInt(3000)}, 3000, true},
      {"a float", {multitapFloat(1000.0f)}, 1000, true},
      {"a float of 3000", {multitapFloat(3000.0f)}, 3000, true},
      {"a text sets nothing but announces", {multitapText("2000")}, 3000, true},
      {"no argument does nothing", {}, 3000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.executeOSCCommand(address + "delay_size_set", c.arguments);
    EXPECT_EQ(sizeMs(d), c.size);
    EXPECT_EQ(d.resizePending(), c.pending);
    idleTick();
    EXPECT_EQ(d.appliedSizeMs(), int32_t(c.size));
  }
  // 3000 ms is just over 131072 samples, so the ring takes the next power of two.
  EXPECT_EQ(d.ringLength(), 262144u);  // 132300 samples

  // "delay_clear": on the next idle tick, or at once with immediate clearing.
  renderTaps(d, 64);
  d.executeOSCCommand(address + "delay_clear", {});
  EXPECT_TRUE(d.clearPending());
  EXPECT_EQ(renderTaps(d, 1)[0][0], 0.0);
  idleTick();
  EXPECT_FALSE(d.clearPending());
  renderTaps(d, 128);  // the ring refills
  // Rendering a single sample above still advanced a whole block of 64. The blocks so far cover 64
  // + 64 + 128 samples, so this one starts at 256 and the tap reads sample 246.
  EXPECT_EQ(renderTaps(d, 64)[0][0], multitapRamp(256 - 10));
  setImmediate(d, true);
  d.executeOSCCommand(address + "delay_clear", {});
  // With immediate clearing the command empties the ring before it returns, so there is no mark
  // for the idle tick to handle.
  EXPECT_FALSE(d.clearPending());
  const MultitapTaps y = renderTaps(d, 64);
  for (size_t n = 0; n < 10; ++n) ASSERT_EQ(y[0][n], 0.0) << n;
  EXPECT_EQ(y[0][10], multitapRamp(320));
}

// Runs the same feed once in blocks and once a sample at a time and expects identical output. The
// feed covers a still, a sliding and a jumping delay, one that turns negative at sample 150, and a
// trigger at 120. Clearing is immediate because the waiting mode would stay silent from the
// trigger on, with no idle tick in either run.
TEST_F(MultitapBoardTest, OneValueStepGivesTheBlockSamples) {
  MultitapFeed feed;
  feed.audio = [](int64_t i) { return std::sin(0.05 * double(i)) + 0.01 * double(i % 7); };
  feed.delays[0] = MultitapFeed::constant(0);
  feed.delays[1] = [](int64_t i) { return 3.0 + 0.013 * double(i); };
  feed.delays[2] = [](int64_t i) { return i % 3 == 0 ? 1.5 : 7.25; };
  feed.delays[3] = [](int64_t i) { return i < 150 ? 20.6 : -2.0; };
  feed.trigger = [](int64_t i) { return i == 120 ? 1.0 : 0.0; };
  for (int32_t choice : {MultitapDelay::kLinear, MultitapDelay::kSpline6}) {
    SCOPED_TRACE(choice);
    MultitapDelay& block = makeDelay(feed);
    setChoice(block, choice);
    setImmediate(block, true);
    stamp = 0;
    const MultitapTaps expected = renderTaps(block, 200);

    MultitapDelay one;
    ASSERT_TRUE(one.init(instance.get(), dsp()));
    setChoice(one, choice);
    setImmediate(one, true);
    std::vector<std::unique_ptr<Zimble>> sources;
    korvane::testing::SignalSource audio(feed.audio);
    ASSERT_TRUE(audio.init(instance.get(), dsp()));
    connectModules(audio, 0, one, 0);
    // Each source made for an input is handed to this callback, which must initialise it and takes
    // ownership of it, so that it lives as long as the samples are pulled.
    feedInputs(one, feed, [&](Zimble& m) {
      EXPECT_TRUE(m.init(instance.get(), dsp()));
      sources.emplace_back(&m);
    });
    for (size_t i = 0; i < 200; ++i) {
      double values[4] = {0, 0, 0, 0};
      one.lockForCycle();
      // One pull, with the stamp raised by one each time, computes all four taps although only the
      // first output is named. The results are read from outputValue, between this pull and the
      // next.
      one.pullEvents(&one.getPorts(kSideOutput)[0], int64_t(i), values, nullptr, nullptr);
      one.unlockAfterCycle();
      for (uint32_t k = 0; k < 4; ++k)
        ASSERT_EQ(one.outputValue(k), expected[k][i]) << "tap " << k << " sample " << i;
    }
  }
}

TEST_F(MultitapBoardTest, SizeAndChoicesComeBackFromTheBoardFile) {
  MultitapDelay& d = makeDelay({});
  setAndAnnounce(d, MultitapDelay::kSizeMs, 2000);
  setChoice(d, MultitapDelay::kHermite4);
  setImmediate(d, true);
  const std::string text = saveText(root);
  ZimbleGroup* loaded = loadText(text);
  // Stops the test here if the text did not load, since the loop below follows the pointer.
  ASSERT_NE(loaded, nullptr);
  MultitapDelay* again = nullptr;
  for (const auto& [uid, child] : loaded->getChildren()) {
    if (auto* m = dynamic_cast<MultitapDelay*>(child)) again = m;
  }
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ringLength(), 131072u);  // resized when the parameters were applied
  EXPECT_EQ(again->appliedSizeMs(), 2000);
  double choice = 0;
  again->getParameter(MultitapDelay::kInterpolation)->getValue(choice);
  EXPECT_EQ(choice, double(MultitapDelay::kHermite4));
}

// The whole list is compared, so a second row bound to the class fails just as a missing one does.
TEST(BindMultitapDelayTest, TheRowIsBoundToItsKind) {
  korvane::testing::useTemporarySettings();
  bindMultiTapDelayKinds();
  const std::vector<std::string> ids = korvane::testing::rowsOfClasses({"korvane::MultitapDelay"});
  EXPECT_EQ(ids, (std::vector<std::string>{MultitapDelay::kTypeId}));
  korvane::testing::expectEveryKindMadeAsItself(ids);
}

TEST_F(ModuleRoundTrip, MultitapDelayKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy([] { return bindMultiTapDelayKinds(); });
  // The round trip only covers the kinds it is given, so the count makes sure that the one kind is
  // really in the list.
  EXPECT_EQ(ids.size(), 1u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane::filetest
