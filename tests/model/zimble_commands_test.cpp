// The module base's named commands and OSC commands: dispatch by prefix and name, help texts,
// the OSC parameter-range commands, commands posted to the GUI thread, file paths from OSC
// checked against the user folders, monitoring.

#include "model/zimble_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/zimble.h"
#include "model/zimble_editor.h"
#include "runtime/command_names.h"
#include "runtime/user_paths.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

class CommandRecordingFrame : public GUIContainer {
 public:
  void show(bool) override {}
  void setTitleFromModule(const std::string&) override {}
  void parameterChanged(int32_t id) override { changedIds.push_back(id); }
  void refreshPresetList() override { ++presetListRefreshes; }
  bool executeCommand(const std::string& command, const std::string& argument) override {
    commands.push_back({command, argument});
    return answer;
  }
  GuiIdleListener* getIdleListener() override { return nullptr; }

  std::vector<int32_t> changedIds;
  std::vector<std::pair<std::string, std::string>> commands;
  int presetListRefreshes = 0;
  bool answer = true;
};

CommandRecordingFrame* lastCommandFrame = nullptr;
GUIContainer* makeCommandRecordingFrame(Zimble*, const WindowRect&, void*) { return lastCommandFrame = new CommandRecordingFrame; }

struct MonitorCall {
  Zimble* module;
  int32_t audioIn, audioOut, midiIn, midiOut, x, y;
  bool operator==(const MonitorCall&) const = default;
};
std::vector<MonitorCall> monitorCalls;
MonitorGUI* recordMonitor(Zimble* m, int32_t ai, int32_t ao, int32_t mi, int32_t mo, int32_t& x,
                          int32_t& y) {
  monitorCalls.push_back({m, ai, ao, mi, mo, x, y});
  return nullptr;
}

std::vector<std::pair<ZimbleGroup*, Zimble*>> syncableCalls;
void recordSyncable(ZimbleGroup* g, Zimble* z) { syncableCalls.push_back({g, z}); }

class RecordingOSCClient : public OSCClientBinding {
 public:
  void sendParameterValue(Parameter* parameter) override { sent.push_back(parameter->getId()); }
  std::vector<int32_t> sent;
};
RecordingOSCClient* oscClient = nullptr;
OSCClientBinding* recordingClient() { return oscClient; }

// Keeps presets in memory under the path; fails on demand.
class MemoryPresetFiles : public PresetFileService {
 public:
  void savePresetsToFile(Zimble* module, const std::string& path) override {
    saves.push_back(path);
    if (failSave) throw std::runtime_error("stream error");
    savedCount = static_cast<int>(module->getPresets().size());
  }
  int presetsBelongsToZimble(Zimble*, const std::string&) override { return belongs; }
  void loadPresetsFromFile(Zimble* module, const std::string& path) override {
    loads.push_back(path);
    module->addPreset(true, false);
    module->renamePreset(0, "Loaded A");
    module->addPreset(false, false);
    module->renamePreset(1, "Loaded B");
  }
  std::vector<std::string> saves, loads;
  int savedCount = -1;
  int belongs = 1;
  bool failSave = false;
};

// A module with one real parameter and configurable flags and ports.
class CommandModule : public TestModule {
 public:
  explicit CommandModule(Ports p = {}) : TestModule(p) {
    insertParameter(
        new Parameter(this, 0, "Gain", 0.5, 0, true, "", 2, 0.0, 1.0, 0.01, kScalingLinear, ""));
  }
  void addFlags(uint32_t mask) { setFlags(getFlags() | mask); }
  double gain() {
    double v = 0;
    getParameter(0)->getValue(v);
    return v;
  }
  void setGain(double v) { setParameterDouble(getParameter(0), v); }
  int32_t presetNumber() {
    int32_t v = -1;
    getParameter(kParamPresetNumber)->getValue(v);
    return v;
  }
};

OSCCommandArgument intArg(int32_t v) {
  OSCCommandArgument a;
  a.kind = OSCCommandArgument::kInt;
  a.intValue = v;
  return a;
}
OSCCommandArgument floatArg(float v) {
  OSCCommandArgument a;
  a.kind = OSCCommandArgument::kFloat;
  a.floatValue = v;
  return a;
}
OSCCommandArgument textArg(const std::string& v) {
  OSCCommandArgument a;
  a.kind = OSCCommandArgument::kString;
  a.stringValue = v;
  return a;
}

class ZimbleCommandsTest : public ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    monitorCalls.clear();
    syncableCalls.clear();
    lastCommandFrame = nullptr;
    m = std::make_unique<CommandModule>(
        TestModule::Ports{.sampleIn = 1, .sampleOut = 2, .midiIn = 1});
    ASSERT_TRUE(m->init(&events, &dsp));
  }
  void TearDown() override {
    m.reset();
    setGUIContainerFactory(nullptr);
    setMonitorGUIFactory(nullptr);
    setSyncableChildHandler(nullptr);
    setOSCClientAccessor(nullptr);
    setPresetFileService(nullptr);
    setUserFolderProvider({});
  }
  CommandRecordingFrame* openFrame() {
    setGUIContainerFactory(makeCommandRecordingFrame);
    m->openGUI(nullptr);
    return lastCommandFrame;
  }
  void osc(const std::string& address, std::vector<OSCCommandArgument> args = {}) {
    m->executeOSCCommand("/Board/" + m->getName() + "/" + address, args);
  }

  EventContext events;
  std::unique_ptr<CommandModule> m;
};

TEST_F(ZimbleCommandsTest, ListsBaseCommandsAndPresetCommandsOnlyWithPresets) {
  std::vector<std::string> names;
  m->listOSCCommands(names);
  EXPECT_EQ(names,
            (std::vector<std::string>{"monitor", "name_set", "parameter_min_set",
                                      "parameter_max_set", "parameters_osc_update", "presets_save",
                                      "presets_load", "preset_add", "preset_slot_add"}));
  m->clearFlags(kFlagPresets);
  names.clear();
  m->listOSCCommands(names);
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(names.back(), "parameters_osc_update");
}

TEST_F(ZimbleCommandsTest, HelpTexts) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"presets_save", "Save current presets to file:\n[string]"},
      {"presets_load", "Load a presets file:\n[string]"},
      {"preset_add", "Add a new static preset (preset name(optional)):\n[string]"},
      {"preset_slot_add", "Add a new dynamic preset (preset name(optional)):\n[string]"},
      {"parameter_min_set",
       "Set the minimum value for a parameter (when applicable)\n paramID: [int] newMinValue: "
       "[float]"},
      {"parameter_max_set",
       "Set the maximum value for a parameter (when applicable)\n paramID: [int] newMaxValue: "
       "[float]"},
      {"name_set", "Rename this zimble\n: [string]"},
      {"monitor", "Bring the monitoring window for this zimble."},
      {"parameters_osc_update",
       "Will send OSC messages for all parameters to all the OSC Servers for this zimble."},
  };
  for (const auto& [name, text] : expected) {
    std::string help;
    EXPECT_TRUE(m->getOSCCommandHelp(name, help)) << name;
    EXPECT_EQ(help, text);
  }
  for (const char* other : {"Monitor", "monitor ", "syncable_state_change", "filename_set", ""}) {
    std::string help = "kept";
    EXPECT_FALSE(m->getOSCCommandHelp(other, help)) << other;
    EXPECT_EQ(help, "kept");
  }
}

TEST_F(ZimbleCommandsTest, EditorCommandsNeedAnOpenFrame) {
  EXPECT_FALSE(m->executeCommand("UI_CONTAINED_choice_reset", "3"));
  CommandRecordingFrame* frame = openFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(m->executeCommand("UI_CONTAINED_choice_reset", "3"));
  frame->answer = false;
  EXPECT_FALSE(m->executeCommand("UI_", ""));
  EXPECT_EQ(frame->commands, (std::vector<std::pair<std::string, std::string>>{
                                 {"CONTAINED_choice_reset", "3"}, {"", ""}}));
}

TEST_F(ZimbleCommandsTest, CommandsOutsideTheBaseTableDoNothing) {
  setMonitorGUIFactory(recordMonitor);
  CommandRecordingFrame* frame = openFrame();
  for (const char* command : {"xZIM_monitor", "ZIM_Monitor", "ZIM_monitor ", "ZIM_", "ZIM_name_set",
                              "monitor", "ZIM_parameter_min_set", "xUI_CONTAINER_Preset_Add", ""}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(m->executeCommand(command, "x"));
  }
  EXPECT_TRUE(monitorCalls.empty());
  EXPECT_TRUE(frame->commands.empty());
  EXPECT_TRUE(m->getPresets().empty());
}

TEST_F(ZimbleCommandsTest, MonitorOpensOnlyForAudioModulesNotYetMetered) {
  setMonitorGUIFactory(recordMonitor);
  EXPECT_FALSE(m->executeCommand("ZIM_monitor", ""));
  ASSERT_EQ(monitorCalls.size(), 1u);
  EXPECT_EQ(monitorCalls[0], (MonitorCall{m.get(), 1, 2, 1, 0, -1, -1}));

  m->setMonitoring(true);
  m->executeCommand("ZIM_monitor", "");
  CommandModule midiOnly(TestModule::Ports{.midiIn = 1, .midiOut = 1});
  ASSERT_TRUE(midiOnly.init(&events, &dsp));
  midiOnly.executeCommand("ZIM_monitor", "");
  EXPECT_EQ(monitorCalls.size(), 1u);
}

TEST_F(ZimbleCommandsTest, MonitoringStateAndMeters) {
  auto* window = reinterpret_cast<MonitorGUI*>(&events);  // any address: never used as a window
  m->setMonitoring(true);
  m->setMonitorGUI(window);
  EXPECT_TRUE(m->isMonitoring());
  EXPECT_EQ(m->getMonitorGUI(), window);
  m->setMonitoring(false);
  EXPECT_FALSE(m->isMonitoring());
  EXPECT_EQ(m->getMonitorGUI(), nullptr);

  EXPECT_NE(m->getLevelMeter(kSideInput, 0), nullptr);
  EXPECT_EQ(m->getLevelMeter(kSideInput, 1), nullptr);
  EXPECT_NE(m->getLevelMeter(kSideOutput, 1), m->getLevelMeter(kSideOutput, 0));
  EXPECT_EQ(m->getLevelMeter(kSideOutput, 2), nullptr);
  EXPECT_EQ(m->getLevelMeter(2, 0), nullptr);
  EXPECT_EQ(m->getLevelMeter(-1, 0), nullptr);
  EXPECT_NE(m->getMIDIActivity(kSideInput, 0), nullptr);
  EXPECT_EQ(m->getMIDIActivity(kSideOutput, 0), nullptr);
  EXPECT_EQ(m->getMIDIActivity(2, 0), nullptr);
}

TEST_F(ZimbleCommandsTest, SyncableStateChangeReachesTheGroupOnlyForFollowers) {
  setSyncableChildHandler(recordSyncable);
  alignas(8) char storage[8];
  auto* group = reinterpret_cast<ZimbleGroup*>(storage);  // never dereferenced
  m->executeCommand("ZIM_syncable_state_change", "");
  m->addFlags(kFlagSyncFollower);
  m->executeCommand("ZIM_syncable_state_change", "");  // not inside a group
  EXPECT_TRUE(syncableCalls.empty());
  m->setGroup(group);
  m->executeCommand("ZIM_syncable_state_change", "");
  ASSERT_EQ(syncableCalls.size(), 1u);
  EXPECT_EQ(syncableCalls[0].first, group);
  EXPECT_EQ(syncableCalls[0].second, m.get());
  m->setGroup(nullptr);
}

TEST_F(ZimbleCommandsTest, ParametersOSCUpdateSendsEveryParameterInIdOrder) {
  RecordingOSCClient client;
  oscClient = &client;
  setOSCClientAccessor(recordingClient);
  m->executeCommand("ZIM_parameters_osc_update", "");
  std::vector<Parameter*> all;
  m->collectAllParameters(all);
  std::vector<int32_t> ids;
  for (Parameter* p : all) ids.push_back(p->getId());
  EXPECT_EQ(client.sent, ids);
  EXPECT_EQ(client.sent.front(), kParamNumColumns);
  EXPECT_EQ(client.sent.back(), 0);
  oscClient = nullptr;
}

TEST_F(ZimbleCommandsTest, PresetAddKeepsTheLeftPresetAndTakesThePresentValues) {
  m->setGain(0.1);
  m->addPreset(false, false);
  m->setGain(0.2);
  m->addPreset(false, false);
  m->setParameterInt(m->getParameter(kParamPresetNumber), 1);
  m->fireParameterUpdate(m->getParameter(kParamPresetNumber), true);
  ASSERT_EQ(m->currentPreset, 1);
  m->setGain(0.7);
  CommandRecordingFrame* frame = openFrame();

  EXPECT_FALSE(m->executeCommand("ZIM_preset_add", "Lead"));
  const auto& presets = m->getPresets();
  ASSERT_EQ(presets.size(), 3u);
  EXPECT_EQ(presets[2]->name, "Lead");
  EXPECT_TRUE(presets[2]->isStatic);
  EXPECT_DOUBLE_EQ(presets[2]->entries.at(0).realValue, 0.7);
  EXPECT_DOUBLE_EQ(presets[1]->entries.at(0).realValue, 0.7);  // written back when left
  EXPECT_DOUBLE_EQ(presets[0]->entries.at(0).realValue, 0.1);
  EXPECT_EQ(m->currentPreset, 2);
  EXPECT_EQ(m->presetNumber(), 2);
  EXPECT_DOUBLE_EQ(m->gain(), 0.7);
  ASSERT_FALSE(frame->commands.empty());
  EXPECT_EQ(frame->commands.back(),
            (std::pair<std::string, std::string>{"CONTAINER_Preset_Add", "Lead"}));

  m->executeCommand("ZIM_preset_slot_add", "");
  ASSERT_EQ(presets.size(), 4u);
  EXPECT_EQ(presets[3]->name, "Preset 4");
  EXPECT_FALSE(presets[3]->isStatic);
  EXPECT_EQ(m->currentPreset, 3);
}

TEST_F(ZimbleCommandsTest, PresetsSaveAndLoadThroughThePresetFiles) {
  MemoryPresetFiles files;
  setPresetFileService(&files);
  m->setGain(0.3);
  m->addPreset(false, false);
  m->setParameterInt(m->getParameter(kParamPresetNumber), 0);
  m->fireParameterUpdate(m->getParameter(kParamPresetNumber), true);
  m->setGain(0.9);

  m->executeCommand("ZIM_presets_save", "/u/p.zprs");
  EXPECT_EQ(files.saves, (std::vector<std::string>{"/u/p.zprs"}));
  EXPECT_EQ(files.savedCount, 1);
  // The dynamic current preset was brought up to date first.
  EXPECT_DOUBLE_EQ(m->getPresets()[0]->entries.at(0).realValue, 0.9);

  files.failSave = true;
  {
    testenv::CapturedLog log;
    m->executeCommand("ZIM_presets_save", "/u/p.zprs");
    EXPECT_NE(log.text().find("presets_save failed"), std::string::npos);
  }

  files.belongs = 0;
  {
    testenv::CapturedLog log;
    m->executeCommand("ZIM_presets_load", "/u/other.zprs");
    EXPECT_NE(log.text().find("not for"), std::string::npos);
  }
  EXPECT_TRUE(files.loads.empty());
  EXPECT_EQ(m->getPresets().size(), 1u);

  files.belongs = 1;
  CommandRecordingFrame* frame = openFrame();
  m->executeCommand("ZIM_presets_load", "/u/p.zprs");
  EXPECT_EQ(files.loads, (std::vector<std::string>{"/u/p.zprs"}));
  ASSERT_EQ(m->getPresets().size(), 2u);
  EXPECT_EQ(m->getPresets()[0]->name, "Loaded A");
  EXPECT_EQ(m->currentPreset, 0);
  EXPECT_EQ(m->presetNumber(), 0);
  EXPECT_EQ(frame->presetListRefreshes, 1);
}

TEST_F(ZimbleCommandsTest, OSCCommandsForTheGUIThreadArePostedAsModuleCommands) {
  struct Case {
    std::string name;
    std::vector<OSCCommandArgument> args;
    std::string command;  // empty: nothing posted
    std::string argument;
  };
  const std::vector<Case> cases = {
      {"monitor", {}, "ZIM_monitor", ""},
      {"parameters_osc_update", {}, "ZIM_parameters_osc_update", ""},
      {"preset_add", {}, "ZIM_preset_add", ""},
      {"preset_add", {textArg("Pad")}, "ZIM_preset_add", "Pad"},
      {"preset_add", {textArg("A"), textArg("B")}, "ZIM_preset_add", ""},
      {"preset_add", {intArg(4)}, "ZIM_preset_add", ""},
      {"preset_slot_add", {textArg("Slot")}, "ZIM_preset_slot_add", "Slot"},
      {"presets_save", {}, "", ""},
      {"presets_load", {intArg(1)}, "", ""},
      {"Monitor", {}, "", ""},
      {"monitor ", {}, "", ""},
      {"syncable_state_change", {}, "", ""},
      {"", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.posted.clear();
    osc(c.name, c.args);
    const auto posted = events.ofKind(kEventModuleCommand);
    if (c.command.empty()) {
      EXPECT_TRUE(events.posted.empty());
      continue;
    }
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].uid, m->getUID());
    EXPECT_EQ(posted[0].name, c.command);
    EXPECT_EQ(posted[0].value, c.argument);
  }
  // The preset commands are not answered by modules without presets.
  m->clearFlags(kFlagPresets);
  events.posted.clear();
  osc("preset_add", {textArg("x")});
  EXPECT_TRUE(events.posted.empty());
}

TEST_F(ZimbleCommandsTest, NameSetPostsTheRename) {
  osc("name_set", {intArg(3)});
  EXPECT_TRUE(events.posted.empty());
  osc("name_set", {textArg("Bass"), intArg(1)});
  const auto renames = events.ofKind(9);
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].uid, m->getUID());
  EXPECT_EQ(renames[0].text, "Bass");
  EXPECT_NE(m->getName(), "Bass");  // renamed on the GUI thread only
}

TEST_F(ZimbleCommandsTest, ParameterRangeCommands) {
  CommandRecordingFrame* frame = openFrame();
  Parameter* gain = m->getParameter(0);
  const double min0 = gain->getRangeMin();
  const double max0 = gain->getRangeMax();
  // Argument shapes that must be dropped.
  for (const auto& args : std::vector<std::vector<OSCCommandArgument>>{
           {intArg(0)},
           {intArg(0), textArg("0.2")},
           {floatArg(0), floatArg(0.2f)},
           {textArg("0"), floatArg(0.2f)},
           {intArg(0), floatArg(0.2f), floatArg(0.3f)},
           {intArg(77), floatArg(0.2f)},
       }) {
    osc("parameter_min_set", args);
    osc("parameter_max_set", args);
  }
  EXPECT_EQ(gain->getRangeMin(), min0);
  EXPECT_EQ(gain->getRangeMax(), max0);
  EXPECT_TRUE(frame->changedIds.empty());

  const size_t before = events.kinds.size();
  osc("parameter_min_set", {intArg(0), floatArg(0.25f)});
  osc("parameter_max_set", {intArg(0), intArg(1)});
  EXPECT_DOUBLE_EQ(gain->getRangeMin(), 0.25);
  EXPECT_DOUBLE_EQ(gain->getRangeMax(), 1.0);
  EXPECT_EQ(frame->changedIds, (std::vector<int32_t>{0, 0}));
  EXPECT_GT(events.kinds.size(), before);  // the fire told the module (board modified)
}

// File paths from OSC: only inside the user folders, posted resolved.
class ZimbleCommandPathsTest : public ZimbleCommandsTest {
 protected:
  void SetUp() override {
    ZimbleCommandsTest::SetUp();
    folder = dir.str() + "/presets";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/old.zprs") << "x";
    const std::string f = folder;
    setUserFolderProvider([f] { return std::vector<std::string>{f}; });
  }
  std::string postedArgument() {
    const auto posted = events.ofKind(kEventModuleCommand);
    return posted.empty() ? "<none>" : posted.back().value;
  }
  testenv::TempDir dir;
  std::string folder;
};

TEST_F(ZimbleCommandPathsTest, AcceptedPathsArePostedResolved) {
  osc("presets_save", {textArg(folder + "/./new.zprs")});
  EXPECT_EQ(postedArgument(), folder + "/new.zprs");
  EXPECT_EQ(events.ofKind(kEventModuleCommand).back().name, "ZIM_presets_save");
  events.posted.clear();
  osc("presets_load", {textArg(folder + "/old.zprs"), intArg(2)});
  EXPECT_EQ(postedArgument(), folder + "/old.zprs");
  EXPECT_EQ(events.ofKind(kEventModuleCommand).back().name, "ZIM_presets_load");
}

TEST_F(ZimbleCommandPathsTest, RefusedPathsAreLoggedAndNotPosted) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"presets_save", folder + "/../escape.zprs"},
      {"presets_save", "/etc/cron.d/zimble"},
      {"presets_save", "relative.zprs"},
      {"presets_save", folder + "/" + std::string(300, 'x')},
      {"presets_load", folder + "/missing.zprs"},
      {"presets_load", "/etc/passwd"},
  };
  for (const auto& [name, path] : refused) {
    SCOPED_TRACE(name + " " + path);
    events.posted.clear();
    testenv::CapturedLog log;
    osc(name, {textArg(path)});
    EXPECT_TRUE(events.posted.empty());
    EXPECT_NE(log.text().find("Zimble::executeOSCCommand " + name), std::string::npos);
    EXPECT_NE(log.text().find("refused file path"), std::string::npos);
  }
}

TEST_F(ZimbleCommandPathsTest, LongestAcceptedPathFitsTheEventWhole) {
  // A resolved path of 255 bytes travels whole; one byte more is refused, never cut.
  const size_t room = kMaxCommandArgument - folder.size() - 1;
  osc("presets_save", {textArg(folder + "/" + std::string(room, 'a'))});
  EXPECT_EQ(postedArgument().size(), kMaxCommandArgument);
  events.posted.clear();
  osc("presets_save", {textArg(folder + "/" + std::string(room + 1, 'a'))});
  EXPECT_TRUE(events.posted.empty());
}

}  // namespace
}  // namespace korvane::testing
