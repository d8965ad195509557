// The board window's popup menus: building them from the module tree, preparing the one
// that fits the selection at a right release, showing it, and dispatching its ids.

// wx/weakref.h uses std::is_base_of without including its header.
#include <type_traits>

#include <wx/menu.h>
#include <wx/weakref.h>

#include "board/board_menus.h"
#include "board/body.h"
#include "board/clipboard_text.h"
#include "board/module_settings.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/zimble_group.h"
#include "model/worker_pool.h"
#include "registry/browser/zimble_factory_browser_data_source.h"

namespace korvane {

namespace {

uint32_t workerCount() {
  return DSPWorkerThreadPool::exists() ? DSPWorkerThreadPool::instance()->getWorkerCount() : 0;
}

// A data label as the toolkit shows it exactly: '&' doubled (no access key), tabs become
// spaces (no shortcut).
wxString toolkitLabel(const MenuModel::Entry& entry) {
  wxString label = wxString::FromUTF8(entry.label);
  if (!entry.literal) return label;
  label.Replace("&", "&&");
  label.Replace("\t", " ");
  return label;
}

wxMenu* toolkitMenu(const MenuModel& model, ToolkitMenuIds& ids) {
  auto* menu = new wxMenu;
  for (size_t i = 0; i < model.size(); ++i) {
    const MenuModel::Entry& entry = model.at(i);
    wxMenuItem* item = nullptr;
    if (entry.kind == MenuModel::Kind::Separator) {
      menu->AppendSeparator();
      continue;
    }
    if (entry.kind == MenuModel::Kind::Submenu) {
      item = menu->AppendSubMenu(toolkitMenu(*entry.submenu, ids), toolkitLabel(entry));
    } else {
      const int id = ids.assign(entry.id);
      if (id < 0) continue;  // more entries than a toolkit menu can number
      if (entry.kind == MenuModel::Kind::Check) {
        item = menu->AppendCheckItem(id, toolkitLabel(entry));
        item->Check(entry.checked);
      } else {
        item = menu->Append(id, toolkitLabel(entry));
      }
    }
    item->Enable(entry.enabled);
  }
  return menu;
}

}  // namespace

// ---- building -------------------------------------------------------------------------------

BrowserDataSource* Patchbay::menuDataSource() const {
  if (menuSource != nullptr) return menuSource;
  return ZimbleFactoryBrowserDataSource::exists() ? ZimbleFactoryBrowserDataSource::instance()
                                                  : nullptr;
}

void Patchbay::setMenuDataSource(BrowserDataSource* source) {
  menuSource = source;
  rebuildMenus();
}

void Patchbay::buildMenus() {
  menuNodes.clear();
  BrowserDataSource* source = menuDataSource();
  boardMenu = buildBoardMenu(source, menuNodes);
  selectionMenu = buildSelectionMenu(buildReplaceMenu(source, menuNodes), workerCount());
}

void Patchbay::rebuildMenus() {
  if (selectionMenu == nullptr) {
    buildMenus();
    return;
  }
  menuNodes.clear();
  boardMenu.reset();
  BrowserDataSource* source = menuDataSource();
  replaceReplaceMenu(*selectionMenu, buildReplaceMenu(source, menuNodes));
  boardMenu = buildBoardMenu(source, menuNodes);
}

// ---- showing --------------------------------------------------------------------------------

wxMenu* Patchbay::preparePopupMenu(bool* selection) {
  if (boardMenu == nullptr || selectionMenu == nullptr) buildMenus();
  // A change of the module tree since the last idle tick (a device that came or went) shows in
  // this menu already.
  if (menusStale) {
    rebuildMenus();
    menusStale = false;
  }
  PopupContext context;
  context.scene = scene;
  context.shown = group;
  context.instance = instance;
  context.workers = workerCount();
  // The clipboard's answer runs the event loop, in which the window may close.
  const wxWeakRef<Patchbay> self(this);
  context.clipboardHasText = clipboardHasText();
  if (!self) return nullptr;
  context.osc = oscClientExports();
  context.syncItems = &syncItems;
  context.feedbackItems = &feedbackItems;
  context.oscItems = &oscItems;
  const bool forSelection = prepareContextMenus(*boardMenu, *selectionMenu, context);
  if (selection != nullptr) *selection = forSelection;
  shownMenu.reset();
  shownIds = std::make_unique<ToolkitMenuIds>();
  shownMenu.reset(toolkitMenu(forSelection ? *selectionMenu : *boardMenu, *shownIds));
  return shownMenu.get();
}

int Patchbay::toolkitIdOf(int32_t boardId) const {
  return shownIds != nullptr ? shownIds->toolkitId(boardId) : -1;
}

void Patchbay::OnRightUp(wxMouseEvent& event) {
  contextMenuOpen = true;
  storePosition(event);
  wxMenu* menu = preparePopupMenu();
  if (menu == nullptr) return;  // the window closed while the clipboard answered
  // GTK pops a menu up from the pointer event being handled; a call made without one (no
  // event object) only prepares the menus. PopupMenu runs a nested loop until the menu is
  // dismissed; contextMenuOpen keeps the idle tick from rebuilding the menus meanwhile.
  if (event.GetEventObject() == this) PopupMenu(menu, event.GetPosition());
  redraw();
  updateEditCommands();
  contextMenuOpen = false;
}

// ---- dispatch -------------------------------------------------------------------------------

void Patchbay::bindMenuRanges() { Bind(wxEVT_MENU, &Patchbay::onMenuEvent, this); }

void Patchbay::onMenuEvent(wxCommandEvent& event) {
  wxMenu* menu = wxDynamicCast(event.GetEventObject(), wxMenu);
  while (menu != nullptr && menu->GetParent() != nullptr) menu = menu->GetParent();
  if (menu != nullptr && menu == shownMenu.get()) {
    // An entry of the board's own popup: always taken here, also when it stands for
    // nothing any more, so no board entry reaches the main window.
    if (const int32_t id = shownIds->boardId(event.GetId())) dispatchMenuCommand(id);
    return;
  }
  // Anything else under the board ids only the board uses (its accelerators, the main
  // window passing a board command on); the add range shares its ids with the main
  // window's commands (1001 is Quit) and is left to it.
  const int id = event.GetId();
  if (id >= kControlFromMIDIFirstId && boardMenuHandler(id) != BoardMenuHandler::None) {
    dispatchMenuCommand(id);
    return;
  }
  event.Skip();
}

void Patchbay::onAddEntry(int id) {
  const auto found = menuNodes.find(id);
  if (found == menuNodes.end()) return;
  BrowserDataSource* source = menuDataSource();
  std::string typeId;
  if (source == nullptr || !source->getItemData(found->second, typeId)) return;
  addZimble(typeId, 0, 0);
}

bool Patchbay::dispatchMenuCommand(int id) {
  using H = BoardMenuHandler;
  switch (boardMenuHandler(id)) {
    case H::None:
      return false;
    case H::Ignored:
      break;
    case H::AddModule:
      onAddEntry(id);
      break;
    case H::ControlFromMIDI:
      onControlFromMIDI(id);
      break;
    case H::Sync:
      onSync(id);
      break;
    case H::MIDIFeedback:
      onMIDIFeedback(id);
      break;
    case H::SendToOSC:
      onSendToOSC(id);
      break;
    case H::ProcessingMode:
      onProcessingMode(id);
      break;
    case H::Replace:
      onReplace(id);
      break;
    case H::ContextCommand:
      onContextCommand(id);
      break;
    case H::Align:
      onAlign(id);
      break;
    case H::MPAssign:
      onMPAssign(id);
      break;
    case H::DSPAdapter:
      onDSPAdapter(id);
      break;
    case H::Colour:
      onColour(id);
      break;
    case H::Locate:
      onLocate(id);
      break;
    case H::GroupSelection:
      onGroupSelection();
      break;
    case H::SaveCurrentGroup:
      saveGroup(group);
      break;
    case H::SaveSelectedGroup: {
      // Only for exactly one selected module that is a group.
      Zimble* module = scene != nullptr && scene->countSelectedBodies() == 1
                           ? lastSelectedModule(scene)
                           : nullptr;
      if (auto* selected = dynamic_cast<ZimbleGroup*>(module)) saveGroup(selected);
      break;
    }
    case H::GroupProperties:
      onGroupProperties();
      break;
    case H::ShownGroupProperties:
      onShownGroupProperties();
      break;
    case H::SelectAll:
      selectAll();
      break;
    case H::Expand:
      onExpand();
      break;
    case H::ParentGroup:
      onParentGroup();
      break;
    case H::GroupParameters:
      onGroupParameters();
      break;
    case H::PolyphonicAdapter:
      onPolyphonicAdapter();
      break;
    case H::HideAllWindows:
      hideAllWindows();
      break;
    case H::ReplaceWithPaste:
      onReplaceWithPaste();
      break;
  }
  return true;
}

}  // namespace korvane
