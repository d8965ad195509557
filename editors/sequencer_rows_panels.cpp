/*
 * Builds two module panels around a shared row of clickable cells and ties them to the module's
 * parameters. A cell's index is also the id of its on/off parameter. A click goes from StepRowView
 * through Owner::cellClicked to toggleStep, which sets the parameter, reports the edit and updates
 * the cell; knob and menu edits arrive through valueChanged. Changes to parameters come in through
 * parametersChanged, which writes to the controls and not back to the module. The factories at the
 * end make the panels available once installSequencerRowsPanels has run.
 */
#include "editors/sequencer_rows_panels.h"

#include <cstring>

#include "controls/cz01_knob.h"
#include "model/parameter.h"
#include "modules/control/gate_trigger.h"
#include "modules/control/lfsr.h"
#include "toolkit/draw_context.h"
#include "toolkit/option_menu2.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/setup_text_label.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

namespace {

constexpr double kCell = 20;

int32_t parameterInt(Parameter* p) {
  int32_t v = 0;
  if (p != nullptr) p->getValue(v);
  return v;
}

CTextLabel* rowLabel(CViewContainer* container, double left, double top, double height,
                     const std::string& text, double& width) {
  CFontDesc* font = panelFont(0);
  width = panelLabelWidth(font, text);
  auto* label = new CTextLabel(CRect(left, top, left + width, top + height), text.c_str());
  setupTextLabel(label, font, panelColour(kStyleLabelFont, 1), 0);
  container->addView(label);
  return label;
}

}  // namespace

// The style fills the record first, so the range, format and integer stepping set afterwards stand
// whatever the style wrote.
CZ01KnobDesc integerKnobRecord(const CRect& rect, const Parameter& parameter) {
  CZ01KnobDesc d;
  panelStyles().fillKnobStyle(d, panelStyles().currentStyleName(), 1, 1.0);
  d.viewRect = rect;
  d.integerSteps = true;
  d.format = "%d";
  d.minValue = parameter.getRangeMin();
  d.maxValue = parameter.getRangeMax();
  return d;
}

namespace {

CZ01Knob* integerKnob(CViewContainer* container, const CRect& rect, Parameter* p,
                      CControlListener* listener, int32_t tag) {
  CZ01KnobDesc d = integerKnobRecord(rect, *p);
  auto* knob = new CZ01Knob(d, listener, tag);
  // The + 1 counts both ends of the range: 1 to 16 holds 16 values and gives a wheel step of 0.08.
  knob->setWheelIncrement((d.maxValue - d.minValue + 1) * 0.005);
  knob->setWantsFocus(true);
  knob->setValue(parameterDouble(p));
  container->addView(knob);
  return knob;
}

// The row under the steps: the first parameter's label and integer knob, then the second's
// label. The knob, and the left edge and label width of the second's control.
struct KnobRow {
  CZ01Knob* knob;
  double nextLeft;
  double nextLabelWidth;
};

// Places the controls from left to right by measured label widths, with gaps of 10. With labels 40
// and 30 wide, the knob spans 60 to 110, the second label starts at 120 and nextLeft is 160. Both
// parameters must exist, since their names are read directly.
KnobRow knobRow(CViewContainer* container, double top, double height, Parameter* first,
                Parameter* second, CControlListener* listener, int32_t knobTag) {
  double w1 = 0, w2 = 0;
  rowLabel(container, 10, top, height, first->getDisplayName(), w1);
  const double knobLeft = 10 + w1 + 10;
  CZ01Knob* knob = integerKnob(container, CRect(knobLeft, top, knobLeft + 50, top + height), first,
                               listener, knobTag);
  const double labelLeft = knobLeft + 60;
  rowLabel(container, labelLeft, top, height, second->getDisplayName(), w2);
  return {knob, labelLeft + w2 + 10, w2};
}

// A click on step index of a row: turns the step's parameter over and shows it.
void toggleStep(ContainedGUI& panel, Zimble* module, StepRowView* view, uint32_t index) {
  // The cell index doubles as the parameter id. The new state is taken from the parameter, not
  // from the drawn cell, so a row that lags behind cannot upset the toggle.
  Parameter* p = module->getParameter(int32_t(index));
  if (p == nullptr) return;
  const bool on = !parameterBool(p);
  module->setParameterBool(p, on);
  panel.notifyParameterEdited(module, p);
  view->setStep(index, on);
}

}  // namespace

// ---- StepRowView ----

StepRowView::StepRowView(const CRect& rect, Owner* owner, uint32_t count)
    : CView(rect), owner(owner), count(count), activeLength(count), flags(new uint8_t[count]()) {}

// Edges come from the index times the cell width, so neighbours share an edge. A row from 10 to
// 650 with 32 cells has cells 20 wide, and cell 3 spans 70 to 90. A row without cells gets width 0
// instead of a division by zero.
CRect StepRowView::cellRect(uint32_t index) const {
  const CRect& r = getViewSize();
  const double cw = count > 0 ? r.getWidth() / count : 0;
  return CRect(r.left + index * cw, r.top, r.left + (index + 1) * cw, r.bottom);
}

void StepRowView::draw(CDrawContext* context) {
  for (uint32_t i = 0; i < count; ++i) {
    const bool playing = int32_t(i) == current;
    CRect cell = cellRect(i);
    context->setFrameColor(panelColour(playing ? kStyleLabelFontHL : kStyleLabelFont, 1));
    if (i >= activeLength)
      context->setFillColor(panelColour(kStyleLabelFontDisabled, 1));
    else
      context->setFillColor(panelColour(playing ? kStyleValueOffHL : kStyleValueOff, 0));
    context->drawRect(cell, kDrawFilledAndStroked);
    if (flags[i] != 0) {
      const double dx = 0.2 * cell.getWidth(), dy = 0.2 * cell.getHeight();
      CRect inner(cell.left + dx, cell.top + dy, cell.right - dx, cell.bottom - dy);
      context->setFillColor(panelColour(playing ? kStyleValueOnHL : kStyleValueOn, 0));
      context->drawRect(inner, kDrawFilled);
    }
  }
  setDirty(false);
}

CMouseEventResult StepRowView::onMouseDown(CPoint& where, const int32_t& buttons) {
  if ((buttons & kLButton) == 0) return kMouseEventNotHandled;
  const CRect& r = getViewSize();
  const double cw = count > 0 ? r.getWidth() / count : 0;
  if (cw <= 0) return kMouseEventHandled;
  const double at = (where.x - r.left) / cw;
  // Tested before the conversion: a position just left of the row, such as -0.5, would truncate to
  // cell 0.
  if (at < 0) return kMouseEventHandled;
  const uint32_t index = uint32_t(at);
  // Cells past the active length take the click without telling the owner, which is what locks
  // them.
  if (index >= count || index >= activeLength) return kMouseEventHandled;
  owner->cellClicked(index);
  return kMouseEventHandled;
}

// A length beyond the row is ignored, not clamped, and the previous one stays.
void StepRowView::setLength(uint32_t length) {
  if (length > count) return;
  activeLength = length;
  invalid();
}

void StepRowView::setStep(uint32_t index, bool on) {
  if (index >= count) return;
  flags[index] = on ? 1 : 0;
  invalid();
}

// Skips the redraw while the step stands still. An index outside the row matches no cell in draw,
// so nothing is highlighted.
void StepRowView::setCurrentStep(int32_t index) {
  if (index == current) return;
  current = index;
  invalid();
}

// ---- LFSRGUI ----

LFSRGUI::LFSRGUI(LFSR* module, wxWindow* parent) : ToolkitPanel(parent), module(module) {
  knobId = allocateIds(1);
  menuId = allocateIds(1);
  const double h = panelRect(0).getHeight();
  buildFrame(660, h + 44);
  view = new StepRowView(CRect(10, 8, 650, 28), this, LFSR::kBits);
  const int32_t length = parameterInt(module->getParameter(LFSR::kParamLength));
  // An out-of-range length leaves the row as constructed, with every cell active.
  if (length >= 0 && length <= 32) view->setLength(uint32_t(length));
  for (uint32_t i = 0; i < LFSR::kBits; ++i)
    view->setStep(i, parameterBool(module->getParameter(int32_t(i))));
  container->addView(view);

  const double top = 36, bottom = 36 + h;
  Parameter* lengthParameter = module->getParameter(LFSR::kParamLength);
  Parameter* direction = module->getParameter(LFSR::kParamDirection);
  const KnobRow row = knobRow(container, top, h, lengthParameter, direction, this, knobId);
  knob = row.knob;
  const double menuLeft = row.nextLeft;
  menu = new COptionMenu2(CRect(menuLeft, top, menuLeft + row.nextLabelWidth, bottom), this, menuId,
                          nullptr, nullptr, 0x10601);
  // The entry order is the parameter's encoding: the menu's value is passed on as the direction
  // integer, so 0 is "Right" and 1 is "Left".
  menu->addEntry("Right");
  menu->addEntry("Left");
  menu->setFont(panelFont(0));
  menu->setFontColor(panelColour(kStyleLabelFont, 1));
  menu->setBackColor(panelColour(kStyleValueOff, 0));
  menu->setFrameColor(CColor(255, 255, 255, 0));
  menu->setHoriAlign(1);
  menu->setRoundRectRatio(float(panelProperty(kStylePropertyOnOffRoundedRectRatio)));
  menu->setActive(direction->isEnabled());
  menu->setWantsFocus(true);
  menu->setValue(parameterInt(direction));
  container->addView(menu);
}

void LFSRGUI::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    Parameter* p = module->getParameter(id);
    if (p == nullptr) continue;
    if (id >= 0 && id < int32_t(LFSR::kBits)) {
      view->setStep(uint32_t(id), parameterBool(p));
    } else if (id == LFSR::kParamLength) {
      const int32_t length = parameterInt(p);
      if (length >= 0 && length <= 32) view->setLength(uint32_t(length));
      knob->setValue(length);
      knob->setDirty(true);
    } else if (id == LFSR::kParamDirection) {
      menu->setValue(parameterInt(p));
      menu->setDirty(true);
    }
  }
}

// Maps the control's tag back to a parameter id; an unknown tag leaves id at -1 and ends without
// an edit. A new length also goes to the row at once, so its cells lock or unlock with the knob.
void LFSRGUI::valueChanged(CControl* control) {
  const int32_t tag = int32_t(control->getTag());
  int32_t id = -1;
  if (tag == knobId) id = LFSR::kParamLength;
  if (tag == menuId) id = LFSR::kParamDirection;
  Parameter* p = id >= 0 ? module->getParameter(id) : nullptr;
  if (p == nullptr) return;
  const int32_t value = int32_t(control->getValue());
  p->setValue(value);
  notifyParameterEdited(module, p);
  if (id == LFSR::kParamLength && value >= 0 && value <= 32) view->setLength(uint32_t(value));
}

void LFSRGUI::cellClicked(uint32_t index) { toggleStep(*this, module, view, index); }

// ---- GateTriggerSeqGUI ----

GateTriggerSeqGUI::GateTriggerSeqGUI(GateTriggerSequencer* module, wxWindow* parent)
    : ToolkitPanel(parent), module(module), steps(module->getNumSteps()) {
  startId = allocateIds(1);
  endId = allocateIds(1);
  const double h = panelRect(0).getHeight();
  // One extra cell of width makes a margin of 10 on each side: 16 steps give a frame 340 wide with
  // the row from 10 to 330.
  buildFrame((steps + 1) * kCell, h + 44);
  view = new StepRowView(CRect(10, 8, 10 + kCell * steps, 28), this, uint32_t(steps));
  for (int32_t i = 0; i < steps; ++i)
    view->setStep(uint32_t(i), parameterBool(module->getParameter(i)));
  // Must agree with lastStep, which starts at 0: idle passes on changes only, so a module standing
  // at step 0 would otherwise show no highlight.
  view->setCurrentStep(0);
  container->addView(view);

  const double top = 36, bottom = 36 + h;
  // The two points follow the steps in the id order: with 16 steps, 16 is the start and 17 the
  // end.
  Parameter* startPoint = module->getParameter(steps);
  Parameter* endPoint = module->getParameter(steps + 1);
  const KnobRow row = knobRow(container, top, h, startPoint, endPoint, this, startId);
  start = row.knob;
  const double endLeft = row.nextLeft;
  end = integerKnob(container, CRect(endLeft, top, endLeft + 50, bottom), endPoint, this, endId);
}

void GateTriggerSeqGUI::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    Parameter* p = module->getParameter(id);
    if (p == nullptr) continue;
    if (id >= 0 && id < steps) {
      view->setStep(uint32_t(id), parameterBool(p));
    } else if (id == steps || id == steps + 1) {
      CZ01Knob* knob = id == steps ? start : end;
      knob->setValue(parameterInt(p));
      knob->setDirty(true);
    }
  }
}

void GateTriggerSeqGUI::idle(double elapsedMs) {
  const int32_t step = module->getCurrentStep();
  if (step != lastStep) {
    view->setCurrentStep(step);
    lastStep = step;
  }
  ToolkitPanel::idle(elapsedMs);
}

void GateTriggerSeqGUI::valueChanged(CControl* control) {
  const int32_t tag = int32_t(control->getTag());
  int32_t id = -1;
  if (tag == startId) id = steps;
  if (tag == endId) id = steps + 1;
  Parameter* p = id >= 0 ? module->getParameter(id) : nullptr;
  if (p == nullptr) return;
  p->setValue(int32_t(control->getValue()));
  notifyParameterEdited(module, p);
}

void GateTriggerSeqGUI::cellClicked(uint32_t index) { toggleStep(*this, module, view, index); }

KORVANE_PANEL_SIZE_HANDLER(LFSRGUI)
KORVANE_PANEL_SIZE_HANDLER(GateTriggerSeqGUI)

// ---- installation ----

namespace {

// The parent arrives as void* and is cast back without a check, so the caller must have passed a
// wxWindow pointer, not a pointer to a derived class whose address may differ.
ContainedGUI* makeLFSRPanel(LFSR* module, void* parent) {
  return new LFSRGUI(module, static_cast<wxWindow*>(parent));
}

ContainedGUI* makeGateTriggerSeqPanel(GateTriggerSequencer* module, void* parent) {
  return new GateTriggerSeqGUI(module, static_cast<wxWindow*>(parent));
}

}  // namespace

void installSequencerRowsPanels() {
  setLFSREditorFactory(&makeLFSRPanel);
  setGateTriggerSequencerEditorFactory(&makeGateTriggerSeqPanel);
}

void clearSequencerRowsPanels() {
  setLFSREditorFactory(nullptr);
  setGateTriggerSequencerEditorFactory(nullptr);
}

}  // namespace korvane
