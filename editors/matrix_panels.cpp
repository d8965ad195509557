/*
 * Builds the grids of controls that edit a mixer matrix, a routing matrix and a sequencer matrix,
 * and keeps them in step with their modules. The constructors walk the cells, take control tags
 * from allocateIds and note in maps which tag and which control belong to which parameter id. A
 * user's edit arrives in valueChanged, goes from tag to id to Parameter, is stored there and then
 * announced with notifyParameterEdited. Changes made elsewhere arrive in parametersChanged, which
 * finds the control by parameter id and sets it. The factory functions at the end create the
 * panels and must be installed before modules can get these editors.
 */
#include "editors/matrix_panels.h"

#include <wx/gdicmn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "containers/cz01_text_display.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz03_knob.h"
#include "model/parameter.h"
#include "modules/audio/matrix_mixer.h"
#include "modules/audio/routing_matrix.h"
#include "modules/utility/matrix_sequencer.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/cz01_led.h"
#include "widgets/setup_text_label.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

// The field works in the parameter's own units, since its limits are the real range. Knobs in
// these panels hold normalized positions instead, so a field's value can go straight to the
// parameter and a knob's cannot.
TextDisplayDesc parameterFieldRecord(const CRect& rect, const Parameter& parameter) {
  TextDisplayDesc d;
  panelStyles().fillTextDisplayStyle(d, panelStyles().currentStyleName(), 1, 1.0);
  d.viewRect = rect;
  d.font = d.editFont = panelFont(1);
  d.minValue = parameter.getRangeMin();
  d.maxValue = parameter.getRangeMax();
  // Either condition is enough for a whole-number field. The flag and both formats must agree, so
  // all three follow from this one value.
  const bool whole = parameter.getScaling() == 6 || parameter.getPrecision() == 0;
  d.integerDisplay = whole;
  d.format = whole ? "%d" : "%g";
  d.editFormat = whole ? "%d" : "%lf";
  return d;
}

// ---- MatrixMixerGUI ----

MatrixMixerGUI::MatrixMixerGUI(MatrixMixer* module, wxWindow* parent)
    : ToolkitPanel(parent), module(module) {
  const uint32_t N = module->rows();
  // A cell is 50 by 48 plus gaps of 5 and 8, with one more gap at the left and top edge: 4 rows
  // give 225 by 232.
  buildFrame((50 + 5) * N + 5.0, (48 + 8) * N + 8.0);
  for (uint32_t r = 0; r < N; ++r) {
    for (uint32_t c = 0; c < N; ++c) {
      const int32_t tag = allocateIds(1);
      // Cells are numbered row by row: with N = 4, row 1 and column 2 give id 6, drawn at x = 115,
      // y = 64.
      const int32_t id = int32_t(r * N + c);
      Parameter* p = module->getParameter(id);
      // The tag is already taken here, so a cell without a parameter leaves a hole in the grid and
      // an unused tag. Both maps then lack the cell, and the lookups below answer null for it.
      if (p == nullptr) continue;
      KnobDesc d = cellKnobRecord(5 + 55.0 * c, 8 + 56.0 * r, p->getDisplayName(), this);
      // The default has to be on the same normalized scale as the value set below.
      d.defaultValue = normalizedDefault(*p);
      auto* knob = new CZ03Knob(d, this, tag);
      knob->setWantsFocus(true);
      knob->setValue(p->getNormalized());
      container->addView(knob);
      knobsByParameter[id] = knob;
      parameterByControl[tag] = id;
    }
  }
}

CZ03Knob* MatrixMixerGUI::knobOf(int32_t parameterId) const {
  auto it = knobsByParameter.find(parameterId);
  return it == knobsByParameter.end() ? nullptr : it->second;
}

// Goes from tag to id to parameter and asks the module afresh on each call, so no Parameter
// pointer is kept in the panel.
Parameter* MatrixMixerGUI::parameterOfTag(int32_t tag) const {
  auto it = parameterByControl.find(tag);
  return it == parameterByControl.end() ? nullptr : module->getParameter(it->second);
}

// Ids without a knob or a parameter are skipped, so the caller may pass ids that mean nothing to
// this panel.
void MatrixMixerGUI::parametersChanged(const std::set<int32_t>& ids) {
  Parameter* last = nullptr;
  for (int32_t id : ids) {
    CZ03Knob* knob = knobOf(id);
    Parameter* p = module->getParameter(id);
    if (knob == nullptr || p == nullptr) continue;
    knob->setValue(p->getNormalized());
    knob->setDirty(true);
    last = p;
  }
  // One status text is shown per batch. The set is sorted, so the highest id shown here wins: a
  // change of 2 and 7 reports 7.
  if (last != nullptr) {
    std::string text;
    module->formatValue(last, text);
    showStatus(last->getName() + ": " + text);
  }
}

Parameter* MatrixMixerGUI::getParameter(int controlId) { return parameterOfTag(controlId); }

void MatrixMixerGUI::valueChanged(CControl* control) {
  Parameter* p = parameterOfTag(int32_t(control->getTag()));
  if (p == nullptr) return;
  double v = 0;
  // The knob's position must be converted to the parameter's real value first; v is stored only
  // when the conversion succeeds.
  if (p->fromNormalized(control->getValue(), v)) p->setValue(v);
  notifyParameterEdited(module, p);
}

void MatrixMixerGUI::valueToText(CControl* control, ControlValueText& text) {
  if (Parameter* p = parameterOfTag(int32_t(control->getTag()))) copyValueText(text, gainDbText(parameterDouble(p)));
}

// Turns a typed decibel number into a knob position within the parameter's range. It is the
// counterpart of valueToNumber, and the two must change together. A control that maps to no
// parameter gets its number back unchanged.
double MatrixMixerGUI::numberToValue(CControl* control, double number) {
  Parameter* p = parameterOfTag(int32_t(control->getTag()));
  if (p == nullptr) return number;
  return dbToGainPosition(number, p->getRangeMin(), p->getRangeMax());
}

double MatrixMixerGUI::valueToNumber(CControl* control, double value) {
  Parameter* p = parameterOfTag(int32_t(control->getTag()));
  if (p == nullptr) return value;
  return gainPositionToDb(*p, value, control->getMin(), control->getMax());
}

// ---- MatrixGUI2 ----

MatrixGUI2::MatrixGUI2(Matrix2* module, wxWindow* parent)
    : ToolkitPanel(parent), module(module), n(module->matrixSize()) {
  CFontDesc* font0 = panelFont(0);
  const double h1 = panelRect(1).getHeight();
  const double th = panelTextHeight(font0, "AA");
  const double W = contentWidth();
  const double H = contentHeight();
  const wxSize screen = wxGetDisplaySize();
  // The display size is in pixels and the content in unscaled units, hence the division by scale.
  // Content larger than this is reached by scrolling; at scale 1 on a display 1080 high, at most
  // 930 of the height is visible.
  const double visibleW = std::min(W, screen.GetWidth() / scale);
  const double visibleH = std::min(H, screen.GetHeight() / scale - 150);
  buildScrollingFrame(visibleW, visibleH, W, H);

  TextEditorDesc editorRecord;
  panelStyles().fillTextEditorStyle(editorRecord, panelStyles().currentStyleName(), 1, 1.0);
  // Alpha 0 makes the fill fully transparent, so the panel's background shows behind the names.
  editorRecord.fillColor = CColor(255, 255, 255, 0);
  editorRecord.fillColorHover = CColor(255, 255, 255, 0);
  editorRecord.textRect = CRect(0, 0, 20, th);
  // While a name is being edited it gets 80 units, although its column is just 20 wide.
  editorRecord.editRect = CRect(0, 0, 80, th);
  editorRecord.useEditRect = true;
  // Records the editor in both directions: by tag for nameEditor, and by pointer for textChanged,
  // which is handed the editor itself.
  auto addEditor = [&](const CRect& rect, int32_t tag, const std::string& text) {
    TextEditorDesc d = editorRecord;
    d.viewRect = rect;
    auto* editor = new CTextEditor(d, tag);
    editor->setText(text);
    editor->setTextListener(this);
    container->addView(editor);
    editorByTag[tag] = editor;
    tagByEditor[editor] = tag;
  };

  // Input names take one block of n tags, and the outputs another below, so an index is the tag
  // minus the block's first tag. nameEditor and textChanged rely on this.
  firstInputTag = allocateIds(int32_t(n));
  for (uint32_t c = 0; c < n; ++c)
    addEditor(CRect(30 + 20.0 * c, 8, 50 + 20.0 * c, 8 + th), firstInputTag + int32_t(c),
              ioName(c, true));
  firstOutputTag = allocateIds(int32_t(n));
  const double U = 8 + th;
  OnOffButtonDesc cellRecord;
  panelStyles().fillOnOffButtonStyle(cellRecord, panelStyles().currentStyleName(), 1, 1.0);
  cellRecord.shapeRect = CRect(4, 4, 16, 16);
  for (uint32_t r = 0; r < n; ++r) {
    addEditor(CRect(10, U + 20.0 * r, 30, U + 20.0 * r + th), firstOutputTag + int32_t(r),
              ioName(r, false));
    for (uint32_t c = 0; c < n; ++c) {
      const int32_t tag = allocateIds(1);
      // The column comes first here, whereas the sequencer's cellId takes the row first.
      const int32_t id = module->cellId(c, r);
      OnOffButtonDesc d = cellRecord;
      d.viewRect = CRect(30 + 20.0 * c, U + 20.0 * r, 50 + 20.0 * c, U + 20.0 * r + 20);
      auto* button = new CZ01OnOffButton(d, this, tag);
      button->setWantsFocus(true);
      button->setValue(parameterBool(module->getParameter(id)) ? 1 : 0);
      container->addView(button);
      parameterByControl[tag] = id;
      controlByParameter[id] = button;
    }
  }
  double x = 10, y = U + 20.0 * n + 8;
  // The two options have the ids right after the cells: for n = 8 the cells are 0 to 63 and the
  // options 64 and 65.
  const int32_t options = int32_t(n * n);
  for (int k = 0; k < 2; ++k) {
    Parameter* p = module->getParameter(options + k);
    if (p == nullptr) continue;
    const double w = panelTextWidth(font0, p->getDisplayName());
    OnOffButtonDesc d;
    panelStyles().fillOnOffButtonStyle(d, panelStyles().currentStyleName(), 1, 1.0);
    d.viewRect = CRect(x, y, x + w + 20, y + h1 + 2);
    d.shapeRect = CRect(0, 0, w + 20, h1 + 2);
    d.titleRect = CRect(10, 0, 10 + w, h1 + 2);
    d.title = p->getDisplayName();
    const int32_t tag = allocateIds(1);
    auto* button = new CZ01OnOffButton(d, this, tag);
    button->setWantsFocus(true);
    button->setValue(parameterBool(p) ? 1 : 0);
    container->addView(button);
    // Kept apart from the maps because getParameter answers by option. A skipped option gets no
    // tag here.
    optionIds[k] = tag;
    parameterByControl[tag] = options + k;
    controlByParameter[options + k] = button;
    // At size 8 the options are stacked, each h1 + 10 below the last. At other sizes they stand
    // side by side: a button is w + 20 wide, and the step of w + 30 leaves a gap of 10.
    if (n == 8) {
      y += h1 + 2 + 8;
    } else {
      x += w + 30;
    }
  }
}

// Gives the module's name for an input or output, or its number counted from 1 when there is no
// name or an empty one.
std::string MatrixGUI2::ioName(uint32_t index, bool isInput) const {
  std::string name;
  if (module->getIOName(index, isInput, name) && !name.empty()) return name;
  char text[16];
  // Padded to two places: index 0 gives " 1" and index 9 gives "10".
  std::snprintf(text, sizeof text, "%2u", index + 1);
  return text;
}

CControl* MatrixGUI2::cellButton(uint32_t column, uint32_t row) const {
  auto it = controlByParameter.find(module->cellId(column, row));
  return it == controlByParameter.end() ? nullptr : it->second;
}

// The index must be checked against n, not just looked up: input n could otherwise hit the tag of
// the first output, as both kinds of editor share one map.
CTextEditor* MatrixGUI2::nameEditor(uint32_t index, bool isInput) const {
  auto it = editorByTag.find((isInput ? firstInputTag : firstOutputTag) + int32_t(index));
  return index < n && it != editorByTag.end() ? it->second : nullptr;
}

void MatrixGUI2::invalidateAll() {
  if (container != nullptr) container->invalid();
}

void MatrixGUI2::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    auto it = controlByParameter.find(id);
    if (it == controlByParameter.end()) continue;
    Parameter* p = module->getParameter(id);
    if (p == nullptr) continue;
    // Cells are read as integers, and a cell is lit for the value 1 alone; the options, from n * n
    // on, are read as booleans.
    if (id < int32_t(n * n)) {
      int32_t v = 0;
      p->getValue(v);
      it->second->setValue(v == 1 ? 1 : 0);
    } else {
      it->second->setValue(parameterBool(p) ? 1 : 0);
    }
    it->second->setDirty(true);
  }
}

// The base class is asked first, and a command it handles goes no further. The one command added
// here is "MATRIXGUI_IONames_Refresh", which reads all names from the module again, for use after
// they have changed outside the editors.
bool MatrixGUI2::handleCommand(const std::string& command, const std::string& argument) {
  if (ContainedGUI::handleCommand(command, argument)) return true;
  // The length test also protects the next line: std::string::compare throws when its start
  // position lies beyond the end of the string.
  if (command.size() < 10 || command.compare(0, 10, "MATRIXGUI_") != 0) return false;
  if (command.compare(10, std::string::npos, "IONames_Refresh") != 0) return false;
  for (uint32_t i = 0; i < n; ++i) {
    if (CTextEditor* e = nameEditor(i, true)) e->setText(ioName(i, true));
    if (CTextEditor* e = nameEditor(i, false)) e->setText(ioName(i, false));
  }
  return true;
}

// Answers for the two option buttons. A cell's tag gives null here, although valueChanged does
// handle cells. The test for >= 0 keeps a negative id from matching an option that has no tag.
Parameter* MatrixGUI2::getParameter(int controlId) {
  if (controlId == optionIds[0] && optionIds[0] >= 0) return module->getParameter(int32_t(n * n));
  if (controlId == optionIds[1] && optionIds[1] >= 0)
    return module->getParameter(int32_t(n * n) + 1);
  return nullptr;
}

void MatrixGUI2::valueChanged(CControl* control) {
  auto it = parameterByControl.find(int32_t(control->getTag()));
  if (it == parameterByControl.end()) return;
  Parameter* p = module->getParameter(it->second);
  if (p == nullptr) return;
  p->setValue(control->getValue());
  notifyParameterEdited(module, p);
}

// The tag's block tells inputs from outputs. The text is passed to the module as typed; the editor
// itself is not touched, so the number that stands in for an empty name appears when ioName is
// next asked.
void MatrixGUI2::textChanged(CTextEditor* editor, const std::string& text) {
  auto it = tagByEditor.find(editor);
  if (it == tagByEditor.end()) return;
  const int32_t tag = it->second;
  if (tag >= firstInputTag && tag < firstInputTag + int32_t(n)) {
    module->setIOName(uint32_t(tag - firstInputTag), true, text);
  } else if (tag >= firstOutputTag && tag < firstOutputTag + int32_t(n)) {
    module->setIOName(uint32_t(tag - firstOutputTag), false, text);
  }
}

// ---- MatrixSequencerGUI ----

MatrixSequencerGUI::MatrixSequencerGUI(MatrixSequencer* module, wxWindow* parent)
    : ToolkitPanel(parent), module(module) {
  const uint32_t R = module->getRows();
  const uint32_t C = module->getColumns();
  const double h1 = panelRect(1).getHeight();
  const double w2 = panelRect(2).getWidth();
  const double h2 = panelRect(2).getHeight();
  // The top line of a cell holds the button and the LED, so the taller of the two sets its height.
  const double rowTop = std::max(h2, h1);
  // Columns are at least 55 apart; an LED wider than 25 pushes them further: a width of 40 gives
  // 70.
  const double pitchX = 5 + std::max(50.0, 20 + 5 + w2);
  // A row takes rowTop + 64, the same step as y makes at the end of the loop below. The extra 100
  // holds the top margin of 8 and the line with the two range fields; change these together.
  buildFrame(C * pitchX, R * (rowTop + 16 + 48) + 100);

  CFontDesc* font1 = panelFont(1);
  OnOffButtonDesc buttonRecord;
  panelStyles().fillOnOffButtonStyle(buttonRecord, panelStyles().currentStyleName(), 1, 1.0);
  buttonRecord.font = font1;
  LEDDesc ledRecord;
  panelStyles().fillLEDStyle(ledRecord, panelStyles().currentStyleName(), 1, 1.0);

  double y = 8;
  for (uint32_t r = 0; r < R; ++r) {
    double x = 5;
    for (uint32_t c = 0; c < C; ++c) {
      // A cell owns three ids in a row: b for the button, b + 1 for the knob and b + 2 for the
      // LED. The maps below depend on this order.
      const int32_t b = module->cellId(r, c, MatrixSequencer::kEnable);
      Parameter* enable = module->getParameter(b);
      Parameter* value = module->getParameter(b + 1);
      {
        const int32_t tag = allocateIds(1);
        OnOffButtonDesc d = buttonRecord;
        d.viewRect = CRect(x, y, x + 30, y + h1);
        d.shapeRect = CRect(0, 0, 30, h1);
        d.titleRect = CRect(5, 0, 25, h1);
        d.title = enable != nullptr ? enable->getDisplayName() : "";
        auto* button = new CZ01OnOffButton(d, this, tag);
        button->setWantsFocus(true);
        button->setValue(parameterBool(enable) ? 1 : 0);
        container->addView(button);
        parameterByButton[tag] = b;
        buttonsByParameter[b] = button;
      }
      {
        // The LED takes a tag but enters no tag map, as it displays and is never edited:
        // getParameter gives null for its tag and valueChanged ignores it.
        const int32_t tag = allocateIds(1);
        LEDDesc d = ledRecord;
        const double top = y + (h2 - h1) / 2;
        d.viewRect = CRect(x + 35, top, x + 35 + w2, top + h2);
        auto* led = new CZ01LED(d, this, tag);
        container->addView(led);
        leds.push_back(led);
        ledsByParameter[b + 2] = led;
      }
      {
        const int32_t tag = allocateIds(1);
        KnobDesc d = cellKnobRecord(x, y + rowTop + 8, value != nullptr ? value->getDisplayName() : "",
                                    this);
        auto* knob = new CZ03Knob(d, this, tag);
        // Without a parameter the knob is still built and mapped, but keeps its initial value.
        if (value != nullptr) knob->setValue(value->getNormalized());
        knob->setWantsFocus(true);
        container->addView(knob);
        knobsByParameter[b + 1] = knob;
        parameterByKnob[tag] = b + 1;
      }
      x += pitchX;
    }
    y += 48 + rowTop + 16;
  }

  // Ids 0 and 1 are the ends of the range that the knobs' numbers are mapped to; see rangeValue.
  minParameter = module->getParameter(0);
  maxParameter = module->getParameter(1);
  minControlId = allocateIds(1);
  maxControlId = allocateIds(1);
  // Without both parameters the whole line of labels and fields is left out. The tags are taken
  // before this point, so getParameter and valueChanged can compare against them either way.
  if (minParameter == nullptr || maxParameter == nullptr) return;
  // Both labels get the wider one's width. With W = 30 the first label spans 5 to 35 and its field
  // 40 to 90, the second label 95 to 125 and its field 130 to 180.
  const double W = std::max(panelLabelWidth(font1, minParameter->getDisplayName()),
                            panelLabelWidth(font1, maxParameter->getDisplayName()));
  const CColor& labelColour = panelColour(kStyleLabelFont, 1);
  auto addLabel = [&](const CRect& rect, const std::string& text) {
    auto* label = new CTextLabel(rect, text.c_str());
    setupTextLabel(label, font1, labelColour, 0);
    container->addView(label);
  };
  auto addField = [&](const CRect& rect, Parameter* p, int32_t tag) {
    auto* field = new CZ01TextDisplay(parameterFieldRecord(rect, *p), this, tag);
    field->setWantsFocus(true);
    field->setValue(parameterDouble(p));
    container->addView(field);
    return field;
  };
  addLabel(CRect(5, y, 5 + W, y + 20), minParameter->getDisplayName());
  minDisplay = addField(CRect(W + 10, y, W + 60, y + 20), minParameter, minControlId);
  addLabel(CRect(W + 65, y, 2 * W + 65, y + 20), maxParameter->getDisplayName());
  maxDisplay = addField(CRect(2 * W + 70, y, 2 * W + 120, y + 20), maxParameter, maxControlId);
}

CZ03Knob* MatrixSequencerGUI::knobOf(int32_t id) const {
  auto it = knobsByParameter.find(id);
  return it == knobsByParameter.end() ? nullptr : it->second;
}

CZ01OnOffButton* MatrixSequencerGUI::buttonOf(int32_t id) const {
  auto it = buttonsByParameter.find(id);
  return it == buttonsByParameter.end() ? nullptr : it->second;
}

CZ01LED* MatrixSequencerGUI::ledOf(int32_t id) const {
  auto it = ledsByParameter.find(id);
  return it == ledsByParameter.end() ? nullptr : it->second;
}

double MatrixSequencerGUI::rangeValue(int32_t id) const { return parameterDouble(module->getParameter(id)); }

// An id is tried as range field, knob, button and LED in that order, and the first match takes it.
void MatrixSequencerGUI::parametersChanged(const std::set<int32_t>& ids) {
  Parameter* last = nullptr;
  for (int32_t id : ids) {
    Parameter* p = module->getParameter(id);
    if (p == nullptr) continue;
    if (id == 0 && minDisplay != nullptr) {
      minDisplay->setValue(parameterDouble(p));
      minDisplay->setDirty(true);
      last = p;
    } else if (id == 1 && maxDisplay != nullptr) {
      maxDisplay->setValue(parameterDouble(p));
      maxDisplay->setDirty(true);
      last = p;
    } else if (CZ03Knob* knob = knobOf(id)) {
      knob->setValue(p->getNormalized());
      knob->setDirty(true);
      last = p;
    } else if (CZ01OnOffButton* button = buttonOf(id)) {
      button->setValue(parameterBool(p) ? 1 : 0);
      button->setDirty(true);
      last = p;
    } else if (CZ01LED* led = ledOf(id)) {
      // An LED change does not set last, so LEDs that blink while the sequencer runs do not
      // overwrite the status text.
      led->setMode(parameterBool(p) ? kLEDOn : kLEDOff);
    }
  }
  if (last != nullptr) {
    std::string text;
    module->formatValue(last, text);
    showStatus(last->getName() + ": " + text);
  }
}

// The LEDs need the elapsed time on each idle call to go on with their display; the base class
// must still get its own turn afterwards.
void MatrixSequencerGUI::idle(double elapsedMs) {
  for (CZ01LED* led : leds) led->tick(elapsedMs);
  ToolkitPanel::idle(elapsedMs);
}

Parameter* MatrixSequencerGUI::getParameter(int controlId) {
  if (controlId == minControlId) return module->getParameter(0);
  if (controlId == maxControlId) return module->getParameter(1);
  if (auto it = parameterByKnob.find(controlId); it != parameterByKnob.end())
    return module->getParameter(it->second);
  if (auto it = parameterByButton.find(controlId); it != parameterByButton.end())
    return module->getParameter(it->second);
  return nullptr;
}

// The three kinds of control deliver different values: a knob a normalized position, a button 0 or
// 1, a range field the real value. Each branch converts its own kind, and the shared notification
// comes last, once the parameter has been set.
void MatrixSequencerGUI::valueChanged(CControl* control) {
  const int32_t tag = int32_t(control->getTag());
  Parameter* p = nullptr;
  if (auto it = parameterByKnob.find(tag); it != parameterByKnob.end()) {
    p = module->getParameter(it->second);
    double v = 0;
    if (p != nullptr && p->fromNormalized(control->getValue(), v)) p->setValue(v);
  } else if (auto it = parameterByButton.find(tag); it != parameterByButton.end()) {
    p = module->getParameter(it->second);
    if (p != nullptr) p->setValue(control->getValue() == 1.0);
  } else if (tag == minControlId || tag == maxControlId) {
    p = module->getParameter(tag == minControlId ? 0 : 1);
    if (p != nullptr) p->setValue(control->getValue());
  }
  if (p != nullptr) notifyParameterEdited(module, p);
}

// Serves the knobs alone; for another control the text is left as it was.
void MatrixSequencerGUI::valueToText(CControl* control, ControlValueText& text) {
  auto it = parameterByKnob.find(int32_t(control->getTag()));
  if (it == parameterByKnob.end()) return;
  std::string value;
  module->formatValue(module->getParameter(it->second), value);
  // Cut to 15 characters to keep the text short enough for the knob.
  copyValueText(text, value.substr(0, 15));
}

// Places a typed number between the two range parameters: from 0 to 10, 2.5 gives 0.25. Nothing is
// clamped here, so 12 gives 1.2. Controls other than knobs get their number back.
double MatrixSequencerGUI::numberToValue(CControl* control, double number) {
  if (parameterByKnob.count(int32_t(control->getTag())) == 0) return number;
  const double lo = rangeValue(0), hi = rangeValue(1);
  // With both ends equal there is no span to divide by, so position 0 is used.
  return hi != lo ? (number - lo) / (hi - lo) : 0;
}

// The way back from numberToValue: from 0 to 10, position 0.25 gives 2.5.
double MatrixSequencerGUI::valueToNumber(CControl* control, double value) {
  if (parameterByKnob.count(int32_t(control->getTag())) == 0) return value;
  const double lo = rangeValue(0), hi = rangeValue(1);
  // At its stops the knob returns the exact ends of the range, without the rounding error the
  // formula could add.
  if (value == control->getMin()) return lo;
  if (value == control->getMax()) return hi;
  return lo + (hi - lo) * value;
}

KORVANE_PANEL_SIZE_HANDLER(MatrixMixerGUI)
KORVANE_PANEL_SIZE_HANDLER(MatrixGUI2)
KORVANE_PANEL_SIZE_HANDLER(MatrixSequencerGUI)

// ---- installation ----

namespace {

// The parent must have been a wxWindow* when it was turned into void*. A frame with several base
// classes passed directly could have another address, and this cast cannot correct it.
ContainedGUI* makeMatrixMixerPanel(MatrixMixer* module, void* parent) {
  return new MatrixMixerGUI(module, static_cast<wxWindow*>(parent));
}

ContainedGUI* makeRoutingMatrixPanel(Matrix2* module, void* parent) {
  return new MatrixGUI2(module, static_cast<wxWindow*>(parent));
}

ContainedGUI* makeMatrixSequencerPanel(MatrixSequencer* module, void* parent) {
  return new MatrixSequencerGUI(module, static_cast<wxWindow*>(parent));
}

}  // namespace

// Call this before the first of these editors is opened. A factory added here also needs its line
// in clearMatrixPanels.
void installMatrixPanels() {
  setMatrixMixerEditorFactory(&makeMatrixMixerPanel);
  setRoutingMatrixEditorFactory(&makeRoutingMatrixPanel);
  setMatrixSequencerEditorFactory(&makeMatrixSequencerPanel);
}

// Sets the factories back to null, so that the modules no longer hold pointers to the functions
// above.
void clearMatrixPanels() {
  setMatrixMixerEditorFactory(nullptr);
  setRoutingMatrixEditorFactory(nullptr);
  setMatrixSequencerEditorFactory(nullptr);
}

}  // namespace korvane
