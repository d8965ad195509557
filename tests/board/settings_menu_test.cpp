// The selection menu's per-module settings on a real board window over a
// running instance: processing mode and fades, sync sources with the
// circularity refusal, control from MIDI (dialog results from a fake), MIDI
// feedback between real device modules and OSC sending through a fake client.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/midi_device.h"
#include "devices/midi_driver.h"
#include "engine/dsp_adapter.h"
#include "model/midi_parameter_source.h"
#include "model/parameter.h"
#include "model/sync.h"
#include "settings_test_support.h"

namespace korvane::boardtest {
namespace {

// A module with the ports and flags a case needs.
class Plain : public Zimble {
 public:
  Plain(uint32_t sampleOut, uint32_t flags, const std::string& type = "com.korvane.test.Plain") {
    setTypeId(type);
    setPortCounts(PortKind::Sample, 1, sampleOut);
    setFlags(flags);
  }
  void process() override {}
};

// A module that offers MIDI learn when asked to.
class LearnSource : public MIDIParamsSource {
 public:
  explicit LearnSource(bool offers) : offers(offers) { setTypeId("com.korvane.test.Learn"); }
  void process() override {}
  bool isLearnSource() override { return offers; }
  bool offers;
};

class SettingsDialogs : public BoardDialogs {
 public:
  GroupPropertiesChoice askGroupProperties(wxWindow*, ZimbleGroup*) override { return {}; }
  PolyphonyChoice askPolyphony(wxWindow*, Zimble*) override { return {}; }
  int chooseMIDIDevice(wxWindow*, const std::vector<std::string>& names) override {
    choices.push_back(names);
    return answer;
  }
  void learnParameter(wxWindow*, Parameter* parameter, MIDIParamsSource* source) override {
    learned.push_back({parameter, source});
  }
  void editExportedParameters(wxWindow*, ZimbleGroup*) override {}

  int answer = 0;
  std::vector<std::vector<std::string>> choices;
  std::vector<std::pair<Parameter*, MIDIParamsSource*>> learned;
};

class FakeOSCClient : public OSCClientExports {
 public:
  void getServerIds(std::vector<int32_t>& out) override { out = {3, 7}; }
  bool getServer(int32_t, std::string&, std::string&, uint32_t&) override { return true; }
  bool hasExport(const std::string& uid, int32_t id) override { return bound.count({uid, id}); }
  void addExport(const std::string& uid, int32_t id) override { bound.insert({uid, id}); }
  void removeExport(const std::string& uid, int32_t id) override { bound.erase({uid, id}); }
  std::set<std::pair<std::string, int32_t>> bound;
};

class SettingsTest : public SettingsBoardTest {
 protected:
  // A group on the root holding one knob, so that it follows sync sources and offers its own.
  ZimbleGroup& syncGroup(const std::string& name, float x) {
    ZimbleGroup& g = group(*root, {}, name);
    knob(g, name + " knob");
    g.setViewRect(0, WindowRect{x, 100.0f, 0.0f, 0.0f});
    return g;
  }
  Knob& placedKnob(const std::string& name, float x) {
    Knob& k = knob(*root, name);
    k.setViewRect(0, WindowRect{x, 0.0f, 0.0f, 0.0f});
    return k;
  }
  static void follow(Zimble& listener, SyncSource& source) {
    listener.setSyncSource(&source);
    source.addListener(&listener);
  }
  static bool lists(SyncSource& source, SyncListener* listener) {
    const auto& l = source.getListeners();
    return std::find(l.begin(), l.end(), listener) != l.end();
  }
};

bool boolParameter(Zimble& m, int32_t id) {
  bool v = false;
  m.getParameter(id)->getValue(v);
  return v;
}
int32_t intParameter(Zimble& m, int32_t id) {
  double v = 0;
  m.getParameter(id)->getValue(v);
  return int32_t(v);
}

// ---- processing mode and fades --------------------------------------------------------------

TEST_F(SettingsTest, ProcessingModeEntriesSetModeAndFlipEachModulesFades) {
  struct Case {
    const char* what;
    int id;
    int32_t mode;  // expected on both modules
    bool fadesA;   // expected; A starts with fades on, B with fades off
    bool fadesB;
  };
  const Case cases[] = {
      {"Processing", 31901, kModeProcessing, true, false},
      {"Mute", 31902, kModeMute, true, false},
      {"Bypass", 31903, kModeBypass, true, false},
      {"Use Fades flips each one", 31900, kModeProcessing, false, true},
  };
  Knob& a = placedKnob("A", -200);
  Knob& b = placedKnob("B", 0);
  Plain& fixed = onRoot<Plain>("Fixed", 200, 1, kDefaultFlags & ~kFlagModes);
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (Zimble* m :
         {static_cast<Zimble*>(&a), static_cast<Zimble*>(&b), static_cast<Zimble*>(&fixed)}) {
      m->setMode(kModeProcessing, false);
    }
    a.setParameterBool(a.getParameter(kParamUseFades), true);
    b.setParameterBool(b.getParameter(kParamUseFades), false);
    fixed.setMode(kModeMute, false);
    a.setUseFades(true);
    b.setUseFades(false);
    select({&a, &b, &fixed});
    board->onProcessingMode(c.id);
    EXPECT_EQ(a.getMode(), c.mode);
    EXPECT_EQ(b.getMode(), c.mode);
    EXPECT_EQ(intParameter(a, kParamMode), c.mode);
    EXPECT_EQ(a.getUseFades(), c.fadesA);
    EXPECT_EQ(b.getUseFades(), c.fadesB);
    EXPECT_EQ(boolParameter(a, kParamUseFades), c.fadesA);
    EXPECT_EQ(boolParameter(b, kParamUseFades), c.fadesB);
    // A module without processing modes is left as it was.
    EXPECT_EQ(fixed.getMode(), kModeMute);
  }
}

TEST_F(SettingsTest, MainWindowModeCommandsAndAModuleDrawnTwice) {
  // A duplex device is drawn twice, as its input and its output.
  Plain& k = onRoot<Plain>("Twice", 0, 1, kDefaultFlags, "com.korvane.test.AudioDuplex_x");
  k.setViewRect(1, WindowRect{300.0f, 200.0f, 0.0f, 0.0f});
  open();
  std::vector<Body*> bodies;
  board->getScene()->bodiesOf(&k, bodies);
  ASSERT_EQ(bodies.size(), 2u);
  select({&k});
  for (int index : {2, 1, 0}) {
    board->setProcessingModeOfSelection(index);
    EXPECT_EQ(k.getMode(), index);
  }
  // Both drawings selected: the fades flag still flips once.
  const bool before = k.getUseFades();
  board->onProcessingMode(kUseFadesId);
  EXPECT_EQ(k.getUseFades(), !before);
  EXPECT_TRUE(history().GetCommands().IsEmpty()) << "module settings are not undoable";
}

// ---- sync -----------------------------------------------------------------------------------

TEST_F(SettingsTest, SyncToASourceAndUnSyncSeveralModules) {
  ZimbleGroup& ga = syncGroup("GA", -200);
  Knob& k = placedKnob("K", 0);
  Knob& j = placedKnob("J", 200);
  Plain& deaf = onRoot<Plain>("Deaf", 300, 1, kDefaultFlags);  // cannot follow a source
  open();
  board->syncItemMap()[31000] = ga.getUID();
  k.setParameterInt(k.getParameter(kParamSyncSource), 5);
  select({&k, &j, &deaf});
  board->onSync(31000);
  for (Knob* m : {&k, &j}) {
    EXPECT_EQ(m->getSyncSource(), static_cast<SyncSource*>(&ga)) << m->getName();
    EXPECT_TRUE(lists(ga, m)) << m->getName();
  }
  EXPECT_EQ(intParameter(k, kParamSyncSource), 0);
  EXPECT_EQ(deaf.getSyncSource(), nullptr);
  EXPECT_TRUE(shell.messages.empty());

  // An id the last popup did not fill, and "&UnSync" on both modules.
  board->onSync(31007);
  EXPECT_EQ(k.getSyncSource(), static_cast<SyncSource*>(&ga));
  board->onSync(kUnSyncId);
  for (Knob* m : {&k, &j}) {
    EXPECT_EQ(m->getSyncSource(), nullptr) << m->getName();
    EXPECT_FALSE(lists(ga, m)) << m->getName();
  }
  EXPECT_TRUE(history().GetCommands().IsEmpty());
}

TEST_F(SettingsTest, CircularSyncIsRefusedWithTheMessageAndNothingChanges) {
  ZimbleGroup& ga = syncGroup("GA", -300);
  ZimbleGroup& gb = syncGroup("GB", 0);
  ZimbleGroup& gc = syncGroup("GC", 300);
  open();
  board->syncItemMap() = {{31000, ga.getUID()}, {31001, gb.getUID()}, {31002, gc.getUID()}};
  struct Case {
    const char* what;
    std::vector<std::pair<Zimble*, SyncSource*>> chain;  // listener follows source first
    Zimble* selected;
    int id;
  };
  const Case cases[] = {
      {"B follows A, A to B", {{&gb, &ga}}, &ga, 31001},
      {"C follows B follows A, A to C", {{&gb, &ga}, {&gc, &gb}}, &ga, 31002},
      {"a group to its own source", {}, &gb, 31001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (ZimbleGroup* g : {&ga, &gb, &gc}) unsyncModule(g);
    for (auto [listener, source] : c.chain) follow(*listener, *source);
    shell.messages.clear();
    SyncSource* before = c.selected->getSyncSource();
    select({c.selected});
    board->onSync(c.id);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], "Circular link detected.\nNot Syncing zimbles");
    EXPECT_EQ(c.selected->getSyncSource(), before);
  }
  // Not circular: A follows C while only B follows A.
  for (ZimbleGroup* g : {&ga, &gb, &gc}) unsyncModule(g);
  follow(gb, ga);
  shell.messages.clear();
  select({&ga});
  board->onSync(31002);
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_EQ(ga.getSyncSource(), static_cast<SyncSource*>(&gc));
}

TEST_F(SettingsTest, ARateAdapterFollowsThroughItsInnerGroup) {
  ZimbleGroup& ga = syncGroup("GA", -200);
  auto* inner = new ZimbleGroup(nullptr);
  inner->setName("Inner");
  inner->init(instance.get(), root->getDSPInfo());
  knob(*inner, "inner knob");
  std::unique_ptr<DSPInfo> settings(
      DSPAdapter::makeInnerSettings(*root->getDSPInfo(), true, 2.0, false));
  auto* adapter = new DSPAdapter(instance.get(), inner, *settings, true, 2.0);
  ASSERT_TRUE(adapter->init(instance.get(), root->getDSPInfo()));
  adapter->setName("x2");
  adapter->setViewRect(0, WindowRect{200.0f, 0.0f, 0.0f, 0.0f});
  root->addZimble(adapter);
  ASSERT_TRUE(adapter->hasFlags(kFlagSyncFollower));
  open();
  board->syncItemMap()[31000] = ga.getUID();
  select({adapter});
  board->onSync(31000);
  EXPECT_TRUE(lists(ga, inner)) << "the inner group listens";
  EXPECT_EQ(inner->getSyncSource(), static_cast<SyncSource*>(&ga));
  EXPECT_EQ(adapter->getSyncSource(), static_cast<SyncSource*>(&ga));
  board->onSync(kUnSyncId);
  EXPECT_FALSE(lists(ga, inner));
  EXPECT_EQ(adapter->getSyncSource(), nullptr);
}

TEST_F(SettingsTest, CircularityTestEndsOnADamagedLoop) {
  ZimbleGroup& ga = syncGroup("GA", -300);
  ZimbleGroup& gb = syncGroup("GB", 0);
  Knob& k = placedKnob("K", 300);
  // A loop that no menu would make (as a damaged board could hold).
  ga.addListener(&gb);
  gb.addListener(&ga);
  EXPECT_FALSE(isSyncCircular(&ga, "no such key"));
  EXPECT_TRUE(isSyncCircular(&ga, gb.getUID()));
  EXPECT_FALSE(isSyncCircular(&k, k.getUID())) << "a module that is no source";
  ga.removeListener(&gb);
  gb.removeListener(&ga);
}

// ---- control from MIDI ----------------------------------------------------------------------

TEST_F(SettingsTest, ControlFromMIDIPicksTheSourceAndOpensTheLearnDialog) {
  SettingsDialogs dialogs;
  setBoardDialogs(&dialogs);
  Knob& k = placedKnob("K", 0);
  Knob& other = placedKnob("Other", -300);
  open();
  std::vector<Parameter*> exposed;
  k.collectExposedParameters(exposed, false);
  ASSERT_GT(exposed.size(), 2u);
  select({&k});

  // No learn source on the board: the message, no dialog. A source outside any group or one
  // that does not offer learning does not count.
  LearnSource loose(true);
  ASSERT_TRUE(loose.init(instance.get(), root->getDSPInfo()));
  onRoot<LearnSource>("Silent", 200, false);
  board->onControlFromMIDI(30002);
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_EQ(shell.messages[0],
            "You need at least a MIDI input in the patchbay\n to control a parameter from a MIDI "
            "controller");
  EXPECT_TRUE(dialogs.learned.empty());

  // One source: straight to the learn dialog with the parameter of the entry.
  LearnSource& first = onRoot<LearnSource>("In 1", 300, true);
  board->onControlFromMIDI(30002);
  EXPECT_TRUE(dialogs.choices.empty());
  ASSERT_EQ(dialogs.learned.size(), 1u);
  EXPECT_EQ(dialogs.learned[0].first, exposed[2]);
  EXPECT_EQ(dialogs.learned[0].second, &first);

  // Two sources: the choice in UID order; the chosen row, or nothing when cancelled.
  LearnSource& second = onRoot<LearnSource>("In 2", 400, true);
  const bool firstIsLower = first.getUID() < second.getUID();
  LearnSource& lower = firstIsLower ? first : second;
  LearnSource& upper = firstIsLower ? second : first;
  dialogs.answer = 1;
  board->onControlFromMIDI(30000);
  ASSERT_EQ(dialogs.choices.size(), 1u);
  EXPECT_EQ(dialogs.choices[0], (std::vector<std::string>{lower.getName(), upper.getName()}));
  ASSERT_EQ(dialogs.learned.size(), 2u);
  EXPECT_EQ(dialogs.learned[1].first, exposed[0]);
  EXPECT_EQ(dialogs.learned[1].second, &upper);
  for (int answer : {-1, 2}) {
    dialogs.answer = answer;
    board->onControlFromMIDI(30000);
    EXPECT_EQ(dialogs.learned.size(), 2u) << "answer " << answer;
  }
  // An entry past the exposed parameters, and two selected modules, do nothing.
  board->onControlFromMIDI(30000 + int(exposed.size()));
  select({&k, &other});
  board->onControlFromMIDI(30000);
  EXPECT_EQ(dialogs.learned.size(), 2u);
  EXPECT_EQ(dialogs.choices.size(), 3u);
}

// ---- MIDI feedback --------------------------------------------------------------------------

TEST_F(SettingsTest, MIDIFeedbackTogglesThePairOnBothDevices) {
  auto driver = [](bool input) { return std::make_unique<MIDIDriver>(input, nullptr); };
  MIDIDevice& out = onRoot<MIDIDevice>("Out", -200, "MIDIOutput_t", driver(false), 1);
  MIDIDevice& in = onRoot<MIDIDevice>("In", 200, "MIDIInput_t", driver(true), 0);
  MIDIDevice& in2 = onRoot<MIDIDevice>("In 2", 0, "MIDIInput_t", driver(true), 0);
  open();
  board->feedbackItemMap() = {{31501, in.getUID()}, {31502, in2.getUID()}};
  auto sources = [&] {
    std::vector<MIDIDevice*> list;
    out.getFeedbackSources(list);
    return list;
  };
  select({&out});
  board->onMIDIFeedback(31501);
  EXPECT_TRUE(hasMIDIFeedback(&in, &out));
  EXPECT_EQ(sources(), std::vector<MIDIDevice*>{&in});
  board->onMIDIFeedback(31502);
  EXPECT_TRUE(hasMIDIFeedback(&in2, &out));
  board->onMIDIFeedback(31501);
  EXPECT_FALSE(hasMIDIFeedback(&in, &out));
  EXPECT_EQ(sources(), std::vector<MIDIDevice*>{&in2});
  // An input selected in place of the output, or an unfilled id: nothing.
  select({&in});
  board->onMIDIFeedback(31502);
  select({&out});
  board->onMIDIFeedback(31550);
  EXPECT_TRUE(hasMIDIFeedback(&in2, &out));
  EXPECT_FALSE(hasMIDIFeedback(&out, &in2));
}

// ---- OSC ------------------------------------------------------------------------------------

TEST_F(SettingsTest, SendToOSCTogglesEveryModuleAndEachGroupMemberByItsOwnState) {
  FakeOSCClient client;
  Knob& k = placedKnob("K", -200);
  ZimbleGroup& g = group(*root, {}, "G");
  g.setViewRect(0, WindowRect{200.0f, 0.0f, 0.0f, 0.0f});
  Knob& bound = knob(g, "bound");
  Knob& unbound = knob(g, "unbound");
  ZimbleGroup& inner = group(g, {}, "inner");
  Knob& deep = knob(inner, "deep");
  open();
  board->oscItemMap() = {{0, 3}, {1, 7}};
  select({&k, &g});
  board->onSendToOSC(31601);  // no client installed: nothing to do
  setOSCClientExports(&client);
  client.addExport(bound.getUID(), 7);
  board->onSendToOSC(31602);
  const std::set<std::pair<std::string, int32_t>> once = {{k.getUID(), 7},
                                                          {g.getUID(), 7},
                                                          {unbound.getUID(), 7},
                                                          {inner.getUID(), 7},
                                                          {deep.getUID(), 7}};
  EXPECT_EQ(client.bound, once) << "the bound child is removed while the group is added";
  board->onSendToOSC(31602);
  EXPECT_EQ(client.bound, (std::set<std::pair<std::string, int32_t>>{{bound.getUID(), 7}}));
  // An index the last popup did not fill stands for server 0.
  select({&k});
  board->onSendToOSC(31650);
  EXPECT_TRUE(client.hasExport(k.getUID(), 0));
}

}  // namespace
}  // namespace korvane::boardtest
