/*
 * Shows 128 module parameters as the steps of a graph and lets the step editor change them. The
 * constructor copies the parameters into values, then builds the views and hands the panel to the
 * step editor as its data source. Edits come back through setStepValue, incrementStepValue or
 * resetSteps, which meet in writeParameter. Changes reported to parametersChanged refresh the copy
 * first and then tell the registered listeners. The controls carry the tag -1, so it is the role
 * names given in buildViews, not tags, that tell them apart.
 */
#include "editors/midi_graph_panel.h"

#include <algorithm>

#include "containers/cz01_view_container1.h"
#include "controls/cz01_expand_view_button.h"
#include "controls/cz01_knob.h"
#include "controls/cz01_step_editor.h"
#include "controls/cz01_text_button.h"
#include "controls/cz03_knob.h"
#include "model/parameter.h"
#include "modules/midi/midi_remappers.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/text_label.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {

constexpr int32_t kAlignCentre = 1;

std::string_view currentStyle() { return UIStyles::instance()->currentStyleName(); }

const CColor& styleColour(int32_t id, UIStyleVariant variant) {
  return UIStyles::instance()->getColour(currentStyle(), id, variant);
}

CFontDesc* styleFont(int32_t id) { return UIStyles::instance()->getFont(currentStyle(), id, 1.0); }

CTextLabel* graphLabel(const CRect& rect, const char* text, CFontDesc* font, const CColor& colour) {
  auto* label = new CTextLabel(rect, text);
  label->setFont(font);
  label->setFontColor(colour);
  label->setBackColor(colorTransparent);
  label->setFrameColor(colorTransparent);
  label->setStyle(kNoFrame);
  label->setHoriAlign(kAlignCentre);
  label->setTransparency(true);
  return label;
}

CZ01TextButton* textButton(const CRect& rect, const char* title, CControlListener* listener) {
  ButtonStyle style;
  UIStyles::instance()->fillTextButtonStyle(style, currentStyle(), 1, 1.0);
  style.viewRect = rect;
  style.title = title;
  return new CZ01TextButton(style, listener, -1);
}

}  // namespace

wxBEGIN_EVENT_TABLE(MIDIGraphGUI, wxPanel)
  EVT_SIZE(MIDIGraphGUI::OnSize)
wxEND_EVENT_TABLE()

MIDIGraphGUI::MIDIGraphGUI(MIDIRemapperBase* remapper, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(remapper) {
  applySkinWindowBackground(this);
  const double s = widgetUIScale() > 0 ? widgetUIScale() : 1.0;
  const int width = int(kWidth * s);
  const int height = int(kHeight * s);
  SetSize(width, height);
  SetMinSize(wxSize(width, height));
  WxParent parentWindow(this);
  frame = new CFrame(CRect(0, 0, kWidth, kHeight), &parentWindow, this, 0, kFrameStyleDirect2D, s);
  frame->setBackgroundColor(styleColour(kStyleContainerBackground, 1));
  zoom.attach(frame, width, height);
  // The copy has to be filled before buildViews, because getStepValue answers from it alone and
  // would give zeros to a step editor that reads its data while being set up.
  for (int32_t i = 0; i < kSteps; ++i) values[i] = int16_t(parameterInt(i));
  buildViews();
}

void MIDIGraphGUI::buildViews() {
  StepContainerDesc container;
  container.frame = frame;
  container.rect = CRect(0, 0, kWidth, kHeight);
  container.frameStyle = 2;
  stepEditor = new CZ01StepEditor(container, this);
  stepEditor->setStepData(this);

  CTextLabel* display =
      graphLabel(CRect(0, 0, 386, 12), "", styleFont(0), styleColour(kStyleLabelFont, 1));
  stepEditor->addView(display);
  stepEditor->addRoleView("displayUser", display);
  struct Button {
    CRect rect;
    const char* title;
    const char* role;
  };
  const Button buttons[] = {{CRect(396, 12, 446, 27), "Reset", "clear"},
                            {CRect(396, 62, 446, 77), "Copy", "copyToCB"},
                            {CRect(396, 87, 446, 102), "Paste", "copyFromCB"}};
  for (const Button& b : buttons) {
    CZ01TextButton* button = textButton(b.rect, b.title, this);
    stepEditor->addView(button);
    stepEditor->addRoleView(b.role, button);
  }

  StepEditorDesc steps;
  steps.viewRect = CRect(0, 12, 386, 150);
  // The drawing area is 128 units high, one for each value from 0 to 127, and 370 units wide,
  // which gives each of the 128 steps about 2.9 units.
  steps.drawRect = CRect(8, 12, 378, 140);
  steps.countA = steps.countB = 128;
  steps.numSteps = 128;
  steps.minValue = 0;
  steps.maxValue = 127;
  steps.backgroundColor = styleColour(kStyleValueOff, 0);
  steps.stepFillColor = styleColour(kStyleValueOn, 0);
  steps.cursorColor = styleColour(kStyleValueOnHL, 0);
  steps.baselineColor = colorBlack;
  steps.keyboardEditing = true;
  steps.showIndex = true;
  stepEditor->createEditor(steps);

  // The shapes panel, hidden until "Func" opens it.
  RoleContainerDesc shapesDesc;
  shapesDesc.frame = frame;
  shapesDesc.rect = CRect(30, 30, 336, 180);
  CColor back = styleColour(kStyleContainerBackground, 0);
  // Only the alpha is cut, to 60 percent, so the graph shows through the panel: 255 becomes 153.
  // The knobs further down use the same colour as their background.
  back.alpha = uint8_t(back.alpha * 0.6);
  shapesDesc.backgroundColor = back;
  shapes = new CZ01ViewContainer1(shapesDesc, this);
  shapes->setBackgroundColor(back);
  shapes->setVisible(false);

  ExpandViewButtonDesc expand;
  UIStyles::instance()->fillExpandViewButtonStyle(expand, currentStyle(), 1, 1.0);
  expand.viewRect = CRect(396, 37, 446, 52);
  expand.title = "Func";
  expand.target = shapes;
  expand.parent = stepEditor;
  // This button takes the shapes panel as its target, so shapes has to exist first. It is created
  // before the shape buttons because "Close" needs it as its listener, though it joins the step
  // editor only at the end.
  auto* expandButton = new CZ01ExpandViewButton(expand, this, -1);

  const Button shapeButtons[] = {{CRect(10, 20, 70, 40), "Ramp Up", "rampUp"},
                                 {CRect(80, 20, 140, 40), "Ramp Down", "rampDown"},
                                 {CRect(150, 20, 210, 40), "Concave Up", "concaveUp"},
                                 {CRect(271, 5, 301, 19), "Close", nullptr},
                                 {CRect(10, 50, 70, 70), "Concave Down", "concaveDown"},
                                 {CRect(80, 50, 140, 70), "Convex Up", "convexUp"},
                                 {CRect(150, 50, 210, 70), "Convex Down", "convexDown"},
                                 {CRect(220, 50, 280, 70), "Rand", "rand"}};
  for (const Button& b : shapeButtons) {
    if (b.role == nullptr) {
      // Closing goes through the expand button, which hides the panel on any change.
      shapes->addView(textButton(b.rect, b.title, expandButton));
      continue;
    }
    CZ01TextButton* button = textButton(b.rect, b.title, this);
    shapes->addView(button);
    shapes->addRoleControl(b.role, button);
  }
  struct Knob {
    CRect rect;
    CRect labelRect;
    const char* label;
    const char* role;
    double start;
  };
  // The starting values span the whole graph, from step 0 at value 0 to step 127 at value 127.
  // Each one is also its knob's default, and all four knobs share the range 0 to 127.
  const Knob knobs[] = {
      {CRect(10, 80, 40, 100), CRect(5, 107, 45, 120), "Start step", "startStep", 0},
      {CRect(60, 80, 90, 100), CRect(55, 107, 95, 120), "End step", "endStep", 127},
      {CRect(110, 80, 140, 100), CRect(103, 107, 147, 120), "Start value", "startIValue", 0},
      {CRect(160, 80, 190, 100), CRect(155, 107, 195, 120), "End value", "endIValue", 127}};
  for (const Knob& k : knobs) {
    CZ01KnobDesc d;
    UIStyles::instance()->fillKnobStyle(d, currentStyle(), 1, 1.0);
    d.viewRect = k.rect;
    d.minValue = 0;
    d.maxValue = 127;
    d.defaultValue = k.start;
    d.font = styleFont(1);
    d.backColor = back;
    d.format = "%g";
    d.integerSteps = true;
    d.stepsPerPixel = 0.64;
    auto* knob = new CZ01Knob(d, this, -1);
    knob->setValue(k.start);
    shapes->addView(knob);
    shapes->addRoleControl(k.role, knob);
    shapes->addView(graphLabel(k.labelRect, k.label, styleFont(1), d.fontColor));
  }
  KnobDesc amplitude;
  UIStyles::instance()->fillCZ03KnobStyle(amplitude, currentStyle(), 1, 1.0);
  amplitude.viewRect = CRect(220, 80, 280, 120);
  // The inner rectangles count from the corner of viewRect, which is 60 by 40 units. The knob is
  // 20 wide and sits centred at 20..40, and the label takes the full width below it.
  amplitude.knobRect = CRect(20, 4, 40, 24);
  amplitude.labelRect = CRect(0, 27, 60, 40);
  amplitude.label = "Amplitude";
  amplitude.labelFont = styleFont(1);
  amplitude.valueFont = styleFont(1);
  amplitude.minValue = 0.01;
  amplitude.maxValue = 1;
  amplitude.defaultValue = 1;
  auto* amplitudeKnob = new CZ03Knob(amplitude, this, -1);
  amplitudeKnob->setValue(1);
  shapes->addView(amplitudeKnob);
  shapes->addRoleControl("amplitude", amplitudeKnob);

  stepEditor->addView(shapes);
  frame->addView(stepEditor);
  stepEditor->addView(expandButton);
  stepEditor->addRoleView("shapesExpandView", expandButton);
}

void MIDIGraphGUI::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  zoom.apply(client.GetWidth(), client.GetHeight());
  event.Skip();
}

MIDIGraphGUI::~MIDIGraphGUI() {
  listeners.clear();
  if (frame != nullptr) frame->forget();
  frame = nullptr;
}

int32_t MIDIGraphGUI::parameterInt(int32_t id) {
  int32_t v = 0;
  if (Parameter* p = module->getParameter(id)) p->getValue(v);
  return v;
}

// All edits of the graph end here, and the order matters. The module is written first, the copy is
// then read back from the parameter rather than taken from value, so it holds what the parameter
// really has, and the notification comes last, when both agree. Step data listeners are not called
// from here; parametersChanged does that. A missing parameter changes nothing and notifies nobody.
void MIDIGraphGUI::writeParameter(int32_t id, int32_t value) {
  Parameter* p = module->getParameter(id);
  if (p == nullptr) return;
  module->setParameterInt(p, value);
  // The copy takes the panel's own write at once: a copy or a drawing right after an edit (Up
  // then Ctrl+C before the next idle tick) has the new value.
  if (id >= 0 && id < kSteps) values[id] = int16_t(parameterInt(id));
  notifyParameterEdited(module, p);
}

int32_t MIDIGraphGUI::getValueRange(int16_t& min, int16_t& max) {
  min = 0;
  max = 127;
  // The result is the span max - min, which is 127, not the number of possible values, which is
  // 128.
  return 127;
}

void MIDIGraphGUI::setStepValue(uint64_t index, int16_t value) {
  if (index >= uint64_t(kSteps)) return;
  // A value out of range is pulled in rather than refused: 200 is stored as 127 and -5 as 0. Only
  // a bad index drops the call.
  writeParameter(int32_t(index), std::clamp<int32_t>(value, 0, 127));
}

bool MIDIGraphGUI::getStepValue(uint64_t index, int16_t& value) {
  if (index >= uint64_t(kSteps)) return false;
  value = values[index];
  return true;
}

void MIDIGraphGUI::incrementStepValue(uint64_t index, int32_t delta) {
  if (index >= uint64_t(kSteps)) return;
  // Starts from the module's present value, not the copy, so a change that has not reached the
  // copy yet still counts. 120 plus 10 gives 130 and stores 127; 3 minus 5 gives -2 and stores 0.
  const int32_t v = parameterInt(int32_t(index)) + delta;
  writeParameter(int32_t(index), v >= 128 ? 127 : v < 0 ? 0 : v);
}

void MIDIGraphGUI::resetSteps() {
  // Resetting gives the diagonal on which output equals input, such as 64 for step 64, rather than
  // a graph of zeros. Each parameter is written and notified on its own.
  for (int32_t i = 0; i < kSteps; ++i) writeParameter(i, i);
}

bool MIDIGraphGUI::addStepDataListener(CZ01StepDataListener* listener) {
  // A listener held twice would be told twice per change, and one removal would leave the second
  // entry behind, so a duplicate is refused with false.
  if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) return false;
  listeners.push_back(listener);
  return true;
}

bool MIDIGraphGUI::removeStepDataListener(CZ01StepDataListener* listener) {
  auto it = std::find(listeners.begin(), listeners.end(), listener);
  if (it == listeners.end()) return false;
  listeners.erase(it);
  return true;
}

void MIDIGraphGUI::parametersChanged(const std::set<int32_t>& ids) {
  bool refreshed = false;
  for (int32_t id : ids) {
    if (id < 0 || id >= kSteps) continue;
    values[id] = int16_t(parameterInt(id));
    refreshed = true;
  }
  if (!refreshed) return;
  // The loop runs over a copy because a listener may add or remove listeners from within
  // stepDataChanged, which would invalidate iterators into the member vector. One round covers the
  // whole set: ids 3, 4 and 5 together give each listener a single call.
  const std::vector<CZ01StepDataListener*> told = listeners;
  for (CZ01StepDataListener* l : told) l->stepDataChanged();
}

void MIDIGraphGUI::idle(double elapsedMs) {
  (void)elapsedMs;
  if (frame != nullptr) frame->idle();
}

// ---- installation ----

namespace {

ContainedGUI* makeGraphPanel(MIDIRemapperBase* module, void* parentWindow) {
  // The window arrives as void* and static_cast checks nothing, so whoever calls the factory has
  // to pass a real wxWindow.
  return new MIDIGraphGUI(module, static_cast<wxWindow*>(parentWindow));
}

}  // namespace

void installMIDIGraphPanels() { setMIDIGraphEditorFactory(&makeGraphPanel); }

void clearMIDIGraphPanels() { setMIDIGraphEditorFactory(nullptr); }

}  // namespace korvane
