#pragma once
// The note-on value list's editor panel: "Min" and "Max" number fields for the user range of its
// output ("Modulation") and a multi-line editor of its value list ("Values"). A bound the
// parameter refuses snaps the field back; an unchanged list commits nothing. GUI thread only.

#include <set>
#include <string>

#include "controls/cz01_text_editor.h"
#include "editors/panel_support.h"
#include "toolkit/control.h"

namespace VSTGUI {
class CZ01TextDisplay;
}  // namespace VSTGUI

namespace korvane {

class MIDINoteOnToValueList;

class MIDINoteOnToValueListGUI : public ToolkitPanel,
                                 public VSTGUI::CTextEditorListener,
                                 public VSTGUI::CControlListener {
 public:
  static constexpr double kWidth = 220;
  static constexpr double kHeight = 340;

  MIDINoteOnToValueListGUI(MIDINoteOnToValueList* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  void valueChanged(VSTGUI::CControl* control) override;
  void textChanged(VSTGUI::CTextEditor* editor, const std::string& text) override;

  VSTGUI::CZ01TextDisplay* getMinField() const { return minField_; }
  VSTGUI::CZ01TextDisplay* getMaxField() const { return maxField_; }
  VSTGUI::CTextEditor* getListEditor() const { return listEditor_; }
  double shownMin() const { return shownMin_; }
  double shownMax() const { return shownMax_; }

  void OnSize(wxSizeEvent& event);

 private:
  MIDINoteOnToValueList* module_;
  Parameter* output_ = nullptr;
  int32_t minId_ = 0, maxId_ = 0, listId_ = 0;
  double shownMin_ = 0, shownMax_ = 0;
  VSTGUI::CZ01TextDisplay* minField_ = nullptr;
  VSTGUI::CZ01TextDisplay* maxField_ = nullptr;
  VSTGUI::CTextEditor* listEditor_ = nullptr;
  wxDECLARE_EVENT_TABLE();
};

// Sets (and clears) the note-on value list's panel factory. GUI thread, at start-up and shutdown.
void installNoteOnValueListPanels();
void clearNoteOnValueListPanels();

}  // namespace korvane
