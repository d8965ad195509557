#pragma once
// Boards for the polyphony and DSP adapter command tests: the board command
// fixture (real instance, real board reader and writer, a Scene, an undo
// history) with the board files' serializer installed, so polyphonic modules
// copy their voices for real, and a catalogue that also knows a voice synth.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "board/board_dialogs.h"
#include "board/commands/dsp_adapt_commands.h"
#include "board/commands/polyphony_commands.h"
#include "board/scene_fill.h"
#include "engine/board_io.h"
#include "engine/dsp_adapter.h"
#include "engine/poly_group.h"
#include "files/board_io_binding.h"
#include "support/board_test_instance.h"
#include "tests/engine/poly_test_support.h"
#include "tests/support/plugin_factory.h"

namespace korvane::boardtest {

inline constexpr char kVoiceSynthType[] = "com.korvane.test.VoiceSynth";

// MIDI in -> output 0 the held note's number, output 1 its activity.
class VoiceSynth : public korvane::testing::NoteSynth {
 public:
  VoiceSynth() { setTypeId(kVoiceSynthType); }
  void start() override { ++starts; }
  int starts = 0;
};

// The gain of the group tests, which can run one value at a time.
class OneValueGain : public korvane::testing::GainModule {
 public:
  explicit OneValueGain(double gain) : GainModule(gain) { setFlags(getFlags() | kFlagCombined); }
};

class VoiceFactory : public filetest::KnobFactory {
 public:
  void getInfos(std::vector<ZimbleInfo>& out) override {
    KnobFactory::getInfos(out);
    out.push_back(ZimbleInfo(kVoiceSynthType, "Voice Synth", "Test\t", "", 0));
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    if (typeId != kVoiceSynthType) return KnobFactory::newInstance(context, typeId);
    auto* synth = new VoiceSynth;
    synth->setContext(context);
    return synth;
  }
};

// Answers the polyphony dialog and counts the questions.
class FakeDialogs : public BoardDialogs {
 public:
  GroupPropertiesChoice askGroupProperties(wxWindow*, ZimbleGroup*) override { return {}; }
  PolyphonyChoice askPolyphony(wxWindow*, Zimble* module) override {
    asked.push_back(module);
    return answer;
  }
  int chooseMIDIDevice(wxWindow*, const std::vector<std::string>&) override { return -1; }
  void learnParameter(wxWindow*, Parameter*, MIDIParamsSource*) override {}
  void editExportedParameters(wxWindow*, ZimbleGroup*) override {}

  PolyphonyChoice answer;
  std::vector<Zimble*> asked;
};

class AdapterCommandTest : public BoardCommandTest {
 protected:
  void SetUp() override {
    BoardCommandTest::SetUp();
    testenv::usePluginFactory<VoiceFactory>();
    previousSerializer = setBoardSerializer(installBoardFileSerializer());
    setBoardDialogs(&dialogs);
  }
  void TearDown() override {
    setBoardDialogs(nullptr);
    BoardCommandTest::TearDown();
    setBoardSerializer(previousSerializer);
    setAdapterFactory(nullptr);
  }

  // A group a polyphonic module takes: MIDI in 0 -> synth -> audio outputs 0 (sound) and 1
  // (activity); its body on the Scene at (x, y).
  ZimbleGroup& voiceGroup(const std::string& name, float x = 0.0f, float y = 0.0f) {
    ZimbleGroup& g = group(*root, {.audioOut = 2, .midiIn = 1}, name);
    auto* synth = static_cast<VoiceSynth*>(
        Factory::instance()->newInstance(instance.get(), kVoiceSynthType, ""));
    EXPECT_NE(synth, nullptr);
    synth->setName(name + " synth");
    EXPECT_TRUE(synth->init(instance.get(), g.getDSPInfo()));
    g.addZimble(synth);
    const std::string gid = g.getUID(), sid = synth->getUID();
    EXPECT_TRUE(g.linkZimbles(ZimbleLink(gid, 0, sid, 0), true));
    EXPECT_TRUE(g.linkZimbles(ZimbleLink(sid, 0, gid, 0), true));
    EXPECT_TRUE(g.linkZimbles(ZimbleLink(sid, 1, gid, 1), true));
    // The synth's "Tail" exported by the group as its parameter 0.
    auto* exported = new VirtualParameter(&g, 0, synth->tail, "Tail", 1);
    ParameterPool::instance()->registerParameter(exported);
    g.addVirtualParameter(exported);
    show(g, x, y);
    return g;
  }
  // A group with audio and MIDI on both sides: in 0 audio -> gain -> out 0, MIDI in -> out 1.
  ZimbleGroup& audioGroup(const std::string& name, float x = 0.0f, float y = 0.0f) {
    ZimbleGroup& g = group(*root, {.audioIn = 1, .audioOut = 1, .midiIn = 1, .midiOut = 1}, name);
    auto& gain = member<OneValueGain>(g, 0.5);
    gain.setName(name + " gain");
    const std::string gid = g.getUID(), mid = gain.getUID();
    EXPECT_TRUE(g.linkZimbles(ZimbleLink(gid, 0, mid, 0), true));
    EXPECT_TRUE(g.linkZimbles(ZimbleLink(mid, 0, gid, 0), true));
    EXPECT_TRUE(g.linkZimbles(ZimbleLink(gid, 1, gid, 1), true));
    show(g, x, y);
    return g;
  }
  void show(Zimble& module, float x, float y) {
    module.setViewRect(0, WindowRect{x, y, 0.0f, 0.0f});
    Scene::createBodies(&scene(), &module, 120.7, 40.2, BoardPoint{x, y});
  }
  bool link(const ZimbleLink& l) {
    if (!root->linkZimbles(l, true)) return false;
    return addCableToScene(&scene(), l) != nullptr;
  }

  Body* onlyBodyOf(Zimble* module) {
    std::vector<Body*> bodies;
    scene().bodiesOf(module, bodies);
    return bodies.size() == 1 ? bodies[0] : nullptr;
  }
  template <class T>
  std::vector<T*> membersOfKind() {
    std::vector<T*> out;
    for (const auto& [uid, m] : root->getChildren())
      if (auto* t = dynamic_cast<T*>(m)) out.push_back(t);
    return out;
  }
  // The Scene shows one cable per link of the board and nothing else.
  void expectCablesMatchLinks() {
    EXPECT_EQ(cablesOnScene(), root->getLinks().size());
    for (const ZimbleLink& l : root->getLinks())
      EXPECT_NE(scene().findCable(l), nullptr) << l.producerId << ":" << l.producerChannel << " -> "
                                               << l.listenerId << ":" << l.listenerChannel;
  }
  std::vector<ZimbleLink> sortedLinks() {
    std::vector<ZimbleLink> links = root->getLinks();
    std::sort(links.begin(), links.end(), [](const ZimbleLink& a, const ZimbleLink& b) {
      return std::tie(a.producerId, a.producerChannel, a.listenerId, a.listenerChannel) <
             std::tie(b.producerId, b.producerChannel, b.listenerId, b.listenerChannel);
    });
    return links;
  }

  FakeDialogs dialogs;
  BoardSerializer* previousSerializer = nullptr;
};

}  // namespace korvane::boardtest
