/*
 * Builds the frame that surrounds a plug-in's editor and keeps its bars in step with the module.
 * Changes to built-in parameters are collected as ids in changedIds, from whichever thread makes
 * them, and the idle tick swaps the set out and updates the bars from it. Showing, hiding and
 * destroying the frame are passed on to the module, which looks after the plug-in's side of the
 * editor.
 */
#include "hosts/clap/window/clap_gui.h"

#include <wx/sizer.h>

#include "hosts/clap/zimble_clap.h"
#include "hosts/window/plugin_editor_area.h"
#include "model/parameter.h"
#include "model/zimble_context.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"

namespace korvane {

using namespace pluginwindow;

namespace {

constexpr int kEditorAreaId = 206;
constexpr int kDefaultEditorSide = 500;

}  // namespace

CLAPGUI::CLAPGUI(ZimbleCLAP* owner, wxWindow* parent, const wxString& title,
                 const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, wxID_ANY, title, position, wxDefaultSize, style),
      PluginFrameGeometry(this),
      module(owner),
      view(*owner),
      learn(this, true, [](const std::string&, bool) {}, [](bool) {}) {
  SetId(kFrameId);
  Bind(wxEVT_MOVE, &CLAPGUI::OnMove, this);
  // One missing dimension replaces both: 800 x 0 becomes 500 x 500, not 800 x 500.
  const wxSize editor = size.GetWidth() <= 0 || size.GetHeight() <= 0
                            ? wxSize(kDefaultEditorSide, kDefaultEditorSide)
                            : size;
  auto* sizer = new wxFlexGridSizer(1);
  sizer->AddGrowableCol(0);
  // With one column the rows are program bar 0, module bar 1 and editor area 2, so extra height
  // goes to the editor.
  sizer->AddGrowableRow(2);
  area = makePluginEditorArea(this, kEditorAreaId, editor, false);
  bars.build(this, &view, this, kProgramBarId, kModuleBarId, 150);
  // A CLAP plug-in's programs are its own: no program controls.
  for (wxWindow* w : {static_cast<wxWindow*>(bars.programChoice),
                      static_cast<wxWindow*>(bars.renameProgram), static_cast<wxWindow*>(bars.load),
                      static_cast<wxWindow*>(bars.save)}) {
    if (w != nullptr) w->Hide();
  }
  bars.setProgramsEnabled(false);
  bars.fillSyncChoice(&view, true);
  Bind(wxEVT_MENU, &CLAPGUI::OnCommand, this);
  Bind(wxEVT_CHOICE, &CLAPGUI::OnCommand, this);
  sizer->Add(bars.programBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  sizer->Add(bars.moduleBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  sizer->Add(area, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  SetSizer(sizer);
  sizer->Fit(this);
  listen(&view);
}

CLAPGUI::~CLAPGUI() {
  stopListening();
  if (ZimbleContext* c = module->getContext()) c->removeGuiIdleListener(this);
  Unbind(wxEVT_MOVE, &CLAPGUI::OnMove, this);
  module->editorClosed();
}

unsigned long CLAPGUI::getEditorHandle() { return pluginEditorAreaWindowId(area); }

void CLAPGUI::resizeEditor(uint32_t width, uint32_t height) {
  if (area == nullptr || width == 0 || height == 0) return;
  setPluginEditorAreaSize(area, int(width), int(height));
  GetSizer()->Fit(this);
  Layout();
}

void CLAPGUI::builtInParameterChanged(int32_t id) {
  if (!changedIdsLock.tryLock()) return;
  // The set folds repeats: ten changes of one id between two ticks cost one bar update.
  changedIds.insert(id);
  changedIdsLock.unlock();
}

void CLAPGUI::show(bool visible) {
  showFrame(visible);
  module->editorShown(visible);
}

void CLAPGUI::onGuiIdle(double) {
  std::set<int32_t> ids;
  // The swap empties the shared set at once, so the lock is not held while widgets update. If the
  // lock is busy, ids stays empty and the changes wait for the next tick.
  if (changedIdsLock.tryLock()) {
    ids.swap(changedIds);
    changedIdsLock.unlock();
  }
  for (int32_t id : ids) {
    if (module->getParameter(id) == nullptr) continue;
    if (id == kParamSyncSource) {
      bars.syncParameterChanged(&view);
    } else {
      bars.showBarParameter(&view, id);
    }
  }
  learn.poll();
}

void CLAPGUI::OnCommand(wxCommandEvent& event) {
  // A command the bars do not handle is skipped so that other handlers still get it.
  if (!runBarCommand(this, event.GetId(), learn)) event.Skip();
}

void CLAPGUI::OnMove(wxMoveEvent& event) {
  storeWindowPosition(&view, this);
  event.Skip();
}

}  // namespace korvane
