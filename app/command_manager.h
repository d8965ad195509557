#pragma once
// The program's keyboard accelerators: one entry per named command, kept in
// name order, turned into the main window's accelerator table. An
// accelerator sends the same menu command (wxEVT_MENU with its id) as the
// menu item or toolbar button of that command.

#include <wx/accel.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/singleton.h"

class wxWindow;
class wxMenuItem;

namespace korvane {

// Command ids of the main window: menu items, toolbar buttons and the accelerators of the
// table share them (undo, redo, cut, copy, paste and the recent files use the toolkit's own).
enum MainCommandId : int {
  kCmdQuit = 1001,
  kCmdNew = 1002,
  kCmdOpen = 1003,
  kCmdSave = 1004,
  kCmdSaveAs = 1005,
  kCmdSetAsDefault = 1006,
  kCmdRecentFiles = 1007,
  kCmdPlayToggleButton = 1008,
  kCmdMediaPool = 1009,
  kCmdParameterPool = 1010,
  kCmdPalette = 1011,
  kCmdHelp = 1012,
  kCmdAbout = 1013,
  kCmdPreferences = 1015,
  kCmdScanPlugins = 1016,
  kCmdVersionCheck = 1017,
  kCmdImport = 1019,
  kCmdParent = 1020,
  kCmdGroupManager = 1021,
  kCmdNonGuiTimer = 1022,
  kCmdGuiTimer = 1023,
  kCmdReWireDevices = 1024,
  kCmdOffline = 1025,
  kCmdClearReWireMode = 1026,
  kCmdOSCServer = 1027,
  kCmdCopyPaste = 1028,
  kCmdScanGroups = 1029,
  kCmdPlayToggleKey = 1030,
  kCmdPlayToggleMenu = 1031,
  kCmdOSCClient = 1033,
  kCmdSceneDelete = 1034,
  kCmdSceneSelectAll = 1035,
  kCmdSceneLeft = 1036,
  kCmdSceneRight = 1037,
  kCmdSceneUp = 1038,
  kCmdSceneDown = 1039,
  kCmdSceneZoomIn = 1040,
  kCmdSceneZoomOut = 1041,
  kCmdSceneHome = 1042,
  kCmdSceneUnselectAll = 1043,
  kCmdSceneParent = 1044,
  kCmdSceneRename = 1045,
  kCmdFind = 1046,
  kCmdUpdatePluginsAndGroups = 1047,
  kCmdClearFileHistory = 1048,
  kCmdOSCMonitor = 1049,
  kCmdSaveCopy = 1050,
  kCmdAutoSave = 1051,
  kCmdModeProcessing = 1052,
  kCmdModeMute = 1053,
  kCmdModeBypass = 1054,
  kCmdGroupProperties = 1055,
  kCmdGroupParameters = 1056,
  kCmdMonitoring = 1057,
  kCmdEditPolyphony = 1058,
  kCmdGhostMode = 1059,
  kCmdLocateSource = 1060,
  kCmdLocateTarget = 1061,
  kCmdGroupSelected = 1062,
  kCmdHideCables = 1063,
  kCmdResetWindowSizes = 1064,
};

struct AcceleratorEntry {
  int flags = 0;
  int keyCode = 0;
  int command = 0;
  wxMenuItem* item = nullptr;  // always null
  bool operator==(const AcceleratorEntry& o) const {
    return flags == o.flags && keyCode == o.keyCode && command == o.command && item == o.item;
  }
};

class CommandManager : public Singleton<CommandManager> {
 public:
  static constexpr size_t kTableSize = 40;

  CommandManager();
  ~CommandManager() override;

  // Empties the map, puts the 40 built-in entries in, builds the table.
  void fillDefaultAccelerators();
  // The table from the map in name order; the held table is replaced only
  // when the new one differs.
  void buildAcceleratorTable();
  // Builds the table and gives it to the window.
  void attachTo(wxWindow* window);

  const std::map<std::string, AcceleratorEntry>& getEntries() const { return entries; }
  const wxAcceleratorTable& getAccelerators() const { return accelerators; }
  // The entries of the held table, in table order.
  const std::vector<AcceleratorEntry>& tableEntries() const { return built; }
  // The command of a key with modifiers; -1 when no entry has it.
  int commandFor(int flags, int keyCode) const;

 private:
  wxAcceleratorTable accelerators;
  std::map<std::string, AcceleratorEntry> entries;
  std::vector<AcceleratorEntry> built;
};

}  // namespace korvane
