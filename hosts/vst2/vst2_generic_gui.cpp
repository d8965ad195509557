/*
 * Builds a frame with one row of controls per shown parameter and keeps the rows and the module in
 * step in both directions. A slider move or a committed text sets the parameter, tells the learn
 * session, fires an update and then refreshes the row. Changes made elsewhere arrive at the idle
 * tick as a set of ids and go either to the bars or to showRow. Id maps filled once in the
 * constructor let each handler get from the control that fired to its parameter and its
 * neighbours.
 */
#include "hosts/vst2/vst2_generic_gui.h"

#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <vector>

#include "model/parameter.h"
#include "model/zimble_context.h"
#include "runtime/text.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"

namespace korvane {

using namespace pluginwindow;

namespace {
// Must equal the slider's maximum of 255 set in the constructor, because positions are scaled by
// it in both directions.
constexpr double kSliderSteps = 255.0;

// The cast cuts the fraction off: a normalized 0.5 gives 127.5 and so position 127, and 1.0 gives
// 255.
int sliderPosition(const Parameter* p) {
  return static_cast<int>(p->getNormalized() * kSliderSteps);
}
}  // namespace

// The rows are built here once, so a parameter the module gains later gets no row. The learn
// callback captures this and may run before the status bar exists, which is why it tests status
// for null.
VSTGUIGeneric::VSTGUIGeneric(ZimbleVST* owner, const WindowRect& placement, wxWindow* parent)
    : wxFrame(static_cast<wxWindow*>(parent), wxID_ANY, wxString::FromUTF8(owner->getName()),
              wxDefaultPosition, wxDefaultSize,
              (getToolFrameStyle() | wxRESIZE_BORDER) & ~wxMAXIMIZE_BOX),
      PluginFrameGeometry(this),
      module(owner),
      learn(this, false,
            [this](const std::string& text, bool now) {
              // At once; ending learning with the toggle leaves the status bar as it is.
              if (status == nullptr || (text.empty() && !now)) return;
              status->SetStatusText(wxString::FromUTF8(text));
            },
            nullptr) {
  SetId(kFrameId);
  Bind(wxEVT_CLOSE_WINDOW, &VSTGUIGeneric::OnClose, this);
  Bind(wxEVT_MOVE, &VSTGUIGeneric::OnMove, this);
  applySkinWindowBackground(this);

  auto* sizer = new wxFlexGridSizer(1);
  sizer->AddGrowableCol(0);
  // Row 2 is the third item added, the scrolled area, after the program bar and the module bar.
  // Adding another item before it means changing this index.
  sizer->AddGrowableRow(2);

  bars.build(this, module, this, wxID_ANY, wxID_ANY, -1);
  bars.programBar->Bind(wxEVT_BUTTON, &VSTGUIGeneric::OnCommand, this);
  // Bar commands can arrive as button, menu or choice events; all three end in OnCommand.
  Bind(wxEVT_MENU, &VSTGUIGeneric::OnCommand, this);
  Bind(wxEVT_CHOICE, &VSTGUIGeneric::OnCommand, this);
  sizer->Add(bars.programBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  // Sync is offered only to modules that may follow a source (flag 2).
  bars.fillSyncChoice(module, false);
  listen(module);
  sizer->Add(bars.moduleBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);

  area = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
  area->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
  applySkinWindowBackground(area);
  status = CreateStatusBar(1, wxSTB_SIZEGRIP);
  applySkinWindowBackground(status);

  auto* grid = new wxFlexGridSizer(4, 5, 5);
  std::vector<Parameter*> parameters;
  module->collectAllParameters(parameters);
  int k = 0;
  for (Parameter* p : parameters) {
    // Parameters with a negative id or control type 0 get no row. k advances only for shown ones,
    // so the control ids stay dense: the third shown row has slider id first + 6, text box first +
    // 7 and display first + 8.
    if (p == nullptr || p->getId() < 0 || p->getControlType() == 0) continue;
    const int sliderId = kFirstParameterControlId + 3 * k;
    const int textId = sliderId + 1;
    const int displayId = sliderId + 2;
    ++k;
    grid->Add(new StaticText(area, wxID_ANY, wxString::FromUTF8(p->getName())), 0,
              wxEXPAND | wxALIGN_RIGHT);
    auto* slider = new Slider(area, sliderId, sliderPosition(p), 0, 255, wxDefaultPosition,
                              wxDefaultSize, wxSL_HORIZONTAL);
    slider->setControlListener(this, this);
    slider->Bind(wxEVT_SLIDER, &VSTGUIGeneric::OnSlider, this);
    grid->Add(slider, 0, wxEXPAND);
    auto* text = new TextBox(area, textId, wxString::FromUTF8(p->getText()), wxDefaultPosition,
                             wxDefaultSize, wxTE_PROCESS_ENTER);
    text->Bind(wxEVT_TEXT_ENTER, &VSTGUIGeneric::OnTextCommit, this);
    // Enter and the box's own commit event share one handler, so either way of finishing an entry
    // is checked the same way.
    text->Bind(wxEVT_TEXTBOX_COMMIT, &VSTGUIGeneric::OnTextCommit, this);
    grid->Add(text, 0, wxEXPAND);
    std::string shown;
    module->formatValue(p, shown);
    grid->Add(new StaticText(area, displayId, wxString::FromUTF8(shown)), 0, wxEXPAND);
    sliderToParameter[sliderId] = p->getId();
    parameterToSlider[p->getId()] = sliderId;
    sliderToText[sliderId] = textId;
    textToSlider[textId] = sliderId;
    sliderToDisplay[sliderId] = displayId;
    textToDisplay[textId] = displayId;
  }
  auto* areaSizer = new wxBoxSizer(wxVERTICAL);
  areaSizer->Add(grid, 0, wxEXPAND | wxALL, 5);
  area->SetSizer(areaSizer);
  area->FitInside();
  // Fit gives the area the full height of the grid, which the next line reads. The height must be
  // taken after this call.
  areaSizer->Fit(area);
  const int areaHeight = area->GetSize().GetHeight();
  // The scroll unit is 10 pixels, so a grid 600 pixels high gets 60 units. The horizontal unit of
  // 0 leaves that direction unscrolled.
  area->SetScrollbars(0, 10, 0, areaHeight / 10);
  sizer->Add(area, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  sizer->SetMinSize(sizer->GetMinSize() + wxSize(0, 20));
  SetSizer(sizer);
  sizer->Fit(this);

  // px and py start as the stored position and may be replaced by positionFromGeometry, which can
  // also ask for a centred window instead.
  int32_t px = static_cast<int32_t>(placement.x);
  int32_t py = static_cast<int32_t>(placement.y);
  bool useDefault = false;
  positionFromGeometry(placement, px, py, useDefault);
  if (useDefault)
    centreWindow(this);
  else
    Move(px, py);
}

// The idle listener goes first, so no tick reaches a window being taken down. The module is used
// throughout and must therefore outlive the window. A geometry with zero width or height is not
// stored, which keeps the last usable one.
VSTGUIGeneric::~VSTGUIGeneric() {
  if (ZimbleContext* c = module->getContext()) c->removeGuiIdleListener(this);
  stopListening();
  if (GetSize().GetWidth() != 0 && GetSize().GetHeight() != 0) module->setGUIRect(getGeometry());
  Unbind(wxEVT_CLOSE_WINDOW, &VSTGUIGeneric::OnClose, this);
  Unbind(wxEVT_MOVE, &VSTGUIGeneric::OnMove, this);
}

void VSTGUIGeneric::setTitleFromModule(const std::string& name) {
  SetTitle(wxString::FromUTF8(name));
}

// Bar controls are tried before the rows. Of a row's controls only the slider id finds a
// parameter; the ids of the text box and the display give null.
Parameter* VSTGUIGeneric::getParameter(int controlId) {
  if (Parameter* p = PluginWindowBars::barParameter(module, controlId)) return p;
  auto it = sliderToParameter.find(controlId);
  return it != sliderToParameter.end() ? module->getParameter(it->second) : nullptr;
}

std::string VSTGUIGeneric::statusText(Parameter* p) {
  std::string shown;
  module->formatValue(p, shown);
  return p->getName() + ": " + shown;
}

// The row of the slider shows the parameter: slider (when asked), text box and display.
void VSTGUIGeneric::showRow(Parameter* p, int sliderId, bool moveSlider) {
  // False while the user drags, since writing back the truncated position could shift the thumb
  // under the mouse. SetValue on a wxSlider sends no slider event, so no loop back into OnSlider
  // arises.
  if (moveSlider) {
    if (auto* s = dynamic_cast<wxSlider*>(FindWindow(sliderId))) s->SetValue(sliderPosition(p));
  }
  // sliderId must belong to a row, as operator[] would add an entry of 0 for an unknown id.
  // ChangeValue, unlike SetValue, sends no text event.
  if (auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(sliderToText[sliderId])))
    t->ChangeValue(wxString::FromUTF8(p->getText()));
  std::string shown;
  module->formatValue(p, shown);
  if (auto* d = dynamic_cast<wxStaticText*>(FindWindow(sliderToDisplay[sliderId])))
    d->SetLabel(wxString::FromUTF8(shown));
}

void VSTGUIGeneric::OnCommand(wxCommandEvent& event) {
  // Events the bars do not handle are skipped so that wxWidgets goes on looking for a handler.
  if (!runBarCommand(this, event.GetId(), learn)) event.Skip();
}

void VSTGUIGeneric::OnSlider(wxCommandEvent& event) {
  auto it = sliderToParameter.find(event.GetId());
  Parameter* p = it != sliderToParameter.end() ? module->getParameter(it->second) : nullptr;
  if (p == nullptr) return;
  double value = 0.0;
  // Position 51 becomes 51/255 = 0.2, which the parameter maps into its own range. When the
  // mapping fails nothing is set, and the lines below show the value still held.
  if (p->fromNormalized(event.GetInt() * (1.0 / kSliderSteps), value)) {
    module->setParameterDouble(p, value);
    learn.touchedInWindow(p);
    module->fireParameterUpdate(p, true);
  }
  status->SetStatusText(wxString::FromUTF8(statusText(p)));
  showRow(p, event.GetId(), false);
}

// The event carries the text box id, so the way to the parameter goes over the slider id:
// textToSlider first, then sliderToParameter.
void VSTGUIGeneric::OnTextCommit(wxCommandEvent& event) {
  auto slider = textToSlider.find(event.GetId());
  if (slider == textToSlider.end()) return;
  auto it = sliderToParameter.find(slider->second);
  Parameter* p = it != sliderToParameter.end() ? module->getParameter(it->second) : nullptr;
  if (p == nullptr) return;
  auto* box = dynamic_cast<wxTextCtrl*>(FindWindow(event.GetId()));
  const std::string typed = box != nullptr ? box->GetValue().utf8_string() : std::string();
  double number = 0.0;
  // Both ends of the range are accepted. An entry outside is rejected, not clamped: with a range
  // of 0 to 10, typing 12 leaves the parameter unchanged.
  if (KStringToDouble(typed, number) && number >= p->getRangeMin() && number <= p->getRangeMax()) {
    module->setParameterFloat(p, static_cast<float>(number));
    learn.touchedInWindow(p);
    module->fireParameterUpdate(p, true);
    showRow(p, slider->second, true);
  } else {
    // Not a number, or out of range: the box shows the value again.
    showRow(p, slider->second, false);
  }
  status->SetStatusText(wxString::FromUTF8(statusText(p)));
}

// Closing only switches the parameter off and fires the update; the window is not destroyed here.
void VSTGUIGeneric::OnClose(wxCloseEvent& event) {
  if (Parameter* openUI = module->getParameter(kParamOpenUI)) {
    module->setParameterBool(openUI, false);
    module->fireParameterUpdate(openUI, true);
  }
  // The module deletes the window when it handles "Open UI" going off.
  if (event.CanVeto()) event.Veto();
}

void VSTGUIGeneric::OnMove(wxMoveEvent& event) {
  storeWindowPosition(module, this);
  event.Skip();
}

// Brings the controls up to date with changes collected since the last tick. The elapsed time is
// not used.
void VSTGUIGeneric::onGuiIdle(double) {
  std::set<int32_t> ids;
  if (module->windowChanges().take(ids) || ids.count(kParamAll) != 0) {
    // Everything may have changed: every row and the bars.
    for (const auto& [parameterId, sliderId] : parameterToSlider) ids.insert(parameterId);
    ids.insert(kParamSyncSource);
    ids.insert(kParamPresetNumber);
    ids.insert(kParamMode);
  }
  std::string text;
  for (int32_t id : ids) {
    Parameter* p = module->getParameter(id);
    if (p == nullptr) continue;
    if (id == kParamSyncSource) {
      bars.syncParameterChanged(module);
      continue;
    }
    // True means a bar has shown the parameter, and no row is looked for.
    if (bars.showBarParameter(module, id)) continue;
    auto slider = parameterToSlider.find(id);
    if (slider == parameterToSlider.end()) continue;
    showRow(p, slider->second, true);
    // Overwritten by each changed row, so the status bar ends up with the highest changed id, as
    // the set is walked in ascending order.
    text = statusText(p);
  }
  if (!text.empty()) status->SetStatusText(wxString::FromUTF8(text));
  // Runs on each tick, also when no parameter changed.
  learn.poll();
}

}  // namespace korvane
