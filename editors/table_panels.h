#pragma once
// The editor panels of the two table modules, each over its canvas:
//
// - GraphGUI (Lookup Table): the "Interpolation" and "Audio File" choices and "Select file(s)"
//   above the curve; "From Clipboard" and "To Clipboard" in the frame's module row copy the
//   table as text ("v0;v1;...;").
// - GraphGUI2 (FIR Table): the "Audio File" choice, "Select file(s)", the "Length" slider and
//   text box and the "Fade out impulse" box above the taps.
//
// Both follow the media pool's audio files and take dropped files. installTablePanels sets the
// two factories into the modules' hooks. GUI thread only.

#include <wx/panel.h>

#include <cstdint>
#include <set>
#include <string>

#include "media/media_file.h"
#include "widgets/contained_gui.h"

namespace korvane {

class BaseGraphCanvas;
class BaseGraphCanvas2;
class CheckBox;
class Choice;
class FIRTable;
class LookupTable;
class Parameter;
class Slider;
class TextBox;

// Brings a choice's entries in line with a parameter's choices (missing ones appended when it
// has fewer, foreign ones removed when it has more), then selects the parameter's text (no
// selection without it).
void alignChoiceWithParameter(Choice* choice, Parameter* parameter);

class Zimble;

// What both table panels share: the panel in the module's editor frame, its control ids, the
// "Audio File" choice following the media pool's audio files while the panel lives.
class TablePanelBase : public wxPanel,
                       public ContainedGUI,
                       public MediaPoolUser,
                       public ControlListener {
 public:
  ~TablePanelBase() override;

  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  // The control ids in their order (each panel's own, below).
  int controlId(int index) const { return ids + index; }
  Choice* getFileChoice() const { return fileChoice; }

 protected:
  TablePanelBase(Zimble* module, wxWindow* frameWindow);
  // Once the file choice is made: the pool's changes reach it from now on.
  void followMediaPool();
  // The file choice's selection written into the module's file parameter.
  void fileChosen(Parameter* fileParameter);

  Zimble* owner;
  EditorFrameServices* frame;
  int ids = 0;
  Choice* fileChoice = nullptr;
};

class GraphGUI : public TablePanelBase {
 public:
  GraphGUI(LookupTable* module, wxWindow* frameWindow);

  void parametersChanged(const std::set<int32_t>& ids) override;
  Parameter* getParameter(int controlId) override;

  void OnControl(wxCommandEvent& event);
  // The clipboard buttons' actions.
  void fromClipboard();
  void toClipboard();

  // controlId's order: Interpolation, Audio File, "Select file(s)", "To Clipboard", "From
  // Clipboard".
  BaseGraphCanvas* getCanvas() const { return canvas; }
  Choice* getInterpolationChoice() const { return interpolation; }

 private:
  LookupTable* module;
  int32_t size = 0;
  BaseGraphCanvas* canvas = nullptr;
  Choice* interpolation = nullptr;
};

class GraphGUI2 : public TablePanelBase {
 public:
  GraphGUI2(FIRTable* module, wxWindow* frameWindow, int32_t taps);

  void parametersChanged(const std::set<int32_t>& ids) override;
  Parameter* getParameter(int controlId) override;

  void OnControl(wxCommandEvent& event);
  // The Length box's text committed (Return or focus lost).
  void commitLength();

  // controlId's order: Audio File, "Select file(s)", Length slider, Length box, Fade box.
  BaseGraphCanvas2* getCanvas() const { return canvas; }
  Slider* getLengthSlider() const { return slider; }
  TextBox* getLengthBox() const { return lengthBox; }
  CheckBox* getFadeBox() const { return fadeBox; }

 private:
  void showLength();

  FIRTable* module;
  int32_t taps = 0;
  BaseGraphCanvas2* canvas = nullptr;
  Slider* slider = nullptr;
  TextBox* lengthBox = nullptr;
  CheckBox* fadeBox = nullptr;
};

void installTablePanels();
void clearTablePanels();

}  // namespace korvane
