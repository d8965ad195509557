// Both plug-in windows opening and closing again and again on the GUI thread while the plug-in
// moves its parameters from a thread of its own (audioMasterAutomate) and another thread sets
// them as OSC does, with MIDI learn on in the window: no window is touched off the GUI thread
// (the thread checker and the address checker watch), and once the threads stop the open
// window shows the last values at its next idle tick.

#include <gtest/gtest.h>
#include <wx/slider.h>

#include <atomic>
#include <thread>

#include "hosts/vst2/vst2_editor_gui.h"
#include "hosts/vst2/vst2_generic_gui.h"
#include "model/parameter.h"
#include "modules/midi/midi_to_parameter.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"
#include "widgets/k_buttons.h"

namespace korvane::testing {
namespace {

class VSTWindowsThreadsTest : public VSTModuleFixture,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(VSTWindowsThreadsTest, ParameterChangesElsewhereWhileTheWindowOpensAndCloses) {
  auto* session = toolkit_test::XvfbSession::get();
  if (session == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  member<MIDICCToParams>(*root);  // a MIDI input, so that learning can start
  ZimbleVST* module = place(GetParam(), kModuleGainId, 2, 2);
  ASSERT_NE(module, nullptr);
  const bool editor = (module->getEffect()->flags & vst2::effFlagsHasEditor) != 0;
  auto automate = fixtureFunction<void (*)(vst2::AEffect*, vst2::VstInt32, float)>(
      moduleFixture(GetParam()), "fixtureAutomate");
  ASSERT_NE(automate, nullptr);

  std::atomic<bool> stop{false};
  std::thread plugin([&] {
    for (int i = 0; !stop.load(); ++i) {
      automate(module->getEffect(), i % 3, static_cast<float>(i % 100) / 100.0f);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::thread osc([&] {
    for (int i = 0; !stop.load(); ++i) {
      Parameter* p = module->getParameter(i % 3);
      module->setParameterDouble(p, static_cast<double>(i % 50) / 50.0);
      module->fireParameterUpdate(p, true);
      std::this_thread::sleep_for(std::chrono::microseconds(70));
    }
  });

  for (int round = 0; round < 12; ++round) {
    module->openGUI(nullptr);
    wxFrame* frame = editor ? static_cast<wxFrame*>(module->getEditorWindow())
                            : static_cast<wxFrame*>(module->getGenericWindow());
    ASSERT_NE(frame, nullptr) << round;
    GuiIdleListener* window = editor ? static_cast<GuiIdleListener*>(module->getEditorWindow())
                                     : static_cast<GuiIdleListener*>(module->getGenericWindow());
    if (round % 2 == 0) {
      // MIDI learn on: the plug-in's touches are handed to the window too.
      auto* toggle = dynamic_cast<KToggleButton*>(frame->FindWindow(10003));
      ASSERT_NE(toggle, nullptr);
      toggle->setDown();
      wxCommandEvent command(wxEVT_MENU, 10003);
      command.SetEventObject(toggle);
      toggle->ProcessWindowEvent(command);
    }
    for (int tick = 0; tick < 4; ++tick) {
      session->pump(5);
      module->onGuiIdle(30.0);
      window->onGuiIdle(30.0);
    }
    if (round % 3 == 0) {
      module->hideGUI();
      session->pump(5);
    }
    module->closeGUI();
    ASSERT_EQ(module->getGUI(), nullptr) << round;
    session->pump(5);
  }
  stop = true;
  plugin.join();
  osc.join();

  if (!editor) {
    module->openGUI(nullptr);
    VSTGUIGeneric* window = module->getGenericWindow();
    ASSERT_NE(window, nullptr);
    setValue(*module, 1, 0.6);
    window->onGuiIdle(30.0);
    auto* slider = dynamic_cast<wxSlider*>(window->FindWindow(11003));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetValue(), static_cast<int>(module->getParameter(1)->getNormalized() * 255));
    module->closeGUI();
  }
}

INSTANTIATE_TEST_SUITE_P(BothWindows, VSTWindowsThreadsTest,
                         ::testing::Values("module_gain", "module_gain_editor"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Generic" : "Editor");
                         });

}  // namespace
}  // namespace korvane::testing
