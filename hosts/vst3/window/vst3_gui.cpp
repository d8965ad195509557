#include "hosts/vst3/window/vst3_gui.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "hosts/vst3/zimble_vst3.h"
#include "hosts/window/plugin_editor_area.h"
#include "model/parameter.h"
#include "model/zimble_context.h"
#include "widgets/k_buttons.h"

namespace korvane {

using namespace pluginwindow;

namespace {
constexpr int kViewHostId = 206;
constexpr int kDefaultViewSide = 500;
}  // namespace

VST3GUI::VST3GUI(ZimbleVST3* owner, wxWindow* parent, const wxString& title,
                 const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, wxID_ANY, title, position, size, style),
      PluginFrameGeometry(this),
      module(owner),
      // This window has no status line: the learn texts are not shown.
      learn(this, true, [](const std::string&, bool) {},
            [this](bool on) { module->setParameterUpdateCallback(on ? &learn : nullptr); }) {
  SetId(kFrameId);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  bars.build(this, module, this, kProgramBarId, kModuleBarId, 150);
  bars.fillSyncChoice(module, true);
  Bind(wxEVT_MENU, &VST3GUI::OnCommand, this);
  Bind(wxEVT_CHOICE, &VST3GUI::OnCommand, this);
  sizer->Add(bars.programBar, 0, wxEXPAND, 0);
  sizer->Add(bars.moduleBar, 0, wxEXPAND, 0);
  // The panel is no part of the sizer: it sits under the bars at the size the view asks for.
  const wxSize hostSize = size.GetWidth() > 0 && size.GetHeight() > 0
                              ? size
                              : wxSize(kDefaultViewSide, kDefaultViewSide);
  SetSizer(sizer);
  sizer->Fit(this);
  // The bars take the height their controls need at the UI scale.
  barsHeight_ = sizer->GetMinSize().GetHeight();
  host = new wxPanel(this, kViewHostId, wxPoint(0, barsHeight()), hostSize,
                     wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  bars.setProgramsEnabled(false);
  SetClientSize(size.GetWidth(), size.GetHeight() + barsHeight());
  host->Move(0, barsHeight());
  listen(module);
}

VST3GUI::~VST3GUI() {
  // The view goes while the panel it is attached to still exists.
  module->editorWindowDestroyed();
  stopListening();
  if (ZimbleContext* c = module->getContext()) c->removeGuiIdleListener(this);
}

int VST3GUI::barsHeight() const { return barsHeight_; }

unsigned long VST3GUI::viewHostHandle() { return pluginEditorAreaWindowId(host); }

void VST3GUI::resizeForView(int32_t width, int32_t height) {
  if (host == nullptr || width <= 0 || height <= 0) return;
  host->SetSize(host->GetPosition().x, host->GetPosition().y, width, height);
  SetClientSize(width, height + barsHeight());
}

Parameter* VST3GUI::getParameter(int controlId) {
  return PluginWindowBars::barParameter(module, controlId);
}

void VST3GUI::onGuiIdle(double) {
  showChangedParameters(module->windowChanges());
  learn.poll();
}

void VST3GUI::OnCommand(wxCommandEvent& event) {
  // The program bar's "Rename" does nothing here: presets have no names to change.
  if (event.GetId() == kRenameProgramId) return;
  if (!runBarCommand(this, event.GetId(), learn)) event.Skip();
}

}  // namespace korvane
