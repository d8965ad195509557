#pragma once
// The two bars every plug-in window shows above its editor area, built and handled in one
// place. Program bar: the program choice (9999), "Rename" (201), "Load" (10000), "Save"
// (10001), "Params" (203), "Lock" (202), "Random" (200), "Mutate" (204). Module bar: "Rename"
// (10002), "MIDI Learn" (10003, "Learning" while pressed), "Mode" with the Mode choice (10004),
// "Sync" (206) with the Sync choice (205). The program and Mode choices carry the parameter
// menu of "Preset Number" and "Mode". GUI thread only.

#include <wx/window.h>

#include <cstdint>
#include <set>
#include <string>

#include "hosts/vst2/zimble_vst.h"
#include "runtime/threads.h"

namespace korvane {

class Choice;
class ControlListener;
class KButton;
class KToggleButton;
class KToolBar;
class Parameter;
class StaticText;
class ZimbleVST;

namespace pluginwindow {
inline constexpr int kFrameId = 199;
inline constexpr int kRandomId = 200;
inline constexpr int kRenameProgramId = 201;
inline constexpr int kLockId = 202;
inline constexpr int kParamsId = 203;
inline constexpr int kMutateId = 204;
inline constexpr int kSyncChoiceId = 205;
inline constexpr int kSyncLabelId = 206;
inline constexpr int kProgramChoiceId = 9999;
inline constexpr int kLoadId = 10000;
inline constexpr int kSaveId = 10001;
inline constexpr int kRenameModuleId = 10002;
inline constexpr int kMidiLearnId = 10003;
inline constexpr int kModeChoiceId = 10004;
inline constexpr int kProgramBarId = 10005;
inline constexpr int kModuleBarId = 10006;
inline constexpr int kFirstParameterControlId = 11000;
}  // namespace pluginwindow

struct PluginWindowBars {
  KToolBar* programBar = nullptr;
  KToolBar* moduleBar = nullptr;
  Choice* programChoice = nullptr;
  KButton* renameProgram = nullptr;
  KButton* load = nullptr;
  KButton* save = nullptr;
  KToggleButton* midiLearn = nullptr;
  Choice* modeChoice = nullptr;
  StaticText* syncLabel = nullptr;
  Choice* syncChoice = nullptr;
  bool firstProgram = true;

  // Both bars as children of parent; listener answers the choices' parameter menus.
  void build(wxWindow* parent, ZimbleVST* module, ControlListener* listener, int programBarId,
             int moduleBarId, int syncWidth);

  // The program list.
  void setProgramsEnabled(bool enabled);
  void appendProgramName(const std::string& name);
  void clearProgramNames();
  void setCurrentProgram(int32_t index);
  void setCurrentProgramName(const std::string& name);

  // Shows what "Preset Number" (-5) and "Mode" (-2) hold now; other ids: false.
  bool showBarParameter(ZimbleVST* module, int32_t id);

  // The commands of the bars; false when id is none of theirs. touched is the parameter a
  // command changed (for MIDI learn), or null.
  bool runCommand(ZimbleVST* module, wxWindow* owner, int id, Parameter*& touched);

  // The parameter behind a bar control (program choice, Mode choice), or null.
  static Parameter* barParameter(ZimbleVST* module, int controlId);
};

// The program list of a plug-in window, shown in the window's bars.
class PluginWindowProgramList : public VSTProgramList {
 public:
  void setProgramsEnabled(bool enabled) { bars.setProgramsEnabled(enabled); }
  void appendProgramName(const std::string& name) { bars.appendProgramName(name); }
  void clearProgramNames() override { bars.clearProgramNames(); }
  void setCurrentProgram(int32_t index) override { bars.setCurrentProgram(index); }
  void setCurrentProgramName(const std::string& name) override {
    bars.setCurrentProgramName(name);
  }

 protected:
  PluginWindowBars bars;
};

// Parameter ids changed on any thread, kept for the window's next idle tick; an id that finds
// the set busy is dropped.
class ChangedParameterIds {
 public:
  explicit ChangedParameterIds(const char* name) : mutex(name) {}
  void add(int32_t id);
  // The ids collected so far, now forgotten; none while the set is busy.
  std::set<int32_t> take();

 private:
  std::set<int32_t> ids;
  Mutex mutex;
};

// A move of a plug-in window stores its position in the module's window rectangle.
void storeWindowPosition(ZimbleVST* module, wxWindow* frame);

}  // namespace korvane
