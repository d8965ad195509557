#pragma once
// What the running board needs of the subsystems built on top of the engine:
// the application shell (main window, message boxes, override file), the
// board editor (the group shown, undoable commands), the media pool, the
// plug-in hosts and the device tables. Each is a small interface with
// do-nothing defaults; the subsystem that lands later implements it and
// installs it on the instance (ZimbleInstance::setShell and friends).

#include <cstdint>
#include <string>

#include "model/port_rebuild.h"

class wxCommandProcessor;

namespace korvane {

class Scene;
class Zimble;
class ZimbleGroup;

// The application shell.
class InstanceShell {
 public:
  virtual ~InstanceShell() = default;
  // A key of the override file beside the executable, parsed as a decimal integer.
  virtual bool getIniOverrideInt(const std::string& key, int& out) {
    (void)key, (void)out;
    return false;
  }
  virtual bool hasMainWindow() { return false; }
  // The parent handle for module editors; null without a main window.
  virtual void* mainWindowHandle() { return nullptr; }
  // The main window's play-toggle command: stops when playing, else plays.
  virtual void playToggle() {}
  // The main window's close handler with a default close event.
  virtual void closeMainWindow() {}
  // A modal error box titled with the product name (OK, waits for the user's answer):
  // owned by the main window when it exists.
  virtual void showErrorMessage(const std::string& text) { (void)text; }
  // The modal box after an audio crash (no parent, OK button, error icon).
  virtual void showCrashMessage(const std::string& caption, const std::string& message) {
    (void)caption, (void)message;
  }
};

// The board editor of the instance and its undoable commands.
class InstanceBoardEditor {
 public:
  virtual ~InstanceBoardEditor() = default;
  virtual bool hasBoardWindow() { return false; }
  // The group the board window shows.
  virtual ZimbleGroup* shownGroup() { return nullptr; }
  // The UID of the group shown before the current one; empty when none.
  virtual std::string previousGroupUID() { return {}; }
  // Submits "Change active group" from one group to another, stored for undo.
  virtual void changeGroup(ZimbleGroup* from, ZimbleGroup* to) { (void)from, (void)to; }
  // Submits the replacement of a module by a new module of the given type, stored for undo.
  virtual void replaceModule(ZimbleGroup* group, Zimble* module, const std::string& typeId) {
    (void)group, (void)module, (void)typeId;
  }
  // The user's rename of a module as a step of the undo history; false when there is no
  // history to take it (the caller renames the module itself).
  virtual bool renameModule(Zimble* module, const std::string& name) {
    (void)module, (void)name;
    return false;
  }
  // Unlinks the module's cables, rebuilds its ports and relinks those that still fit.
  virtual void rebuildModuleLinks(Zimble* module) { (void)module; }

  // The board window as the edit commands reach it: its Scene (null without
  // a board window), the group it shows, a full redraw, and the count of
  // successive pastes since the last cut or copy.
  virtual Scene* getScene() { return nullptr; }
  ZimbleGroup* getGroup() { return shownGroup(); }
  virtual void refresh() {}
  virtual int32_t getPasteCount() { return 0; }
  virtual void setPasteCount(int32_t count) { (void)count; }
  // The instance's undo history (an unlimited wxCommandProcessor owned by the
  // board editor); null when no board editor is installed.
  virtual wxCommandProcessor* getCommandProcessor() { return nullptr; }
  // The board was saved: the history's save point is where it stands.
  virtual void markSavePoint() {}
  // The save point as a count of commands done (-1: not in the history), to be put back by a
  // reload that is no save.
  virtual long getSavePoint() { return 0; }
  virtual void setSavePoint(long point) { (void)point; }
};

// Questions about groups that need the group class.
class InstanceGroups {
 public:
  virtual ~InstanceGroups() = default;
  // The module as a group, or null when it is none.
  virtual ZimbleGroup* asGroup(Zimble* module) {
    (void)module;
    return nullptr;
  }
  // The group's built-in "Read Only" parameter.
  virtual bool isReadOnly(ZimbleGroup* group) {
    (void)group;
    return false;
  }
};

// The media pool, the plug-in hosts and the MIDI device tables.
class InstanceServices {
 public:
  virtual ~InstanceServices() = default;
  // Loads the file into the media pool (created on first use); the result is not used.
  virtual void loadMedia(const std::string& path) { (void)path; }
  // Without a board window: a module that changed its channels (a VST2 plug-in module) rebuilds
  // its ports and relinks its cables.
  virtual void relinkAfterIOChange(Zimble* module) { rebuildModulePortsAndCables(module); }
  virtual void addMIDIDevice(int deviceKey) { (void)deviceKey; }
  virtual void removeMIDIDevice(int deviceKey) { (void)deviceKey; }
  virtual void renameMIDIDevice(int deviceKey, const std::string& name) {
    (void)deviceKey, (void)name;
  }
  // The ReWire mixer side gets the board's sample rate and block size (nothing while it is closed).
  virtual void setReWireAudioInfo(int sampleRate, int blockSize) {
    (void)sampleRate, (void)blockSize;
  }
};

}  // namespace korvane
