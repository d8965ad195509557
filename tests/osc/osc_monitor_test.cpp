// The monitor: nothing collected while off, lines handed to the windows on the GUI-idle tick,
// lines of processing threads as fixed records formatted on the tick, a full record queue counts.

#include <gtest/gtest.h>

#include <cstring>

#include "osc/osc_monitor.h"
#include "runtime/processing_thread.h"

namespace korvane {
namespace {

class Window : public OSCMonitorWindow {
 public:
  void showNonProcessed(const std::vector<std::string>& l) override { add(nonProcessed, l); }
  void showIncoming(const std::vector<std::string>& l) override { add(incoming, l); }
  void showOutgoing(const std::vector<std::string>& l) override { add(outgoing, l); }
  void setEnableBox(bool on) override { box = on; }
  static void add(std::vector<std::string>& to, const std::vector<std::string>& l) {
    to.insert(to.end(), l.begin(), l.end());
  }
  std::vector<std::string> nonProcessed, incoming, outgoing;
  bool box = false;
};

OSCMonitorRecord record(const char* address, float value) {
  OSCMonitorRecord r;
  std::strncpy(r.target, "127.0.0.1:9000", sizeof r.target - 1);
  std::strncpy(r.address, address, sizeof r.address - 1);
  r.argumentCount = 2;
  r.arguments[0].kind = 1;
  r.arguments[0].floatValue = value;
  r.arguments[1].kind = 2;
  std::strncpy(r.arguments[1].text, "dB", sizeof r.arguments[1].text - 1);
  return r;
}

TEST(OSCMonitor, CollectsOnlyWhileOnAndHandsLinesOverOnTheTick) {
  OSCMonitor monitor;
  Window shown, other;
  monitor.addWindow(&shown);
  monitor.addWindow(&other);
  monitor.addIncoming("/before");
  monitor.setEnabled(true, &shown);
  EXPECT_TRUE(other.box);
  EXPECT_FALSE(shown.box);
  monitor.addIncoming("/a 1");
  monitor.addNonProcessed("/b");
  monitor.addOutgoing("/c 2.000000");
  {
    // A processing thread hands its line over without locking.
    ProcessingThreadScope scope;
    EXPECT_TRUE(monitor.addOutgoingRecord(record("/G_1/a_b_c/x", 0.5f)));
  }
  monitor.onGuiIdle(0);
  EXPECT_EQ(shown.incoming, std::vector<std::string>{"/a 1"});
  EXPECT_EQ(shown.nonProcessed, std::vector<std::string>{"/b"});
  EXPECT_EQ(shown.outgoing,
            (std::vector<std::string>{"/c 2.000000", "127.0.0.1:9000 : /G_1/a_b_c/x 0.500000 dB"}));
  EXPECT_EQ(other.outgoing, shown.outgoing);

  // Lines collected while no window is there are gone at the next tick.
  monitor.removeWindow(&shown);
  monitor.removeWindow(&other);
  monitor.addIncoming("/lost");
  monitor.onGuiIdle(0);
  monitor.addWindow(&shown);
  monitor.onGuiIdle(0);
  EXPECT_EQ(shown.incoming.size(), 1u);
}

TEST(OSCMonitor, AFullRecordQueueDropsAndCounts) {
  OSCMonitor monitor;
  monitor.setEnabled(true);
  const OSCMonitorRecord r = record("/x", 1.0f);
  for (size_t i = 0; i < OSCMonitor::kRecordQueue; ++i) ASSERT_TRUE(monitor.addOutgoingRecord(r));
  EXPECT_FALSE(monitor.addOutgoingRecord(r));
  EXPECT_EQ(monitor.droppedRecords(), 1u);
  Window w;
  monitor.addWindow(&w);
  monitor.onGuiIdle(0);
  EXPECT_EQ(w.outgoing.size(), OSCMonitor::kRecordQueue);
  // Off: nothing is collected, records included.
  monitor.setEnabled(false);
  EXPECT_TRUE(monitor.addOutgoingRecord(r));
  monitor.setEnabled(true);
  w.outgoing.clear();
  monitor.onGuiIdle(0);
  EXPECT_TRUE(w.outgoing.empty());
}

}  // namespace
}  // namespace korvane
