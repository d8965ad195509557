/*
 * Checks values worked out at start-up: the worker count, the UI scale, the open file limit and
 * the request read from the command line. Worker count and scale are tables of inputs and expected
 * results. The limit test acts on the running process itself, and the command line tests go
 * through parse while a CapturedLog gathers the lines they look for.
 */
#include "app/zimble_app.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/support/test_env.h"

using namespace korvane;

namespace {

CommandLineRequest parse(std::vector<std::string> args) {
  // The program name goes in before any pointer is taken, because insert may move the strings that
  // argv points into.
  args.insert(args.begin(), "zimble");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  wxCmdLineParser parser;
  return parseCommandLine(parser, int(args.size()), argv.data());
}

}  // namespace

TEST(StartupValues, WorkerCountIsProcessorsLessOneUpToFifteen) {
  // The count is unsigned, so 0 processors has to give 0 and not wrap round; 32 would give 31 and
  // stops at 15.
  const std::pair<int, uint32_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {8, 7}, {16, 15}, {32, 15}};
  for (const auto& [processors, workers] : cases) {
    EXPECT_EQ(dspWorkerCountFor(processors), workers) << processors;
  }
}

// GDK's own factor already scales every window: the UI scale is what the density asks for
// beyond it.
TEST(StartupValues, UiScaleIsTheDisplaysDensityOver96BeyondGdksOwnFactor) {
  // Results come in quarter steps and not below 1: 143.86 / 96 is 1.499 and gives 1.5, while 192 /
  // 96 / 1.5 is 1.33 and gives 1.25.
  const struct {
    double dpi, factor, scale;
  } cases[] = {{96, 1, 1},  {100, 1, 1},  {120, 1, 1.25}, {144, 1, 1.5}, {143.86, 1, 1.5},
               {192, 1, 2}, {72, 1, 1},   {0, 0, 1},       {-5, -2, 1},   {96, 2, 1},
               {144, 2, 1}, {192, 2, 1},  {384, 2, 2},     {288, 2, 1.5}, {192, 1.5, 1.25},
               {0, 2, 1}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(uiScaleFor(c.dpi, c.factor), c.scale) << c.dpi << " dpi, factor " << c.factor;
}

TEST(StartupValues, OpenFileLimitRaisedWithinTheHardLimit) {
  struct rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const uint64_t actual = raiseOpenFileLimit(2048);
  struct rlimit after;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(actual, uint64_t(after.rlim_cur));
  // An unlimited hard limit becomes the largest number, so both comparisons below hold for it too.
  const uint64_t hard = before.rlim_max == RLIM_INFINITY ? UINT64_MAX : before.rlim_max;
  EXPECT_GE(actual, std::min<uint64_t>(2048, hard));
  EXPECT_LE(actual, hard);
}

TEST(CommandLine, SwitchesOptionsAndTheFileToLoad) {
  testenv::CapturedLog log;
  CommandLineRequest r = parse({"-rewire", "-sr", "48000", "--BufferSize=128", "live.zimble"});
  EXPECT_TRUE(r.deviceMode);
  EXPECT_EQ(r.sampleRate, 48000);
  EXPECT_EQ(r.bufferSize, 128);
  EXPECT_EQ(r.fileToLoad, "live.zimble");
  EXPECT_NE(log.text().find("Command line sampling rate: 48000"), std::string::npos);
  EXPECT_NE(log.text().find("Command line buffer size: 128"), std::string::npos);
  EXPECT_NE(log.text().find("Starting in ReWire device mode"), std::string::npos);

  // Two file names leave nothing to load, and -1 stands for a rate or size that was not given.
  r = parse({"-s", "a.zimble", "b.zimble"});
  EXPECT_TRUE(r.parsed);
  EXPECT_FALSE(r.deviceMode);
  EXPECT_EQ(r.parameterCount, 2u);
  EXPECT_EQ(r.fileToLoad, "");
  EXPECT_EQ(r.sampleRate, -1);
  EXPECT_EQ(r.bufferSize, -1);
}

TEST(CommandLine, ErrorsGoToTheLogAndStartUpGoesOn) {
  testenv::CapturedLog log;
  const CommandLineRequest r = parse({"--no-such-switch", "-sr", "44100", "board.zimble"});
  EXPECT_FALSE(r.parsed);
  EXPECT_NE(log.text().find("E:0x"), std::string::npos);
}
