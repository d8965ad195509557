// A tempo typed into the step sequencer editor's entry (a wx text control) on a real main window
// under the private X server: a document command's key pressed in that editor, the entry still
// holding the focus, takes the typed tempo first, as Enter would.

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "model/parameter.h"
#include "module_panels_window_fixture.h"
#include "modules/midigen/midi_step_sequencer.h"

namespace apptest {
namespace {

using TypedTextWindowTest = ModulePanelsWindowFixture;

// The first text control below w.
wxTextCtrl* firstTextControl(wxWindow* w) {
  for (wxWindow* child : w->GetChildren()) {
    if (child->IsTopLevel()) continue;
    if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text;
    if (wxTextCtrl* found = firstTextControl(child)) return found;
  }
  return nullptr;
}

TEST_F(TypedTextWindowTest, ADocumentKeyInAnEditorTakesTheTempoStillBeingTyped) {
  if (!toolsPresent({"xdotool"})) return;
  open();
  auto* steps = place<korvane::MIDIStepSequencer>(100, 100);
  steps->openGUI(window);
  ASSERT_TRUE(x->pumpUntil(
      [&] { return editorFrameOf(steps) != nullptr && editorFrameOf(steps)->IsShownOnScreen(); },
      4000));
  wxTextCtrl* entry = firstTextControl(editorFrameOf(steps));
  ASSERT_NE(entry, nullptr) << "no tempo entry";
  korvane::Parameter* bpm = steps->getParameter(korvane::MIDIStepSequencer::kBPM);
  ASSERT_NE(bpm, nullptr);
  auto tempo = [&] {
    double value = 0;
    bpm->getValue(value);
    return value;
  };
  ASSERT_NE(tempo(), 133.0);
  const wxPoint at =
      entry->GetScreenPosition() + wxPoint(entry->GetSize().x / 2, entry->GetSize().y / 2);
  ASSERT_EQ(shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                  " click 1"),
            0);
  ASSERT_TRUE(x->pumpUntil([&] { return wxWindow::FindFocus() == entry; }, 3000));
  keys("ctrl+a");
  ASSERT_EQ(shell("xdotool type --delay 40 133"), 0);
  ASSERT_TRUE(x->pumpUntil([&] { return entry->GetValue() == "133"; }, 3000))
      << entry->GetValue();
  EXPECT_NE(tempo(), 133.0) << "the entry took the text before the key";
  // New: the main window has no document here, so the command ends after the question's
  // first step, which takes the typed text.
  keys("ctrl+n");
  EXPECT_TRUE(x->pumpUntil([&] { return tempo() == 133.0; }, 3000)) << tempo();
}

}  // namespace
}  // namespace apptest
