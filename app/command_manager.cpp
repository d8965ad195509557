/*
 * Turns a fixed list of named commands into the toolkit's accelerator table and answers which
 * command a key press stands for. Data goes one way: kBuiltIns fills the entries map, the map in
 * name order fills a vector of slots, and that vector fills the toolkit table. The vector is kept
 * as built, because comparing it tells whether a rebuild is needed and commandFor() searches it.
 * The constructor runs the whole chain, so the table is ready before a window is attached.
 */
#include "app/command_manager.h"

#include <wx/defs.h>
#include <wx/window.h>

namespace korvane {

namespace {

struct BuiltIn {
  // Key in the map, so it must be unique: a repeated name would overwrite the earlier entry and
  // leave a slot empty. Commands may repeat, which is how "Scene Zoom In" and "Scene Zoom In 2"
  // give one command two keys.
  const char* name;
  int flags;
  int keyCode;
  int command;
};

// The built-in commands in their order of insertion; the map keeps them by name.
const BuiltIn kBuiltIns[CommandManager::kTableSize] = {
    {"Parameter Pool", wxACCEL_CTRL, 'P', kCmdParameterPool},
    {"Media Pool", wxACCEL_CTRL, 'M', kCmdMediaPool},
    {"Save", wxACCEL_CTRL, 'S', kCmdSave},
    {"New", wxACCEL_CTRL, 'N', kCmdNew},
    {"Group Selected Zimbles", wxACCEL_CTRL, 'G', kCmdGroupSelected},
    {"Open", wxACCEL_CTRL, 'O', kCmdOpen},
    {"Quit", wxACCEL_ALT, WXK_F4, kCmdQuit},
    {"Undo", wxACCEL_CTRL, 'Z', wxID_UNDO},
    {"Redo", wxACCEL_CTRL, 'Y', wxID_REDO},
    {"Palette", wxACCEL_CTRL, 'B', kCmdPalette},
    {"Cut", wxACCEL_CTRL, 'X', wxID_CUT},
    {"Copy", wxACCEL_CTRL, 'C', wxID_COPY},
    {"Paste", wxACCEL_CTRL, 'V', wxID_PASTE},
    {"Copy+Paste", wxACCEL_CTRL, 'D', kCmdCopyPaste},
    {"Delete", wxACCEL_NORMAL, WXK_DELETE, kCmdSceneDelete},
    {"Select All", wxACCEL_CTRL, 'A', kCmdSceneSelectAll},
    {"Scene Parent", wxACCEL_NORMAL, WXK_BACK, kCmdSceneParent},
    {"Help", wxACCEL_NORMAL, WXK_F1, kCmdHelp},
    {"Find zimble", wxACCEL_CTRL, 'F', kCmdFind},
    {"Mode Processing", wxACCEL_CTRL, '1', kCmdModeProcessing},
    {"Mode Mute", wxACCEL_CTRL, '2', kCmdModeMute},
    {"Mode Bypass", wxACCEL_CTRL, '3', kCmdModeBypass},
    {"Group Properties", wxACCEL_CTRL, '9', kCmdGroupProperties},
    {"Group Parameters", wxACCEL_CTRL, '0', kCmdGroupParameters},
    {"Monitoring", wxACCEL_CTRL, '8', kCmdMonitoring},
    {"Edit Polyphony", wxACCEL_CTRL, '7', kCmdEditPolyphony},
    {"Locate Parameters Source", wxACCEL_CTRL, '[', kCmdLocateSource},
    {"Locate Parameters Target", wxACCEL_CTRL, ']', kCmdLocateTarget},
    {"Scene Rename", wxACCEL_NORMAL, WXK_F2, kCmdSceneRename},
    {"Scene Home", wxACCEL_NORMAL, WXK_HOME, kCmdSceneHome},
    {"Scene Unselect All", wxACCEL_NORMAL, WXK_ESCAPE, kCmdSceneUnselectAll},
    {"Scene Zoom In", wxACCEL_CTRL, WXK_UP, kCmdSceneZoomIn},
    {"Scene Zoom Out", wxACCEL_CTRL, WXK_DOWN, kCmdSceneZoomOut},
    {"Scene Zoom In 2", wxACCEL_NORMAL, WXK_PAGEUP, kCmdSceneZoomIn},
    {"Scene Zoom Out 2", wxACCEL_NORMAL, WXK_PAGEDOWN, kCmdSceneZoomOut},
    {"Scene Left", wxACCEL_NORMAL, WXK_LEFT, kCmdSceneLeft},
    {"Scene Right", wxACCEL_NORMAL, WXK_RIGHT, kCmdSceneRight},
    {"Scene Up", wxACCEL_NORMAL, WXK_UP, kCmdSceneUp},
    {"Scene Down", wxACCEL_NORMAL, WXK_DOWN, kCmdSceneDown},
    {"Play - Stop", wxACCEL_CTRL, WXK_SPACE, kCmdPlayToggleKey},
};

}  // namespace

CommandManager::CommandManager() { fillDefaultAccelerators(); }

CommandManager::~CommandManager() = default;

void CommandManager::fillDefaultAccelerators() {
  // Cleared first, so that a repeated call ends with the built-in entries alone.
  entries.clear();
  for (const BuiltIn& b : kBuiltIns) {
    AcceleratorEntry e;
    e.flags = b.flags;
    e.keyCode = b.keyCode;
    e.command = b.command;
    entries[b.name] = e;
  }
  buildAcceleratorTable();
}

void CommandManager::buildAcceleratorTable() {
  // A fixed table of 40 slots, filled in name order; slots past the map's
  // end stay zero.
  std::vector<AcceleratorEntry> next(kTableSize);
  size_t slot = 0;
  // The map sorts by name, so slot 0 holds "Copy", then come "Copy+Paste" and "Cut", whatever the
  // order in kBuiltIns.
  for (const auto& [name, entry] : entries) {
    if (slot == kTableSize) break;
    next[slot++] = entry;
  }
  // IsOk() is false until the first table is made, which forces that first build.
  if (accelerators.IsOk() && next == built) return;
  wxAcceleratorEntry table[kTableSize];
  for (size_t i = 0; i < kTableSize; ++i) {
    table[i].Set(next[i].flags, next[i].keyCode, next[i].command, next[i].item);
  }
  accelerators = wxAcceleratorTable(int(kTableSize), table);
  // Replaced together with the toolkit table; if the two went apart, commandFor() would answer for
  // keys the window does not have.
  built = std::move(next);
}

void CommandManager::attachTo(wxWindow* window) {
  buildAcceleratorTable();
  // The window keeps the table it was given, so a later rebuild reaches it only through another
  // attachTo().
  if (window) window->SetAcceleratorTable(accelerators);
}

int CommandManager::commandFor(int flags, int keyCode) const {
  for (const AcceleratorEntry& e : built) {
    // Unused slots have command 0 and are skipped, or flags 0 with key 0 would match one.
    // Modifiers must be equal, not merely included: Up alone gives kCmdSceneUp, Ctrl+Up gives
    // kCmdSceneZoomIn.
    if (e.command != 0 && e.flags == flags && e.keyCode == keyCode) return e.command;
  }
  return -1;
}

}  // namespace korvane
