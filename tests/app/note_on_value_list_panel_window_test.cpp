// The note-on value list's panel in its editor frame under the private X server, with the shell's
// installers: a minimum typed into "Min" (a click, the number, Return) sets the user range of
// "Modulation"; a minimum above the maximum is refused and the field shows the previous one again;
// the list set through the module's OSC command shows in the editor on the next idle tick, and a
// list typed into the editor is the module's "Values" once the editor loses the focus.

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "containers/cz01_text_display.h"
#include "controls/cz01_text_editor.h"
#include "editors/note_on_value_list_panel.h"
#include "model/parameter.h"
#include "module_panels_window_fixture.h"
#include "modules/midigen/midi_note_converters.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"

namespace note_on_value_list_panel_window_test {

using namespace korvane;
using namespace VSTGUI;

class NoteOnValueListPanelWindowTest : public apptest::ModulePanelsWindowFixture {
 protected:
  void SetUp() override {
    ModulePanelsWindowFixture::SetUp();
    if (IsSkipped()) return;
    list = new MIDINoteOnToValueList;
    list->setName("ValueList");
    ASSERT_TRUE(list->init(instance.get(), instance->getDSPInfo()));
    list->setViewRect(0, WindowRect(0, 60, 0, 0));
    group->addZimble(list);
  }
  void click(CView* view) { clickView(panel->getFrame(), view); }
  // A click on the field, the number typed once its entry is open, and Return.
  void typeInto(CZ01TextDisplay* field, const std::string& number) {
    click(field);
    ASSERT_TRUE(x->pumpUntil([&] { return panel->getFrame()->getFocusView() != nullptr &&
                                          panel->getFrame()->getFocusView() != field; },
                             3000))
        << "no number entry opened";
    ASSERT_TRUE(x->pumpUntil(textEntryFocused, 3000)) << "the number entry took no keys";
    keys("ctrl+a");
    ASSERT_EQ(apptest::shell("xdotool type --delay 40 -- '" + number + "'"), 0);
    keys("Return");
  }
  // The keyboard focus is in a native text entry (a field the panel opened).
  static bool textEntryFocused() { return dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()) != nullptr; }
  Parameter* output() { return list->getParameter(MIDINoteOnToValueList::kModulationId); }
  std::string values() {
    std::string text;
    list->getParameter(MIDINoteOnToValueList::kValuesId)->getValue(text);
    return text;
  }

  MIDINoteOnToValueList* list = nullptr;
  MIDINoteOnToValueListGUI* panel = nullptr;
};

TEST_F(NoteOnValueListPanelWindowTest, TypedRangeIsSetOrSnapsBackAndTheListFollowsBothWays) {
  open();
  panel = openPanelOf<MIDINoteOnToValueListGUI>(list);
  ASSERT_NE(panel, nullptr) << "no value list panel in the editor frame";
  ASSERT_TRUE(panelFrameShown("ValueList", panel->getFrame()));
  EXPECT_EQ(panel->getMinField()->getValue(), output()->getRangeMin());
  EXPECT_EQ(panel->getMaxField()->getValue(), output()->getRangeMax());
  const double max = output()->getRangeMax();

  typeInto(panel->getMinField(), "-2");
  EXPECT_TRUE(x->pumpUntil([&] { return output()->getRangeMin() == -2; }, 3000))
      << "min " << output()->getRangeMin();
  EXPECT_EQ(panel->shownMin(), -2);

  const std::string above = std::to_string(int(max) + 5);
  typeInto(panel->getMinField(), above);
  x->pumpUntil([&] { return panel->getFrame()->getFocusView() == nullptr ||
                            panel->getFrame()->getFocusView() == panel->getMinField(); },
               3000);
  EXPECT_EQ(output()->getRangeMin(), -2) << "a minimum above the maximum was taken";
  EXPECT_EQ(panel->getMinField()->getValue(), -2) << "the field did not snap back";

  OSCCommandArgument text;
  text.kind = OSCCommandArgument::kString;
  text.stringValue = "1;2;3";
  list->executeOSCCommand("/list/" + std::string(MIDINoteOnToValueList::kSetCommand), {text});
  EXPECT_TRUE(x->pumpUntil([&] { return panel->getListEditor()->getText() == "1;2;3"; }, 3000))
      << panel->getListEditor()->getText();

  // Typed into the editor, committed when the focus goes to the "Max" field.
  click(panel->getListEditor());
  ASSERT_TRUE(x->pumpUntil([&] { return panel->getListEditor()->getEditField() != nullptr; }, 3000))
      << "the editor did not open";
  ASSERT_TRUE(x->pumpUntil(textEntryFocused, 3000)) << "the editor took no keys";
  keys("ctrl+a 4 semicolon 5 semicolon 6");
  click(panel->getMaxField());
  EXPECT_TRUE(x->pumpUntil([&] { return values() == "4;5;6"; }, 3000)) << values();
}

}  // namespace note_on_value_list_panel_window_test
