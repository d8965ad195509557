// The VST3 module's window under a private X server: the view fixture's view opened at the size
// it reports, attached to the window's panel with its run-loop timer and descriptor served, the
// window following the view's resize request; hidden and shown again as the same window; closed
// by the user (view removed and released, "Open UI" off, the run loop emptied) and opened anew;
// a module without a view opens no window.

#include <gtest/gtest.h>

#include <memory>

#include "hosts/vst3/window/vst3_gui.h"
#include "hosts/vst3/zimble_vst3.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/xvfb_session.h"

namespace {

using korvane::ZimbleVST3;
using namespace korvane::vst3;

const std::string kGainView = "{5A474E33-0000-0000-5A69-6D626C654733}";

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

  toolkit_test::XvfbSession* session = nullptr;
  korvane::NullZimbleContext context;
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

  // The view's first timer tick asks for 400 x 300: panel and window follow.
  EXPECT_TRUE(session->pumpUntil([&] { return viewSize(*module) == wxSize(400, 300); }, 10000));
  EXPECT_EQ(window->GetClientSize(), wxSize(400, 300 + bars));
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

}  // namespace
