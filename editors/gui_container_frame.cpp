#include "editors/gui_container_frame.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "board/module_settings.h"
#include "engine/zimble_group.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "widgets/gui_generic.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"

namespace korvane {

namespace {

constexpr long kMaximizeBox = 0x200;
constexpr int kRowFlags = 0x28F0;  // expand, centre vertically, all borders
constexpr long kStatusStyle = 0x10010;
constexpr int32_t kEventSyncChanged = 0;

bool isGroupSource(SyncSource* source) { return dynamic_cast<ZimbleGroup*>(source) != nullptr; }

int32_t intValueOf(Parameter* parameter) {
  int32_t value = 0;
  if (parameter != nullptr) parameter->getValue(value);
  return value;
}

// One past the largest id >= 0 of the module's parameters.
size_t parameterIdSpan(Zimble* module) {
  std::vector<Parameter*> all;
  module->collectAllParameters(all);
  size_t span = 0;
  for (Parameter* p : all) {
    if (p != nullptr && p->getId() >= 0) span = std::max(span, size_t(p->getId()) + 1);
  }
  return span;
}

bool showsText(wxWindow* w) {
  return dynamic_cast<wxChoice*>(w) != nullptr || dynamic_cast<wxTextCtrl*>(w) != nullptr ||
         dynamic_cast<wxStaticText*>(w) != nullptr || dynamic_cast<wxCheckBox*>(w) != nullptr;
}

// What a text control needs to show its text: an entry the width of its value (its height, as
// the toolkit measures it, follows the height it has), the others their label or longest entry.
wxSize textNeeds(wxWindow* w) {
  if (auto* entry = dynamic_cast<wxTextCtrl*>(w))
    return wxSize(entry->GetSizeFromTextSize(entry->GetTextExtent(entry->GetValue()).x).x, -1);
  return w->GetBestSize();
}

// A control laid out by a sizer that shows text gets at least the size its text needs with the
// toolkit's theme (a size fixed in pixels cuts it or lets it spill over its neighbours), and each
// panel laid out by a sizer asks for the room of its grown controls.
void growTextControls(wxWindow* parent) {
  for (wxWindow* child : parent->GetChildren()) {
    if (child->IsTopLevel()) continue;
    growTextControls(child);
    if (!showsText(child) || child->GetContainingSizer() == nullptr) continue;
    wxSize size = child->GetMinSize();
    size.IncTo(textNeeds(child));
    child->SetMinSize(size);
  }
  wxSizer* sizer = parent->GetSizer();
  if (sizer == nullptr || parent->IsTopLevel()) return;
  wxSize min = parent->GetMinSize();
  min.IncTo(parent->ClientToWindowSize(sizer->GetMinSize()));
  parent->SetMinSize(min);
  parent->Layout();
}

}  // namespace

// ---- geometry --------------------------------------------------------------------------------

int32_t GUIContainerFrame::FrameGeometry::width() { return frame_.GetRect().width; }
int32_t GUIContainerFrame::FrameGeometry::height() { return frame_.GetRect().height; }
int32_t GUIContainerFrame::FrameGeometry::x() { return frame_.GetRect().x; }
int32_t GUIContainerFrame::FrameGeometry::y() { return frame_.GetRect().y; }

bool GUIContainerFrame::setGeometry(const WindowRect& rect) {
  if (!geometry_.setGeometry(rect)) return false;
  wxSize size(int(rect.width), int(rect.height));
  size.IncTo(fittedSize_);
  SetSize(int(rect.x), int(rect.y), size.x, size.y);
  return true;
}

// ---- construction ---------------------------------------------------------------------------

GUIContainerFrame::GUIContainerFrame(Zimble* module, const WindowRect& placement, wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxString::FromUTF8(module->getName()), wxDefaultPosition,
              wxDefaultSize, getToolFrameStyle() & ~kMaximizeBox, "frame"),
      module_(module),
      geometry_(*this),
      learn_(
          this, false, [this](const std::string& text, bool) { setStatusText(text); },
          // While learning, the panel tells the frame of the parameters its controls touch.
          [this](bool on) {
            if (panel_ != nullptr) panel_->setParameterUpdateCallback(on ? this : nullptr);
          }) {
  SetId(kFrameId);
  changes_.reserve(parameterIdSpan(module));
  applySkinWindowBackground(this);

  const bool withPresetsRow = PresetsRow::wanted(module);
  sizer_ = new wxFlexGridSizer(1, 0, 0);
  sizer_->AddGrowableCol(0);
  sizer_->AddGrowableRow(withPresetsRow ? 2 : 1);

  if (withPresetsRow) {
    presetsRow_ = new PresetsRow(this, *this);
    sizer_->Add(presetsRow_, 0, kRowFlags, 0);
  }
  buildModuleRow();
  sizer_->Add(moduleRow_, 0, kRowFlags, 0);

  panel_ = module->createContainedGUI(this);
  if (auto* panelWindow = dynamic_cast<wxWindow*>(panel_)) {
    // The panel's row takes a taller window's extra height; the panel stays at the row's top,
    // right below the rows above, at its own height across the window's width (centred in its
    // row it would float in the middle of the window, an empty band above it).
    auto* panelRow = new wxBoxSizer(wxVERTICAL);
    panelRow->Add(panelWindow, 0, wxEXPAND, 0);
    sizer_->Add(panelRow, 0, wxEXPAND, 0);
  } else {
    // A module without a panel keeps the panel row, empty.
    sizer_->AddSpacer(0);
  }
  editWatch_ =
      std::make_unique<EditWatch>(this, module, dynamic_cast<GUIGeneric*>(panel_) == nullptr);

  statusLine_ = new wxStatusBar(this, 0, kStatusStyle, "status_line");
  statusLine_->SetFieldsCount(1);
  applySkinWindowBackground(statusLine_);
  SetStatusBar(statusLine_);

  SetSizer(sizer_);
  sizeAndPlace(placement);

  Bind(wxEVT_CLOSE_WINDOW, &GUIContainerFrame::onClose, this, kFrameId);
  Bind(wxEVT_MOVE, &GUIContainerFrame::onMove, this, kFrameId);
  Bind(wxEVT_SIZE, &GUIContainerFrame::onSize, this, kFrameId);
  Bind(wxEVT_BUTTON, &GUIContainerFrame::onCommand, this, kRenameId);
  Bind(wxEVT_BUTTON, &GUIContainerFrame::onCommand, this, kLearnId);
}

void GUIContainerFrame::buildModuleRow() {
  moduleRow_ = new KToolBar(this, wxID_ANY, wxDefaultPosition, wxSize(20, 22), true);
  moduleRow_->addButton(new KButton(moduleRow_, kRenameId, "Rename", false));

  std::vector<Parameter*> exposed;
  module_->collectExposedParameters(exposed, false);
  if (module_->hasFlags(kFlagMIDILearn) && !exposed.empty()) {
    learnButton_ = new KToggleButton(moduleRow_, kLearnId, "MIDI Learn", "Learning");
    moduleRow_->addButton(learnButton_);
  }

  auto* group = dynamic_cast<ZimbleGroup*>(module_);
  if (group != nullptr && group->isWrapped()) {
    wrapped_ = true;
    wrapperUID_ = group->getWrapperUID();
  }

  if (module_->hasFlags(kFlagModes)) {
    moduleRow_->addSpacer(2, false);
    moduleRow_->addControl(new StaticText(moduleRow_, wxID_ANY, "Mode"));
    auto* modeChoice = new Choice(moduleRow_, kModeId, wxDefaultPosition, wxDefaultSize, 0, nullptr);
    modeChoice->setControlListener(this, this);
    modeChoice_ = modeChoice;
    if (Parameter* mode = getParameter(kModeId)) {
      for (const std::string& choice : mode->getChoices()) {
        modeChoice_->Append(wxString::FromUTF8(choice));
      }
      modeChoice_->SetSelection(intValueOf(mode));
    }
    moduleRow_->addControl(modeChoice_);
  }

  if (group != nullptr || module_->hasFlags(kFlagSyncFollower)) {
    moduleRow_->addSpacer(2, false);
    syncLabel_ = new StaticText(moduleRow_, kSyncLabelId, "Sync");
    moduleRow_->addControl(syncLabel_);
    syncChoice_ = new Choice(moduleRow_, kSyncId, wxDefaultPosition, wxSize(150, -1), 0, nullptr);
    fillSyncChoice();
    moduleRow_->addControl(syncChoice_);
    if (ZimbleContext* context = module_->getContext()) {
      if (SyncSourceManager* manager = context->getSyncSourceManager()) {
        manager->addListener(this);
        NameChangeBroadcaster::instance()->addListener(this);
        registered_ = true;
      }
    }
  }
  moduleRow_->Fit();
}

void GUIContainerFrame::fillSyncChoice() {
  syncChoice_->Clear();
  syncSources_.clear();
  syncChoice_->Append("None");
  syncSources_.push_back(nullptr);
  ZimbleContext* context = module_->getContext();
  SyncSourceManager* manager = context != nullptr ? context->getSyncSourceManager() : nullptr;
  if (manager != nullptr) {
    std::vector<SyncSource*> sources;
    manager->getSources(sources);
    ZimbleGroup* parentGroup = module_->getGroup();
    for (SyncSource* source : sources) {
      if (isGroupSource(source)) {
        if (parentGroup == nullptr || source->getOwnerUID() != parentGroup->getUID()) continue;
        syncChoice_->Append("Same as group");
      } else {
        if (source->getOwnerUID() == module_->getUID()) continue;
        syncChoice_->Append(wxString::FromUTF8(source->getName()));
      }
      syncSources_.push_back(source);
    }
  }
  selectSyncOfModule();
  if (!module_->hasFlags(kFlagSyncFollower)) {
    syncChoice_->SetSelection(0);
    syncSelection_ = 0;
    setSyncEnabled(false);
  }
}

void GUIContainerFrame::selectSyncOfModule() {
  SyncSource* current = module_->getSyncSource();
  const int selection =
      current != nullptr ? int(syncEntryOf(syncSources_, current->getOwnerUID())) : 0;
  syncChoice_->SetSelection(selection);
  syncSelection_ = selection;
}

void GUIContainerFrame::setSyncEnabled(bool enabled) {
  if (syncChoice_ != nullptr) syncChoice_->Enable(enabled);
  if (syncLabel_ != nullptr) moduleRow_->enableLabel(syncLabel_, enabled);
}

void GUIContainerFrame::sizeAndPlace(const WindowRect& placement) {
  growTextControls(this);
  sizer_->Fit(this);
  const wxSize fitted = GetSize();
  fittedSize_ = fitted;
  wxSize size;
  if (placement.width > 0.0f) {
    size = wxSize(int(placement.width), int(placement.height));
  } else {
    size = wxSize(fitted.x + 20, (placement.height > 0.0f ? int(placement.height) : fitted.y) + 1);
  }
  // A saved size smaller than the rows and the panel (a board saved with other fonts, another
  // UI scale or an older panel) grows to fit them; a larger one is kept.
  size.IncTo(fitted);
  SetSize(size);
  int32_t posX = -1, posY = -1;
  bool useDefault = false;
  geometry_.positionFromGeometry(placement, posX, posY, useDefault);
  if (useDefault) {
    centreWindow(this);
  } else {
    Move(posX, posY);
  }
}

void GUIContainerFrame::growToContent() {
  growTextControls(this);
  // The frame's border around its client area includes the status line.
  const wxSize needed = ClientToWindowSize(sizer_->GetMinSize());
  fittedSize_.IncTo(needed);
  const wxSize now = GetSize();
  wxSize fitted = now;
  fitted.IncTo(needed);
  if (fitted != now) SetSize(fitted);
  Layout();
}

GUIContainer* createGUIContainerFrame(Zimble* module, const WindowRect& placement,
                                      void* parentWindow) {
  if (module == nullptr) return nullptr;
  return new GUIContainerFrame(module, placement, static_cast<wxWindow*>(parentWindow));
}

// ---- destruction ----------------------------------------------------------------------------

GUIContainerFrame::~GUIContainerFrame() {
  const wxSize size = GetSize();
  if (size.x != 0 || size.y != 0) module_->setGUIRect(geometry_.getGeometry());
  if (module_->getEditorFrame() == this) module_->detachGUIContainer();
  closing_.store(true, std::memory_order_release);
  if (registered_) {
    if (ZimbleContext* context = module_->getContext()) {
      if (SyncSourceManager* manager = context->getSyncSourceManager()) {
        manager->removeListener(this);
      }
    }
    NameChangeBroadcaster::instance()->removeListener(this);
    registered_ = false;
  }
  if (ZimbleContext* context = module_->getContext()) context->removeGuiIdleListener(this);
  Unbind(wxEVT_CLOSE_WINDOW, &GUIContainerFrame::onClose, this, kFrameId);
  Unbind(wxEVT_MOVE, &GUIContainerFrame::onMove, this, kFrameId);
  Unbind(wxEVT_SIZE, &GUIContainerFrame::onSize, this, kFrameId);
  // The panel is a child window; deleting it through its interface also removes it from here.
  delete panel_;
  panel_ = nullptr;
}

// ---- GUIContainer ---------------------------------------------------------------------------

void GUIContainerFrame::setTitleFromModule(const std::string& name) {
  SetTitle(wxString::FromUTF8(name));
  if (panel_ != nullptr) panel_->moduleRenamed(name);
}

void GUIContainerFrame::parameterChanged(int32_t id) {
  if (closing_.load(std::memory_order_acquire)) return;
  changes_.mark(id);
}

void GUIContainerFrame::takeChanges(std::set<int32_t>& positive, std::set<int32_t>& negative) {
  std::set<int32_t> ids;
  const bool everything = changes_.take(ids);
  for (int32_t id : ids) (id >= 0 ? positive : negative).insert(id);
  if (everything) {
    for (size_t i = 1; i < ChangedParameterFlags::kNegativeIds; ++i) negative.insert(-int32_t(i));
    // Parameters made after the frame (ids beyond its flags) refresh too.
    std::vector<Parameter*> all;
    module_->collectAllParameters(all);
    for (Parameter* p : all) {
      if (p != nullptr && p->getId() >= 0) positive.insert(p->getId());
    }
  }
  // Ids the module does not have any more are not passed on.
  for (auto it = positive.begin(); it != positive.end();) {
    it = module_->getParameter(*it) == nullptr ? positive.erase(it) : std::next(it);
  }
}

void GUIContainerFrame::refreshPresetList() {
  if (presetsRow_ != nullptr) presetsRow_->rebuildPresetsChoice();
}

bool GUIContainerFrame::executeCommand(const std::string& command, const std::string& argument) {
  static const std::string kContainer = "CONTAINER_";
  static const std::string kContained = "CONTAINED_";
  if (command.rfind(kContainer, 0) == 0) {
    if (command.compare(kContainer.size(), std::string::npos, "Preset_Add") == 0 &&
        presetsRow_ != nullptr) {
      presetsRow_->presetAdded(argument);
    }
    return true;
  }
  if (command.rfind(kContained, 0) == 0) {
    return panel_ != nullptr && panel_->handleCommand(command.substr(kContained.size()), argument);
  }
  return false;
}

void GUIContainerFrame::show(bool visible) {
  geometry_.setShown(visible);
  Show(visible);
  if (!visible) return;
  // The toolkit measures texts with the theme only once the window is on the screen.
  growToContent();
  Raise();
  SetFocus();
  if (panel_ != nullptr) panel_->setFocus();
}

// ---- idle -----------------------------------------------------------------------------------

void GUIContainerFrame::onGuiIdle(double elapsedMs) {
  if (!closing_.load(std::memory_order_acquire)) {
    std::set<int32_t> positive, negative;
    takeChanges(positive, negative);
    for (int32_t id : negative) {
      Parameter* parameter = module_->getParameter(id);
      if (parameter == nullptr) continue;
      if (id == kParamSyncSource && syncChoice_ != nullptr) {
        selectSyncOfModule();
      } else if (id == kParamPresetNumber && presetsRow_ != nullptr) {
        presetsRow_->presetNumberChanged();
      } else if (id == kParamMode && modeChoice_ != nullptr) {
        if (Parameter* mode = getParameter(kModeId)) modeChoice_->SetSelection(intValueOf(mode));
      }
    }
    if (!positive.empty() && panel_ != nullptr) panel_->parametersChanged(positive);
  }
  if (panel_ != nullptr) panel_->idle(elapsedMs);
  learn_.poll();
  if (editWatch_ != nullptr && !closing_.load(std::memory_order_acquire)) editWatch_->idle();
}

// ---- ControlListener and frame services -----------------------------------------------------

Parameter* GUIContainerFrame::getParameter(int controlId) {
  if (controlId == PresetsRow::kChoiceId) return module_->getParameter(kParamPresetNumber);
  if (controlId == kModeId) {
    Zimble* owner = modeModule();
    return owner != nullptr ? owner->getParameter(kParamMode) : nullptr;
  }
  return nullptr;
}

Zimble* GUIContainerFrame::modeModule() {
  return wrapped_ ? Zimble::findByUID(wrapperUID_) : module_;
}

int32_t GUIContainerFrame::allocateControlIds(int32_t count) {
  const int32_t first = nextControlId_ + 1;
  nextControlId_ += count > 0 ? count : 1;
  return first;
}

wxSizer* GUIContainerFrame::getSizer() { return sizer_; }

void GUIContainerFrame::setStatusText(const std::string& text) {
  if (statusLine_ != nullptr) statusLine_->SetStatusText(wxString::FromUTF8(text), 0);
}

std::string GUIContainerFrame::getStatusText() const {
  return statusLine_ != nullptr ? statusLine_->GetStatusText(0).utf8_string() : std::string();
}

void GUIContainerFrame::touchAndFire(Zimble* module, Parameter* parameter) {
  learn_.touchedInWindow(parameter);
  if (module != nullptr) module->fireParameterUpdate(parameter, true);
}

// ---- module row -----------------------------------------------------------------------------

void GUIContainerFrame::OnCommand(wxCommandEvent& event) {
  if (presetsRow_ != nullptr) {
    presetsRow_->handleCommand(event);
  } else {
    event.Skip();
  }
}

void GUIContainerFrame::OnModeCommand(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kModeId:
      onModeChoice(event);
      break;
    case kSyncId:
      onSyncChoice(event);
      break;
    default:
      onCommand(event);
      break;
  }
}

void GUIContainerFrame::onCommand(wxCommandEvent& event) {
  if (event.GetId() == kRenameId) {
    renameModule();
  } else if (event.GetId() == kLearnId) {
    learnToggled();
  } else {
    event.Skip();
  }
}

void GUIContainerFrame::renameModule() {
  EditorDialogs* dialogs = editorDialogs();
  if (dialogs == nullptr || !dialogs->offers(EditorDialogKind::Rename)) return;
  std::string entered;
  if (!dialogs->askRename(this, module_->getName(), entered)) return;
  module_->postUserRename(entered);
}

void GUIContainerFrame::onModeChoice(wxCommandEvent& event) { modeChosen(event.GetSelection()); }

void GUIContainerFrame::modeChosen(int selection) {
  Zimble* owner = modeModule();
  Parameter* mode = getParameter(kModeId);
  if (owner == nullptr || mode == nullptr || selection < 0) return;
  mode->setValue(int32_t(selection));
  touchAndFire(owner, mode);
}

void GUIContainerFrame::onSyncChoice(wxCommandEvent& event) { syncChosen(event.GetSelection()); }

bool GUIContainerFrame::syncChosen(int selection) {
  if (selection < 0 || size_t(selection) >= syncSources_.size()) return false;
  SyncSource* source = syncSources_[size_t(selection)];
  SyncListener* listener = syncListenerOf(module_);
  if (source == nullptr) {
    module_->setSyncSource(nullptr);
  } else {
    auto* follower = dynamic_cast<Zimble*>(listener);
    if (isSyncCircular(follower != nullptr ? follower : module_, source->getOwnerUID())) {
      showEditorMessage(this, kSyncCircular, EditorMessageKind::Error, 5000);
      syncChoice_->SetSelection(syncSelection_);
      return false;
    }
    module_->setSyncSource(source);
    source->addListener(listener);
  }
  syncSelection_ = selection;
  if (ZimbleContext* context = module_->getContext()) {
    context->pushEvent(kEventSyncChanged, nullptr);
  }
  return true;
}

// ---- sync sources and names -----------------------------------------------------------------

void GUIContainerFrame::sourceAdded(SyncSource* source) {
  if (syncChoice_ == nullptr || source == nullptr) return;
  if (isGroupSource(source)) {
    if (source->getOwnerUID() == module_->getUID()) setSyncEnabled(true);
    return;
  }
  if (source->getOwnerUID() == module_->getUID()) return;
  syncChoice_->Append(wxString::FromUTF8(source->getName()));
  syncSources_.push_back(source);
  // A longer entry widens the choice (and the window) to show it.
  growToContent();
}

void GUIContainerFrame::sourceRemoved(SyncSource* source) {
  if (syncChoice_ == nullptr || source == nullptr) return;
  const std::string key = source->getOwnerUID();
  if (isGroupSource(source) && key == module_->getUID()) {
    setSyncEnabled(false);
    return;
  }
  if (const size_t i = syncEntryOf(syncSources_, key); i != 0) {
    syncChoice_->Delete(unsigned(i));
    syncSources_.erase(syncSources_.begin() + std::ptrdiff_t(i));
    syncChoice_->SetSelection(0);
    syncSelection_ = 0;
  }
}

void GUIContainerFrame::nameChanged(NamedObject* object, const std::string& oldName,
                                    const std::string& newName) {
  (void)oldName;
  auto* source = dynamic_cast<SyncSource*>(object);
  if (syncChoice_ == nullptr || source == nullptr || isGroupSource(source)) return;
  if (const size_t i = syncEntryOf(syncSources_, source->getOwnerUID()); i != 0) {
    const bool selected = syncChoice_->GetSelection() == int(i);
    syncChoice_->SetString(unsigned(i), wxString::FromUTF8(newName));
    if (selected) syncChoice_->SetSelection(int(i));
    growToContent();
  }
}

// ---- MIDI learn -----------------------------------------------------------------------------

void GUIContainerFrame::learnToggled() { learn_.toggled(learnButton_); }

void GUIContainerFrame::parameterTouched(Parameter* parameter) {
  learn_.parameterTouched(parameter);
}

void GUIContainerFrame::sourceDestroyed() { learn_.sourceDestroyed(); }

// ---- close and move -------------------------------------------------------------------------

void GUIContainerFrame::onClose(wxCloseEvent& event) {
  if (learn_.isLearning()) learn_.stop(true);
  if (Parameter* openUI = module_->getParameter(kParamOpenUI)) {
    module_->setParameterBool(openUI, false);
    module_->fireParameterUpdate(openUI, true);
  }
  if (event.CanVeto()) {
    event.Veto();
  } else {
    event.Skip();
  }
}

void GUIContainerFrame::onSize(wxSizeEvent& event) {
  event.Skip();
  if (sizer_ == nullptr) return;
  const wxSize needed = sizer_->GetMinSize();
  wxSize client = GetClientSize();
  if (client.x >= needed.x && client.y >= needed.y) return;
  client.IncTo(needed);
  if (client == grownClient_) return;
  grownClient_ = client;
  SetClientSize(client);
}

void GUIContainerFrame::onMove(wxMoveEvent& event) {
  WindowRect rect = module_->getGUIRect();
  const wxPoint position = GetPosition();
  rect.x = float(position.x);
  rect.y = float(position.y);
  module_->setGUIRect(rect);
  event.Skip();
}

// clang-format off
wxBEGIN_EVENT_TABLE(GUIContainerFrame, wxFrame)
  EVT_CHOICE(PresetsRow::kChoiceId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kRenameId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kAddId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kAddNId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kAddNCopiesId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kAddCopyId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kAddCopyReadOnlyId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kRemoveId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kLoadId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kSaveId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kParamsId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kLockId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kRandomId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kMutateId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kOrganizeId, GUIContainerFrame::OnCommand)
  EVT_MENU(PresetsRow::kRemoveMultipleId, GUIContainerFrame::OnCommand)
  EVT_MENU(GUIContainerFrame::kRenameId, GUIContainerFrame::OnModeCommand)
  EVT_MENU(GUIContainerFrame::kLearnId, GUIContainerFrame::OnModeCommand)
  EVT_CHOICE(GUIContainerFrame::kModeId, GUIContainerFrame::OnModeCommand)
  EVT_CHOICE(GUIContainerFrame::kSyncId, GUIContainerFrame::OnModeCommand)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
