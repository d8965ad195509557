#pragma once
// What the module base's commands need of later parts of the program, installed at start-up
// (none by default, so tests and tools run without them), and helpers that module kinds use for
// commands of their own.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/parameter_source.h"
#include "runtime/user_paths.h"

namespace korvane {

class Zimble;
class ZimbleGroup;
class MonitorGUI;

// Preset documents on disk; the board files implement it. Failures may throw.
class PresetFileService {
 public:
  virtual ~PresetFileService() = default;
  virtual void savePresetsToFile(Zimble* module, const std::string& path) = 0;
  // Non-zero when the file's presets are for the module's type.
  virtual int presetsBelongsToZimble(Zimble* module, const std::string& path) = 0;
  virtual void loadPresetsFromFile(Zimble* module, const std::string& path) = 0;
};

// Builds and shows the floating meter window of a module with its audio and MIDI port counts at
// a position (-1, -1: centred, the position chosen is written back); the window registers itself
// with the module.
using MonitorGUIFactory = MonitorGUI* (*)(Zimble* module, int32_t audioInputs, int32_t audioOutputs,
                                          int32_t midiInputs, int32_t midiOutputs, int32_t& x,
                                          int32_t& y);
// What is done to a module's open meter window: raised (the board's "&Monitor" on a module that
// has one) and closed when its module is destroyed (the window then touches the module no more).
using MonitorGUIAction = void (*)(MonitorGUI* window);
struct MonitorGUIActions {
  MonitorGUIAction raise = nullptr;
  MonitorGUIAction moduleDestroyed = nullptr;
};

// Tells a group that one of its children can follow a sync source now, so the group and the
// groups above it pass transport down to it.
using SyncableChildHandler = void (*)(ZimbleGroup* group, Zimble* child);

// Installers; any thread, usually once at start-up. Null uninstalls.
void setPresetFileService(PresetFileService* service);
void setMonitorGUIFactory(MonitorGUIFactory factory);
void setMonitorGUIActions(const MonitorGUIActions& actions);
MonitorGUIFactory monitorGUIFactory();
const MonitorGUIActions& monitorGUIActions();
void setSyncableChildHandler(SyncableChildHandler handler);

// Context event 12: the module's command runs on the GUI thread through Zimble::executeCommand.
inline constexpr int32_t kEventModuleCommand = 12;
// Longest argument event 12 carries whole.
inline constexpr size_t kMaxCommandArgument = 255;

// The last "/"-separated part of an OSC address; false when there is none.
bool lastAddressComponent(const std::string& address, std::string& out);

// Posts event 12 with the module's UID, the command and the argument through the module's
// context; false without a context.
bool postModuleCommand(Zimble& module, std::string_view command, std::string_view argument);

// The check for a file path that arrived over OSC (see runtime/user_paths.h), for a command that
// posts it to the GUI thread: the resolved path also fits event 12 whole. `who` starts the error
// line of a refusal.
bool checkRemoteFilePath(const std::string& path, UserPathUse use, std::string_view who,
                         std::string& resolved);

}  // namespace korvane
