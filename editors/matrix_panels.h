#pragma once
// The grid panels:
//
// - MatrixMixerGUI: the matrix mixer's N x N knobs, one per cell gain, shown and typed in dB.
// - MatrixGUI2: the routing matrices' N x N on/off cells (input columns, output rows) with an
//   editable name above each column and before each row, the matrix kind's option switches
//   below, in a scroll view when the grid does not fit the screen.
// - MatrixSequencerGUI: the matrix sequencer's cells (enable button, active-position LED, value
//   knob in the Min Value .. Max Value scale) and its two range fields.
//
// GUI thread only.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "controls/control_value_text.h"
#include "controls/cz01_text_editor.h"
#include "editors/panel_support.h"
#include "toolkit/control.h"

namespace VSTGUI {
class CZ01LED;
class CZ01OnOffButton;
class CZ01TextDisplay;
class CZ03Knob;
}  // namespace VSTGUI

namespace korvane {

class Matrix2;
class MatrixMixer;
class MatrixSequencer;

class MatrixMixerGUI : public ToolkitPanel,
                       public ControlListener,
                       public VSTGUI::CControlListener,
                       public VSTGUI::CZ01Text_TransformExtern {
 public:
  MatrixMixerGUI(MatrixMixer* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  Parameter* getParameter(int controlId) override;
  void valueChanged(VSTGUI::CControl* control) override;
  void valueToText(VSTGUI::CControl* control, VSTGUI::ControlValueText& text) override;
  double numberToValue(VSTGUI::CControl* control, double number) override;
  double valueToNumber(VSTGUI::CControl* control, double value) override;

  VSTGUI::CZ03Knob* knobOf(int32_t parameterId) const;

  void OnSize(wxSizeEvent& event);

 private:
  Parameter* parameterOfTag(int32_t tag) const;

  MatrixMixer* module = nullptr;
  std::map<int32_t, VSTGUI::CZ03Knob*> knobsByParameter;
  std::map<int32_t, int32_t> parameterByControl;
  wxDECLARE_EVENT_TABLE();
};

class MatrixGUI2 : public ToolkitPanel,
                   public ControlListener,
                   public VSTGUI::CControlListener,
                   public VSTGUI::CTextEditorListener {
 public:
  MatrixGUI2(Matrix2* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  bool handleCommand(const std::string& command, const std::string& argument) override;
  Parameter* getParameter(int controlId) override;
  void valueChanged(VSTGUI::CControl* control) override;
  void textChanged(VSTGUI::CTextEditor* editor, const std::string& text) override;

  // Content size in view units (before the screen limit).
  double contentWidth() const { return (n + 2) * 20.0; }
  double contentHeight() const { return (n + 2) * 20.0 + 16 + (n == 8 ? 36 : 0); }
  // The cell button of input column c and output row r.
  VSTGUI::CControl* cellButton(uint32_t column, uint32_t row) const;
  VSTGUI::CTextEditor* nameEditor(uint32_t index, bool isInput) const;
  // Marks every view dirty (a full redraw on the next frame paint).
  void invalidateAll();

  void OnSize(wxSizeEvent& event);

 private:
  std::string ioName(uint32_t index, bool isInput) const;
  void addOption(int32_t parameterId, double& x, double& y);

  Matrix2* module = nullptr;
  uint32_t n = 0;
  int32_t optionIds[2] = {-1, -1};
  int32_t firstInputTag = 0;
  int32_t firstOutputTag = 0;
  std::map<int32_t, int32_t> parameterByControl;
  std::map<int32_t, VSTGUI::CControl*> controlByParameter;
  std::map<int32_t, VSTGUI::CTextEditor*> editorByTag;
  std::map<VSTGUI::CTextEditor*, int32_t> tagByEditor;
  wxDECLARE_EVENT_TABLE();
};

class MatrixSequencerGUI : public ToolkitPanel,
                           public ControlListener,
                           public VSTGUI::CControlListener,
                           public VSTGUI::CZ01Text_TransformExtern {
 public:
  MatrixSequencerGUI(MatrixSequencer* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  void idle(double elapsedMs) override;
  Parameter* getParameter(int controlId) override;
  void valueChanged(VSTGUI::CControl* control) override;
  void valueToText(VSTGUI::CControl* control, VSTGUI::ControlValueText& text) override;
  double numberToValue(VSTGUI::CControl* control, double number) override;
  double valueToNumber(VSTGUI::CControl* control, double value) override;

  VSTGUI::CZ03Knob* knobOf(int32_t parameterId) const;
  VSTGUI::CZ01OnOffButton* buttonOf(int32_t parameterId) const;
  VSTGUI::CZ01LED* ledOf(int32_t parameterId) const;
  VSTGUI::CZ01TextDisplay* minField() const { return minDisplay; }
  VSTGUI::CZ01TextDisplay* maxField() const { return maxDisplay; }

  void OnSize(wxSizeEvent& event);

 private:
  double rangeValue(int32_t id) const;

  MatrixSequencer* module = nullptr;
  int32_t minControlId = -1, maxControlId = -1;
  std::map<int32_t, VSTGUI::CZ03Knob*> knobsByParameter;
  std::map<int32_t, VSTGUI::CZ01OnOffButton*> buttonsByParameter;
  std::map<int32_t, VSTGUI::CZ01LED*> ledsByParameter;
  std::map<int32_t, int32_t> parameterByKnob;
  std::map<int32_t, int32_t> parameterByButton;
  std::vector<VSTGUI::CZ01LED*> leds;
  Parameter* minParameter = nullptr;
  Parameter* maxParameter = nullptr;
  VSTGUI::CZ01TextDisplay* minDisplay = nullptr;
  VSTGUI::CZ01TextDisplay* maxDisplay = nullptr;
  wxDECLARE_EVENT_TABLE();
};

// The number-field record of a parameter's value: the style's text display in font 1, limits
// the parameter's range, whole numbers ("%d") for integer parameters, else "%g".
VSTGUI::TextDisplayDesc parameterFieldRecord(const CRect& rect, const Parameter& parameter);

void installMatrixPanels();
void clearMatrixPanels();

}  // namespace korvane
