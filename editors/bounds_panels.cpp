#include "editors/bounds_panels.h"

#include <algorithm>
#include <cfloat>

#include "containers/cz01_text_display.h"
#include "model/parameter.h"
#include "model/zimble.h"
#include "modules/control/counter.h"
#include "modules/control/operators.h"
#include "runtime/text.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/setup_text_label.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

bool boundsKeepOrder(int row, double value, double lower, double upper) {
  return row == 0 ? value < upper : value > lower;
}

BoundsGUI::BoundsGUI(Zimble* module, wxWindow* parent, bool wholeNumbers)
    : ToolkitPanel(parent), module(module) {
  ids[0] = allocateIds(1);
  ids[1] = allocateIds(1);
  buildFrame(194, 80);
  Parameter* p[2] = {module->getParameter(0), module->getParameter(1)};
  if (p[0] == nullptr || p[1] == nullptr) return;
  CFontDesc* font = panelFont(0);
  labelEdge = 10 + std::max(panelLabelWidth(font, p[0]->getName()),
                            panelLabelWidth(font, p[1]->getName()));
  for (int row = 0; row < 2; ++row) {
    const double top = 10 + 30.0 * row;
    auto* label = new CTextLabel(CRect(10, top, labelEdge, top + 20), p[row]->getName().c_str());
    setupTextLabel(label, font, panelColour(kStyleLabelFont, 1), 0);
    container->addView(label);
    TextDisplayDesc d;
    panelStyles().fillTextDisplayStyle(d, panelStyles().currentStyleName(), 1, 1.0);
    d.viewRect = CRect(labelEdge + 5, top, 182, top + 20);
    d.format = wholeNumbers ? "%d" : "%g";
    d.editFormat = wholeNumbers ? "%d" : "%lf";
    d.integerDisplay =
        wholeNumbers && (p[row]->getScaling() == 6 || p[row]->getPrecision() == 0);
    d.minValue = -double(FLT_MAX);
    d.maxValue = double(FLT_MAX);
    double number = 0;
    const std::string text = p[row]->getDefaultText();
    if (!text.empty()) KStringToDouble(text, number);
    d.initialValue = number;
    auto* box = new CZ01TextDisplay(d, this, ids[row]);
    if (wholeNumbers)
      box->setValueSilently(parameterDouble(p[row]));
    else
      box->setValue(parameterDouble(p[row]));
    box->setWantsFocus(true);
    container->addView(box);
    (row == 0 ? lower : upper) = box;
  }
}

void BoundsGUI::parametersChanged(const std::set<int32_t>& changed) {
  for (int32_t id : changed) {
    if (id != 0 && id != 1) continue;
    CZ01TextDisplay* b = box(id);
    if (b == nullptr) continue;
    b->setValue(parameterDouble(module->getParameter(id)));
    b->setDirty(true);
  }
}

void BoundsGUI::valueChanged(CControl* control) {
  const int64_t tag = control->getTag();
  const int row = tag == ids[0] ? 0 : tag == ids[1] ? 1 : -1;
  if (row < 0) return;
  Parameter* p = module->getParameter(row);
  if (p == nullptr) return;
  const double v = control->getValue();
  const double lo = parameterDouble(module->getParameter(0));
  const double hi = parameterDouble(module->getParameter(1));
  if (!boundsKeepOrder(row, v, lo, hi)) {
    control->setValueSilently(row == 0 ? lo : hi);
    control->setDirty(true);
    return;
  }
  p->setValue(v);
  module->fireParameterUpdate(p, true);
}

ClipGUI::ClipGUI(Clip* module, wxWindow* parent) : BoundsGUI(module, parent, false) {}

CounterGUI::CounterGUI(Counter* module, wxWindow* parent) : BoundsGUI(module, parent, true) {}

KORVANE_PANEL_SIZE_HANDLER(ClipGUI)
KORVANE_PANEL_SIZE_HANDLER(CounterGUI)

// ---- installation ----

namespace {

ContainedGUI* makeClipPanel(Clip* module, void* parent) {
  return new ClipGUI(module, static_cast<wxWindow*>(parent));
}

ContainedGUI* makeCounterPanel(Counter* module, void* parent) {
  return new CounterGUI(module, static_cast<wxWindow*>(parent));
}

}  // namespace

void installBoundsPanels() {
  setClipEditorFactory(&makeClipPanel);
  setCounterEditorFactory(&makeCounterPanel);
}

void clearBoundsPanels() {
  setClipEditorFactory(nullptr);
  setCounterEditorFactory(nullptr);
}

}  // namespace korvane
