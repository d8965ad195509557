// The main window at rest under the private X server, 1500 x 950 with the board, its cables and
// the module palette over it, as the program builds them: over many ticks of the instance's GUI
// idle list (the main window's refresh timer) no window is painted, stopped or playing on the
// timer driver; a module renamed or bypassed from outside the board (as the OSC server or the
// Group Manager do it, with no board command) is drawn again within a few ticks.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/statusbr.h>

#include <vector>

#include "app/program_window_parts.h"
#include "board/body.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "main_window_fixture.h"
#include "model/gui_timer.h"
#include "model/records.h"
#include "model/zimble.h"
#include "modules/audio/audio_level_meter.h"
#include "modules/audio/dummy_modules.h"

namespace apptest {
namespace {

// Every paint event of every window of the process but the status bar, whose load text is a
// value that moves while the board plays.
class PaintCounter : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_PAINT &&
        dynamic_cast<wxStatusBar*>(event.GetEventObject()) == nullptr) {
      ++paints;
    }
    return Event_Skip;
  }
  int paints = 0;
};

// Ticks of the instance's GUI idle list.
class TickCounter : public korvane::GuiIdleListener {
 public:
  void onGuiIdle(double) override { ++ticks; }
  int ticks = 0;
};

class BoardIdleRedrawTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    korvane::installProgramWindowParts();
    // Two level meters into a terminal: bodies, connectors and cables.
    float x = -300;
    for (int k = 0; k < 2; ++k) {
      auto* meter = new korvane::AudioLevelMeter;
      ASSERT_TRUE(meter->init(instance.get(), instance->getDSPInfo()));
      meter->setViewRect(0, korvane::WindowRect(x, 100, 0, 0));
      group->addZimble(meter);
      meters.push_back(meter);
      x += 200;
    }
    sink = new korvane::AudioDummy(2, true);
    ASSERT_TRUE(sink->init(instance.get(), instance->getDSPInfo()));
    sink->setViewRect(0, korvane::WindowRect(0, -100, 0, 0));
    group->addZimble(sink);
    for (uint32_t channel : {0u, 1u}) {
      ASSERT_TRUE(group->linkZimbles(
          korvane::ZimbleLink(meters[channel]->getUID(), 0, sink->getUID(), channel), true));
    }
    wxEvtHandler::AddFilter(&paintCounter);
    instance->addGuiIdleListener(&tickCounter);
  }
  void beforeClose() override {
    instance->removeGuiIdleListener(&tickCounter);
    wxEvtHandler::RemoveFilter(&paintCounter);
  }

  // The window at its size, its first frame drawn and a few ticks gone by without a paint.
  void openAtRest() {
    open();
    window->SetSize(0, 0, 1500, 950);
    board = window->getBoardWindow();
    ASSERT_TRUE(x->pumpUntil([&] { return board->getFrameCount() > 0; }, 3000));
    int paints = paintCounter.paints, quietSince = tickCounter.ticks;
    ASSERT_TRUE(x->pumpUntil(
        [&] {
          if (paintCounter.paints != paints) {
            paints = paintCounter.paints;
            quietSince = tickCounter.ticks;
          }
          return tickCounter.ticks - quietSince >= 5;
        },
        5000))
        << "the window was painted on every tick";
  }
  // Events for that many more ticks of the GUI idle list.
  void pumpTicks(int count) {
    const int until = tickCounter.ticks + count;
    ASSERT_TRUE(x->pumpUntil([&] { return tickCounter.ticks >= until; }, 10000));
  }
  korvane::Body* bodyOf(korvane::Zimble* module) {
    std::vector<korvane::Body*> bodies;
    board->getScene()->bodiesOf(module, bodies);
    return bodies.empty() ? nullptr : bodies.front();
  }

  PaintCounter paintCounter;
  TickCounter tickCounter;
  std::vector<korvane::AudioLevelMeter*> meters;
  korvane::AudioDummy* sink = nullptr;
  korvane::Patchbay* board = nullptr;
};

TEST_F(BoardIdleRedrawTest, NoWindowIsPaintedAtRestStoppedOrPlaying) {
  ASSERT_NO_FATAL_FAILURE(openAtRest());
  ASSERT_NE(window->getPalette(), nullptr);
  EXPECT_TRUE(window->getPalette()->IsShown());
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "stopped");
    if (playing) {
      window->togglePlay(false, false);
      ASSERT_TRUE(korvane::DeviceManager::instance()->isPlaying(instance.get(), true));
      ASSERT_NO_FATAL_FAILURE(pumpTicks(5));
    }
    const int paints = paintCounter.paints;
    const uint64_t frames = board->getFrameCount();
    ASSERT_NO_FATAL_FAILURE(pumpTicks(40));
    EXPECT_EQ(paintCounter.paints, paints);
    EXPECT_EQ(board->getFrameCount(), frames);
  }
}

TEST_F(BoardIdleRedrawTest, AModuleRenamedOrBypassedOutsideTheBoardIsDrawnAtTheNextTicks) {
  ASSERT_NO_FATAL_FAILURE(openAtRest());
  korvane::Body* body = bodyOf(meters[0]);
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(board->getScene()->lookChanged());
  const double narrow = body->getWidth();

  uint64_t frames = board->getFrameCount();
  meters[0]->setName("A level meter with a much longer name");
  EXPECT_TRUE(board->getScene()->lookChanged());
  ASSERT_TRUE(x->pumpUntil([&] { return board->getFrameCount() > frames; }, 3000));
  EXPECT_GT(body->getWidth(), narrow) << "the body was drawn for the new name";
  EXPECT_FALSE(board->getScene()->lookChanged());

  frames = board->getFrameCount();
  meters[1]->setMode(korvane::kModeBypass, true);
  ASSERT_TRUE(x->pumpUntil([&] { return board->getFrameCount() > frames; }, 3000));
  EXPECT_FALSE(board->getScene()->lookChanged());

  // At rest again afterwards.
  frames = board->getFrameCount();
  ASSERT_NO_FATAL_FAILURE(pumpTicks(20));
  EXPECT_EQ(board->getFrameCount(), frames);
}

}  // namespace
}  // namespace apptest
