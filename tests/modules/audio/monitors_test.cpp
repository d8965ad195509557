// The audio monitor, audio stats and audio value display on a running instance: texts and
// values as the idle ticks publish them.

#include "modules/audio/audio_monitors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/modules/audio/monitors_test_support.h"

namespace korvane::testing {
namespace {

// What the text parameter holds until a log is published. Tests compare the whole string, so the
// run of spaces and the newline count.
constexpr char kActivityHeader[] = "Tick          value\n";

std::string activityText(Zimble& m) {
  std::string text;
  m.getParameter(1)->getValue(text);
  return text;
}

// Starts from true so that a read which writes nothing cannot pass for a reset that has come back
// to false.
bool resetFlag(Zimble& m) {
  bool on = true;
  m.getParameter(2)->getValue(on);
  return on;
}

// The value of block k is k - 100 on every sample.
double blockRamp(int64_t i) { return double(i / 256) - 100.0; }

class AudioMonitorTest : public MonitorBoardTest {};

// Block k starts at sample k * 256 and carries the value k - 100. With one line per 16 blocks, the
// first line belongs to block 15 (3840 = 0xf00, value -85) and the tenth to block 159 (40704 =
// 0x9f00, value 59).
TEST_F(AudioMonitorTest, TenLinesSixteenBlocksApartArePublishedOnTheIdleTick) {
  auto& monitor = make<AudioMonitor>();
  feed(monitor, 0, blockRamp);
  EXPECT_EQ(monitor.tickInterval(), 16);  // 44100 Hz, 256 samples
  // Runs blocks 0 to 158, which gives nine lines; the single cycle further down adds block 159 and
  // with it the tenth.
  cycles(159);
  nonGuiIdle();
  EXPECT_EQ(activityText(monitor), kActivityHeader) << "published before the tenth line";
  cycles(1);
  nonGuiIdle();
  EXPECT_EQ(activityText(monitor),
            "Min: -100.000000 Max: +59.000000\n"
            "Tick          value\n"
            "0xf00 -85.000000\n"
            "0x1f00 -69.000000\n"
            "0x2f00 -53.000000\n"
            "0x3f00 -37.000000\n"
            "0x4f00 -21.000000\n"
            "0x5f00 -5.000000\n"
            "0x6f00 +11.000000\n"
            "0x7f00 +27.000000\n"
            "0x8f00 +43.000000\n"
            "0x9f00 +59.000000\n");
  // The next log starts afresh after the publication.
  cycles(160);
  nonGuiIdle();
  const std::string next = activityText(monitor);
  // Blocks 160 to 319 are covered here, yet the minimum is still block 0's -100: publishing
  // empties the log but keeps the bounds.
  EXPECT_EQ(next.substr(0, next.find('\n') + 1), "Min: -100.000000 Max: +219.000000\n");
  EXPECT_NE(next.find("\n0x13f00 +219.000000\n"), std::string::npos) << next;
  EXPECT_EQ(next.find("0x9f00"), std::string::npos) << next;
}

TEST_F(AudioMonitorTest, UnconnectedMutedOrBypassedShowsNothing) {
  auto& loose = make<AudioMonitor>();
  auto& muted = make<AudioMonitor>();
  auto& bypassed = make<AudioMonitor>();
  feed(muted, 0, blockRamp);
  feed(bypassed, 0, blockRamp);
  muted.setMode(kModeMute, false);
  bypassed.setMode(kModeBypass, false);
  // Forty blocks more than a full log needs, so a header on its own means nothing was logged, not
  // that the log is still filling.
  cycles(200);
  nonGuiIdle();
  for (AudioMonitor* m : {&loose, &muted, &bypassed}) EXPECT_EQ(activityText(*m), kActivityHeader);
}

// Both signals are constant, so minimum and maximum must agree. The -0.5 case would catch a
// maximum that starts at zero, since it would then show +0.000000.
TEST_F(AudioMonitorTest, SilenceShowsZeroBoundsAndNegativeSignalANegativeMaximum) {
  struct Case {
    double value;
    const char* line;
  };
  for (const Case& c : {Case{0.0, "Min: +0.000000 Max: +0.000000\n"},
                        Case{-0.5, "Min: -0.500000 Max: -0.500000\n"}}) {
    auto& monitor = make<AudioMonitor>();
    // Copied for the lambda to capture by value: the source holding it stays on the board after
    // the loop and its case list are gone.
    const double v = c.value;
    feed(monitor, 0, [v](int64_t) { return v; });
    cycles(160);
    nonGuiIdle();
    const std::string text = activityText(monitor);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.line);
    // Removes this case's monitor before the next is made; the `monitor` reference must not be
    // used after this.
    dropModules();
  }
}

// Printed in full with six decimals, 1e300 takes over 300 characters, so the texts have to be cut
// to a limit without losing the line structure.
TEST_F(AudioMonitorTest, HugeSamplesStayInsideTheTexts) {
  auto& monitor = make<AudioMonitor>();
  feed(monitor, 0, [](int64_t i) { return i % 2 ? -1e300 : 1e300; });
  cycles(160);
  nonGuiIdle();
  const std::string text = activityText(monitor);
  std::istringstream lines(text);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // The bounds line, the header and ten log lines. It is an assert because the checks below index
  // into the vector.
  ASSERT_EQ(all.size(), 12u) << text;
  for (const std::string& line : all) EXPECT_LE(line.size(), 126u) << line.substr(0, 40);
  EXPECT_EQ(all[0].rfind("Min: -1000000000", 0), 0u) << all[0].substr(0, 40);
  EXPECT_EQ(all[1], "Tick          value");
  EXPECT_EQ(all[2].rfind("0xf00 +1000000000", 0), 0u) << all[2].substr(0, 40);
}

TEST_F(AudioMonitorTest, ResetPublishesAtOnceAndComesBackFalse) {
  auto& monitor = make<AudioMonitor>();
  feed(monitor, 0, blockRamp);
  // Blocks 0 to 39, with lines from blocks 15 and 31.
  cycles(40);  // two lines
  Parameter* reset = monitor.getParameter(2);
  monitor.setParameterBool(reset, true);
  monitor.fireParameterUpdate(reset, true);
  // One block runs between the request and the idle tick. Block 40 is not due a line, so the log
  // still has two, and the bounds appear in their empty form.
  cycles(1);
  nonGuiIdle();
  EXPECT_EQ(activityText(monitor),
            "Min: +oo       Max: -oo      \n"
            "Tick          value\n"
            "0xf00 -85.000000\n"
            "0x1f00 -69.000000\n");
  EXPECT_FALSE(resetFlag(monitor));
}

TEST_F(AudioMonitorTest, FrozenLogStaysWhileTheBoundsFollow) {
  auto& monitor = make<AudioMonitor>();
  feed(monitor, 0, blockRamp);
  cycles(160);
  nonGuiIdle();
  const std::string first = activityText(monitor);
  Parameter* freeze = monitor.getParameter(0);
  monitor.setParameterBool(freeze, true);
  monitor.fireParameterUpdate(freeze, true);
  // Blocks 160 to 359: enough for a second full log at block 319 if the monitor were not frozen.
  cycles(200);
  nonGuiIdle();
  EXPECT_EQ(activityText(monitor), first) << "nothing new is published while frozen";
  Parameter* reset = monitor.getParameter(2);
  monitor.setParameterBool(reset, true);
  monitor.fireParameterUpdate(reset, true);
  cycles(1);
  nonGuiIdle();
  const std::string again = activityText(monitor);
  EXPECT_EQ(again.substr(0, again.find('\n') + 1), "Min: +oo       Max: -oo      \n");
  // Everything after the bounds line is compared, so the header and all ten lines must survive the
  // reset unchanged.
  EXPECT_EQ(again.substr(again.find('\n') + 1), first.substr(first.find('\n') + 1))
      << "the frozen log is kept";
}

class AudioMonitorLargeBlockTest : public MonitorBoardTest {
 protected:
  // Read by SetUp through a virtual call when the instance starts, so the size holds for the whole
  // test.
  int blockSizeForTest() const override { return 8192; }
};

// Here a single block is enough for a line, so ten cycles fill the log. Block k starts at k *
// 0x2000, which puts the last line at 9 * 0x2000 = 0x12000.
TEST_F(AudioMonitorLargeBlockTest, OneLineEveryBlockAt8192) {
  auto& monitor = make<AudioMonitor>();
  feed(monitor, 0, [](int64_t i) { return double(i / 8192); });
  cycles(10);
  nonGuiIdle();
  EXPECT_EQ(activityText(monitor),
            "Min: +0.000000 Max: +9.000000\n"
            "Tick          value\n"
            "0x0 +0.000000\n0x2000 +1.000000\n0x4000 +2.000000\n0x6000 +3.000000\n"
            "0x8000 +4.000000\n0xa000 +5.000000\n0xc000 +6.000000\n0xe000 +7.000000\n"
            "0x10000 +8.000000\n0x12000 +9.000000\n");
}

class AudioStatsTest : public MonitorBoardTest {};

double statOf(Zimble& m, int32_t id) {
  double v = 0.0;
  m.getParameter(id)->getValue(v);
  return v;
}

TEST_F(AudioStatsTest, ConstantBlocksAreReportedOnceAndAgainAfterStart) {
  auto& stats = make<AudioStats>();
  feed(stats, 0, [](int64_t) { return 0.25; });
  cycles(1);
  for (int32_t id = 0; id < 5; ++id) EXPECT_EQ(statOf(stats, id), 0.25) << id;
  // Values moved behind the module's back stay: an unchanged input is not reported again.
  for (int32_t id = 0; id < 5; ++id) stats.setParameterDouble(stats.getParameter(id), 7.0);
  cycles(5);
  for (int32_t id = 0; id < 5; ++id) EXPECT_EQ(statOf(stats, id), 7.0) << id;
  // Starting again makes the module forget the last input it reported, so the same 0.25 overwrites
  // the 7.0 values.
  stats.start();
  cycles(1);
  for (int32_t id = 0; id < 5; ++id) EXPECT_EQ(statOf(stats, id), 0.25) << id;
}

// Output 0 carries the input through; output k + 1 carries the value of parameter k, held over the
// whole block.
TEST_F(AudioStatsTest, PassthroughOutputsAndNaNBlocks) {
  auto& stats = make<AudioStats>(true);
  // Block k: sample j is k + j / 256, except NaN blocks from block 2 on.
  feed(stats, 0, [](int64_t i) {
    return i >= 512 ? std::numeric_limits<double>::quiet_NaN() : double(i / 256) + double(i % 256) / 256.0;
  });
  std::vector<std::vector<double>> outs(6);
  cycles(1, [&](int64_t stamp) {
    for (int o = 0; o < 6; ++o) {
      const double* b = pullBlock(stats, stamp, o);
      // Copied inside the cycle, so the checks afterwards do not depend on the module's buffer.
      outs[o].assign(b, b + block());
    }
  });
  // Block 0 rises from 0 to 255/256. Its mean is (0 + 1 + ... + 255) / 256 / 256 = 32640 / 65536 =
  // 255/512, exact in a double, so plain equality works.
  const double expected[5] = {0.0, 255.0 / 256.0, 0.0, 255.0 / 256.0, 255.0 / 512.0};
  for (uint32_t j = 0; j < block(); ++j) ASSERT_EQ(outs[0][j], double(j) / 256.0) << j;
  for (int k = 0; k < 5; ++k) {
    for (double v : outs[k + 1]) ASSERT_EQ(v, expected[k]) << k;
    EXPECT_EQ(statOf(stats, k), expected[k]) << k;
  }
  EXPECT_EQ(stats.getPorts(kSideOutput)[4].name, "Maximum sample of buffer");
  // Runs blocks 1, 2 and 3, of which the last two are entirely NaN.
  cycles(3, [&](int64_t stamp) { pullBlock(stats, stamp, 0); });
  // Block 1 reported; the NaN blocks after it are not.
  EXPECT_EQ(statOf(stats, 0), 1.0);
  EXPECT_EQ(statOf(stats, 4), 1.0 + 255.0 / 512.0);
}

class AudioValueDisplayTest : public MonitorBoardTest {};

// Counts the renames the instance applies.
class CountingValueDisplay : public AudioValueDisplay {
 public:
  using AudioValueDisplay::AudioValueDisplay;
  // Counts every call, even one with an unchanged name, then forwards it so that getName still
  // answers correctly.
  void setName(const std::string& name) override {
    ++renames;
    AudioValueDisplay::setName(name);
  }
  int renames = 0;
};

TEST_F(AudioValueDisplayTest, SilenceRenamesToZeroOnce) {
  auto& display = make<CountingValueDisplay>(1);
  feed(display, 0, [](int64_t) { return 0.0; });
  cycles(3);
  // The order matters: the GUI tick queues the rename, and applyEvents then carries it out.
  guiIdle();
  applyEvents();
  EXPECT_EQ(display.getName(), "0.0");
  EXPECT_EQ(display.renames, 1);
  for (int i = 0; i < 3; ++i) {
    cycles(10);
    guiIdle();
    applyEvents();
  }
  EXPECT_EQ(display.renames, 1) << "renamed again for an unchanged value";
}

// The signal climbs from 0.25 to 255.25 within a block, so the name 0.250000 cannot come from the
// last sample, the maximum or the mean.
TEST_F(AudioValueDisplayTest, PulledDisplayPassesThroughAndShowsTheFirstSample) {
  auto& display = make<AudioValueDisplay>(0);
  feed(display, 0, [](int64_t i) { return 0.25 + double(i % 256); });
  std::vector<double> out;
  cycles(1, [&](int64_t stamp) {
    const double* b = pullBlock(display, stamp, 0);
    out.assign(b, b + block());
  });
  for (uint32_t j = 0; j < block(); ++j) ASSERT_EQ(out[j], 0.25 + double(j));
  guiIdle();
  applyEvents();
  EXPECT_EQ(display.getName(), "0.250000");
  EXPECT_EQ(display.getEditorKind(), 2);
  EXPECT_FALSE(display.getParameter(kParamMode)->isExposed());
}

}  // namespace
}  // namespace korvane::testing
