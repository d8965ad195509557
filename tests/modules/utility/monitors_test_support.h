#pragma once
// The monitors and value displays on a running board, made by the catalogue and fed by the
// feed fixture's MIDI output (3) or discrete output (4): cycles run as a driver runs them (begin,
// the pulls of a pass-through module, end with the post-clock ticks), idle lists dispatched as
// the main window's timers dispatch them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "modules/utility/bind_utility.h"
#include "modules/utility/monitors.h"
#include "tests/modules/utility/feed_board_test_support.h"

namespace korvane::filetest {

inline constexpr int kFeedMIDI = 3;
inline constexpr int kFeedDiscrete = 4;

class MonitorFeedTest : public FeedBoardTest {
 protected:
  void SetUp() override {
    FeedBoardTest::SetUp();
    bindMonitorDisplayKinds();
  }

  // A module of the kind fed from the feed output that matches its input.
  Zimble& monitor(const std::string& typeId, bool connected = true) {
    const bool discrete = typeId.find("discrete") != std::string::npos;
    std::vector<std::pair<int, int>> cables;
    if (connected) cables.push_back({discrete ? kFeedDiscrete : kFeedMIDI, 0});
    return make<Zimble>(cables, typeId);
  }

  // One driver cycle; a module with outputs is pulled inside it, as downstream would.
  Block cycle(Zimble* pulled = nullptr) {
    Block b;
    EXPECT_TRUE(tryCycle(pulled, b));
    return b;
  }
  // The same, unless the graph is locked elsewhere (false: no cycle ran).
  bool tryCycle(Zimble* pulled, Block& b) {
    if (!instance->tryLockGraph()) return false;
    dm().beginCycle(instance.get());
    stamp = int64_t(dm().getCycleStamp(instance.get()));
    if (pulled != nullptr) b = run(*pulled);
    dm().endCycle(instance.get());
    instance->unlockGraph();
    if (pulled == nullptr) ++block;  // the post-clock tick read this block's feed
    return true;
  }
  // A cycle in which the module (pulled when it has outputs) receives these MIDI events.
  Block cycleWith(Zimble& m, std::vector<MIDIEvent> events) {
    midi[block] = std::move(events);
    return cycle(m.getPorts(kSideOutput).empty() ? nullptr : &m);
  }
  Block cycleWith(Zimble& m, std::vector<DiscreteEvent> events) {
    discrete[0][block] = std::move(events);
    return cycle(m.getPorts(kSideOutput).empty() ? nullptr : &m);
  }

  // The log text after the non-GUI idle tick.
  std::string logText(Zimble& m) {
    instance->dispatchNonGuiIdle();
    std::string text;
    m.getParameter(1)->getValue(text);
    return text;
  }
  // One GUI idle tick (the list fires at most 60 times a second), then the queued renames.
  void guiIdleAndRenames() {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    instance->dispatchGuiIdle();
    instance->OnIdle(0.0);
  }
  static bool boolParameter(Zimble& m, int32_t id) {
    bool on = false;
    m.getParameter(id)->getValue(on);
    return on;
  }
};

inline std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace korvane::filetest
