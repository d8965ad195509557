#include "hosts/vst3/window/vst3_gui.h"

#include <algorithm>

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
// A preset's menu item id is its number plus this; folder items have ids 1 (top level) and 2.
constexpr int kFirstPresetItemId = 1000;
constexpr int kTopFolderItemId = 1;
constexpr int kInnerFolderItemId = 2;

// The text of a menu item: a leading '&' of a text of two characters or more (that is no "&&")
// is doubled so that it shows; no other '&' is touched. GTK takes no empty item text.
wxString itemText(const std::string& text) {
  if (text.empty()) return " ";
  const wxString shown = wxString::FromUTF8(text);
  if (text.size() >= 2 && text[0] == '&' && text[1] != '&') return "&" + shown;
  return shown;
}

void setButtonLabel(KPullUpButton* button, const wxString& label) {
  button->SetLabel(label);
  button->Refresh();
}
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
  bars.build(this, module, this, kProgramBarId, kModuleBarId, 150,
             PluginProgramControl::PresetButton);
  m_presetButton = bars.presetButton;
  m_programBar = bars.programBar;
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
  barsWidth_ = sizer->GetMinSize().GetWidth();
  host = makePluginEditorArea(this, kViewHostId, hostSize, false);
  bars.setProgramsEnabled(false);
  SetClientSize(std::max(size.GetWidth(), barsWidth_), size.GetHeight() + barsHeight());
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
  setPluginEditorAreaSize(host, width, height);
  // A view narrower than the bars would cut off their last controls.
  SetClientSize(std::max(width, barsWidth_), height + barsHeight());
}

Parameter* VST3GUI::getParameter(int controlId) {
  return PluginWindowBars::barParameter(module, controlId);
}

void VST3GUI::setPresetsEnabled(bool enabled) { m_presetButton->Enable(enabled); }

void VST3GUI::addPreset(const std::string& label, int32_t number, bool current) {
  if (current) m_currentPreset = number;
  m_presetNumbers.emplace(label, number);
}

void VST3GUI::rebuildPresetMenu() {
  m_presetButton->setMenu(nullptr);
  if (m_presetMenu != nullptr) {
    delete m_presetMenu;
    for (int id : m_boundMenuIds) m_programBar->Unbind(wxEVT_MENU, &VST3GUI::OnCommand, this, id);
    m_boundMenuIds.clear();
  }
  m_subMenus.clear();
  m_presetMenu = new wxMenu;
  m_subMenus[""] = m_presetMenu;
  for (const auto& [label, number] : m_presetNumbers) {
    const size_t slash = label.rfind('/');
    wxMenu* target = slash == std::string::npos ? m_presetMenu : presetSubMenu(label);
    const std::string text = slash == std::string::npos ? label : label.substr(slash + 1);
    const int id = number + kFirstPresetItemId;
    target->Append(id, itemText(text), wxEmptyString, wxITEM_NORMAL);
    m_programBar->Bind(wxEVT_MENU, &VST3GUI::OnCommand, this, id);
    m_boundMenuIds.push_back(id);
    if (number == m_currentPreset) setButtonLabel(m_presetButton, wxString::FromUTF8(text));
  }
  m_presetButton->setMenu(m_presetMenu);
}

wxMenu* VST3GUI::presetSubMenu(const std::string& label) {
  const std::string folder = label.substr(0, label.rfind('/'));
  if (auto known = m_subMenus.find(folder); known != m_subMenus.end()) return known->second;
  wxMenu* parent = m_presetMenu;
  size_t from = 0;
  for (;;) {
    const size_t end = folder.find('/', from);
    const std::string path = folder.substr(0, end);
    auto known = m_subMenus.find(path);
    if (known == m_subMenus.end()) {
      auto* menu = new wxMenu;
      const std::string name = folder.substr(from, end == std::string::npos ? end : end - from);
      parent->Append(parent == m_presetMenu ? kTopFolderItemId : kInnerFolderItemId,
                     itemText(name), menu);
      known = m_subMenus.emplace(path, menu).first;
    }
    parent = known->second;
    if (end == std::string::npos) return parent;
    from = end + 1;
  }
}

bool VST3GUI::isPresetMenu(const wxObject* object) const {
  if (object == nullptr) return false;
  for (const auto& [path, menu] : m_subMenus)
    if (menu == object) return true;
  return false;
}

void VST3GUI::showPresetItem(int id) {
  if (m_presetMenu == nullptr) return;
  if (wxMenuItem* item = m_presetMenu->FindItem(id))
    setButtonLabel(m_presetButton, item->GetItemLabelText());
}

void VST3GUI::showPresetNumber() {
  Parameter* number = module->getParameter(kParamPresetNumber);
  if (number == nullptr) return;
  int32_t value = 0;
  number->getValue(value);
  showPresetItem(value + kFirstPresetItemId);
}

void VST3GUI::selectPreset(int id) {
  showPresetItem(id);
  if (Parameter* touched = PluginWindowBars::choosePreset(module, id - kFirstPresetItemId))
    learn.touchedInWindow(touched);
}

void VST3GUI::savePreset() {
  std::string name = "New Preset";
  if (m_presetButton != nullptr && m_presetButton->IsEnabled())
    name = m_presetButton->GetLabel().utf8_string();
  EditorDialogs* dialogs = editorDialogs();
  std::string entered;
  if (dialogs != nullptr && dialogs->askText(this, "Preset Name", "Save VST3 Preset", name, entered))
    module->savePresetFile(entered);
}

void VST3GUI::onGuiIdle(double) {
  showChangedParameters(module->windowChanges());
  learn.poll();
}

void VST3GUI::OnCommand(wxCommandEvent& event) {
  const int id = event.GetId();
  // A preset's item id may equal a bar control's (preset 8999 is 9999, the preset button's,
  // 9001 is "Save"): what the preset menu sends is a preset, whatever its id.
  if (event.GetEventType() == wxEVT_MENU && isPresetMenu(event.GetEventObject())) {
    selectPreset(id);
    return;
  }
  // The program bar's "Rename" does nothing here: presets have no names to change.
  if (id == kRenameProgramId) return;
  // "Save" asks for a preset name: the file goes into the user's preset folder.
  if (id == kSaveId) {
    savePreset();
    return;
  }
  if (runBarCommand(this, id, learn)) return;
  if (id >= kFirstPresetItemId) {
    selectPreset(id);
    return;
  }
  event.Skip();
}

}  // namespace korvane
