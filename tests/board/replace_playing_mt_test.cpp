// Replacements while the timer driver runs the board: a by-kind replacement
// starts the new module (and its Undo the recreated one), a clipboard
// replacement leaves the start of the module it pastes to the board reader;
// cycles go on around the edits.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "engine/device_manager.h"
#include "files/xml_serializer.h"
#include "replace_test_support.h"

namespace korvane::boardtest {
namespace {

using namespace std::chrono_literals;

class ReplacePlayingTest : public ReplaceTest {
 protected:
  void SetUp() override {
    ReplaceTest::SetUp();
    // The timer on the system clock: cycles run on their own thread.
    DeviceManager::setTimerClock(nullptr);
    dm().setOffline(instance.get(), true);
    dm().setOffline(instance.get(), false);
  }
  void TearDown() override {
    if (dm().isPlaying(instance.get(), true)) dm().playStopRequest(instance.get(), false);
    ReplaceTest::TearDown();
  }
  bool cyclesGoOn() {
    const uint64_t start = stamp();
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (stamp() == start && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return stamp() != start;
  }
};

TEST_F(ReplacePlayingTest, NewModulesAreStartedOnceWhileTheBoardPlays) {
  Knob& a = shownKnob("A", -100, 0);
  Zimble& wide = shown(kWide, 0, 0);
  link(a, 0, wide, 0);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));

  ASSERT_TRUE(replace(wide, kNarrow));
  auto* narrow = dynamic_cast<Ported*>(replacement());
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->starts.load(), 1);
  ASSERT_TRUE(history().Undo());
  auto* back = dynamic_cast<Ported*>(recreated());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->starts.load(), 1);
  EXPECT_TRUE(cyclesGoOn());

  // The clipboard's module is started by the board reader, as every module
  // pasted while the board plays; the command does not start it again.
  std::unique_ptr<Zimble> model(Factory::instance()->newInstance(instance.get(), kNarrow, ""));
  ASSERT_TRUE(model->init(instance.get(), root->getDSPInfo()));
  std::ostringstream text;
  XMLSerializer writer;
  writer.setWholeBoard(false);
  ASSERT_TRUE(writer.saveSingleSelection(model.get(), text));
  model.reset();
  ASSERT_TRUE(
      submit(ReplaceZimbleCommand::withSelectionText(root, back, text.str(), instance.get())));
  auto* pasted = dynamic_cast<Ported*>(replacement());
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->starts.load(), 1);
  EXPECT_TRUE(root->hasLink(ZimbleLink(a.getUID(), 0, pasted->getUID(), 0)));
  EXPECT_TRUE(cyclesGoOn());
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
}

}  // namespace
}  // namespace korvane::boardtest
