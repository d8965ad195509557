// The catalogue: construction order, creation by type id with its fall-backs,
// instance names, the offline refusal, listeners and rescans.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/zimble_instance.h"
#include "model/unknown_zimble.h"
#include "registry/builtin/basic_zimbles_factory.h"
#include "registry_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::regtest {
namespace {

using Module = std::unique_ptr<Zimble>;

std::string originalTypeId(Zimble* module) {
  auto* placeholder = dynamic_cast<UnknownZimble*>(module);
  return placeholder != nullptr ? placeholder->getOriginalTypeId() : std::string("<not unknown>");
}

class FactoryTest : public RegistryTest {};

TEST_F(FactoryTest, ListsOnlyBoundBuiltinKindsAndNamesModulesPerKind) {
  ASSERT_TRUE(bindStandIn("com.korvane.DelayLine2", "Delay Line"));
  ASSERT_TRUE(bindStandIn("com.korvane.Gate", "Gate"));
  testenv::CapturedLog log;
  Factory* factory = Factory::instance();
  EXPECT_NE(log.text().find("Factory init\n"), std::string::npos);
  EXPECT_NE(log.text().find("ZimbleFactory size: 2\n"), std::string::npos);
  EXPECT_NE(log.text().find("contents size: 2\n"), std::string::npos);
  EXPECT_NE(log.text().find("Factory init out\n"), std::string::npos);

  std::vector<ZimbleInfo> infos;
  factory->getInfos(infos);
  ASSERT_EQ(infos.size(), 2u);  // catalogue order: type id joined with menu path
  EXPECT_EQ(infos[0].typeId, "com.korvane.DelayLine2");
  EXPECT_EQ(infos[1].typeId, "com.korvane.Gate");
  ZimbleInfo gate;
  ASSERT_TRUE(factory->getInfo("com.korvane.Gate", gate));
  EXPECT_EQ(gate.menuPath, "Building Blocks\tGate");
  EXPECT_FALSE(factory->getInfo("com.korvane.DelayLine", gate));  // a row without class

  // Names: the type name (not the display name), "_", a count per type id.
  Module a(factory->newInstance(&context, "com.korvane.DelayLine2", ""));
  Module b(factory->newInstance(&context, "com.korvane.DelayLine2", ""));
  Module g(factory->newInstance(&context, "com.korvane.Gate", ""));
  ASSERT_TRUE(a && b && g);
  EXPECT_EQ(a->getName(), "Delay Line_0");
  EXPECT_EQ(b->getName(), "Delay Line_1");
  EXPECT_EQ(g->getName(), "Gate_0");
  EXPECT_EQ(a->getContext(), &context);
  a.reset();  // deleting a module never lowers the count
  Module c(factory->newInstance(&context, "com.korvane.DelayLine2", ""));
  EXPECT_EQ(c->getName(), "Delay Line_2");

  // clear starts the numbering and the kind list again.
  BasicZimblesFactory* builtin = factory->builtinFactory();
  builtin->clear();
  std::vector<ZimbleInfo> again;
  builtin->getInfos(again);
  EXPECT_EQ(again.size(), 2u);
  Module d(builtin->newInstance(&context, "com.korvane.DelayLine2"));
  EXPECT_EQ(d->getName(), "Delay Line_0");
}

TEST_F(FactoryTest, BuiltinFactoryCountsEvenWhenCreationFails) {
  BasicZimblesFactory builtin;
  std::vector<ZimbleInfo> none;
  builtin.getInfos(none);
  EXPECT_TRUE(none.empty());
  testenv::CapturedLog log;
  EXPECT_EQ(builtin.newInstance(&context, "com.korvane.Gate"), nullptr);
  EXPECT_NE(log.text().find("new instance of *com.korvane.Gate* unknown type!"), std::string::npos);
  EXPECT_EQ(builtin.nextNumber("com.korvane.Gate"), 1);
}

TEST_F(FactoryTest, AliasCreatesTheReplacingKindAndKeepsTheSavedUid) {
  ASSERT_TRUE(bindStandIn("com.korvane.MonoMixer8", "Mono Mixer"));
  Factory* factory = Factory::instance();
  RecordingListener listener;
  factory->addListener(&listener);
  Module first(factory->newInstance(&context, "com.korvane.MonoMixer8", ""));
  Module old(factory->newInstance(&context, "com.korvane.Mixer", "UID_saved_mixer"));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->getTypeId(), "com.korvane.MonoMixer8");
  EXPECT_EQ(old->getName(), "Mono Mixer_1");  // the replacing kind's counter
  EXPECT_EQ(old->getUID(), "UID_saved_mixer");
  // Only step one tells the listeners.
  EXPECT_EQ(listener.created, std::vector<std::string>{"com.korvane.MonoMixer8"});

  // An alias whose target has no class yet gives a placeholder for the old id.
  Module envelope(factory->newInstance(&context, "com.korvane.GraphicalEnvelope_4", "UID_env"));
  EXPECT_EQ(originalTypeId(envelope.get()), "com.korvane.GraphicalEnvelope_4");
  EXPECT_EQ(envelope->getUID(), "UID_env");
  factory->removeListener(&listener);
}

TEST_F(FactoryTest, UnknownAndUnboundIdsBecomePlaceholders) {
  Factory* factory = Factory::instance();
  RecordingListener listener;
  factory->addListener(&listener);
  {
    testenv::CapturedLog log;
    Module module(factory->newInstance(&context, "com.maker.NoSuchThing", "UID_unknown_1"));
    ASSERT_TRUE(module);
    EXPECT_EQ(originalTypeId(module.get()), "com.maker.NoSuchThing");
    EXPECT_EQ(module->getUID(), "UID_unknown_1");
    EXPECT_EQ(module->getContext(), &context);
    EXPECT_NE(log.text().find("E:"), std::string::npos);
    EXPECT_NE(log.text().find("1-newInstance nothing found for type: com.maker.NoSuchThing "
                              "returning unknown"),
              std::string::npos);
  }
  {
    // A built-in row without its class: a placeholder keeping the id, not "1-".
    testenv::CapturedLog log;
    Module module(factory->newInstance(&context, "com.korvane.Gate", "UID_gate"));
    EXPECT_EQ(originalTypeId(module.get()), "com.korvane.Gate");
    EXPECT_EQ(module->getUID(), "UID_gate");
    EXPECT_EQ(log.text().find("1-newInstance"), std::string::npos);
    EXPECT_NE(log.text().find("no module class for built-in type: com.korvane.Gate"),
              std::string::npos);
  }
  {
    // An unknown duplex device in normal mode: a placeholder, no log line.
    testenv::CapturedLog log;
    Module module(factory->newInstance(&context, "AudioDuplex_7", ""));
    EXPECT_EQ(originalTypeId(module.get()), "AudioDuplex_7");
    EXPECT_EQ(log.text(), "");
  }
  Module placeholder(factory->newUnknownPlaceholder(&context, "com.korvane.Whatever", "UID_p"));
  EXPECT_EQ(originalTypeId(placeholder.get()), "com.korvane.Whatever");
  EXPECT_EQ(placeholder->getUID(), "UID_p");
  EXPECT_TRUE(listener.created.empty());
  factory->removeListener(&listener);
}

TEST_F(FactoryTest, TakenUidIsReplaced) {
  ASSERT_TRUE(bindStandIn("com.korvane.Gate", "Gate"));
  Factory* factory = Factory::instance();
  Module a(factory->newInstance(&context, "com.korvane.Gate", "UID_same"));
  Module b(factory->newInstance(&context, "com.korvane.Gate", "UID_same"));
  EXPECT_EQ(a->getUID(), "UID_same");
  EXPECT_NE(b->getUID(), "UID_same");
  EXPECT_FALSE(b->getUID().empty());
}

TEST_F(FactoryTest, OfflineRefusal) {
  ASSERT_TRUE(bindStandIn("com.korvane.Gate", "Gate", /*offlineCapable=*/false));
  ASSERT_TRUE(bindStandIn("com.korvane.Trigger", "Trigger", /*offlineCapable=*/true));
  bool offline = false;
  FactoryEnvironment env;
  env.isOffline = [&offline](ZimbleContext*) { return offline; };
  Factory::setEnvironment(env);
  Factory* factory = Factory::instance();
  RecordingListener listener;
  factory->addListener(&listener);

  Module online(factory->newInstance(&context, "com.korvane.Gate", "UID_online_gate"));
  EXPECT_TRUE(online);
  offline = true;
  try {
    Module refused(factory->newInstance(&context, "com.korvane.Gate", "UID_refused"));
    FAIL() << "created while offline";
  } catch (const InstantiationException& e) {
    EXPECT_EQ(e.message(), "This zimble cannot be used in offline mode");
  }
  EXPECT_EQ(Zimble::findByUID("UID_refused"), nullptr);  // nothing left behind
  Module capable(factory->newInstance(&context, "com.korvane.Trigger", ""));
  EXPECT_TRUE(capable);
  // A placeholder may run offline.
  Module unknown(factory->newInstance(&context, "com.maker.Unknown", ""));
  EXPECT_TRUE(unknown);
  EXPECT_EQ(listener.created,
            (std::vector<std::string>{"com.korvane.Gate", "com.korvane.Trigger"}));
  factory->removeListener(&listener);
}

TEST_F(FactoryTest, OfflineStateComesFromTheRunningInstanceByDefault) {
  ASSERT_TRUE(bindStandIn("com.korvane.Gate", "Gate", /*offlineCapable=*/false));
  Factory* factory = Factory::instance();
  // A context that is not a running instance never renders offline.
  Module module(factory->newInstance(&context, "com.korvane.Gate", ""));
  EXPECT_TRUE(module);
  ZimbleInstance instance;
  Module online(factory->newInstance(&instance, "com.korvane.Gate", ""));
  EXPECT_TRUE(online);
  instance.setOffline(true);
  EXPECT_THROW(factory->newInstance(&instance, "com.korvane.Gate", ""), InstantiationException);
  instance.setOffline(false);
}

TEST_F(FactoryTest, ConstructionOrderAndOwnershipOfRecords) {
  // The first factory to offer an id keeps it; addEntry moves the owner.
  StubFactory* vst = provide(FactorySlot::VST2, {record("dup", "VST dup", "VST\tdup"),
                                                 record("AudioDuplex_0", "x", "X\tx")});
  StubFactory* audio =
      provide(FactorySlot::AudioDevice, {record("AudioDuplex_0", "Speakers", "Audio\tSpeakers")});
  StubFactory* group = provide(FactorySlot::Group, {record("dup", "Group dup", "VST\tdup")});
  testenv::CapturedLog log;
  Factory* factory = Factory::instance();
  const std::string text = log.text();
  const char* order[] = {"Factory init\n",
                         "Factory init VSTFactory\n",
                         "Factory init VST3Factory\n",
                         "Factory init CLAPFactory\n",
                         "Factory init AudioDeviceFactory\n",
                         "Factory init MIDIDeviceFactory\n",
                         "Factory init RewireDeviceFactory\n",
                         "Factory init OtherDeviceFactory\n",
                         "Factory init GroupFactory1\n",
                         "Factory init GroupFactory2\n",
                         "Factory init PluginFactory\n",
                         "contents size: 2\n",
                         "Factory init out\n"};
  size_t at = 0;
  for (const char* line : order) {
    size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
  ASSERT_EQ(factory->factories().size(), 4u);  // built-in, VST2, audio, group
  EXPECT_EQ(factory->ownerOf(record("dup", "", "VST\tdup")), vst);

  Module module(factory->newInstance(&context, "dup", ""));
  EXPECT_EQ(vst->created["dup"], 1);
  factory->addEntry(group, record("dup", "Group dup", "VST\tdup"));
  EXPECT_EQ(factory->ownerOf(record("dup", "", "VST\tdup")), group);
  (void)audio;
}

TEST_F(FactoryTest, TeardownClearsOwnedFactoriesAndHandsSingletonsBack) {
  static StubFactory singleton;  // stands for a factory that lives in its own accessor
  singleton.records = {record("grp.a", "A", "Groups\tA")};
  int handedBack = 0;
  FactoryEnvironment env;
  env.provideFactory = [&handedBack](FactorySlot slot) {
    if (slot != FactorySlot::Group) return ProvidedFactory{};
    return ProvidedFactory{&singleton, [&handedBack](ZimbleFactory*) { ++handedBack; }};
  };
  Factory::setEnvironment(env);
  ZimbleInfo info;
  EXPECT_TRUE(Factory::instance()->getInfo("grp.a", info));
  Factory::destroy();
  EXPECT_EQ(handedBack, 1);
  EXPECT_EQ(singleton.records.size(), 1u);  // not cleared: its owner decides
}

TEST_F(FactoryTest, AudioOutputIdsMapToTheDuplexDevice) {
  StubFactory* audio =
      provide(FactorySlot::AudioDevice, {record("AudioDuplex_0", "Speakers", "Audio\tSpeakers")});
  Factory* factory = Factory::instance();
  Module module(factory->newInstance(&context, "AudioOutput_3", "UID_out"));
  ASSERT_TRUE(module);
  EXPECT_EQ(module->getTypeId(), "AudioDuplex_0");
  EXPECT_EQ(module->getUID(), "UID_out");
  EXPECT_EQ(audio->created["AudioDuplex_0"], 1);
}

TEST_F(FactoryTest, ReWireDeviceModeMapsAudioIdsToTheBridge) {
  FactoryEnvironment env;
  env.isReWireDeviceMode = [] { return true; };
  Factory::setEnvironment(env);
  StubFactory* other =
      provide(FactorySlot::OtherDevice, {record("PluginDuplex_0", "Zimble ReWire", "R\tZ")});
  Factory* factory = Factory::instance();
  ASSERT_EQ(factory->factories().size(), 2u);
  Module a(factory->newInstance(&context, "AudioOutput_1", "UID_a"));
  Module b(factory->newInstance(&context, "AudioDuplex_2", "UID_b"));
  EXPECT_EQ(a->getTypeId(), "PluginDuplex_0");
  EXPECT_EQ(b->getTypeId(), "PluginDuplex_0");
  EXPECT_EQ(a->getUID(), "UID_a");
  EXPECT_EQ(other->created["PluginDuplex_0"], 2);
}

TEST_F(FactoryTest, LoadByDeviceNameTriesDisplayNameThenFourthText) {
  class LoadStub : public StubFactory {
   public:
    using StubFactory::StubFactory;
    Zimble* newInstanceForLoad(ZimbleContext* context, const std::string& savedName,
                               const std::string& typeId) override {
      asked.push_back(savedName);
      if (savedName != "Port B (in)") return nullptr;
      return newInstance(context, typeId);
    }
    std::vector<std::string> asked;
  };
  auto* midi = new LoadStub({record("MidiInput_1", "Port A", "MIDI\tPort A", "Port B (in)")});
  FactoryEnvironment env;
  env.provideFactory = [midi](FactorySlot slot) {
    return ProvidedFactory{slot == FactorySlot::MIDIDevice ? midi : nullptr, nullptr};
  };
  Factory::setEnvironment(env);
  Factory* factory = Factory::instance();
  Module module(factory->newInstanceForLoad(&context, "Port B (in)", "MidiInput_9", "UID_m"));
  ASSERT_TRUE(module);
  EXPECT_EQ(module->getUID(), "UID_m");
  EXPECT_EQ(factory->newInstanceForLoad(&context, "Nobody", "MidiInput_9", ""), nullptr);
}

TEST_F(FactoryTest, DifferenceRunTellsRemovalsFirstOneRecordPerCall) {
  StubFactory* vst =
      provide(FactorySlot::VST2, {record("vst.a", "A", "VST\tA"), record("vst.b", "B", "VST\tB")});
  Factory* factory = Factory::instance();
  RecordingListener listener;
  factory->addListener(&listener);
  factory->addListener(&listener);  // once only
  // b renamed (same id and path: neither removed nor added), a gone, c new.
  vst->afterScan = {record("vst.b", "B renamed", "VST\tB"), record("vst.c", "C", "VST\tC")};
  factory->scanPlugins();
  EXPECT_EQ(vst->scans, 1);
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"-vst.a", "+vst.c"}));
  EXPECT_EQ(listener.batches, (std::vector<size_t>{1, 1}));
  ZimbleInfo info;
  EXPECT_FALSE(factory->getInfo("vst.a", info));
  EXPECT_TRUE(factory->getInfo("vst.c", info));

  factory->scanGroups();  // no group factory: nothing happens
  factory->updatePluginsAndGroups();
  EXPECT_EQ(vst->rescans, 1);

  listener.calls.clear();
  factory->removeEntry(record("never.there", "N", "N\tN"));
  EXPECT_EQ(listener.calls, std::vector<std::string>{"-never.there"});

  listener.calls.clear();
  listener.batches.clear();
  factory->resetVST();  // everything of the VST2 factory removed, then added, in one call each
  EXPECT_EQ(listener.batches, (std::vector<size_t>{2, 2}));
  factory->removeListener(&listener);
}

TEST_F(FactoryTest, PendingMidiDevicesAreTakenOverAtConstruction) {
  class PendingStub : public StubFactory, public PendingEntrySource {
   public:
    std::vector<ZimbleInfo> pendingAdded() override { return added; }
    void clearPendingAdded() override { added.clear(); }
    std::vector<ZimbleInfo> pendingRemoved() override { return removed; }
    void clearPendingRemoved() override { removed.clear(); }
    std::vector<ZimbleInfo> added{record("MidiInput_5", "Late", "MIDI\tLate")};
    std::vector<ZimbleInfo> removed{record("MidiInput_6", "Gone", "MIDI\tGone")};
  };
  auto* midi = new PendingStub();
  midi->records = {record("MidiInput_6", "Gone", "MIDI\tGone")};
  FactoryEnvironment env;
  env.provideFactory = [midi](FactorySlot slot) {
    return ProvidedFactory{slot == FactorySlot::MIDIDevice ? midi : nullptr, nullptr};
  };
  Factory::setEnvironment(env);
  Factory* factory = Factory::instance();
  ZimbleInfo info;
  EXPECT_TRUE(factory->getInfo("MidiInput_5", info));
  EXPECT_FALSE(factory->getInfo("MidiInput_6", info));
  EXPECT_TRUE(midi->added.empty());
  EXPECT_TRUE(midi->removed.empty());
}

TEST_F(FactoryTest, BindingsAreCheckedAgainstTheRow) {
  BuiltinBindings& bindings = BuiltinBindings::instance();
  auto maker = [] { return std::unique_ptr<Generator>(); };
  testenv::CapturedLog log;
  EXPECT_FALSE(bindings.bind("com.korvane.NoRow", "korvane::Gate", {}, maker));
  EXPECT_FALSE(bindings.bind("com.korvane.Gate", "korvane::Trigger", {}, maker));
  EXPECT_FALSE(
      bindings.bind("com.korvane.DelayLine2", "korvane::DelayLine", {makeGeneratorArg(2)}, maker));
  EXPECT_FALSE(bindings.bind("com.korvane.DelayLine2", "korvane::DelayLine",
                             {makeGeneratorArg(true)}, maker));
  EXPECT_NE(log.text().find("com.korvane.DelayLine2 is korvane::DelayLine (int 1), not "
                            "korvane::DelayLine (int 2)"),
            std::string::npos);
  EXPECT_TRUE(
      bindings.bind("com.korvane.DelayLine2", "korvane::DelayLine", {makeGeneratorArg(1)}, maker));
  EXPECT_FALSE(
      bindings.bind("com.korvane.DelayLine2", "korvane::DelayLine", {makeGeneratorArg(1)}, maker));
  EXPECT_TRUE(bindings.isBound("com.korvane.DelayLine2"));
  EXPECT_EQ(bindings.boundCount(), 1u);
  // The class-wide form binds nothing for a class no row names.
  struct Unnamed : StandIn {
    Unnamed() : StandIn("x", "x") {}
  };
  EXPECT_EQ(bindBuiltinClass<Unnamed>(), 0);
}

TEST_F(FactoryTest, LateBindingAddsTheKindAndTellsListeners) {
  Factory* factory = Factory::instance();
  RecordingListener listener;
  factory->addListener(&listener);
  ASSERT_TRUE(bindStandIn("com.korvane.Gate", "Gate"));
  EXPECT_EQ(listener.calls, std::vector<std::string>{"+com.korvane.Gate"});
  Module gate(factory->newInstance(&context, "com.korvane.Gate", ""));
  EXPECT_EQ(gate->getName(), "Gate_0");
  factory->removeListener(&listener);
}

}  // namespace
}  // namespace korvane::regtest
