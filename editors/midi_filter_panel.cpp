/*
 * Builds a grid of on/off buttons over a filter module's switch parameters and keeps buttons and
 * parameters in step. A button's tag less firstId is its parameter's index, and the same index
 * finds it in buttons, so the constructor has to create the buttons in parameter order. A click
 * arrives in valueChanged and is written to the module. The toolbar commands pass through
 * setSwitch, which writes the module and redraws the button itself, while parametersChanged reads
 * the module back and only redraws.
 */
#include "editors/midi_filter_panel.h"

#include "controls/cz01_on_off_button.h"
#include "editors/select_range_dialog.h"
#include "model/parameter.h"
#include "modules/midi/midi_filters.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/view_container.h"
#include "widgets/k_buttons.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {

constexpr double kColumnPitch = 63;
constexpr double kButtonWidth = 55;
constexpr double kMargin = 5;

}  // namespace

wxBEGIN_EVENT_TABLE(MIDIFilterGUI, wxPanel)
  EVT_SIZE(MIDIFilterGUI::OnSize)
wxEND_EVENT_TABLE()

MIDIFilterGUI::MIDIFilterGUI(wxWindow* parent, MIDISwitchTableFilter* filter, int32_t n,
                             int32_t extras)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(filter),
      frameWindow(parent),
      count(n),
      extra(extras) {
  applySkinWindowBackground(this);
  EditorFrameServices* services = editorFrameServicesOf(parent);
  if (services != nullptr) {
    selectAllId = services->allocateControlIds();
    unselectAllId = services->allocateControlIds();
    inverseId = services->allocateControlIds();
    rangeId = services->allocateControlIds();
    firstId = services->allocateControlIds(count + extra);
  }
  // The last id is inclusive: 128 switches and one option from firstId 1000 end at 1128. Without
  // frame services firstId stays 0, and tags still map to parameter indices.
  lastId = firstId + count + extra - 1;
  if (services != nullptr && services->getToolBar() != nullptr) {
    KToolBar* toolbar = services->getToolBar();
    const std::pair<int32_t, const char*> commands[] = {{selectAllId, "Select all"},
                                                        {unselectAllId, "Unselect all"},
                                                        {inverseId, "Inverse selection"},
                                                        {rangeId, "Set Range"}};
    for (const auto& [id, label] : commands) {
      auto* b = new KButton(toolbar, id, label, false);
      toolbar->addButton(b);
      b->Bind(wxEVT_MENU, &MIDIFilterGUI::onCommand, this, id);
    }
  }

  const UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();
  const CColor background = styles->getColour(style, kStyleContainerBackground, 1);
  const double h = styles->getRect(style, 1).getHeight();
  const double pitch = h + 8;
  int32_t columns = 1, rows = 1;
  if (count == 16) {
    columns = 4;
    rows = 4;
  } else if (count == 128) {
    // Ten full rows of twelve hold 120 switches and the eleventh holds the other 8. The width is
    // then 12 * 63 + 5 = 761 units.
    columns = 12;
    rows = 11;
  }
  widthUnits = columns * kColumnPitch + kMargin;
  heightUnits = (rows + extra) * pitch + kMargin;
  const double s = widgetUIScale() > 0 ? widgetUIScale() : 1.0;
  const int width = int(widthUnits * s), height = int(heightUnits * s);
  SetSize(width, height);
  SetMinSize(wxSize(width, height));
  WxParent parentWindow(this);
  frame = new CFrame(CRect(0, 0, widthUnits, heightUnits), &parentWindow, this, 0, 5, s);
  frame->setBackgroundColor(background);
  zoom.attach(frame, width, height);
  auto* container = new CViewContainer(CRect(0, 0, widthUnits, heightUnits), frame);
  container->setBackgroundColor(background);
  frame->addView(container);

  OnOffButtonDesc record;
  styles->fillOnOffButtonStyle(record, style, 1, 1.0);
  int32_t column = 0, row = 0;
  for (int32_t i = 0; i < count + extra; ++i) {
    Parameter* p = module->getParameter(i);
    // The option starts a fresh row. After 128 switches column is 8 in row 10, so it moves to row
    // 11; after 16 the column has already wrapped to 0 and row 4 is free, so nothing is skipped.
    if (i == count && column != 0) {
      column = 0;
      ++row;
    }
    const double width = i < count ? kButtonWidth : columns * kButtonWidth;
    OnOffButtonDesc d = record;
    d.viewRect = CRect(column * kColumnPitch + kMargin, row * pitch + kMargin,
                       column * kColumnPitch + kMargin + width, row * pitch + kMargin + h);
    d.shapeRect = CRect(0, 0, width, h);
    d.titleRect = CRect(0, 0, width, h);
    d.title = p != nullptr ? p->getDisplayName() : std::string();
    d.initialValue = isOn(i) ? 1.0f : 0.0f;
    auto* b = new CZ01OnOffButton(d, this, firstId + i);
    b->setValue(d.initialValue);
    b->setWantsFocus(true);
    container->addView(b);
    buttons.push_back(b);
    // The range dialog's answer is applied to main switches only, so only they get a name. A
    // missing parameter still takes an empty entry, or the names after it would shift against the
    // switch indices.
    if (i < count) names.push_back(p != nullptr ? p->getName() : std::string());
    if (i >= count || ++column >= columns) {
      column = 0;
      ++row;
    }
  }
}

void MIDIFilterGUI::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  zoom.apply(client.GetWidth(), client.GetHeight());
  event.Skip();
}

MIDIFilterGUI::~MIDIFilterGUI() {
  buttons.clear();
  if (frame != nullptr) frame->forget();
  frame = nullptr;
}

bool MIDIFilterGUI::isOn(int32_t id) {
  bool on = false;
  if (Parameter* p = module->getParameter(id)) p->getValue(on);
  return on;
}

// Compares with the parameter first, so a bulk command fires one update per real change: "Select
// all" with three of 128 switches off fires three. The button is set by hand because this write
// does not come from a click on it.
void MIDIFilterGUI::setSwitch(int32_t id, bool on) {
  Parameter* p = module->getParameter(id);
  if (p == nullptr || isOn(id) == on) return;
  module->setParameterBool(p, on);
  buttons[size_t(id)]->setValue(on ? 1.0 : 0.0);
  buttons[size_t(id)]->invalid();
  module->fireParameterUpdate(p, true);
}

void MIDIFilterGUI::selectAll() {
  for (int32_t i = 0; i < count; ++i) setSwitch(i, true);
}

void MIDIFilterGUI::unselectAll() {
  for (int32_t i = 0; i < count; ++i) setSwitch(i, false);
}

void MIDIFilterGUI::inverseSelection() {
  for (int32_t i = 0; i < count; ++i) setSwitch(i, !isOn(i));
}

void MIDIFilterGUI::selectRange(int from, int to) {
  // A range from 9 to 4 becomes 4..9 and leaves six switches on. Ends beyond the grid need no
  // check, since the loop visits existing indices only.
  const int lo = std::min(from, to), hi = std::max(from, to);
  for (int32_t i = 0; i < count; ++i) setSwitch(i, i >= lo && i <= hi);
}

void MIDIFilterGUI::openRangeDialog() {
  auto* dialog = new SelectRangeDialog(frameWindow, names);
  if (dialog->ShowModal() == wxID_OK) selectRange(dialog->from(), dialog->to());
  // A wxWidgets dialog is freed with Destroy, after OK and cancel alike, so its answers have to be
  // read before this line.
  dialog->Destroy();
}

void MIDIFilterGUI::onCommand(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == selectAllId)
    selectAll();
  else if (id == unselectAllId)
    unselectAll();
  else if (id == inverseId)
    inverseSelection();
  else if (id == rangeId)
    openRangeDialog();
}

void MIDIFilterGUI::valueChanged(CControl* control) {
  const int64_t tag = control->getTag();
  if (tag < firstId || tag > lastId) return;
  Parameter* p = module->getParameter(int32_t(tag - firstId));
  if (p == nullptr) return;
  module->setParameterBool(p, control->getValue() == 1.0);
  notifyParameterEdited(module, p);
}

void MIDIFilterGUI::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    // The bound lets the option in as well: with 128 switches and one option, id 128 refreshes the
    // last button and id 129 is skipped.
    if (id < 0 || id >= count + extra) continue;
    buttons[size_t(id)]->setValue(isOn(id) ? 1.0 : 0.0);
    buttons[size_t(id)]->invalid();
  }
}

void MIDIFilterGUI::idle(double elapsedMs) {
  (void)elapsedMs;
  if (frame != nullptr) frame->idle();
}

Parameter* MIDIFilterGUI::getParameter(int controlId) {
  if (controlId < firstId || controlId > lastId) return nullptr;
  return module->getParameter(controlId - firstId);
}

// ---- installation ----

namespace {

ContainedGUI* makeFilterPanel(MIDISwitchTableFilter* module, void* parentWindow) {
  // A negative option id means no option row. Otherwise one extra button is made, tied to the
  // parameter index right after the main switches.
  const int32_t extra = module->optionId() >= 0 ? 1 : 0;
  return new MIDIFilterGUI(static_cast<wxWindow*>(parentWindow), module,
                           int32_t(module->switchCount()), extra);
}

}  // namespace

void installMIDIFilterPanels() { setMIDIFilterEditorFactory(&makeFilterPanel); }

void clearMIDIFilterPanels() { setMIDIFilterEditorFactory(nullptr); }

}  // namespace korvane
