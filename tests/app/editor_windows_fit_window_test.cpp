// Every module kind of the program's catalogue opens its editor window on a real main window
// under the private X server at the size its rows and panel ask for: from the toolkit's own
// layout, no control of the window (nor a view of a panel's drawn controls) lies outside it or
// over another one, and no text control is smaller than its text needs.

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editors/panel_support.h"
#include "engine/device_manager.h"
#include "model/zimble_context.h"
#include "module_panels_window_fixture.h"
#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_keys.h"
#include "modules/audio/bind_matrices.h"
#include "modules/audio/bind_mixers.h"
#include "modules/audio/bind_monitors.h"
#include "modules/audio/bind_switchers.h"
#include "modules/audiofile/bind_audiofile.h"
#include "modules/control/bind_control.h"
#include "modules/control/bind_formula.h"
#include "modules/control/bind_midi_values.h"
#include "modules/control/bind_triggers.h"
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/midi/bind_midi.h"
#include "modules/midigen/bind_midigen.h"
#include "modules/spectral/bind_spectral.h"
#include "modules/utility/bind_utility.h"
#include "registry/factory.h"
#include "tests/support/command_output.h"
#include "toolkit/control.h"
#include "toolkit/frame.h"
#include "toolkit/view_container.h"
#include "widgets/ui_scale.h"

namespace apptest {
namespace {

using korvane::Zimble;

std::string rectText(const wxRect& r) {
  std::ostringstream out;
  out << r.x << "," << r.y << " " << r.width << "x" << r.height;
  return out.str();
}

std::string nameOf(wxWindow* w) {
  std::string text =
      w->GetClassInfo() ? wxString(w->GetClassInfo()->GetClassName()).utf8_string() : "?";
  const wxString label = w->GetLabel();
  if (!label.empty()) text += " \"" + label.utf8_string() + "\"";
  return text;
}

// The shown windows below `parent` (status line left out: it lies outside the client area) with
// their rectangles in the frame's client coordinates.
void collectWindows(wxWindow* frame, wxWindow* parent,
                    std::vector<std::pair<wxWindow*, wxRect>>& out) {
  for (wxWindow* child : parent->GetChildren()) {
    if (!child->IsShown() || child->IsTopLevel() || dynamic_cast<wxStatusBar*>(child) != nullptr ||
        child->GetSize().x <= 0 || child->GetSize().y <= 0)
      continue;
    const wxPoint at = frame->ScreenToClient(child->GetScreenPosition());
    out.push_back({child, wxRect(at, child->GetSize())});
    collectWindows(frame, child, out);
  }
}

// Every kind the program's catalogue holds, bound once.
void bindEveryKind() {
  static const int bound =
      korvane::bindControlKinds() + korvane::bindFormulaKinds() + korvane::bindMIDIValueKinds() +
      korvane::bindTriggerKinds() + korvane::bindMixerKinds() + korvane::bindMatrixKinds() +
      korvane::bindSwitcherKinds() + korvane::bindMonitorKinds() + korvane::bindKeyKinds() +
      korvane::bindGeneratorKinds() + korvane::bindEnvelopeFilterKinds() +
      korvane::bindMIDIProcessingKinds() + korvane::bindMIDIGeneratorKinds() +
      korvane::bindUtilityKinds() + korvane::bindAudioFileKinds() + korvane::bindSpectralKinds();
  (void)bound;
}

enum class Opened { No, Checked, BeyondTheDisplay };

class EditorWindowsFitTest : public ModulePanelsWindowFixture {
 protected:
  void TearDown() override {
    korvane::setWidgetUIScaleProvider(nullptr);
    ModulePanelsWindowFixture::TearDown();
  }
  // A module of the kind placed and its editor opened, its layout checked and the editor closed.
  Opened openAndCheck(const std::string& typeId) {
    Zimble* m = korvane::Factory::instance()->newInstance(instance.get(), typeId, "");
    if (m == nullptr) return Opened::No;
    if (!m->init(instance.get(), instance->getDSPInfo())) {
      delete m;
      return Opened::No;
    }
    m->setViewRect(0, korvane::WindowRect(0, 0, 0, 0));
    group->addZimble(m);
    m->openGUI(window);
    korvane::GUIContainerFrame* frame = editorFrameOf(m);
    if (frame == nullptr) return Opened::No;
    EXPECT_TRUE(x->pumpUntil([&] { return frame->IsShownOnScreen(); }, 4000));
    x->pump(30);
    // A window that needs more than the display gives is held to the display; it is not a
    // window that opened too small.
    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxSize rows = frame->GetSizer()->GetMinSize();
    const int statusLine =
        frame->GetStatusBar() != nullptr ? frame->GetStatusBar()->GetSize().y : 0;
    if (rows.x > area.width || rows.y + statusLine > area.height) {
      m->closeGUI();
      return Opened::BeyondTheDisplay;
    }
    const wxSize client = frame->GetClientSize();
    std::vector<std::pair<wxWindow*, wxRect>> windows;
    collectWindows(frame, frame, windows);
    for (const auto& [w, r] : windows) {
      EXPECT_TRUE(wxRect(client).Contains(r))
          << typeId << ": " << nameOf(w) << " at " << rectText(r) << " outside the window's "
          << client.x << "x" << client.y;
      auto* control = dynamic_cast<wxControl*>(w);
      if (control != nullptr && (dynamic_cast<wxChoice*>(w) || dynamic_cast<wxStaticText*>(w) ||
                                 dynamic_cast<wxTextCtrl*>(w) || dynamic_cast<wxCheckBox*>(w))) {
        // An entry needs the width of its value (the height the toolkit asks for follows the
        // height it has).
        auto* entry = dynamic_cast<wxTextCtrl*>(w);
        const wxSize best =
            entry != nullptr
                ? wxSize(entry->GetSizeFromTextSize(entry->GetTextExtent(entry->GetValue()).x).x, 0)
                : control->GetBestSize();
        EXPECT_TRUE(r.width >= best.x && r.height >= best.y)
            << typeId << ": " << nameOf(w) << " is " << r.width << "x" << r.height
            << ", its text needs " << best.x << "x" << best.y;
      }
    }
    for (size_t i = 0; i < windows.size(); ++i)
      for (size_t j = i + 1; j < windows.size(); ++j) {
        if (windows[i].first->GetParent() != windows[j].first->GetParent()) continue;
        EXPECT_FALSE(windows[i].second.Intersects(windows[j].second))
            << typeId << ": " << nameOf(windows[i].first) << " at " << rectText(windows[i].second)
            << " over " << nameOf(windows[j].first) << " at " << rectText(windows[j].second);
      }
    if (auto* panel = dynamic_cast<korvane::ToolkitPanel*>(frame->getPanel())) {
      // The drawn controls, in view units of the panel's container (the content of a scroll
      // view where the panel scrolls).
      const VSTGUI::CRect& bounds = panel->getContainer()->getViewSize();
      std::vector<const VSTGUI::CView*> controls;
      for (const VSTGUI::CView* v : panel->getContainer()->getChildren()) {
        if (!v->isVisible()) continue;
        const VSTGUI::CRect& r = v->getViewSize();
        EXPECT_TRUE(r.left >= bounds.left - 0.5 && r.top >= bounds.top - 0.5 &&
                    r.right <= bounds.right + 0.5 && r.bottom <= bounds.bottom + 0.5)
            << typeId << ": a view at " << r.left << "," << r.top << " - " << r.right << ","
            << r.bottom << " outside the panel's " << bounds.right << "x" << bounds.bottom;
        if (dynamic_cast<const VSTGUI::CControl*>(v) != nullptr) controls.push_back(v);
      }
      for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
          const VSTGUI::CRect& a = controls[i]->getViewSize();
          const VSTGUI::CRect& b = controls[j]->getViewSize();
          const bool apart = a.right <= b.left + 0.5 || b.right <= a.left + 0.5 ||
                             a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
          EXPECT_TRUE(apart) << typeId << ": controls over each other at " << a.left << "," << a.top
                             << " and " << b.left << "," << b.top;
        }
    }
    m->closeGUI();
    x->pump(10);
    return Opened::Checked;
  }
};

TEST_F(EditorWindowsFitTest, EveryKindsEditorWindowHoldsAllItsControlsSideBySide) {
  if (!toolsPresent({"xdotool"})) return;
  bindEveryKind();
  open();
  std::vector<korvane::ZimbleInfo> infos;
  korvane::Factory::instance()->getInfos(infos);
  int opened = 0;
  std::vector<std::string> beyondTheDisplay;
  for (const korvane::ZimbleInfo& info : infos) {
    SCOPED_TRACE(info.typeId);
    const Opened result = openAndCheck(info.typeId);
    if (result == Opened::Checked) ++opened;
    if (result == Opened::BeyondTheDisplay) beyondTheDisplay.push_back(info.typeId);
  }
  EXPECT_GT(opened, 100);
  // The test's display is 1024 x 768: the widest mixers, the 16 x 16 knob grid and the 8 x 8
  // sequencer cells need more.
  std::cout << "beyond the display: " << ::testing::PrintToString(beyondTheDisplay) << "\n";
}

// At a UI scale of 1.5 (a display with a larger scale factor) the kinds whose windows were seen
// cut open at their panels' scaled sizes as well (the MIDI filters by the channel filter: the
// 128 controller switches need more than the test's display at that scale).
TEST_F(EditorWindowsFitTest, KindsSeenCutHoldTheirControlsAtALargerUIScale) {
  if (!toolsPresent({"xdotool"})) return;
  bindEveryKind();
  korvane::setWidgetUIScaleProvider([] { return 1.5; });
  open();
  for (const char* kind :
       {"com.korvane.GraphicalTriggeredEnvelope", "com.korvane.MidiStepSequencer", "com.korvane.XY",
        "com.korvane.MidiChannelFilter", "com.korvane.MatrixMixer_4", "com.korvane.ADSREnvelope",
        "com.korvane.Gain", "com.korvane.AudioFileInput_1", "com.korvane.SyncTransport",
        "com.korvane.Comment", "com.korvane.MonoMixer4", "com.korvane.MultiGain4"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(openAndCheck(kind), Opened::Checked);
  }
}

// The X window of a visible window titled exactly `name`; empty when none shows.
std::string xWindowNamed(const std::string& name) {
  return testenv::trimmedCommandOutput("xdotool search --onlyvisible --name '^" + name +
                                       "$' 2>/dev/null | head -1");
}

// Ctrl+Space typed into an editor window plays and stops the board as in the main window, and
// goes to a text entry of the editor that has the focus.
TEST_F(EditorWindowsFitTest, CtrlSpaceInAnEditorPlaysAndStopsUnlessATextEntryHasTheFocus) {
  if (!toolsPresent({"xdotool"})) return;
  bindEveryKind();
  open();
  Zimble* gain = korvane::Factory::instance()->newInstance(instance.get(), "com.korvane.Gain", "");
  Zimble* steps = korvane::Factory::instance()->newInstance(instance.get(),
                                                            "com.korvane.MidiStepSequencer", "");
  ASSERT_TRUE(gain != nullptr && steps != nullptr);
  for (Zimble* m : {gain, steps}) {
    ASSERT_TRUE(m->init(instance.get(), instance->getDSPInfo()));
    group->addZimble(m);
    m->openGUI(window);
    ASSERT_TRUE(x->pumpUntil([&] { return editorFrameOf(m)->IsShownOnScreen(); }, 4000));
  }
  korvane::DeviceManager* dm = korvane::DeviceManager::instance();
  const auto plays = [&](bool playing) {
    return x->pumpUntil([&] { return dm->isPlaying(instance.get(), true) == playing; }, 3000);
  };
  const auto typeInto = [&](Zimble* m) {
    const std::string id = xWindowNamed(m->getName());
    ASSERT_FALSE(id.empty()) << m->getName();
    ASSERT_EQ(shell("xdotool windowfocus --sync " + id + " >/dev/null 2>&1"), 0);
    x->pumpUntil([&] { return wxGetTopLevelParent(wxWindow::FindFocus()) == editorFrameOf(m); },
                 3000);
    keys("ctrl+space");
  };
  ASSERT_TRUE(plays(false));
  typeInto(gain);
  EXPECT_TRUE(plays(true)) << "Ctrl+Space in the gain's editor";
  typeInto(gain);
  EXPECT_TRUE(plays(false)) << "Ctrl+Space again";

  // The step sequencer's tempo entry clicked and focused: the key is the entry's.
  wxWindow* entry = nullptr;
  for (wxWindow* w : editorFrameOf(steps)->GetChildren())
    if (auto* panel = dynamic_cast<wxPanel*>(w))
      for (wxWindow* c : panel->GetChildren())
        if (dynamic_cast<wxTextCtrl*>(c) != nullptr) entry = c;
  ASSERT_NE(entry, nullptr);
  // The gain's editor out of the way (both open centred over the main window).
  editorFrameOf(gain)->Move(0, 0);
  editorFrameOf(steps)->Move(300, 300);
  editorFrameOf(steps)->Raise();
  x->pumpUntil([&] { return entry->GetScreenPosition().y >= 300; }, 3000);
  x->pump(100);
  const wxPoint at =
      entry->GetScreenPosition() + wxPoint(entry->GetSize().x / 2, entry->GetSize().y / 2);
  shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
  ASSERT_TRUE(x->pumpUntil([&] { return wxWindow::FindFocus() == entry; }, 3000));
  keys("ctrl+space");
  EXPECT_FALSE(plays(true)) << "Ctrl+Space played while the tempo entry had the focus";
}

}  // namespace
}  // namespace apptest
