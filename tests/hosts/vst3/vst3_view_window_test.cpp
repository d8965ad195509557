// The VST3 module's window under a private X server: the view fixture's view opened at the size
// it reports, attached to the window's panel with its run-loop timer and descriptor served, the
// window following the view's resize request; hidden and shown again as the same window; closed
// by the user (view removed and released, "Open UI" off, the run loop emptied) and opened anew;
// a module without a view opens no window. Clicks in the view are the plug-in's edits: a left
// click moves the gain parameter (the processor gets it in the next cycle, the board is marked
// modified), a right click changes the controller's value and asks for a restart.

#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <algorithm>
#include <memory>

#include "hosts/vst3/window/vst3_gui.h"
#include "hosts/vst3/zimble_vst3.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/support/expected_peer.h"
#include "tests/hosts/vst3/vst3_state_support.h"
#include "tests/support/command_output.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/xvfb_session.h"

namespace {

using korvane::ZimbleVST3;
using namespace korvane::vst3;

const std::string kGainView = "{5A474E33-0000-0000-5A69-6D626C654733}";

// A board context counting the modified flags pushed (kind 1).
class ModifiedCounter : public korvane::NullZimbleContext {
 public:
  void pushEvent(int32_t kind, const korvane::ContextEvent*) override { modified += kind == 1; }
  int modified = 0;
};

class VST3ViewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    session = toolkit_test::XvfbSession::get();
    if (session == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  }
  std::unique_ptr<ZimbleVST3> load(const std::string& classId, const std::string& bundle) {
    auto module = std::make_unique<ZimbleVST3>(classId, "Fixture", "Zimble Tests",
                                               vst3test::fixture(bundle), classId);
    module->setName("Viewed");
    EXPECT_TRUE(module->init(&context, &dsp));
    return module;
  }
  static wxSize viewSize(ZimbleVST3& m) { return m.getEditorWindow()->viewHost()->GetSize(); }

  double gain(ZimbleVST3& m) {
    double value = -1;
    m.getParameter(1)->getValue(value);
    return value;
  }
  // A click of a button at (x, y) of the panel the view is attached to.
  static void click(ZimbleVST3& m, int button, int x, int y) {
    testenv::trimmedCommandOutput(
        "xdotool mousemove --window " + std::to_string(m.getEditorWindow()->viewHostHandle()) +
        " " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
  }

  toolkit_test::XvfbSession* session = nullptr;
  ModifiedCounter context;
  korvane::DSPInfo dsp{44100, 64, 1024, 4, 0, false};
};

TEST_F(VST3ViewWindow, TheViewSizesItsWindowIsServedByTheRunLoopAndGoesWithTheWindow) {
  std::unique_ptr<ZimbleVST3> module = load(kGainView, "view/GainView.vst3");
  ASSERT_TRUE(module->isLoaded());
  module->openGUI(nullptr);
  korvane::VST3GUI* window = module->getEditorWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(module->plugView(), nullptr);
  EXPECT_EQ(module->getGUI(), window);
  EXPECT_EQ(window->GetTitle(), "Viewed");
  EXPECT_EQ(viewSize(*module), wxSize(320, 240)) << "the size the view gave before attached";
  EXPECT_EQ(module->runLoop().registrations(), 2u) << "the view's timer and its connection";
  const int bars = window->GetClientSize().GetHeight() - 240;
  EXPECT_GT(bars, 0);

  // The view's first timer tick asks for 400 x 300: panel and window follow (the window no
  // narrower than its bars).
  EXPECT_TRUE(session->pumpUntil([&] { return viewSize(*module) == wxSize(400, 300); }, 10000));
  EXPECT_EQ(window->GetClientSize(),
            wxSize(std::max(400, window->GetSizer()->GetMinSize().GetWidth()), 300 + bars));
  // A request naming another view changes nothing and is still answered kResultOk.
  void* frame = nullptr;
  ASSERT_EQ(module->componentHandler()->queryInterface(iid::IPlugFrame.data(), &frame), kResultOk);
  ViewRect other{0, 0, 100, 100};
  EXPECT_EQ(static_cast<IPlugFrame*>(frame)->resizeView(nullptr, &other), kResultOk);
  EXPECT_EQ(viewSize(*module), wxSize(400, 300));

  // Hidden and shown: the same window and view.
  IPlugView* view = module->plugView();
  module->hideGUI();
  EXPECT_FALSE(window->IsShown());
  module->openGUI(nullptr);
  EXPECT_EQ(module->getEditorWindow(), window);
  EXPECT_EQ(module->plugView(), view);
  EXPECT_TRUE(window->IsShown());

  // Closed from the title bar: the library destroys it at its next idle time.
  module->setParameterBool(module->getParameter(korvane::kParamOpenUI), true);
  window->Close();
  EXPECT_TRUE(session->pumpUntil([&] { return module->getEditorWindow() == nullptr; }, 10000));
  EXPECT_EQ(module->plugView(), nullptr);
  EXPECT_EQ(module->runLoop().registrations(), 0u) << "the removed view left the run loop";
  bool open = true;
  module->getParameter(korvane::kParamOpenUI)->getValue(open);
  EXPECT_FALSE(open);

  // Opened again: a new view; the module's destruction with the window open gives all back.
  module->openGUI(nullptr);
  ASSERT_NE(module->getEditorWindow(), nullptr);
  EXPECT_EQ(module->runLoop().registrations(), 2u);
  session->pump(100);
  module.reset();
}

TEST_F(VST3ViewWindow, AControllerWithoutAViewOpensNoWindow) {
  testenv::CapturedLog lines;
  std::unique_ptr<ZimbleVST3> module = load(vst3test::kGain, "Gain.vst3");
  module->openGUI(nullptr);
  EXPECT_EQ(module->getEditorWindow(), nullptr);
  EXPECT_EQ(module->getGUI(), nullptr);
  EXPECT_NE(lines.text().find("no view! generic?"), std::string::npos) << lines.text();
}

TEST_F(VST3ViewWindow, EditsInTheViewMoveTheParameterAndReachTheProcessorRestartsReadBack) {
  std::unique_ptr<ZimbleVST3> module = load(kGainView, "view/GainView.vst3");
  module->openGUI(nullptr);
  ASSERT_NE(module->getEditorWindow(), nullptr);
  ASSERT_TRUE(session->pumpUntil([&] { return viewSize(*module) == wxSize(400, 300); }, 10000));
  const int before = context.modified;

  click(*module, 1, 100, 150);
  ASSERT_TRUE(session->pumpUntil([&] { return gain(*module) == 0.25; }, 10000)) << gain(*module);
  EXPECT_EQ(context.modified, before + 1) << "endEdit marks the board";
  // The next cycle gives the processor the value: its state says so.
  module->start();
  module->process();
  module->stop();
  module->preSave();
  EXPECT_EQ(vst3test::savedGain(*module, "VST3ComponentState"), 0.25);

  testenv::CapturedLog log;
  click(*module, 3, 100, 150);
  ASSERT_TRUE(session->pumpUntil([&] { return gain(*module) == 0.9; }, 10000)) << gain(*module);
  EXPECT_EQ(context.modified, before + 2) << "kParamValuesChanged marks the board";
  EXPECT_NE(log.text().find("Viewed kLatencyChanged to 0"), std::string::npos) << log.text();
  module.reset();
}

}  // namespace
