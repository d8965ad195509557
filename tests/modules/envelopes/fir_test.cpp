// FIR: the "Zeroes" texts as the module reads them, impulse responses, "Gain", the one-value
// step, stopping, the tap cap, the OSC command and the taps after a save and reload.

#include <cmath>
#include <random>

#include "tests/modules/envelopes/fir_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "runtime/text.h"
#include "tests/support/test_env.h"

namespace korvane::filetest {
namespace {

// Each test makes a FIR fed by a signal source, types a list with typeZeroes and compares rendered
// samples with values worked out from the taps. The tests run on the instance's GUI thread, so a
// typed list is in force by the next statement, with no wait for idle. The source keeps its place
// between renders, so a test that needs the signal from its start sets the position back to 0
// first. A list with no usable item leaves one tap of 0.0, which is silence with no latency.
struct ZeroesCase {
  const char* what;
  const char* text;
  std::vector<double> taps;
  // Half the order, (taps - 1) / 2: three taps give 1.0, two give 0.5 and a single tap gives 0.
  double latency;
};

TEST_F(FIRBoardTest, ZeroesTextsGiveTapsLatencyAndImpulseResponse) {
  const std::vector<ZeroesCase> cases = {
      {"empty text: one rejected token", "", {0.0}, 0.0},
      {"three taps", "0.25,0.5,0.25", {0.25, 0.5, 0.25}, 1.0},
      {"empty item skipped", "1,,2", {1.0, 2.0}, 0.5},
      {"blank before a comma rejects the item", "0.5 ,0.5", {0.5}, 0.0},
      {"trailing blank of the whole text stripped", "0.25,0.5,0.25 ", {0.25, 0.5, 0.25}, 1.0},
      {"trailing comma adds no token", "1,2,", {1.0, 2.0}, 0.5},
      {"leading blanks of an item accepted", " 1, -2", {1.0, -2.0}, 0.5},
      {"comma-free text is one token", "0.75", {0.75}, 0.0},
      {"word skipped", "x,3", {3.0}, 0.0},
      {"only separators", ",,,", {0.0}, 0.0},
  };
  // One module goes through all the cases, so each list must replace the one before it completely,
  // also when it is shorter.
  FIR& fir = makeFIR(impulseAt(0));
  for (const ZeroesCase& c : cases) {
    SCOPED_TRACE(c.what);
    typeZeroes(fir, c.text);  // applied at once: the test runs on the instance's GUI thread
    const std::vector<double> taps = fir.taps();
    // Stops the test on a wrong count, since the loop below indexes c.taps by the module's own tap
    // count.
    ASSERT_EQ(taps.size(), c.taps.size());
    for (size_t k = 0; k < taps.size(); ++k) EXPECT_DOUBLE_EQ(taps[k], c.taps[k]) << "tap " << k;
    EXPECT_EQ(fir.order(), c.taps.size() - 1);
    // A new list restarts the history: the impulse goes in again from sample 0.
    source->position = 0;
    std::vector<double> latency;
    // Eight samples outlast the longest list here (three taps), so the loop also checks that the
    // response is zero after the last tap.
    const std::vector<double> out = render(fir, 8, &latency);
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_DOUBLE_EQ(out[i], i < c.taps.size() ? c.taps[i] : 0.0) << "sample " << i;
      EXPECT_DOUBLE_EQ(latency[i], c.latency) << "sample " << i;
    }
  }
}

TEST_F(FIRBoardTest, GainDividesTheInput) {
  const struct {
    // The factor is 1 / gain: a gain of 2 turns the first tap's 0.25 into 0.125.
    double gain, factor;
  } cases[] = {{1.0, 1.0}, {2.0, 0.5}, {double(0.1f), 1.0 / double(0.1f)}, {500.0, 1.0 / 500.0}};
  FIR& fir = makeFIR(impulseAt(0));
  typeZeroes(fir, "0.25,0.5,0.25");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gain);
    setGain(fir, c.gain);
    // A gain change brings no new list to restart the history, so stop() clears what the previous
    // round left before the impulse is fed again.
    fir.stop();
    source->position = 0;
    const std::vector<double> out = render(fir, 4);
    EXPECT_DOUBLE_EQ(out[0], 0.25 * c.factor);
    EXPECT_DOUBLE_EQ(out[1], 0.5 * c.factor);
    EXPECT_DOUBLE_EQ(out[2], 0.25 * c.factor);
    EXPECT_DOUBLE_EQ(out[3], 0.0);
  }
}

// Direct convolution of a random signal, with and without the even taps left out (half-band
// lists), across block ends.
TEST_F(FIRBoardTest, LongListsEqualTheDirectConvolution) {
  // The fixed seed keeps the signal and the taps the same from run to run, so a failing sample can
  // be found again.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> signal(700);
  for (double& v : signal) v = uniform(random);
  FIR& fir = makeFIR([&signal](int64_t i) { return i < int64_t(signal.size()) ? signal[i] : 0.0; });
  for (const bool halfBand : {false, true}) {
    SCOPED_TRACE(halfBand ? "half-band" : "full");
    std::vector<double> taps(101);
    std::string text;
    for (size_t k = 0; k < taps.size(); ++k) {
      // The half-band list zeroes the even taps 2 to 98 but keeps both ends, 0 and 100, so 52 of
      // the 101 taps stay random.
      taps[k] = (halfBand && k % 2 == 0 && k != 0 && k != 100) ? 0.0 : uniform(random);
      text += (k ? "," : "") + fixedPointText(taps[k]);
      // Reads the tap back from its own text, so the expected sum uses the number that was typed
      // and not the random value before it was rounded to text.
      KStringToDouble(fixedPointText(taps[k]), taps[k]);
    }
    typeZeroes(fir, text);
    EXPECT_EQ(fir.skipsEvenTaps(), halfBand);
    source->position = 0;
    const std::vector<double> out = render(fir, signal.size());
    for (size_t n = 0; n < out.size(); ++n) {
      double expected = 0.0;
      // The bound k <= n treats the signal before sample 0 as silence and keeps the unsigned n - k
      // from wrapping: sample 2 sums taps 0 to 2 only.
      for (size_t k = 0; k < taps.size() && k <= n; ++k) expected += taps[k] * signal[n - k];
      ASSERT_NEAR(out[n], expected, 1e-12) << "sample " << n;
    }
  }
}

// The control-rate evaluation as a one-sample group runs it: lock, one value, unlock.
TEST_F(FIRBoardTest, OneValueStepGivesTheBlockSamples) {
  std::vector<double> signal = {1.0, -0.5, 0.25, 2.0, 0.0, 0.0, 1.5, -1.0, 0.0, 0.0};
  auto feed = [&signal](int64_t i) { return i < int64_t(signal.size()) ? signal[i] : 0.0; };
  FIR& block = makeFIR(feed);
  typeZeroes(block, "0.5,0.25,0,-0.125");
  setGain(block, 2.0);
  const std::vector<double> expected = render(block, signal.size());

  // Made directly rather than by makeFIR, so it needs its own init; its input comes from feed
  // through oneValueOutputs, not from the board's source.
  FIR one;
  ASSERT_TRUE(one.init(instance.get(), dsp()));
  typeZeroes(one, "0.5,0.25,0,-0.125");
  setGain(one, 2.0);
  const auto steps = oneValueOutputs(one, feed, signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    EXPECT_DOUBLE_EQ(steps[i][0], expected[i]) << "sample " << i;
    // Four taps, the zero one counted, give (4 - 1) / 2 = 1.5 on every step.
    EXPECT_DOUBLE_EQ(steps[i][1], 1.5);
  }
}

TEST_F(FIRBoardTest, StopSilencesTheHistory) {
  // The impulse enters on the last sample of the first block; a delay of two taps would show it
  // on sample 1 of the next block.
  FIR& fir = makeFIR(impulseAt(int64_t(kGroupBlockSize) - 1));
  typeZeroes(fir, "0,0,1");
  render(fir, kGroupBlockSize);
  fir.stop();
  // The source is not set back, so this block follows straight on and its input is all zeros: a
  // non-zero sample could only come from the old history.
  const std::vector<double> next = render(fir, kGroupBlockSize);
  for (double v : next) ASSERT_EQ(v, 0.0);
}

TEST_F(FIRBoardTest, MoreTapsThanTheOrderHoldsAreCutWithAnErrorLine) {
  FIR& fir = makeFIR(impulseAt(0));
  std::string text;
  text.reserve(140000);
  // Makes 65545 items, a "1" and then 65544 times ",0", which is 131089 characters and fits the
  // reserve above.
  for (uint32_t k = 0; k < FIR::kMaxTaps + 10; ++k) text += k == 0 ? "1" : ",0";
  // Capturing starts before the list is typed, because the error line is written while it is
  // applied.
  testenv::CapturedLog log;
  typeZeroes(fir, text);
  EXPECT_EQ(fir.order(), FIR::kMaxTaps - 1);
  EXPECT_EQ(fir.taps().size(), size_t(FIR::kMaxTaps));
  EXPECT_NE(log.text().find("65545 zeroes, more than 65535; the first 65535 are used"),
            std::string::npos)
      << log.text();
  std::vector<double> latency;
  // The kept first tap passes the impulse at sample 0. This render also fills latency, which the
  // next line reads: 65534 / 2 = 32767.
  EXPECT_EQ(render(fir, 2, &latency)[0], 1.0);
  EXPECT_EQ(latency[0], double(FIR::kMaxTaps - 1) / 2.0);
}

TEST_F(FIRBoardTest, ListIsLoggedWhenApplied) {
  FIR& fir = makeFIR(impulseAt(0));
  fir.setName("Smoother");
  testenv::CapturedLog log;
  typeZeroes(fir, "0.25,,0.5,0,0.25");  // c[2] = 0: the even taps may be left out
  // The token count includes the empty item, the table does not: five tokens give four zeroes.
  EXPECT_NE(log.text().find("Smoother num tokens:5"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("Smoother, new table of 4 zeroes. EvenZeros opt:1"),
            std::string::npos)
      << log.text();
}

TEST_F(FIRBoardTest, OSCCommandSetsOrEmptiesTheList) {
  FIR& fir = makeFIR(impulseAt(0));
  std::vector<std::string> names;
  fir.listOSCCommands(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "zeroes_set"), names.end());
  std::string help;
  EXPECT_TRUE(fir.getOSCCommandHelp("zeroes_set", help));
  EXPECT_EQ(help, "Set the list of zeroes:\n[string]");

  OSCCommandArgument text;
  text.kind = OSCCommandArgument::kString;
  text.stringValue = "0.5,0.5";
  fir.executeOSCCommand("/board/FIR/zeroes_set", {text});
  EXPECT_EQ(fir.taps(), (std::vector<double>{0.5, 0.5}));
  OSCCommandArgument number;
  number.kind = OSCCommandArgument::kFloat;
  number.floatValue = 3.0f;
  // An argument that is not a string empties the text, which leaves the single zero tap of an
  // empty list and not a tap of 3.
  fir.executeOSCCommand("/board/FIR/zeroes_set", {number});
  EXPECT_EQ(fir.taps(), (std::vector<double>{0.0}));
  std::string zeroes;
  fir.getParameter(FIR::kZeroes)->getValue(zeroes);
  EXPECT_EQ(zeroes, "");
}

TEST_F(FIRBoardTest, FlagsAndParametersAreTheKinds) {
  FIR& fir = makeFIR(impulseAt(0));
  EXPECT_TRUE(fir.hasFlags(kFlagCombined));
  EXPECT_FALSE(fir.hasFlags(kFlagRandomize));
  EXPECT_EQ(fir.getPorts(kSideOutput)[0].name, "Filtered output");
  EXPECT_EQ(fir.getPorts(kSideOutput)[1].name, "Latency (samples)");
  EXPECT_EQ(fir.getParameter(FIR::kIntendedRate)->getChoices().size(), 17u);
  // The limit is the float 0.1 widened to double, about 0.1000000015, so comparing with the double
  // 0.1 would fail.
  EXPECT_EQ(fir.getParameter(FIR::kGain)->getMin(), double(0.1f));
  EXPECT_TRUE(fir.getParameter(FIR::kZeroes)->isSecondExposed());
}

// The taps come back from the board file: loading applies every parameter, which posts the
// named command to the GUI thread.
TEST_F(FIRBoardTest, TapsAndGainComeBackFromTheBoardFile) {
  FIR& fir = makeFIR(impulseAt(0));
  typeZeroes(fir, "0.25,0.5,0.25");
  setGain(fir, 2.0);
  const std::string text = saveText(root);
  ZimbleGroup* loaded = loadText(text);
  ASSERT_NE(loaded, nullptr);
  FIR* again = nullptr;
  // Finds the reloaded module by its type, which is enough because the board was saved with a
  // single FIR.
  for (const auto& [uid, child] : loaded->getChildren()) {
    if (auto* f = dynamic_cast<FIR*>(child)) again = f;
  }
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->taps(), (std::vector<double>{0.25, 0.5, 0.25}));
  double gain = 0.0;
  again->getParameter(FIR::kGain)->getValue(gain);
  EXPECT_EQ(gain, 2.0);
}

TEST_F(ModuleRoundTrip, FIRKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindFIRKinds(); }));
}

}  // namespace
}  // namespace korvane::filetest
