// The window of a CLAP plug-in's own editor under a private X server: the test editor gets the
// editor area's X11 window as its parent, maps its window only when shown (after the parent),
// repaints green from the shared run loop's timer and descriptor watch (two screenshots of the
// area), hiding and showing the frame hide and show it, a resize
// asked for on the main thread sizes the area (one asked for while the window does not exist
// sizes it when it opens; one from another thread changes nothing), and a title-bar close
// destroys its gui once and turns "Open UI" off. A built-in parameter set on another thread
// shows in the bars at the window's next idle tick. A click in the editor (which turns its Gain)
// reaches the module's parameter and marks the board changed while no block runs.

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/choice.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "hosts/clap/window/clap_gui.h"
#include "hosts/clap/zimble_clap.h"
#include "hosts/window/plugin_run_loop.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/hosts/windows/editor_area_colour.h"
#include "tests/support/command_output.h"
#include "tests/support/expected_peer.h"
#include "tests/support/x_window_close.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {
namespace {

using namespace korvane::clap;

class CLAPWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    if (std::system("command -v import >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_WITHOUT_PEER("imagemagick");
    probe = std::make_unique<claptest::HeldProbe>(claptest::fixture("editor/Editor.clap"));
    (*probe)->greenAtRead = 1 << 30;
    module = std::make_unique<ZimbleCLAP>(claptest::kEditor, "Editor", "Zimble Tests",
                                          claptest::fixture("editor/Editor.clap"), claptest::kEditor);
    module->setName("CLAP editor");
    ASSERT_TRUE(module->init(&context, &dsp));
  }
  void TearDown() override {
    module.reset();
    if (auto* s = toolkit_test::XvfbSession::get()) s->pump(20);
    probe.reset();
  }
  std::string areaColour(CLAPGUI* window) {
    return editorAreaColour(window->getEditorHandle(), "clap_editor_area.png");
  }
  static bool isRed(const std::string& c) { return c == "red" || c == "srgb(255,0,0)"; }
  static bool isGreen(const std::string& c) { return c == "lime" || c == "srgb(0,255,0)"; }

  claptest::RecordingContext context;
  DSPInfo dsp{44100, 64, 1024, 4, 0, false};
  std::unique_ptr<claptest::HeldProbe> probe;
  std::unique_ptr<ZimbleCLAP> module;
};

TEST_F(CLAPWindowTest, TheEditorIsEmbeddedShownAfterItsParentAndRepaintedFromTheRunLoop) {
  ClapFixtureProbe& p = **probe;
  module->openGUI(nullptr);
  CLAPGUI* window = module->window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(module->getGUI(), static_cast<ZimbleGUI*>(window));
  EXPECT_NE(window->getEditorHandle(), 0ul);
  EXPECT_EQ(p.parentWindow.load(), window->getEditorHandle());
  EXPECT_EQ(p.guiShows.load(), 1);
  EXPECT_FALSE(p.shownBeforeParent.load());
  EXPECT_EQ(window->getEditorArea()->GetSize().GetHeight(), 150);
  // Red until the watched pipe, written by each timer tick, has been read "greenAtRead" times.
  const std::string before = areaColour(window);
  EXPECT_TRUE(isRed(before)) << before;
  p.greenAtRead = p.fdReady.load() + 3;
  // The program's main loop runs the GUI thread's main context; so does this one.
  ASSERT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
      [&] {
        g_main_context_iteration(nullptr, FALSE);
        return p.fdReady.load() >= p.greenAtRead.load();
      },
      5000))
      << p.timerTicks.load() << " ticks, " << p.fdReady.load() << " reads";
  const std::string after = areaColour(window);
  EXPECT_TRUE(isGreen(after)) << after;

  module->hideGUI();
  EXPECT_EQ(p.guiHides.load(), 1);
  module->openGUI(nullptr);
  EXPECT_EQ(module->window(), window) << "opening again shows the same window";
  EXPECT_EQ(p.guiShows.load(), 2);

  // The plug-in asks for another size on the main thread: the area takes it.
  const clap_host* host = &module->hostRecord()->host;
  const auto* gui = static_cast<const clap_host_gui*>(host->get_extension(host, "clap.gui"));
  EXPECT_TRUE(gui->request_resize(host, 320, 240));
  toolkit_test::XvfbSession::get()->pump(50);
  EXPECT_GE(window->getEditorArea()->GetSize().GetWidth(), 320);  // the bars may be wider
  EXPECT_EQ(window->getEditorArea()->GetSize().GetHeight(), 240);
}

// Asked for while no window exists: refused, kept, and the window opens at that size, whether
// the plug-in asked on the main thread while closed or from inside its gui's create.
TEST_F(CLAPWindowTest, AResizeAskedWithoutTheWindowSizesItWhenItOpens) {
  ClapFixtureProbe& p = **probe;
  const clap_host* host = &module->hostRecord()->host;
  const auto* gui = static_cast<const clap_host_gui*>(host->get_extension(host, "clap.gui"));
  const struct {
    const char* when;
    bool fromCreate;
    uint32_t width, height;
  } cases[] = {{"while closed", false, 260, 180}, {"from create", true, 280, 210}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    ASSERT_EQ(module->window(), nullptr);
    if (c.fromCreate) {
      p.resizeInCreateWidth = c.width;
      p.resizeInCreateHeight = c.height;
    } else {
      EXPECT_FALSE(gui->request_resize(host, c.width, c.height));
      module->onGuiIdle(10);  // no window yet: the size waits
    }
    module->openGUI(nullptr);
    CLAPGUI* window = module->window();
    ASSERT_NE(window, nullptr);
    if (c.fromCreate) { EXPECT_EQ(p.resizeInCreateAnswer.load(), 0); }
    EXPECT_GE(window->getEditorArea()->GetSize().GetWidth(), int(c.width));
    EXPECT_EQ(window->getEditorArea()->GetSize().GetHeight(), int(c.height));
    module->onGuiIdle(10);  // applied once only
    EXPECT_EQ(window->getEditorArea()->GetSize().GetHeight(), int(c.height));
    p.resizeInCreateWidth = 0;
    module->closeGUI();
    toolkit_test::XvfbSession::get()->pump(20);
  }

  // From another thread: false, and the open window keeps its size.
  module->openGUI(nullptr);
  CLAPGUI* window = module->window();
  ASSERT_NE(window, nullptr);
  const int height = window->getEditorArea()->GetSize().GetHeight();
  bool answer = true;
  std::thread([&] { answer = gui->request_resize(host, 400, 300); }).join();
  EXPECT_FALSE(answer);
  module->onGuiIdle(10);
  EXPECT_EQ(window->getEditorArea()->GetSize().GetHeight(), height);
}

TEST_F(CLAPWindowTest, ABuiltInParameterSetOnAnotherThreadShowsAtTheNextIdleTick) {
  module->openGUI(nullptr);
  CLAPGUI* window = module->window();
  ASSERT_NE(window, nullptr);
  auto* mode = dynamic_cast<wxChoice*>(window->FindWindow(10004));
  ASSERT_NE(mode, nullptr);
  ASSERT_GT(mode->GetCount(), 1u);
  EXPECT_EQ(mode->GetSelection(), 0);
  std::thread([&] {
    EXPECT_TRUE(module->setParameterInt(module->getParameter(kParamMode), 1));
  }).join();
  EXPECT_EQ(mode->GetSelection(), 0) << "shown at the idle tick, not before";
  window->onGuiIdle(10);
  EXPECT_EQ(mode->GetSelection(), 1);
}

// Clicks in the editor while no block runs: the module not started (the plug-in's flush is a
// main-thread call; a plug-in that never asked for a flush and gives its view's changes only in
// blocks is activated for a block of silence and left inactive); started with no chain
// evaluating it, where the flush asked for, or for such a plug-in a block of silence, runs at the
// idle tick as the audio side.
TEST_F(CLAPWindowTest, AKnobTurnedInTheEditorReachesTheModuleWhileItIsNotProcessed) {
  ClapFixtureProbe& p = **probe;
  module->openGUI(nullptr);
  CLAPGUI* window = module->window();
  ASSERT_NE(window, nullptr);
  toolkit_test::XvfbSession* x = toolkit_test::XvfbSession::get();
  ASSERT_TRUE(x->pumpUntil([&] { return window->getEditorArea()->IsShownOnScreen(); }, 5000));
  // The program's idle ticks: the module's and the window's (the context's idle list).
  const auto idleTick = [&] {
    g_main_context_iteration(nullptr, FALSE);
    for (GuiIdleListener* l : std::vector<GuiIdleListener*>(context.idle)) l->onGuiIdle(10);
  };
  const struct {
    const char* when;
    bool started;
    bool inBlocksOnly;  // the plug-in neither asks for a flush nor answers in one
    double gain;
  } cases[] = {// Before the plug-in first asks for a flush: blocks are its only way.
               {"not started, edits given in blocks only", false, true, 0.45},
               {"started, not evaluated, edits given in blocks only", true, true, 0.6},
               {"not started", false, false, 0.8},
               {"started, not evaluated", true, false, 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    if (c.started) {
      module->start();
      ASSERT_TRUE(module->isProcessing());
    }
    p.viewEditsInProcessOnly = c.inBlocksOnly;
    idleTick();  // the module's own values reach the plug-in first
    context.kinds.clear();
    const int flushes = p.flushes, processes = p.processes;
    const std::string area = std::to_string(window->getEditorHandle());
    const std::string column = std::to_string(int(c.gain * 200));  // Gain is x / 200
    ASSERT_EQ(std::system(("xdotool mousemove --window " + area + " " + column + " 20 click 1").c_str()),
              0);
    double gain = -1;
    EXPECT_TRUE(x->pumpUntil(
        [&] {
          idleTick();
          module->getParameter(0)->getValue(gain);
          return gain == c.gain;
        },
        5000))
        << gain << " after " << p.timerTicks.load() << " timer ticks";
    EXPECT_NE(std::find(context.kinds.begin(), context.kinds.end(), 1), context.kinds.end())
        << "the board is marked changed";
    if (c.inBlocksOnly) {
      EXPECT_GT(p.processes.load(), processes);
      EXPECT_EQ(p.processesOnMainThread.load(), 0) << "a block is the audio side's call";
      EXPECT_EQ(module->isActive(), c.started);
      EXPECT_EQ(p.activates.load() - p.deactivates.load(), c.started ? 1 : 0);
    } else {
      EXPECT_GT(p.flushes.load(), flushes);
      EXPECT_EQ(p.flushSawMainThread.load(), !c.started);
      EXPECT_EQ(p.flushedActive.load(), c.started);
    }
    if (c.started) module->stop();
  }
  p.viewEditsInProcessOnly = false;
}

TEST_F(CLAPWindowTest, TitleBarCloseDestroysTheGuiOnceAndTurnsOpenUIOff) {
  ClapFixtureProbe& p = **probe;
  module->openGUI(nullptr);
  ASSERT_NE(module->window(), nullptr);
  toolkit_test::XvfbSession::get()->pump(200);
  const int destroys = p.guiDestroys;
  ASSERT_TRUE(testenv::closeWindowTitled("CLAP editor"));
  EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil([&] { return module->window() == nullptr; },
                                                          10000));
  EXPECT_EQ(p.guiDestroys.load(), destroys + 1);
  bool open = true;
  module->getParameter(kParamOpenUI)->getValue(open);
  EXPECT_FALSE(open);
  module->closeGUI();
  EXPECT_EQ(p.guiDestroys.load(), destroys + 1);
}

}  // namespace
}  // namespace korvane::testing
