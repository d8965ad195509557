/*
 * Builds three wx panels that tie a spectral module's per-bin values to a canvas, and registers
 * their factories with the modules. Data flows two ways: the curve buttons write bins through the
 * module's parameters and fire an update, while parametersChanged and the idle polls copy module
 * values into the canvas and then ask for a redraw. The polling panels add up idle ticks in the
 * shared elapsed counter. The base constructor settles frame, control ids and bin count first,
 * because the derived constructors number their controls from them and the later loops run over
 * that count.
 */
#include "editors/spectral_panels.h"

#include <wx/intl.h>
#include <wx/sizer.h>

#include <cstdio>
#include <functional>

#include "editors/spectral_canvas.h"
#include "media/media_pool.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "modules/spectral/spectral_graph.h"
#include "modules/spectral/spectral_using_graph.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

constexpr long kSpectralPanelStyle = wxTAB_TRAVERSAL | wxBORDER_NONE;
// A poll needs strictly more than this much accumulated idle time, and the excess is dropped: with
// 20 ms ticks the sum runs 20, 40, 60, 80, so the fourth tick polls and counting restarts at 0.
constexpr double kSpectralPollMs = 75.0;

// Without DSP info the count is 0. Loops over the bins then do nothing, but code that divides by
// the count has to test it first.
int32_t spectralBinsOf(SpectralUsingGraph* module) {
  const DSPInfo* dsp = module->getDSPInfo();
  return dsp != nullptr ? int32_t(dsp->binCount) : 0;
}

// The first of count control ids of the frame (a panel outside a frame numbers its own).
int spectralControlIds(EditorFrameServices* frame, int count) {
  return frame != nullptr ? int(frame->allocateControlIds(count)) : int(wxWindow::NewControlId(count));
}

// The three curve buttons ("All to min", "All to max", "Inverse") into the frame's module row;
// a click runs action with the button's index.
void addSpectralCurveButtons(EditorFrameServices* frame, int firstId, std::function<void(int)> action) {
  KToolBar* bar = frame != nullptr ? frame->getToolBar() : nullptr;
  // Without a tool bar the buttons are simply left out; applyButton is public and can still be
  // called directly.
  if (bar == nullptr) return;
  const char* const captions[] = {"All to min", "All to max", "Inverse"};
  for (int k = 0; k < 3; ++k) {
    auto* button = new KButton(bar, firstId + k, wxGetTranslation(captions[k]), false);
    bar->addButton(button);
    // action and k are captured by value because the handler runs after this function and its loop
    // variable are gone.
    button->Bind(wxEVT_MENU, [action, k](wxCommandEvent&) { action(k); }, firstId + k);
  }
}

}  // namespace

SpectralPanelBase::SpectralPanelBase(SpectralUsingGraph* module, wxWindow* frameWindow,
                                     int idCount)
    : wxPanel(frameWindow, wxID_ANY, wxDefaultPosition, wxSize(500, 400), kSpectralPanelStyle, "panel"),
      module(module),
      frame(editorFrameServicesOf(frameWindow)) {
  // The initialiser list has already set frame, so the ids can come from it. idCount must cover
  // the highest offset a derived panel adds to ids, or its controls may collide with others.
  ids = spectralControlIds(frame, idCount);
  // Read once, here: flat indices such as curve x bins + bin rest on this value for the panel's
  // whole life.
  bins = spectralBinsOf(module);
  applySkinWindowBackground(this);
}

void SpectralPanelBase::prepareCanvas(BaseSpectralCanvas* canvas) {
  canvas->setStatusTarget(frame);
  canvas->SetMinSize(wxSize(400, 310));
}

void SpectralPanelBase::placeCanvasAlone(BaseSpectralCanvas* canvas) {
  // The canvas's least size has to be set before the sizer is measured, since SetSizeHints and Fit
  // derive the panel's size from it: 400 + 5 for the left border = 405 wide, 310 high.
  prepareCanvas(canvas);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(canvas, 1, wxEXPAND | wxLEFT, 5);
  SetSizer(sizer);
  sizer->SetSizeHints(this);
  Fit();
}

// ---- SpectralGraphGUI -----------------------------------------------------------------------

SpectralGraphGUI::SpectralGraphGUI(SpectralUsingGraph* module, wxWindow* frameWindow)
    : SpectralPanelBase(module, frameWindow, 5) {
  // Offsets 0 to 2 from ids are the curve buttons, 3 is the file choice and 4 the select button;
  // the last two stay reserved when there is no file row.
  addSpectralCurveButtons(frame, ids, [this](int k) { applyButton(k); });

  auto* main = new wxFlexGridSizer(1, 5, 5);
  auto* row = new wxFlexGridSizer(3, 5, 5);
  fileParameter = module->getParameter(SpectralGraph::kFileParameter);
  // For a module without this parameter fileChoice stays null, and the media and parameter
  // callbacks test for that.
  if (fileParameter != nullptr) {
    row->Add(new StaticText(this, wxID_ANY, wxString::FromUTF8(fileParameter->getName())), 1,
             wxALIGN_RIGHT | wxLEFT, 5);
    fileChoice = new Choice(this, ids + 3, wxDefaultPosition, wxDefaultSize, wxArrayString());
    fileChoice->setControlListener(this, this);
    for (const std::string& c : fileParameter->getChoices()) fileChoice->Append(wxString::FromUTF8(c));
    std::string current;
    fileParameter->getValue(current);
    fileChoice->SetStringSelection(wxString::FromUTF8(current));
    row->Add(fileChoice, 1, wxEXPAND | wxLEFT, 5);
    fileChoice->Bind(wxEVT_CHOICE, &SpectralGraphGUI::onFileChoice, this);
    auto* select = new KButton(this, ids + 4, "Select file(s)", false);
    row->Add(select);
    select->Bind(wxEVT_MENU, &SpectralGraphGUI::onSelectFiles, this, ids + 4);
  }
  main->Add(row, 0, wxLEFT | wxTOP, 5);

  canvas = new GraphCanvas(this, module);
  prepareCanvas(canvas);
  // Row 1 is the canvas, the second item added to this one-column sizer, so it takes the spare
  // height and the file row keeps its own.
  main->AddGrowableRow(1);
  main->AddGrowableCol(0);
  main->Add(canvas, 1, wxEXPAND | wxALL, 5);
  SetSizer(main);
  main->SetSizeHints(this);
  if (fileChoice != nullptr) MediaPool::instance()->addListener(this, kMediaPVOC);
}

SpectralGraphGUI::~SpectralGraphGUI() {
  // Mirrors the condition under which the constructor registered, so fileChoice must not change in
  // between. Staying registered would leave the pool with a pointer to a destroyed panel.
  if (fileChoice != nullptr) MediaPool::instance()->removeListener(this, kMediaPVOC);
}

// Any value of which other than 0 or 1 inverts. The canvas is not written here; in this panel
// parametersChanged does that. Each inverse depends on its own bin alone, so the bins can be
// overwritten in place as the loop goes.
void SpectralGraphGUI::applyButton(int which) {
  const bool decibel = canvas->getScaleMode() == 1;
  const float top = module->maxValue();
  for (int32_t b = 0; b < bins; ++b) {
    Parameter* p = module->getParameter(b);
    if (p == nullptr) continue;
    if (which == 0) {
      module->setParameterDouble(p, 0.0);
    } else if (which == 1) {
      module->setParameterFloat(p, top);
    } else if (decibel) {
      module->setParameterDouble(p, inverseDecibelValue(module->binValue(b)));
    } else {
      module->setParameterFloat(p, float(inverseLinearValue(module->binValue(b), top)));
    }
    // Fired after the new value is stored, so whoever reacts reads the new one.
    module->fireParameterUpdate(p, true);
  }
}

void SpectralGraphGUI::onFileChoice(wxCommandEvent&) {
  if (fileParameter == nullptr) return;
  fileParameter->setValue(std::string(fileChoice->GetStringSelection().utf8_str()));
  notifyParameterEdited(module, fileParameter);
}

void SpectralGraphGUI::onSelectFiles(wxCommandEvent&) { openMediaFiles(this, kMediaFilesPVOC); }

// The set iterates in ascending order, so last ends as the highest changed id other than the file
// parameter, and the status line shows that one alone when many bins change together.
void SpectralGraphGUI::parametersChanged(const std::set<int32_t>& changed) {
  int32_t last = -1;
  for (int32_t id : changed) {
    Parameter* p = module->getParameter(id);
    if (p == nullptr) continue;
    if (id == SpectralGraph::kFileParameter) {
      if (fileChoice == nullptr) continue;
      std::string text;
      p->getValue(text);
      // The choice is matched by text first; when the list has no such entry, the parameter's
      // index is used, provided it lies within the list.
      if (!fileChoice->SetStringSelection(wxString::FromUTF8(text))) {
        int32_t index = 0;
        p->getValue(index);
        if (index >= 0 && index < int32_t(fileChoice->GetCount())) fileChoice->SetSelection(index);
      }
      continue;
    }
    if (id < bins) canvas->setCurveValue(id, p->getNormalized());
    last = id;
  }
  // A change of the file parameter alone leaves last at -1: the curve is untouched, so neither
  // status text nor redraw is needed.
  if (last < 0) return;
  if (frame != nullptr) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d) %fHz: %f", last, double(module->binFrequency(last)),
                  double(module->binValue(last)));
    frame->setStatusText(text);
  }
  canvas->Refresh(true);
}

Parameter* SpectralGraphGUI::getParameter(int controlId) {
  // Maps the choice's control id back to its parameter for the control listener; the other ids
  // have none.
  return controlId == ids + 3 ? fileParameter : nullptr;
}

void SpectralGraphGUI::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (fileChoice != nullptr && kind == kMediaPVOC) fileChoice->Append(wxString::FromUTF8(name));
}

void SpectralGraphGUI::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (fileChoice == nullptr || kind != kMediaPVOC) return;
  // The match is case-sensitive, so names differing only in case stay apart. One entry goes per
  // call, just as mediaAdded appends one per call.
  const int index = fileChoice->FindString(wxString::FromUTF8(name), true);
  if (index != wxNOT_FOUND) fileChoice->Delete(unsigned(index));
}

// ---- SpectralDisplayGraphGUI ----------------------------------------------------------------

SpectralDisplayGraphGUI::SpectralDisplayGraphGUI(SpectralUsingGraph* module, wxWindow* frameWindow)
    : SpectralPanelBase(module, frameWindow, 1) {
  const int freezeId = ids;
  KToolBar* bar = frame != nullptr ? frame->getToolBar() : nullptr;
  const int inputs = module->numCurves();
  static const char* const kColours[] = {"White", "Black", "Grey", "Red"};
  for (int c = 0; c < inputs; ++c) {
    auto* menu = new wxMenu;
    for (int k = 0; k < 4; ++k) {
      // Each input owns a block of 16 ids with the colour in the low four bits, which chooseColour
      // takes apart again. The order of kColours must match the colour numbers of
      // spectralCurvePen.
      const int id = kColourMenuBase + 16 * c + k;
      menu->AppendCheckItem(id, kColours[k], "");
      // Input 0 starts on White, 1 on Black and so on; from input 4 up no item starts checked.
      if (k == c) menu->Check(id, true);
      if (bar != nullptr)
        bar->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { chooseColour(e.GetId()); }, id);
    }
    menus.push_back(menu);
    if (bar != nullptr) {
      char label[32];
      std::snprintf(label, sizeof label, "Chan %d colour", c);
      bar->addButton(new KPullUpButton(bar, kColourMenuBase + 16 * c, label, menu));
    } else {
      // Without a frame the menus have no button to own them.
      Bind(wxEVT_DESTROY, [menu, this](wxWindowDestroyEvent& e) {
        // Destroy events of child windows propagate up to this handler as well; without the test
        // the menu would be deleted once for each of them.
        if (e.GetWindow() == this) delete menu;
        e.Skip();
      });
    }
  }
  if (inputs == 1 && bar != nullptr) {
    freezeButton = new KButton(bar, freezeId, wxGetTranslation("Freeze"), true);
    bar->addButton(freezeButton);
    freezeButton->Bind(wxEVT_MENU, [this](wxCommandEvent&) { toggleFreeze(); }, freezeId);
  }
  canvas = new DisplayGraphCanvas(this, module);
  placeCanvasAlone(canvas);
}

void SpectralDisplayGraphGUI::poll() {
  const int32_t n = canvas->curveCount() * bins;
  // Module and canvas share the flat index: with 512 bins, index 515 is bin 3 of curve 1.
  for (int32_t i = 0; i < n; ++i) canvas->setCurveValue(i, module->binValue(i));
  canvas->Refresh(true);
}

void SpectralDisplayGraphGUI::idle(double elapsedMs) {
  // While frozen no time accumulates and nothing is polled, so the held picture stays; past this
  // line frozen is false.
  if (!IsEnabled() || frozen) return;
  elapsed += elapsedMs;
  if (elapsed <= kSpectralPollMs) return;
  elapsed = 0;
  poll();
  // A freeze that waited for fresh values takes effect right after the poll that drew them. The
  // curves are not cleared in this case.
  if (togglePending) {
    module->setHold(!frozen);
    togglePending = false;
    frozen = !frozen;
    canvas->setDragOut(frozen);
  } else {
    module->clearCurves();
  }
}

void SpectralDisplayGraphGUI::toggleFreeze() {
  if (module->curvesCleared()) {
    // No cycle has refilled the curves yet: the next poll takes fresh values, then toggles. A
    // second click before that cancels the first.
    togglePending = !togglePending;
    if (frozen && togglePending) {
      // The polls are stopped while frozen: unfreeze at once.
      togglePending = false;
    } else {
      return;
    }
  }
  // The hold comes before the last poll, so that the frozen picture is drawn from the held
  // analyser. Unfreezing needs no poll here, as idle resumes polling.
  module->setHold(!frozen);
  if (!frozen && IsEnabled()) {
    elapsed = 0;
    poll();
    module->clearCurves();
  }
  frozen = !frozen;
  canvas->setDragOut(frozen);
}

void SpectralDisplayGraphGUI::chooseColour(int itemId) {
  // Undoes the id layout: 274 gives 274 / 16 = 17, 17 % 16 = input 1, and 274 % 16 = colour 2,
  // Grey.
  const int input = (itemId / 16) % 16;
  const int colour = itemId % 16;
  if (input >= int(menus.size()) || colour > 3) return;
  wxMenu* menu = menus[size_t(input)];
  wxMenuItem* item = menu->FindItemByPosition(size_t(colour));
  if (item == nullptr || item->IsChecked()) return;
  for (wxMenuItem* other : menu->GetMenuItems()) {
    if (other->IsChecked()) {
      other->Check(false);
      break;
    }
  }
  item->Check(true);
  canvas->setCurvePen(input, spectralCurvePen(colour));
}

void SpectralDisplayGraphGUI::parametersChanged(const std::set<int32_t>& changed) {
  bool found = false;
  for (int32_t id : changed) {
    Parameter* p = module->getParameter(id);
    // The bin count is tested because the lines below divide by it.
    if (p == nullptr || bins <= 0) continue;
    found = true;
    // With 512 bins, id 700 is bin 188 of curve 1. Ids beyond the last curve are skipped.
    const int32_t c = id / bins;
    if (c < canvas->curveCount()) canvas->setCurveValue(c * bins + id % bins, p->getNormalized());
  }
  if (found) canvas->Refresh(true);
}

// ---- SpectralEditorGraphGUI -----------------------------------------------------------------

SpectralEditorGraphGUI::SpectralEditorGraphGUI(SpectralUsingGraph* module, wxWindow* frameWindow)
    : SpectralPanelBase(module, frameWindow, 3) {
  addSpectralCurveButtons(frame, ids, [this](int k) { applyButton(k); });
  canvas = new EditorGraphCanvas(this, module);
  placeCanvasAlone(canvas);
}

void SpectralEditorGraphGUI::applyButton(int which) {
  const float top = module->maxValue();
  for (int32_t b = 0; b < bins; ++b) {
    Parameter* p = module->getParameter(b);
    if (p == nullptr) continue;
    double v = 0.0;
    if (which == 0) {
      module->setParameterDouble(p, 0.0);
    } else if (which == 1) {
      v = top;
      module->setParameterFloat(p, top);
    } else {
      v = inverseDecibelValue(module->binValue(b));
      module->setParameterDouble(p, v);
    }
    module->fireParameterUpdate(p, true);
    // Unlike the graph panel, this one writes the gain to the canvas itself. It requests no
    // redraw; idle and parametersChanged do.
    canvas->setCurveValue(b, v);
  }
}

void SpectralEditorGraphGUI::idle(double elapsedMs) {
  if (!IsShown()) return;
  elapsed += elapsedMs;
  if (elapsed <= kSpectralPollMs) return;
  elapsed = 0;
  // The measured input is the second curve, so its indices start at bins; the gain below them is
  // left alone.
  for (int32_t b = 0; b < bins; ++b) canvas->setCurveValue(bins + b, module->binValue(bins + b));
  canvas->Refresh(true);
  // Cleared only after reading, so the next period starts afresh; clearing first would lose what
  // was measured since the last poll.
  module->clearCurves();
}

void SpectralEditorGraphGUI::parametersChanged(const std::set<int32_t>& changed) {
  bool found = false;
  for (int32_t id : changed) {
    Parameter* p = module->getParameter(id);
    if (p == nullptr) continue;
    found = true;
    // The gain curve comes first, so a bin's parameter id is also its canvas index.
    canvas->setCurveValue(id, p->getNormalized());
  }
  if (found) canvas->Refresh(true);
}

// ---- installation ---------------------------------------------------------------------------

namespace {

// parentWindow must have been converted to void* from a wxWindow*, since the cast back adjusts
// nothing. The returned ContainedGUI pointer is a second base of the panel and may differ from the
// panel's own address.
ContainedGUI* makeSpectralGraphPanel(SpectralUsingGraph* module, void* parentWindow) {
  return new SpectralGraphGUI(module, static_cast<wxWindow*>(parentWindow));
}
ContainedGUI* makeSpectralDisplayPanel(SpectralUsingGraph* module, void* parentWindow) {
  return new SpectralDisplayGraphGUI(module, static_cast<wxWindow*>(parentWindow));
}
ContainedGUI* makeSpectralEditorPanel(SpectralUsingGraph* module, void* parentWindow) {
  return new SpectralEditorGraphGUI(module, static_cast<wxWindow*>(parentWindow));
}

}  // namespace

void installSpectralPanels() {
  setSpectralPanelFactory(SpectralPanelKind::kGraph, &makeSpectralGraphPanel);
  setSpectralPanelFactory(SpectralPanelKind::kDisplay, &makeSpectralDisplayPanel);
  setSpectralPanelFactory(SpectralPanelKind::kEditor, &makeSpectralEditorPanel);
}

// Has to name the same kinds as installSpectralPanels; a kind left out here would keep its
// factory.
void clearSpectralPanels() {
  setSpectralPanelFactory(SpectralPanelKind::kGraph, nullptr);
  setSpectralPanelFactory(SpectralPanelKind::kDisplay, nullptr);
  setSpectralPanelFactory(SpectralPanelKind::kEditor, nullptr);
}

}  // namespace korvane
