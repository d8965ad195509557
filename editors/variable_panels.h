#pragma once
// The value panels of the module editors:
// - VariableGUI: the variables' and spectral variables' slider over "Value"'s user range, with
//   the range's two bounds as number fields;
// - ParameterModulatorGUI: the "Min" and "Max" of the modulation value's range;
// - CommentGUI: the comment text in a scrolling text editor;
// - VariablesMultiGUI: a bank of values as strokes on a common scale, dragged or typed;
// - XYGUI: the XY pad's marker and its origin check box.
// Edits go through the modules' parameters; parameter changes reach the panels through their
// editor frame's refresh. GUI thread only.

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/cz01_text_editor.h"
#include "editors/panel_support.h"
#include "toolkit/control.h"
#include "widgets/contained_gui.h"

namespace VSTGUI {
class CScrollView;
class CZ01TextDisplay;
class CZ03Slider;
}  // namespace VSTGUI

namespace korvane {

class Parameter;
class ParameterModulator;
class VariablesMulti;
class XY;
class Zimble;
class ZimbleComment;

class VariableGUI : public ToolkitPanel,
                    public ControlListener,
                    public VSTGUI::CControlListener {
 public:
  static constexpr double kWidth = 270;
  static constexpr double kHeight = 75;

  VariableGUI(Zimble* module, wxWindow* parent);

  void valueChanged(VSTGUI::CControl* control) override;
  void parametersChanged(const std::set<int32_t>& ids) override;
  void idle(double elapsedMs) override;
  Parameter* getParameter(int controlId) override;

  VSTGUI::CZ03Slider* getSlider() const { return slider_; }
  VSTGUI::CZ01TextDisplay* getMinField() const { return minField_; }
  VSTGUI::CZ01TextDisplay* getMaxField() const { return maxField_; }

  void OnSize(wxSizeEvent& event);

 private:
  // The slider's value font after a bound moved from old to new.
  void chooseValueFont(double oldBound, double newBound);

  Zimble* module_;
  Parameter* value_;
  int32_t minId_ = 0, maxId_ = 0, sliderId_ = 0;
  VSTGUI::CZ03Slider* slider_ = nullptr;
  VSTGUI::CZ01TextDisplay* minField_ = nullptr;
  VSTGUI::CZ01TextDisplay* maxField_ = nullptr;
  bool redrawPending_ = false;
  wxDECLARE_EVENT_TABLE();
};

class ParameterModulatorGUI : public ToolkitPanel, public VSTGUI::CControlListener {
 public:
  static constexpr double kWidth = 194;
  static constexpr double kHeight = 40;

  ParameterModulatorGUI(ParameterModulator* module, wxWindow* parent);

  void valueChanged(VSTGUI::CControl* control) override;
  void parametersChanged(const std::set<int32_t>& ids) override;

  VSTGUI::CZ01TextDisplay* getMinField() const { return minField_; }
  VSTGUI::CZ01TextDisplay* getMaxField() const { return maxField_; }

  void OnSize(wxSizeEvent& event);

 private:
  Zimble* module_;
  Parameter* range_;
  int32_t minId_ = 0, maxId_ = 0;
  double shownMin_ = 0, shownMax_ = 0;
  VSTGUI::CZ01TextDisplay* minField_ = nullptr;
  VSTGUI::CZ01TextDisplay* maxField_ = nullptr;
  wxDECLARE_EVENT_TABLE();
};

class CommentGUI : public ToolkitPanel, public VSTGUI::CTextEditorListener {
 public:
  CommentGUI(ZimbleComment* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  void textChanged(VSTGUI::CTextEditor* editor, const std::string& text) override;

  VSTGUI::CTextEditor* getEditor() const { return editor_; }
  VSTGUI::CScrollView* getScrollView() const { return scroll_; }

  void OnSize(wxSizeEvent& event);

 private:
  Zimble* module_;
  VSTGUI::CTextEditor* editor_ = nullptr;
  VSTGUI::CScrollView* scroll_ = nullptr;
  wxDECLARE_EVENT_TABLE();
};

// The common vertical scale of a variables multi bank.
struct VariablesMultiScale {
  double min = 0;
  double max = 0;
  // The smallest lower and the largest upper limit of the ranges.
  static VariablesMultiScale of(const std::vector<double>& mins, const std::vector<double>& maxs);
  bool degenerate() const { return !(max > min) && !(max < min); }
  // The canvas row of a value (0 at the top) on a canvas of that height; on a degenerate scale
  // every value sits on the middle line.
  int rowOf(double value, int height) const;
  // The value a pointer row stands for (row clamped to the canvas).
  double valueAt(int row, int height) const;
  // The scale labels with their rows for a font of character height c: from the bottom label
  // ("%.2f _") up to the top; a degenerate scale has its one value on the middle line.
  struct Label {
    std::string text;
    int row = 0;
  };
  std::vector<Label> labels(int height, int charHeight) const;
};

class VariablesMultiCanvas : public wxScrolledWindow {
 public:
  VariablesMultiCanvas(wxWindow* parent, VariablesMulti* module, ContainedGUI* owner);
  ~VariablesMultiCanvas() override;

  void setStatusTarget(EditorFrameServices* target) { statusTarget_ = target; }
  // Copies parameter i's value; false outside the bank.
  bool takeValue(int32_t i);
  void computeScale();
  const VariablesMultiScale& scale() const { return scale_; }
  double valueOf(uint32_t i) const { return values_[i]; }
  int canvasHeight() const { return height_; }

  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);

 private:
  int sliderAt(int x) const;
  // Where stroke i starts, in canvas pixels: the strokes follow the labels' column side by side.
  int strokeLeft(int i) const;
  void status(const std::string& text);
  void setValue(int i, double v);

  VariablesMulti* module_;
  ContainedGUI* owner_;
  EditorFrameServices* statusTarget_ = nullptr;
  uint32_t count_ = 0;
  std::vector<double> rangeMins_, rangeMaxs_, values_;
  int height_ = 300;
  // The UI scale: the strokes and the labels' column are laid out at it.
  double ui_ = 1.0;
  VariablesMultiScale scale_;
  wxDECLARE_EVENT_TABLE();
};

class VariablesMultiGUI : public wxPanel, public ContainedGUI, public ControlListener {
 public:
  VariablesMultiGUI(VariablesMulti* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  Parameter* getParameter(int controlId) override {
    (void)controlId;
    return nullptr;
  }
  VariablesMultiCanvas* getCanvas() const { return canvas_; }

 private:
  VariablesMulti* module_;
  EditorFrameServices* services_;
  VariablesMultiCanvas* canvas_ = nullptr;
};

// The pad's pixel geometry: 0 .. span on each axis, 250 pixels times the UI scale.
struct XYPadGeometry {
  static constexpr int kSpan = 250;
  int span = kSpan;

  static XYPadGeometry atScale(double scale) {
    return XYPadGeometry{std::max(1, int(kSpan * std::max(1.0, scale) + 0.5))};
  }
  int pixelOf(double value) const { return int(span * value); }
  int rowOf(double value, bool originBottom) const {
    return originBottom ? span - int(span * value) : int(span * value);
  }
  double xValueOf(int x) const { return double(x) / span; }
  double yValueOf(int y, bool originBottom) const {
    return originBottom ? double(span - y) / span : double(y) / span;
  }
};

class XYCanvas : public wxPanel {
 public:
  XYCanvas(wxWindow* parent, XY* module, ContainedGUI* owner);
  ~XYCanvas() override;

  void setStatusTarget(EditorFrameServices* target) { statusTarget_ = target; }
  void setXFromValue(double v) { x_ = geometry_.pixelOf(v); }
  void setYFromValue(double v) { y_ = geometry_.rowOf(v, originBottom_); }
  void setOrigin(bool bottom) { originBottom_ = bottom; }
  int markerX() const { return x_; }
  int markerY() const { return y_; }
  // Moves the marker to the pointer (clamped) and sets both values.
  void moveMarkerTo(int x, int y);

  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);

 private:
  void showStatus();

  double scale_;
  XYPadGeometry geometry_;
  int x_ = 0, y_ = 0;
  XY* module_;
  ContainedGUI* owner_;
  EditorFrameServices* statusTarget_ = nullptr;
  bool dragging_ = false;
  int charWidth_ = 8, charHeight_ = 12;
  bool originBottom_ = false;
  Parameter* xParameter_;
  Parameter* yParameter_;
  wxDECLARE_EVENT_TABLE();
};

class XYGUI : public wxPanel, public ContainedGUI {
 public:
  XYGUI(XY* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  void OnOriginCheckBox(wxCommandEvent& event);

  XYCanvas* getCanvas() const { return canvas_; }
  wxCheckBox* getCheckBox() const { return checkBox_; }

 private:
  XY* module_;
  EditorFrameServices* services_;
  XYCanvas* canvas_ = nullptr;
  wxCheckBox* checkBox_ = nullptr;
};

// Sets the factories of the variables, spectral variables, modulators, comments, variables
// multi banks and XY pads; clearVariablePanels takes them back. GUI thread, at start-up and at
// shutdown.
void installVariablePanels();
void clearVariablePanels();

}  // namespace korvane
