// The audio monitor's log handed from the processing thread to the idle tick while blocks run:
// every text the idle tick publishes is whole (a min/max line, the header, then log lines), never
// a line the processing thread was rewriting.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "modules/audio/audio_monitors.h"
#include "runtime/processing_thread.h"
#include "tests/modules/audio/monitors_test_support.h"

namespace korvane::testing {
namespace {

class AudioMonitorThreadsTest : public MonitorBoardTest {};

// A published text whose first line is "Min: <a> Max: <b>" with a <= b, followed by the header.
bool wholeText(const std::string& text) {
  double low = 0.0, high = 0.0;
  int used = 0;
  if (std::sscanf(text.c_str(), "Min: %lf Max: %lf\n%n", &low, &high, &used) != 2 || used == 0)
    return false;
  return low <= high && text.compare(size_t(used), 20, "Tick          value\n") == 0;
}

TEST_F(AudioMonitorThreadsTest, TextsPublishedWhileBlocksRunAreWhole) {
  auto& monitor = make<AudioMonitor>();
  // Each block a new extreme, so the min/max line changes every time it is written.
  feed(monitor, 0, [](int64_t i) { return (i / 256) % 2 ? double(i / 256) : -double(i / 256); });
  std::atomic<bool> done{false};
  std::thread audio([&] {
    ProcessingThreadScope processing;
    while (!done.load(std::memory_order_acquire)) cycles(1);
  });
  int published = 0, broken = 0;
  std::string last, example;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (published < 25 && std::chrono::steady_clock::now() < deadline) {
    // As in the program, the idle tick comes far less often than blocks: the processing thread
    // goes on rewriting its own min/max line while a finished log waits for the tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    nonGuiIdle();
    std::string text;
    monitor.getParameter(1)->getValue(text);
    if (text == last || text.rfind("Min: ", 0) != 0) continue;
    last = text;
    ++published;
    if (!wholeText(text)) {
      ++broken;
      example = text;
    }
  }
  done.store(true, std::memory_order_release);
  audio.join();
  EXPECT_GE(published, 25) << "the idle tick published too few texts";
  EXPECT_EQ(broken, 0) << example;
  dropModules();
}

}  // namespace
}  // namespace korvane::testing
