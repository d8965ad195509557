// The generic editor as a module's editor frame shows it (the factories installed as the shell
// installs them, the window opened through Zimble::openGUI): the oscillator's rows lie where the
// layout table puts them, computed from the measured style fonts, on a screenshot of the window,
// and the panel's control tags come from the frame.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/window.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editors/editor_setup.h"
#include "model/parameter.h"
#include "model/zimble_editor.h"
#include "modules/audio/tone_generator.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/xvfb_session.h"
#include "tests/widgets/support/screen_probe.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "widgets/gui_generic.h"
#include "widgets/ui_styles.h"

namespace korvane {
namespace {

using namespace VSTGUI;

GUIGeneric* frameGenericEditorIn(wxWindow* window) {
  if (auto* editor = dynamic_cast<GUIGeneric*>(window)) return editor;
  for (wxWindow* child : window->GetChildren())
    if (GUIGeneric* found = frameGenericEditorIn(child)) return found;
  return nullptr;
}

double frameRowFontWidth(CFontDesc* font, const char* text) {
  double w = 0, h = 0;
  font->getTextExtent(text, w, h);
  return w;
}

TEST(GenericEditorFrameTest, OscillatorRowsInItsEditorFrame) {
  toolkit_test::XvfbSession* session = toolkit_test::XvfbSession::get();
  if (!session) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  installModuleEditors();
  ToneGenerator osc;
  osc.setName("Generic Osc");
  osc.openGUI(nullptr);
  auto* window = dynamic_cast<wxFrame*>(osc.getGUI());
  ASSERT_NE(window, nullptr) << "no editor frame";
  EXPECT_EQ(window->GetTitle().ToStdString(), "Generic Osc");
  GUIGeneric* editor = frameGenericEditorIn(window);
  ASSERT_NE(editor, nullptr) << "the frame shows no generic editor";
  window->Raise();
  CFrame* frame = editor->getFrame();
  frame->invalid();
  session->pumpUntil([&] { return frame->getPaintCount() > 0; });
  session->pump(200);

  // Tags come from the frame, after its own ids: each parameter takes one per pass.
  const auto& controls = editor->controls();
  ASSERT_EQ(controls.count(0), 1u);
  EXPECT_GE(controls.at(0).tag, 221);
  EXPECT_EQ(editor->getParameter(controls.at(0).tag), osc.getParameter(0));

  // Expected rectangles: "Wave Type" menu (narrowed to its widest choice) and the "Band Limited"
  // switch, which names itself.
  UIStyles* styles = UIStyles::instance();
  const std::string style(styles->currentStyleName());
  CFontDesc* font0 = styles->getFont(style, 0, 1.0);
  const double RH = styles->getRect(style, 0).getHeight();
  const double BH = styles->getRect(style, 0).bottom - styles->getRect(style, 1).top;
  const double A = frameRowFontWidth(font0, "Wave Type") + 10;
  double widest = 0;
  for (const std::string& c : osc.getParameter(0)->getChoices())
    widest = std::max(widest, frameRowFontWidth(font0, c.c_str()));
  const double m = widest + 20;
  const double C = std::max(m, frameRowFontWidth(font0, "Band Limited") + 20);
  const double s = C > m ? (C - m) / 2 : 0;
  const CRect menu(10 + A + 10 + s, 8, 10 + A + 10 + s + m, 8 + RH);
  const CRect button(10 + A + 10, 8 + RH + 8, 10 + A + 10 + C, 8 + RH + 8 + RH);
  EXPECT_EQ(editor->rowRect(0), menu);
  EXPECT_EQ(editor->rowRect(1), button);
  EXPECT_DOUBLE_EQ(editor->contentHeight(), 8 + RH + 8 + BH + 8);

  if (!widgets_test::importAvailable()) {
    osc.closeGUI();
    clearModuleEditors();
    SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick import");
  }
  testenv::TempDir folder;
  widgets_test::ScreenShot shot;
  ASSERT_TRUE(shot.captureScreen(folder / "frame.png"));
  const widgets_test::WindowProbe probe{shot, wxWindowOf(frame)->GetScreenPosition()};
  const CColor background = styles->getColour(style, kStyleContainerBackground, 1);
  EXPECT_TRUE(probe.drawsInside(menu, background));
  EXPECT_TRUE(probe.drawsInside(button, background));
  EXPECT_TRUE(probe.drawsInside(CRect(10, 8, 10 + A, 8 + RH), background)) << "the name label";
  EXPECT_FALSE(probe.drawsInside(CRect(12, 8 + RH + 10, 10 + A, 8 + RH + 8 + RH), background))
      << "no label beside the switch";

  osc.closeGUI();
  clearModuleEditors();
}

}  // namespace
}  // namespace korvane
