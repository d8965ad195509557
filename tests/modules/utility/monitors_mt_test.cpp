// The monitors' texts handed from the processing thread to the idle ticks while cycles run:
// every text the GUI side publishes is whole (each line as the pass wrote it, in order), never a
// text the processing side was composing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "modules/utility/monitors.h"
#include "runtime/processing_thread.h"
#include "tests/modules/utility/monitors_test_support.h"

namespace korvane::filetest {
namespace {

class MonitorThreadsTest : public MonitorFeedTest {
 protected:
  // Cycles on a processing thread while `gui` runs on this one; block b brings `perBlock`
  // controller events whose number is b mod 128.
  template <class Gui>
  void whileCyclesRun(Zimble& m, size_t perBlock, Gui gui) {
    for (size_t b = 0; b < 20000; ++b) {
      for (size_t k = 0; k < perBlock; ++k)
        midi[b].push_back(MIDIEvent::make(0xB0, uint8_t(b % 128), 1, int32_t(k)));
    }
    std::atomic<bool> done{false};
    std::thread audio([&] {
      ProcessingThreadScope processing;
      Zimble* pulled = m.getPorts(kSideOutput).empty() ? nullptr : &m;
      Block b;
      while (!done.load(std::memory_order_acquire) && block < 20000) {
        // Paced, so that messages keep coming while the GUI side ticks.
        if (tryCycle(pulled, b)) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    gui();
    done.store(true, std::memory_order_release);
    audio.join();
  }
};

// Header, then lines "<stamp> <offset> B0 <n> 01 01 CC(<n>)" with stamps that never go back.
bool wholeLog(const std::string& text, std::string& why) {
  const std::vector<std::string> lines = textLines(text);
  if (lines.empty() || lines[0] != MIDIMonitor::kHeader) {
    why = "no header";
    return false;
  }
  unsigned long long previous = 0;
  for (size_t k = 1; k < lines.size(); ++k) {
    unsigned long long stamp = 0;
    unsigned offset = 0, number = 0, named = 0;
    int used = 0;
    if (std::sscanf(lines[k].c_str(), "%8llX %3X B0 %2X 01 01 CC(%u)%n", &stamp, &offset, &number,
                    &named, &used) != 4 ||
        size_t(used) != lines[k].size() || number != named || stamp < previous) {
      why = lines[k];
      return false;
    }
    previous = stamp;
  }
  return true;
}

TEST_F(MonitorThreadsTest, LogsPublishedWhileCyclesRunAreWhole) {
  for (const char* typeId : {MIDIMonitor::kTypeId, "com.korvane.MIDIMonitor.Passthrough"}) {
    SCOPED_TRACE(typeId);
    Zimble& m = monitor(typeId);
    int published = 0, broken = 0;
    std::string last, example;
    whileCyclesRun(m, 3, [&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (published < 25 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::string text = logText(m);
        if (text == last || text == MIDIMonitor::kHeader) continue;
        last = text;
        ++published;
        std::string why;
        if (!wholeLog(text, why)) {
          ++broken;
          example = why;
        }
      }
    });
    EXPECT_GE(published, 25) << "the idle tick published too few texts";
    EXPECT_EQ(broken, 0) << example;
    block = 0;
    midi.clear();
  }
}

TEST_F(MonitorThreadsTest, ValueDisplayNamesTakenWhileCyclesRunAreWhole) {
  Zimble& d = monitor("com.korvane.MIDI.ValueDisplay.Terminal");
  setAndAnnounce(d, 0, 1.0);  // the readable form: the longest texts
  int renamed = 0, broken = 0;
  std::string last, example;
  whileCyclesRun(d, 1, [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (renamed < 10 && std::chrono::steady_clock::now() < deadline) {
      guiIdleAndRenames();
      const std::string name = d.getName();
      if (name == last || name == "MIDI Value Display") continue;
      last = name;
      ++renamed;
      unsigned number = 0;
      int used = 0;
      if (std::sscanf(name.c_str(), "Chn:  1 CC(%3u):   1%n", &number, &used) != 1 ||
          size_t(used) != name.size()) {
        ++broken;
        example = name;
      }
    }
  });
  EXPECT_GE(renamed, 10);
  EXPECT_EQ(broken, 0) << example;
}

}  // namespace
}  // namespace korvane::filetest
