#include "board/board_menus.h"

#include <wx/intl.h>

#include <algorithm>
#include <cmath>

#include "board/board_dialogs.h"
#include "board/body.h"
#include "board/scene.h"
#include "devices/midi_device.h"
#include "engine/dsp_adapter.h"
#include "engine/poly_group.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "registry/browser/browser_data_source.h"
#include "runtime/log.h"

namespace korvane {

using Kind = MenuModel::Kind;

// ---- ids ----------------------------------------------------------------------------------

int ToolkitMenuIds::assign(int32_t boardId) {
  if (next_ >= kToolkitReservedFirst && next_ <= kToolkitReservedLast)
    next_ = kToolkitReservedLast + 1;
  if (next_ >= kToolkitIdLimit) return -1;
  const int id = next_++;
  if (board_.size() <= size_t(id)) board_.resize(size_t(id) + 1, 0);
  board_[size_t(id)] = boardId;
  ++used_;
  return id;
}

int32_t ToolkitMenuIds::boardId(int toolkitId) const {
  return toolkitId > 0 && size_t(toolkitId) < board_.size() ? board_[size_t(toolkitId)] : 0;
}

int ToolkitMenuIds::toolkitId(int32_t boardId) const {
  for (size_t i = 1; i < board_.size(); ++i) {
    if (board_[i] == boardId) return int(i);
  }
  return -1;
}

BoardMenuHandler boardMenuHandler(int32_t id) {
  using namespace menuid;
  using H = BoardMenuHandler;
  auto within = [id](int32_t first, int32_t last) { return id >= first && id <= last; };
  if (within(kAddFirst, kAddLast)) return H::AddModule;
  if (within(kControlFromMIDIFirstId, kControlFromMIDILastId)) return H::ControlFromMIDI;
  if (within(kSyncFirstId, kSyncLastId) || id == kUnSync) return H::Sync;
  if (within(kMIDIFeedbackFirstId, kMIDIFeedbackLastId)) return H::MIDIFeedback;
  if (within(kSendToOSCFirstId, kSendToOSCLastId)) return H::SendToOSC;
  if (within(kUseFadesId, kModeBypassId)) return H::ProcessingMode;
  if (within(kReplaceFirst, kReplaceLast) || id == kReInit) return H::Replace;
  if (within(kRename, kMonitor)) return H::ContextCommand;
  if (within(kAlignLeft, kDistributeVertically)) return H::Align;
  if (within(kMPAssignFirstId, kMPAssignLastId)) return H::MPAssign;
  if (id == kDSPAdapterOneSample || within(kRatioFirst, kRatioLast)) return H::DSPAdapter;
  if (id == kChangeColour || id == kResetColour) return H::Colour;
  if (id == kLocateSource || id == kLocateTarget) return H::Locate;
  switch (id) {
    case kGroupSelection:
      return H::GroupSelection;
    case kSaveCurrentGroup:
      return H::SaveCurrentGroup;
    case kSaveSelectedGroup:
      return H::SaveSelectedGroup;
    case kSelectedGroupProperties:
      return H::GroupProperties;
    case kShownGroupProperties:
      return H::ShownGroupProperties;
    case menuid::kSelectAll:
      return H::SelectAll;
    case kExpand:
      return H::Expand;
    case kParentGroup:
      return H::ParentGroup;
    case kGroupParameters:
      return H::GroupParameters;
    case kPolyphonicAdapter:
      return H::PolyphonicAdapter;
    case kHideAllWindows:
      return H::HideAllWindows;
    case kReplaceWithPaste:
      return H::ReplaceWithPaste;
    default:
      break;
  }
  return within(kControlFromMIDIFirstId, kCommandLast) ? H::Ignored : H::None;
}

// ---- the model ------------------------------------------------------------------------------

MenuModel::Entry& MenuModel::append(int32_t id, const std::string& label, Kind kind) {
  auto entry = std::make_unique<Entry>();
  entry->kind = kind;
  entry->id = id;
  entry->label = label;
  entries_.push_back(std::move(entry));
  return *entries_.back();
}

void MenuModel::appendSeparator() { append(0, std::string(), Kind::Separator); }

MenuModel::Entry& MenuModel::appendSubmenu(int32_t id, const std::string& label,
                                           std::unique_ptr<MenuModel> submenu) {
  return insertSubmenu(entries_.size(), id, label, std::move(submenu));
}

MenuModel::Entry& MenuModel::insertSubmenu(size_t position, int32_t id, const std::string& label,
                                           std::unique_ptr<MenuModel> submenu) {
  auto entry = std::make_unique<Entry>();
  entry->kind = Kind::Submenu;
  entry->id = id;
  entry->label = label;
  entry->submenu = submenu ? std::move(submenu) : std::make_unique<MenuModel>();
  position = std::min(position, entries_.size());
  return **entries_.insert(entries_.begin() + std::ptrdiff_t(position), std::move(entry));
}

bool MenuModel::remove(int32_t id) {
  const int at = position(id);
  if (at < 0) return false;
  entries_.erase(entries_.begin() + at);
  return true;
}

MenuModel::Entry* MenuModel::find(int32_t id) {
  return const_cast<Entry*>(static_cast<const MenuModel*>(this)->find(id));
}

const MenuModel::Entry* MenuModel::find(int32_t id) const {
  for (const auto& entry : entries_) {
    if (entry->kind != Kind::Separator && entry->id == id) return entry.get();
  }
  for (const auto& entry : entries_) {
    if (entry->submenu == nullptr) continue;
    if (const Entry* found = entry->submenu->find(id)) return found;
  }
  return nullptr;
}

int MenuModel::position(int32_t id) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->kind != Kind::Separator && entries_[i]->id == id) return int(i);
  }
  return -1;
}

void MenuModel::enable(int32_t id, bool on) {
  if (Entry* entry = find(id)) entry->enabled = on;
}

void MenuModel::check(int32_t id, bool on) {
  if (Entry* entry = find(id)) entry->checked = on;
}

bool MenuModel::isEnabled(int32_t id) const {
  const Entry* entry = find(id);
  return entry != nullptr && entry->enabled;
}

bool MenuModel::isChecked(int32_t id) const {
  const Entry* entry = find(id);
  return entry != nullptr && entry->checked;
}

size_t MenuModel::countLeaves() const {
  size_t n = 0;
  for (const auto& entry : entries_) {
    if (entry->submenu != nullptr) {
      n += entry->submenu->countLeaves();
    } else if (entry->kind != Kind::Separator) {
      ++n;
    }
  }
  return n;
}

std::vector<std::vector<const MenuModel::Entry*>> MenuModel::columns() const {
  std::vector<std::vector<const Entry*>> out(1);
  for (const auto& entry : entries_) {
    if (entry->kind == Kind::Separator) continue;
    if (entry->columnBreak && !out.back().empty()) out.emplace_back();
    out.back().push_back(entry.get());
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

// ---- features -------------------------------------------------------------------------------

namespace {

BoardMenuFeatures& features() {
  static BoardMenuFeatures value;
  return value;
}

// A label through the toolkit's translation catalogue.
std::string tr(const char* text) { return std::string(wxGetTranslation(text).utf8_str()); }

}  // namespace

void setBoardMenuFeatures(const BoardMenuFeatures& value) { features() = value; }
const BoardMenuFeatures& boardMenuFeatures() { return features(); }

// ---- module trees ---------------------------------------------------------------------------

namespace {

void appendLeaf(MenuModel& menu, uint64_t node, const std::string& label, ModuleTreeIds& ids,
                std::map<int32_t, uint64_t>& nodes) {
  if (ids.next > ids.highest) {
    ++ids.overflow;
    return;
  }
  menu.append(ids.next, label).literal = true;
  nodes[ids.next] = node;
  ++ids.next;
}

}  // namespace

void appendModuleTree(MenuModel& menu, BrowserDataSource& source, uint64_t node,
                      const std::string& label, ModuleTreeIds& ids,
                      std::map<int32_t, uint64_t>& nodes) {
  std::vector<BrowserItem> children;
  source.getChildren(node, children, nullptr);
  if (children.empty()) {
    appendLeaf(menu, node, label, ids, nodes);
    return;
  }
  auto submenu = std::make_unique<MenuModel>();
  for (const BrowserItem& child : children) {
    if (source.hasChildren(child.id)) {
      appendModuleTree(*submenu, source, child.id, child.label, ids, nodes);
    } else {
      appendLeaf(*submenu, child.id, child.label, ids, nodes);
    }
  }
  menu.appendSubmenu(menuid::kTreeSubmenu, label, std::move(submenu)).literal = true;
}

void appendModuleTreeRoot(MenuModel& menu, BrowserDataSource* source, int32_t firstId,
                          int32_t highestId, const char* overflowPrefix,
                          std::map<int32_t, uint64_t>& nodes) {
  if (source == nullptr) return;
  ModuleTreeIds ids{firstId, highestId, 0};
  std::vector<BrowserItem> top;
  source->getChildren(0, top, nullptr);
  for (const BrowserItem& item : top)
    appendModuleTree(menu, *source, item.id, item.label, ids, nodes);
  if (ids.overflow > 0) {
    logInfo(std::string(overflowPrefix) + std::to_string(ids.overflow) +
            " entries over the maximum");
  }
}

// ---- building -------------------------------------------------------------------------------

namespace {

std::unique_ptr<MenuModel> groupSubmenu(bool selection) {
  using namespace menuid;
  auto group = std::make_unique<MenuModel>();
  if (selection) {
    group->append(kGroupSelection, tr("&Group selected object(s)"));
    group->append(kSaveSelectedGroup, tr("&Save selected group"));
    group->append(kSelectedGroupProperties, tr("&Properties"));
  } else {
    group->append(kGroupSelection, tr("&New"));
    group->append(kSaveCurrentGroup, tr("&Save current group"));
    group->append(kShownGroupProperties, tr("&Properties"));
  }
  group->append(kGroupParameters, tr("P&arameters"));
  group->appendSeparator();
  group->append(kParentGroup, tr("&Parent group"));
  group->append(kExpand, selection ? tr("E&xpand") : tr("&Expand"));
  return group;
}

// "1" to "N" for N workers (at most 15); one error line for each further worker.
std::unique_ptr<MenuModel> workerSubmenu(uint32_t workers, Kind kind) {
  auto menu = std::make_unique<MenuModel>();
  for (uint32_t k = 0; k < workers; ++k) {
    const int32_t id = kMPAssignFirstId + int32_t(k);
    if (id > kMPAssignLastId) {
      logError("Too many MP Assigns, contextual menu will not work");
      continue;
    }
    menu->append(id, std::to_string(k + 1), kind);
  }
  return menu;
}

}  // namespace

std::unique_ptr<MenuModel> buildBoardMenu(BrowserDataSource* source,
                                          std::map<int32_t, uint64_t>& nodes) {
  using namespace menuid;
  auto menu = std::make_unique<MenuModel>();
  appendModuleTreeRoot(*menu, source, kAddFirst, kAddLast, "zimbles menu has ", nodes);
  menu->appendSeparator();
  menu->append(kCut, tr("Cu&t"));
  menu->append(kCopy, tr("&Copy"));
  menu->append(kPaste, tr("&Paste"));
  menu->append(kCopyPaste, "Copy+Paste");
  menu->appendSeparator();
  menu->append(kHideAllWindows, tr("&Hide all windows"));
  menu->appendSubmenu(kGroup, tr("&Group"), groupSubmenu(false));
  return menu;
}

std::unique_ptr<MenuModel> buildReplaceMenu(BrowserDataSource* source,
                                            std::map<int32_t, uint64_t>& nodes) {
  auto menu = std::make_unique<MenuModel>();
  appendModuleTreeRoot(*menu, source, menuid::kReplaceFirst, menuid::kReplaceLast,
                       "zimbles replace menu has ", nodes);
  return menu;
}

std::unique_ptr<MenuModel> buildSelectionMenu(std::unique_ptr<MenuModel> replaceMenu,
                                              uint32_t workers) {
  using namespace menuid;
  auto menu = std::make_unique<MenuModel>();
  menu->append(kCut, tr("Cu&t"));
  menu->append(kCopy, tr("&Copy"));
  menu->append(kPaste, tr("&Paste"));
  menu->append(kCopyPaste, "Copy+Paste");
  menu->append(kDelete, tr("&Delete"));
  menu->appendSeparator();
  menu->append(kRename, tr("&Rename"));
  menu->append(kMonitor, tr("&Monitor"));
  menu->appendSubmenu(kReplace, tr("R&eplace"), std::move(replaceMenu));
  menu->append(kReInit, tr("Re&Init"));
  menu->append(kReplaceWithPaste, "Replace with Paste");
  if (workers > 0)
    menu->appendSubmenu(kMPAssign, "MP Assign", workerSubmenu(workers, Kind::Normal));
  menu->append(kHideAllWindows, tr("&Hide all windows"));
  menu->appendSeparator();
  menu->appendSubmenu(kProcessingMode, tr("&Processing Mode"), nullptr);
  menu->appendSubmenu(kControlFromMIDI, tr("&Control from MIDI"), nullptr);
  menu->appendSubmenu(kMIDIFeedback, tr("&MIDI Feedback"), nullptr);
  menu->appendSubmenu(kSyncTo, tr("&Sync to"), nullptr);

  auto align = std::make_unique<MenuModel>();
  align->append(kAlignTop, tr("&Top"));
  align->append(kCenterHorizontally, tr("Center &horizontally"));
  align->append(kAlignBottom, tr("&Bottom"));
  align->append(kDistributeHorizontally, tr("&Distribute horizontally"));
  align->appendSeparator();
  align->append(kAlignLeft, tr("&Left"));
  align->append(kCenterVertically, tr("Center &vertically"));
  align->append(kAlignRight, tr("&Right"));
  align->append(kDistributeVertically, tr("D&istribute vertically"));
  menu->appendSubmenu(kAlignment, tr("&Alignment"), std::move(align));

  menu->appendSubmenu(kGroup, tr("&Group"), groupSubmenu(true));
  menu->append(kPolyphonicAdapter, tr("Pol&yphonic Adapter"));
  menu->append(kDSPAdapterOneSample, "DSP Adapter (1-sample)");
  auto ratios = std::make_unique<MenuModel>();
  static const char* const kRatioLabels[8] = {"1/16x", "1/8x", "1/4x", "1/2x",
                                              "2x",    "4x",   "8x",   "16x"};
  for (int i = 0; i < 8; ++i) ratios->append(kRatioFirst + i, kRatioLabels[i], Kind::Check);
  menu->appendSubmenu(kDSPAdapterSampleRate, "DSP Adapter (Sample Rate)", std::move(ratios));
  menu->append(kChangeColour, "Change Colour");
  menu->append(kResetColour, "Reset Colour");
  menu->append(kLocateSource, "Locate in Parameters (source)");
  menu->append(kLocateTarget, "Locate in Parameters (target)");
  return menu;
}

void replaceReplaceMenu(MenuModel& selectionMenu, std::unique_ptr<MenuModel> replaceMenu) {
  selectionMenu.remove(menuid::kReplace);
  selectionMenu.insertSubmenu(5, menuid::kReplace, tr("R&eplace"), std::move(replaceMenu));
}

// ---- preparing a popup ----------------------------------------------------------------------

namespace {

// The sample rate (or block size) times a ratio; a fraction divides and truncates.
int64_t scaled(int64_t value, double ratio) {
  if (ratio < 1.0) return value / int64_t(std::lround(1.0 / ratio));
  return value * int64_t(std::lround(ratio));
}

void prepareAdapterEntries(MenuModel& menu, Zimble* module) {
  using namespace menuid;
  auto* adapter = dynamic_cast<DSPAdapter*>(module);
  if (dynamic_cast<ZimbleGroup*>(module) == nullptr && adapter == nullptr) return;
  menu.enable(kDSPAdapterOneSample, true);
  menu.enable(kDSPAdapterSampleRate, true);
  // The rates around the module: an adapter's outer settings.
  const DSPInfo* dsp = module->Zimble::getDSPInfo();
  for (int i = 0; i < 8; ++i) {
    bool allowed = false;
    if (dsp != nullptr) {
      allowed = DSPInfo::isAcceptedSampleRate(int32_t(scaled(dsp->sampleRateInt, kRatios[i]))) &&
                DSPInfo::isNativeBufferSize(scaled(dsp->bufferSize, kRatios[i]));
    }
    menu.enable(kRatioFirst + i, allowed);
    menu.check(kRatioFirst + i, false);
  }
  if (adapter == nullptr) return;
  if (adapter->usesSampleRateMultiplier()) {
    menu.enable(kDSPAdapterOneSample, false);
    for (int i = 0; i < 8; ++i) {
      if (std::fabs(adapter->getSampleRateMultiplier() - kRatios[i]) < 1e-9) {
        menu.check(kRatioFirst + i, true);
      }
    }
  } else {
    menu.enable(kDSPAdapterSampleRate, false);
  }
}

std::unique_ptr<MenuModel> processingModeSubmenu(Zimble* module) {
  auto menu = std::make_unique<MenuModel>();
  menu->append(kModeProcessingId, tr("Processing"), Kind::Check);
  menu->append(kModeProcessingId + 1, tr("Mute"), Kind::Check);
  menu->append(kModeBypassId, tr("Bypass"), Kind::Check);
  menu->append(kUseFadesId, "Use Fades", Kind::Check);
  const int32_t mode = module->getMode();
  if (mode >= 0 && mode <= 2) menu->check(kModeProcessingId + mode, true);
  menu->check(kUseFadesId, module->getUseFades());
  return menu;
}

// One entry per exposed parameter (at most 1000); built-in parameters (negative ids) come
// first and a separator follows them. Up to 512 parameters are laid out in columns of 50,
// then 51.
std::unique_ptr<MenuModel> controlFromMIDISubmenu(Zimble* module) {
  auto menu = std::make_unique<MenuModel>();
  std::vector<Parameter*> parameters;
  module->collectExposedParameters(parameters, false);
  const bool columns = parameters.size() <= 512;
  const size_t count = std::min<size_t>(
      parameters.size(), size_t(kControlFromMIDILastId - kControlFromMIDIFirstId + 1));
  int counter = 0;
  bool previousNegative = false;
  for (size_t i = 0; i < count; ++i) {
    Parameter* parameter = parameters[i];
    const int32_t id = parameter->getId();
    if (id >= 0 && previousNegative) menu->appendSeparator();
    previousNegative = id < 0;
    bool newColumn = false;
    if (columns && ++counter == 51) {
      newColumn = true;
      counter = 0;
    }
    MenuModel::Entry& entry =
        menu->append(kControlFromMIDIFirstId + int32_t(i), parameter->getName());
    entry.columnBreak = newColumn;
    entry.literal = true;
  }
  return menu;
}

// The input devices that can send their controller values back to the output device.
std::unique_ptr<MenuModel> feedbackSubmenu(MIDIDevice* output,
                                           std::map<int32_t, std::string>& items) {
  auto menu = std::make_unique<MenuModel>();
  int32_t id = kMIDIFeedbackFirstId;
  for (const auto& [uid, module] : Zimble::uidRegistry()) {
    auto* input = dynamic_cast<MIDIDevice*>(module);
    if (input == nullptr || input->isOutput()) continue;
    if (id > kMIDIFeedbackLastId) {
      logError("Too many MIDI feedback inputs, contextual menu will not work");
      continue;
    }
    MenuModel::Entry& entry = menu->append(id, input->getName(), Kind::Check);
    entry.checked = hasMIDIFeedback(input, output);
    entry.literal = true;
    items[id] = uid;
    ++id;
  }
  return menu;
}

std::unique_ptr<MenuModel> oscSubmenu(OSCClientExports& client, Zimble* module,
                                      std::map<int32_t, int32_t>& items) {
  auto menu = std::make_unique<MenuModel>();
  std::vector<int32_t> servers;
  client.getServerIds(servers);
  for (size_t i = 0; i < servers.size(); ++i) {
    std::string name, host;
    uint32_t port = 0;
    if (!client.getServer(servers[i], name, host, port)) continue;
    const int64_t id = int64_t(kSendToOSCFirstId) + int64_t(i);
    if (id > kSendToOSCLastId) {
      logError("Too many OSC servers, contextual menu will not work");
      continue;
    }
    MenuModel::Entry& entry = menu->append(int32_t(id), name, Kind::Check);
    entry.checked = client.hasExport(module->getUID(), servers[i]);
    entry.literal = true;
    items[int32_t(i)] = servers[i];
  }
  return menu;
}

// The sync sources the module may follow; false when none other than its own was seen.
bool syncSubmenu(ZimbleInstance* instance, Zimble* module, MenuModel& menu,
                 std::map<int32_t, std::string>& items) {
  SyncSourceManager* manager = instance != nullptr ? instance->getSyncSourceManager() : nullptr;
  if (manager == nullptr) return false;
  SyncSource* current = module->hasFlags(kFlagSyncFollower) ? module->getSyncSource() : nullptr;
  ZimbleGroup* parent = module->getGroup();
  const std::string parentUID = parent != nullptr ? parent->getUID() : std::string();
  std::vector<SyncSource*> sources;
  manager->getSources(sources);
  int32_t id = kSyncFirstId;
  bool seen = false;
  for (SyncSource* source : sources) {
    const std::string key = source->getOwnerUID();
    if (key == module->getUID()) continue;
    seen = true;
    if (id > kSyncLastId) {
      logError("Too many Sync sources, contextual menu will not work!");
      continue;
    }
    Zimble* provider = Zimble::findByUID(key);
    const bool otherGroup = dynamic_cast<ZimbleGroup*>(provider) != nullptr && provider != parent;
    if (!otherGroup) {
      const std::string label =
          !parentUID.empty() && key == parentUID ? tr("Same as group") : source->getName();
      MenuModel::Entry& entry = menu.append(id, label, Kind::Check);
      entry.checked = source == current;
      entry.literal = key != parentUID;
    }
    items[id] = key;
    ++id;
  }
  return seen;
}

bool isMultiplierAdapter(Zimble* module) {
  auto* adapter = dynamic_cast<DSPAdapter*>(module);
  return adapter != nullptr && adapter->usesSampleRateMultiplier();
}

bool polyphonyApplies(Zimble* module) {
  if (dynamic_cast<PolyphonicZimble*>(module) != nullptr) return true;
  if (dynamic_cast<ZimbleGroup*>(module) == nullptr) return false;
  return module->portCount(kSideInput, PortKind::MIDI) == 1 &&
         module->portCount(kSideOutput, PortKind::Sample) >= 2;
}

}  // namespace

bool prepareContextMenus(MenuModel& boardMenu, MenuModel& sel, PopupContext& c) {
  using namespace menuid;
  struct {
    bool groupDialog, polyphonyDialog, midiLearnDialogs, exportedParameters, portMonitor,
        parameterWindow;
  } f{boardDialogOffered(BoardDialogKind::GroupProperties),
      boardDialogOffered(BoardDialogKind::Polyphony),
      boardDialogOffered(BoardDialogKind::MIDIDeviceChoice) &&
          boardDialogOffered(BoardDialogKind::Learn),
      boardDialogOffered(BoardDialogKind::ExportedParameters),
      boardMenuFeatures().portMonitor,
      boardMenuFeatures().parameterWindow};
  std::vector<GLObject*> selected;
  if (c.scene != nullptr) c.scene->collectSelected(selected, korvane::kSelectAll);
  const int m = c.scene != nullptr ? c.scene->countSelectedBodies() : 0;
  const bool hasParent = c.shown != nullptr && c.shown->getGroup() != nullptr;

  sel.enable(kAlignment, m > 1);
  sel.enable(kChangeColour, m >= 1);
  sel.enable(kResetColour, m >= 1);
  sel.enable(kLocateSource, m == 1 && f.parameterWindow);
  sel.enable(kLocateTarget, m == 1 && f.parameterWindow);
  sel.enable(kPolyphonicAdapter, false);
  sel.enable(kDSPAdapterOneSample, false);
  sel.enable(kDSPAdapterSampleRate, false);

  if (selected.empty()) {
    boardMenu.enable(kGroupSelection, f.groupDialog);
    boardMenu.enable(kSaveCurrentGroup, hasParent);
    boardMenu.enable(kShownGroupProperties, hasParent && f.groupDialog);
    boardMenu.enable(kParentGroup, hasParent);
    boardMenu.enable(kGroupParameters, hasParent && f.exportedParameters);
    boardMenu.enable(kExpand, false);
    boardMenu.enable(kCut, false);
    boardMenu.enable(kCopy, false);
    boardMenu.enable(kCopyPaste, false);
    boardMenu.enable(kPaste, c.clipboardHasText);
    return false;
  }

  Body* last = nullptr;
  bool anyModes = false, anySync = false;
  for (GLObject* object : selected) {
    auto* body = dynamic_cast<Body*>(object);
    if (body == nullptr || body->getModule() == nullptr) continue;
    last = body;
    anyModes = anyModes || body->getModule()->hasFlags(kFlagModes);
    anySync = anySync || body->getModule()->hasFlags(kFlagSyncFollower);
  }
  Zimble* module = last != nullptr ? last->getModule() : nullptr;

  sel.enable(kReplace, false);
  sel.enable(kReInit, false);
  sel.enable(kReplaceWithPaste, false);
  sel.remove(kMPAssign);
  // The edit entries follow the selection as the board window's edit state does.
  for (int32_t id : {kCut, kCopy, kDelete, kCopyPaste}) sel.enable(id, true);
  sel.enable(kPaste, c.clipboardHasText);
  sel.enable(kMonitor, f.portMonitor);
  sel.enable(kGroupSelection, f.groupDialog);

  if (m == 1 && module != nullptr) {
    if (c.workers > 0) {
      auto workers = workerSubmenu(c.workers, Kind::Check);
      const int32_t assigned = module->getWorkerIndex();
      if (assigned >= 0) workers->check(kMPAssignFirstId + assigned, true);
      sel.appendSubmenu(kMPAssign, "MP Assign", std::move(workers));
    }
    prepareAdapterEntries(sel, module);
  }

  if (m >= 1 && module != nullptr) {
    sel.enable(kReplace, true);
    sel.enable(kReInit, true);
    sel.enable(kReplaceWithPaste, true);

    sel.remove(kProcessingMode);
    if (anyModes)
      sel.appendSubmenu(kProcessingMode, tr("&Processing Mode"), processingModeSubmenu(module));

    sel.remove(kControlFromMIDI);
    if (m == 1 && module->hasFlags(kFlagMIDILearn)) {
      MenuModel::Entry& entry = sel.appendSubmenu(kControlFromMIDI, tr("&Control from MIDI"),
                                                  controlFromMIDISubmenu(module));
      entry.enabled = f.midiLearnDialogs;
    }

    sel.remove(kMIDIFeedback);
    if (c.feedbackItems != nullptr) c.feedbackItems->clear();
    sel.remove(kSyncTo);
    if (c.syncItems != nullptr) c.syncItems->clear();
    sel.remove(kSendToOSC);
    if (c.oscItems != nullptr) c.oscItems->clear();

    sel.enable(kPolyphonicAdapter, polyphonyApplies(module) && f.polyphonyDialog);

    auto* device = dynamic_cast<MIDIDevice*>(module);
    if (m == 1 && device != nullptr && device->isOutput() && c.feedbackItems != nullptr) {
      sel.appendSubmenu(kMIDIFeedback, tr("&MIDI Feedback"),
                        feedbackSubmenu(device, *c.feedbackItems));
    }
    if (c.osc != nullptr && c.oscItems != nullptr) {
      std::vector<int32_t> servers;
      c.osc->getServerIds(servers);
      if (!servers.empty()) {
        sel.appendSubmenu(kSendToOSC, tr("Send to &OSC Servers"),
                          oscSubmenu(*c.osc, module, *c.oscItems));
      }
    }
    if (anySync && c.syncItems != nullptr) {
      auto sync = std::make_unique<MenuModel>();
      const bool seen = syncSubmenu(c.instance, module, *sync, *c.syncItems);
      const bool hasEntries = !sync->empty();
      if (seen) {
        const bool following =
            module->hasFlags(kFlagSyncFollower) && module->getSyncSource() != nullptr;
        sync->appendSeparator();
        sync->append(kUnSync, tr("&UnSync")).enabled = following;
      }
      sel.appendSubmenu(kSyncTo, tr("&Sync to"), std::move(sync)).enabled = hasEntries;
    }
  } else {
    // Only cables are selected: the per-module submenus of an earlier popup do not apply.
    for (int32_t id : {kProcessingMode, kControlFromMIDI, kMIDIFeedback, kSyncTo, kSendToOSC}) {
      sel.enable(id, false);
    }
  }

  const bool oneGroup = m == 1 && dynamic_cast<ZimbleGroup*>(module) != nullptr;
  const bool oneRateAdapter = m == 1 && isMultiplierAdapter(module);
  sel.enable(kParentGroup, hasParent);
  sel.enable(kSaveSelectedGroup, oneGroup);
  sel.enable(kSelectedGroupProperties, oneGroup && f.groupDialog);
  sel.enable(kGroupParameters, (oneGroup || oneRateAdapter) && f.exportedParameters);
  sel.enable(kExpand, oneGroup || oneRateAdapter);
  return true;
}

}  // namespace korvane
