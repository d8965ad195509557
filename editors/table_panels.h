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

class GraphGUI : public wxPanel, public ContainedGUI, public MediaPoolUser, public ControlListener {
 public:
  GraphGUI(LookupTable* module, wxWindow* frameWindow);
  ~GraphGUI() override;

  void parametersChanged(const std::set<int32_t>& ids) override;
  Parameter* getParameter(int controlId) override;
  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  void OnControl(wxCommandEvent& event);
  // The clipboard buttons' actions.
  void fromClipboard();
  void toClipboard();

  // The control ids in their order: Interpolation, Audio File, "Select file(s)", "To
  // Clipboard", "From Clipboard".
  int controlId(int index) const { return ids + index; }
  BaseGraphCanvas* getCanvas() const { return canvas; }
  Choice* getInterpolationChoice() const { return interpolation; }
  Choice* getFileChoice() const { return fileChoice; }

 private:
  LookupTable* module;
  EditorFrameServices* frame;
  int ids = 0;
  int32_t size = 0;
  BaseGraphCanvas* canvas = nullptr;
  Choice* interpolation = nullptr;
  Choice* fileChoice = nullptr;
};

class GraphGUI2 : public wxPanel, public ContainedGUI, public MediaPoolUser, public ControlListener {
 public:
  GraphGUI2(FIRTable* module, wxWindow* frameWindow, int32_t taps);
  ~GraphGUI2() override;

  void parametersChanged(const std::set<int32_t>& ids) override;
  Parameter* getParameter(int controlId) override;
  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  void OnControl(wxCommandEvent& event);
  // The Length box's text committed (Return or focus lost).
  void commitLength();

  // The control ids in their order: Audio File, "Select file(s)", Length slider, Length box,
  // Fade box.
  int controlId(int index) const { return ids + index; }
  BaseGraphCanvas2* getCanvas() const { return canvas; }
  Choice* getFileChoice() const { return fileChoice; }
  Slider* getLengthSlider() const { return slider; }
  TextBox* getLengthBox() const { return lengthBox; }
  CheckBox* getFadeBox() const { return fadeBox; }

 private:
  void showLength();

  FIRTable* module;
  EditorFrameServices* frame;
  int ids = 0;
  int32_t taps = 0;
  BaseGraphCanvas2* canvas = nullptr;
  Choice* fileChoice = nullptr;
  Slider* slider = nullptr;
  TextBox* lengthBox = nullptr;
  CheckBox* fadeBox = nullptr;
};

void installTablePanels();
void clearTablePanels();

}  // namespace korvane
