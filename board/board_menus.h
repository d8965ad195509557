#pragma once
// The board window's two popup menus as data: the board menu (nothing
// selected) and the selection menu, their module trees, fixed entries and
// the per-module submenus rebuilt at each popup. The board window turns a
// prepared menu into a toolkit menu only to show it, so everything here can
// be read and tested without showing anything. GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/module_settings.h"

namespace korvane {

class BrowserDataSource;
class Scene;
class ZimbleGroup;
class ZimbleInstance;

// ---- ids (the per-module settings' ids are board/module_settings.h's) ----

// The fixed commands of the board's menus.
namespace menuid {
inline constexpr int32_t kAddFirst = 1000;  // add a module of the kind
inline constexpr int32_t kAddLast = 29000;
inline constexpr int32_t kReplaceFirst = 32899;  // replace by the kind
inline constexpr int32_t kReplaceLast = 60899;
inline constexpr int32_t kCommandFirst = 60900;
inline constexpr int32_t kCommandLast = 60983;
inline constexpr int32_t kTreeSubmenu = 1;  // a submenu entry of a module tree
// The sample-rate ratios of kRatioFirst .. kRatioLast, in order.
inline constexpr double kRatios[8] = {0.0625, 0.125, 0.25, 0.5, 2.0, 4.0, 8.0, 16.0};

enum : int32_t {
  kRename = 60900,
  kDelete = 60901,
  kCopyPaste = 60902,
  kCut = 60903,
  kCopy = 60904,
  kPaste = 60905,
  kMonitor = 60906,
  kSyncTo = 60907,
  kUnSync = 60908,
  kProcessingMode = 60909,
  kGroupSelection = 60910,
  kSaveCurrentGroup = 60911,
  kGroup = 60912,
  kSaveSelectedGroup = 60913,
  kSelectedGroupProperties = 60914,
  kShownGroupProperties = 60915,
  kSelectAll = 60916,
  kExpand = 60917,
  kParentGroup = 60918,
  kGroupParameters = 60919,
  kAlignLeft = 60920,
  kAlignRight = 60921,
  kAlignTop = 60922,
  kAlignBottom = 60923,
  kCenterHorizontally = 60924,
  kCenterVertically = 60925,
  kDistributeHorizontally = 60926,
  kDistributeVertically = 60927,
  kAlignment = 60928,
  kPolyphonicAdapter = 60929,
  kHideAllWindows = 60930,
  kReInit = 60931,
  kMIDIFeedback = 60932,
  kSendToOSC = 60933,
  kControlFromMIDI = 60934,
  kMPAssign = 60935,
  kDSPAdapterOneSample = 60936,
  kReplaceWithPaste = 60937,
  kReplace = 60938,
  kChangeColour = 60939,
  kResetColour = 60940,
  kRatioFirst = 60941,  // 1/16x ... 16x
  kRatioLast = 60948,
  kDSPAdapterSampleRate = 60980,
  kLocateSource = 60982,
  kLocateTarget = 60983,
};
}  // namespace menuid

// The ids of a toolkit menu made from a model. wx takes item ids below 32767 only, and
// gives items with an id of its reserved band 4999-5999 a standard label, icon and shortcut;
// so the shown entries are numbered 1, 2, ... around that band, and the table maps each one
// back to its board id (the add and replace entries show only their kinds' labels).
inline constexpr int kToolkitReservedFirst = 4999;
inline constexpr int kToolkitReservedLast = 5999;
inline constexpr int kToolkitIdLimit = 32767;  // first id wx refuses
class ToolkitMenuIds {
 public:
  // The next toolkit id, now standing for boardId; -1 when the ids are used up.
  int assign(int32_t boardId);
  // 0 for an id that stands for nothing.
  int32_t boardId(int toolkitId) const;
  // The first toolkit id standing for boardId; -1 when none.
  int toolkitId(int32_t boardId) const;
  size_t size() const { return used_; }

 private:
  std::vector<int32_t> board_;  // indexed by toolkit id
  int next_ = 1;
  size_t used_ = 0;
};

// The board window's handler of a menu id.
enum class BoardMenuHandler {
  None,     // not a board id: left to other windows
  Ignored,  // a board id without an action (submenu entries, unused ids of the bands)
  AddModule,
  ControlFromMIDI,
  Sync,
  MIDIFeedback,
  SendToOSC,
  ProcessingMode,
  Replace,
  ContextCommand,
  Align,
  MPAssign,
  DSPAdapter,
  Colour,
  Locate,
  GroupSelection,
  SaveCurrentGroup,
  SaveSelectedGroup,
  GroupProperties,
  ShownGroupProperties,
  SelectAll,
  Expand,
  ParentGroup,
  GroupParameters,
  PolyphonicAdapter,
  HideAllWindows,
  ReplaceWithPaste,
};
BoardMenuHandler boardMenuHandler(int32_t id);

// ---- the menu model ----

class MenuModel {
 public:
  enum class Kind { Normal, Check, Separator, Submenu };
  struct Entry {
    Kind kind = Kind::Normal;
    int32_t id = 0;
    std::string label;
    bool enabled = true;
    bool checked = false;
    // The entry begins a new column (toolkits without menu columns ignore it).
    bool columnBreak = false;
    // The label is data (a module kind, parameter or device name), shown exactly as
    // written: no access key, no shortcut.
    bool literal = false;
    std::unique_ptr<MenuModel> submenu;
  };

  Entry& append(int32_t id, const std::string& label, Kind kind = Kind::Normal);
  void appendSeparator();
  Entry& appendSubmenu(int32_t id, const std::string& label, std::unique_ptr<MenuModel> submenu);
  // Inserts before position (clamped to the end).
  Entry& insertSubmenu(size_t position, int32_t id, const std::string& label,
                       std::unique_ptr<MenuModel> submenu);
  // Removes the first entry of this menu (not of its submenus) with the id, with its
  // submenu; false when there is none.
  bool remove(int32_t id);

  // The first entry with the id, searched depth first through the submenus.
  Entry* find(int32_t id);
  const Entry* find(int32_t id) const;
  // Position of the entry with the id in this menu; -1 when absent.
  int position(int32_t id) const;
  // Do nothing for an absent id.
  void enable(int32_t id, bool on);
  void check(int32_t id, bool on);
  bool isEnabled(int32_t id) const;
  bool isChecked(int32_t id) const;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& at(size_t i) const { return *entries_[i]; }
  Entry& at(size_t i) { return *entries_[i]; }
  // Entries that are not separators or submenus, counted through the submenus.
  size_t countLeaves() const;
  // The entries that are not separators, split into columns at the column breaks.
  std::vector<std::vector<const Entry*>> columns() const;

 private:
  std::vector<std::unique_ptr<Entry>> entries_;
};

// ---- entries waiting for windows and dialogs ----

// Which of the windows behind some entries exist in the program; an entry whose window is
// missing stays disabled whatever its rule says (both false until the program installs
// what it has). The entries that open dialogs follow boardDialogOffered
// (board/board_dialogs.h) likewise: group selection, "&New" and both group properties the
// group dialog, "Pol&yphonic Adapter" the polyphony dialog, "&Control from MIDI" the device
// choice and learn dialogs, "P&arameters" the exported-parameters dialog.
struct BoardMenuFeatures {
  bool portMonitor = false;      // "&Monitor"
  bool parameterWindow = false;  // both "Locate in Parameters"
};
void setBoardMenuFeatures(const BoardMenuFeatures& features);
const BoardMenuFeatures& boardMenuFeatures();

// ---- building ----

// What the builders fill besides the menus.
struct ModuleTreeIds {
  int32_t next = 0;
  int32_t highest = 0;
  int32_t overflow = 0;
};

// The step for one node of the module tree: a leaf becomes an entry with the next id
// (nodes[id] = node) unless the ids are used up (then the overflow count grows); a node
// with children becomes a submenu entry holding its children.
void appendModuleTree(MenuModel& menu, BrowserDataSource& source, uint64_t node,
                      const std::string& label, ModuleTreeIds& ids,
                      std::map<int32_t, uint64_t>& nodes);
// The children of the tree's root, from the first id; logs the overflow line
// ("zimbles menu has " or "zimbles replace menu has ", n, " entries over the maximum").
void appendModuleTreeRoot(MenuModel& menu, BrowserDataSource* source, int32_t firstId,
                          int32_t highestId, const char* overflowPrefix,
                          std::map<int32_t, uint64_t>& nodes);

// The board menu: the add tree (ids from 1000), the edit entries, "&Hide all windows" and
// "&Group". Without a data source the tree is empty.
std::unique_ptr<MenuModel> buildBoardMenu(BrowserDataSource* source,
                                          std::map<int32_t, uint64_t>& nodes);
// The replace submenu (ids from 32899).
std::unique_ptr<MenuModel> buildReplaceMenu(BrowserDataSource* source,
                                            std::map<int32_t, uint64_t>& nodes);
// The selection menu around a replace submenu; "MP Assign" with entries "1" to
// min(workers, 15) when there is a worker (one error line per worker beyond).
std::unique_ptr<MenuModel> buildSelectionMenu(std::unique_ptr<MenuModel> replaceMenu,
                                              uint32_t workers);
// Swaps in a new replace submenu as the sixth entry of the selection menu.
void replaceReplaceMenu(MenuModel& selectionMenu, std::unique_ptr<MenuModel> replaceMenu);

// ---- preparing a popup ----

struct PopupContext {
  Scene* scene = nullptr;
  ZimbleGroup* shown = nullptr;
  ZimbleInstance* instance = nullptr;  // its sync sources
  uint32_t workers = 0;                // DSP workers
  bool clipboardHasText = false;
  OSCClientExports* osc = nullptr;  // null: no server
  std::map<int32_t, std::string>* syncItems = nullptr;
  std::map<int32_t, std::string>* feedbackItems = nullptr;
  std::map<int32_t, int32_t>* oscItems = nullptr;
};

// Sets the enable rules of both menus and rebuilds the selection menu's per-module
// submenus for the Scene's selection. True when the selection menu is the one to show
// (something is selected), false for the board menu.
bool prepareContextMenus(MenuModel& boardMenu, MenuModel& selectionMenu, PopupContext& context);

}  // namespace korvane
