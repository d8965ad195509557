/*
 * Checks what start-up reports and stores about the machine: the log block, processor counts, the
 * operating system text, and the bit and byte helpers. Log output is captured, stripped of its
 * varying prefixes by linesOf, and compared by content and order. Values that depend on the
 * machine are matched by pattern or by their relation to each other, while topology and version
 * texts are also tested with fixed inputs. Changes to process-wide settings are undone or made in
 * a child process.
 */
#include "runtime/sysinfo.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <iostream>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/cpu.h"
#include "runtime/timebase.h"
#include "tests/support/test_env.h"

namespace {

// The log lines without their prefixes, each with its kind letter.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  const std::regex prefix(R"(^([IE]):0x[ 0-9a-f]{4}:[ 0-9]{4,}:[0-9]+:(.*)$)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, prefix)) {
      out.push_back(m[1].str() + " " + m[2].str());
    } else {
      // A line without the expected prefix is kept and marked, so it still counts and cannot match
      // a pattern that starts with E or I.
      out.push_back("? " + line);
    }
  }
  return out;
}

}  // namespace

TEST(SystemInfo, StartUpBlockHasItsLinesInOrder) {
  // initSystem changes the process-wide time base, so the old method is saved here. The new one is
  // read before the old is put back, otherwise the check further down would see the restored
  // value.
  const int savedMethod = korvane::timeBaseMethod();
  testenv::CapturedLog log;
  // 7 is not a known method: the first expected line is an error, and the performance counter ends
  // up selected.
  korvane::initSystem(7);
  const int method = korvane::timeBaseMethod();
  korvane::setTimeBaseMethod(savedMethod);
  const std::vector<std::string> lines = linesOf(log.text());

  // Order matters, since line i is matched against pattern i. The erase below removes indexes 1 to
  // 4, the core lines, so that range must move if a pattern is inserted before or among them.
  std::vector<std::string> patterns = {
      R"(E TIMER METHOD Unknown !! 7)",
      R"(I processorCoreCount : [1-9][0-9]*)",
      R"(I processorCount2 : [1-9][0-9]*)",
      R"(I logicalProcessorCount : [1-9][0-9]*)",
      R"(I Physical CPUs: [1-9][0-9]*)",
      R"(I Detecting CPU speed: [0-9.e+]+ Mhz)",
      R"(I Active CPUs: [1-9][0-9]*)",
      R"(I SSE: [01] SSE2: [01] SSE3: [01] AVX1 : [01])",
      R"(I win32 custom OS Detection: \S.*)",
      R"(I win32 _MSC_VER:[0-9][0-9.]*)",
      R"(I Testing random numbers: [01]\.[0-9]{6} [01]\.[0-9]{6} [01]\.[0-9]{6} [01]\.[0-9]{6})",
      R"(I Math assessments--------)",
      R"(I Math assessments passed)",
      R"(I Initialising System Done!)",
  };
  // Machines whose cores cannot be counted have no core lines.
  if (platform::processorCores().empty())
    patterns.erase(patterns.begin() + 1, patterns.begin() + 5);
  // Must stop the test on a difference, because the loop uses the index of a line for the patterns
  // too.
  ASSERT_EQ(lines.size(), patterns.size()) << log.text();
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i])))
        << "line: " << lines[i] << "\nwanted: " << patterns[i];
  }

  EXPECT_EQ(method, korvane::timerMethodPerformanceCounter);
  EXPECT_GE(korvane::activeProcessorCount(), 1);
  EXPECT_GE(korvane::physicalProcessorCount(), 1);
  EXPECT_LE(korvane::physicalProcessorCount(), korvane::activeProcessorCount());
  EXPECT_GT(korvane::processorClock().speedMHz, 0.0);
#if defined(__x86_64__)
  // SSE2 belongs to the x86-64 baseline, so it can be demanded there without asking the machine.
  EXPECT_TRUE(korvane::cpuFeatureFlags().hasSSE2);
#endif
  EXPECT_FALSE(korvane::cpuFeatureFlags().cpuFlag3);
}

// A process allowed fewer processors than the machine has (taskset, a container's cpuset)
// counts only those: the worker threads sized by the counts would otherwise share them.
TEST(SystemInfo, CountsAreBoundByTheProcessorsTheProcessMayRunOn) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  // Looks for a processor this process may use instead of assuming number 0, which its mask may
  // exclude.
  int first = 0;
  while (!CPU_ISSET(first, &mask)) ++first;
  // The statement runs in a child process, so the narrowed mask does not stay with the remaining
  // tests. Exit code 2 means the mask could not be set, 1 that a count was wrong, and 0 that all
  // three counts are 1.
  EXPECT_EXIT(
      {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) std::exit(2);
        korvane::detectProcessor();
        std::exit(platform::usableProcessorCount() == 1 &&
                          korvane::activeProcessorCount() == 1 &&
                          korvane::physicalProcessorCount() == 1
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SystemInfo, CoreCountLinesDescribeTheTopology) {
  testenv::CapturedLog log;
  // Two cores with two threads each and one single-thread core.
  EXPECT_EQ(korvane::countProcessorCores({2, 2, 1}), 3u);
  // The list gives the threads of each core: three cores, and 2 + 2 + 1 = 5 logical processors.
  EXPECT_EQ(linesOf(log.text()),
            (std::vector<std::string>{"I processorCoreCount : 3", "I processorCount2 : 3",
                                      "I logicalProcessorCount : 5"}));
  EXPECT_EQ(korvane::countProcessorCores({}), 0u);
  // The capture still holds the three lines of the first call, so an unchanged total shows that
  // the second wrote none.
  EXPECT_EQ(linesOf(log.text()).size(), 3u);  // nothing for an unknown topology
}

TEST(SystemInfo, OsVersionTextFromTheMachineValuesOrTheKernel) {
  // The members are filled by position, so reordering the struct would silently mix up these
  // texts.
  korvane::OsVersionSources full{
      "Debian GNU/Linux", "12",           "6.1.0-18-amd64", "6.1.0-18-amd64 #1 SMP Debian", "Linux",
      "6.1.0-18-amd64",   "#1 SMP Debian"};
  struct Case {
    korvane::OsVersionSources sources;
    bool withBuild;
    std::string text;
  };
  // With a display version present, withBuild makes no difference, and a missing build lab falls
  // back to the shorter release in the brackets. Without a display version the text is made from
  // the kernel values, and there withBuild adds the build and suite parts.
  std::vector<Case> cases;
  cases.push_back({full, true, "Debian GNU/Linux Version 12 (6.1.0-18-amd64 #1 SMP Debian)"});
  cases.push_back({full, false, "Debian GNU/Linux Version 12 (6.1.0-18-amd64 #1 SMP Debian)"});
  auto noLab = full;
  noLab.buildLabEx.clear();
  cases.push_back({noLab, true, "Debian GNU/Linux Version 12 (6.1.0-18-amd64)"});
  auto noDisplay = full;
  noDisplay.displayVersion.clear();
  cases.push_back(
      {noDisplay, true, "Platform Id:0 Linux 6.1 #1 SMP Debian (build 6.1.0-18-amd64) (suite: 0)"});
  cases.push_back({noDisplay, false, "Platform Id:0 Linux 6.1 #1 SMP Debian"});
  for (const Case& c : cases) {
    EXPECT_EQ(korvane::osVersionText(c.sources, c.withBuild), c.text);
  }
  EXPECT_FALSE(korvane::osVersionText(true).empty());
}

TEST(SystemInfo, BitCountAndByteOrder) {
  EXPECT_EQ(korvane::countBits64(0), 0u);
  EXPECT_EQ(korvane::countBits64(0x8000000000000001ull), 2u);
  EXPECT_EQ(korvane::countBits64(~0ull), 64u);
  EXPECT_EQ(korvane::byteSwap16(0x1122), 0x2211);
  const unsigned char bytes[4] = {0x11, 0x22, 0x33, 0x44};
  // Copying through memcpy compares the order in memory, so the expected reversal holds on
  // little-endian and big-endian machines alike.
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  const uint32_t swapped = korvane::byteSwap32(word);
  unsigned char out[4];
  std::memcpy(out, &swapped, 4);
  EXPECT_EQ(out[0], 0x44);
  EXPECT_EQ(out[1], 0x33);
  EXPECT_EQ(out[2], 0x22);
  EXPECT_EQ(out[3], 0x11);
  // A big-endian 1.0f read on this machine.
  const unsigned char big[4] = {0x3f, 0x80, 0x00, 0x00};
  float f;
  std::memcpy(&f, big, 4);
  // 1.0f has the bits 0x3f800000. A little-endian machine loads these bytes as 0x0000803f, a tiny
  // subnormal number, until the swap restores the order.
  EXPECT_EQ(korvane::byteSwapFloat(f), 1.0f);
}
