#pragma once
// A board for the polyphonic module tests: test voices (a note synth with a sound and an
// activity output, and a sink), a serializer that clones them in place of the board file's
// selection writer and reader, a MIDI source feeding the module, and a view of the voice states.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/board_io.h"
#include "engine/poly_group.h"
#include "group_test_support.h"

namespace korvane::testing {

// MIDI input 0 -> output 0 carries the note number while the note sounds, output 1 the
// activity: 1 while held and for `Tail` blocks after the note-off, then `floor`.
class NoteSynth : public TestModule {
 public:
  NoteSynth() : TestModule(Ports{.sampleOut = 2, .midiIn = 1}) {
    tail = insertParameter(
        new Parameter(this, 0, "Tail", 0.0, 1, true, "", 2, 0.0, 100.0, 1.0, kScalingLinear, ""));
    body = [this](TestModule&) { run(); };
  }
  void run() {
    for (const MIDIEvent& e : midiInput(0)) {
      received.push_back(e);
      const bool on = (e.status & 0xF0) == 0x90 && e.data2 != 0;
      const bool off = (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0);
      if (on) {
        note = e.data1;
        held = true;
      } else if (off && e.data1 == note) {
        held = false;
        double t = 0.0;
        tail->getValue(t);
        left = int(t);
      }
    }
    double activity = floor;
    if (held) {
      activity = 1.0;
    } else if (left > 0) {
      activity = 1.0;
      --left;
    }
    fill(0, activity >= 1.0 ? double(note) : 0.0);
    fill(1, activity);
  }
  Parameter* tail;
  double floor = 0.0;
  int note = 0;
  bool held = false;
  int left = 0;
  std::vector<MIDIEvent> received;
};

// Feeds the events of the coming block into its MIDI output.
class NoteSource : public TestModule {
 public:
  NoteSource() : TestModule(Ports{.midiOut = 1}) {
    body = [this](TestModule& m) {
      m.midiOutput(0) = pending;
      pending.clear();
    };
  }
  std::vector<MIDIEvent> pending;
};

// Takes a master voice's document to mean "one more voice like the test builds".
class CloningSerializer : public BoardSerializer {
 public:
  bool saveBoard(ZimbleGroup*, const std::string&, ZimbleContext*, bool, std::string&) override {
    return false;
  }
  bool saveBoardToText(ZimbleGroup*, std::string&, ZimbleContext*, bool, std::string&) override {
    return false;
  }
  ZimbleGroupPtr loadBoard(const std::string&, ZimbleContext*, std::vector<Zimble*>*,
                           std::string&) override {
    return {};
  }
  ZimbleGroupPtr loadBoardText(const std::string&, ZimbleContext*, std::vector<Zimble*>*,
                               const std::string&, std::string&) override {
    return {};
  }
  bool saveSelectionGroup(ZimbleGroup* group, std::string& text, bool, std::string&) override {
    text = "voice " + group->getUID();
    return true;
  }
  bool loadSelection(const std::string&, ZimbleGroup* group, ZimbleContext*, std::vector<Zimble*>*,
                     bool, std::string&) override {
    if (make) {
      if (ZimbleGroup* voice = make()) group->addZimble(voice);
    }
    return true;
  }
  std::function<ZimbleGroup*()> make;
};

inline MIDIEvent on(int note, int velocity = 100, int offset = 0) {
  return MIDIEvent::make(0x90, uint8_t(note), uint8_t(velocity), offset);
}
inline MIDIEvent off(int note, int offset = 0) {
  return MIDIEvent::make(0x80, uint8_t(note), 0, offset);
}
inline MIDIEvent cc(int controller) { return MIDIEvent::make(0xB0, uint8_t(controller), 0, 0); }

class PolyFixture : public GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    previous = setBoardSerializer(&serializer);
    serializer.make = [this] { return buildVoice(); };
    source = &member<NoteSource>(*root);
  }
  void TearDown() override {
    setBoardSerializer(previous);
    GroupFixture::TearDown();
  }

  // A voice: MIDI in -> synth -> outputs 0 (sound) and 1 (activity); a sink on the sound.
  ZimbleGroup* buildVoice() {
    auto* g = new ZimbleGroup(nullptr);
    g->setName("Voice");
    g->init(instance.get(), dsp());
    applyPorts(*g, voicePorts);
    auto* s = new NoteSynth;
    s->init(instance.get(), dsp());
    g->addZimble(s);
    auto* tap = new TestModule(TestModule::Ports{.sampleIn = 1});
    tap->init(instance.get(), dsp());
    g->addZimble(tap);
    g->linkZimbles(ZimbleLink(g->getUID(), 0, s->getUID(), 0), true);
    for (uint32_t i = 0; i < voicePorts.audioOut && i < 2; ++i)
      g->linkZimbles(ZimbleLink(s->getUID(), i, g->getUID(), i), true);
    g->linkZimbles(ZimbleLink(s->getUID(), 0, tap->getUID(), 0), true);
    auto* exported = new VirtualParameter(g, 0, s->tail, "Tail", 1);
    ParameterPool::instance()->registerParameter(exported);
    g->addVirtualParameter(exported);
    synths.push_back(s);
    taps.push_back(tap);
    return g;
  }

  PolyphonicZimble& makePoly(uint64_t polyphony) {
    ZimbleGroup* master = buildVoice();
    poly = new PolyphonicZimble(instance.get(), master, polyphony);
    poly->setName("Poly");
    EXPECT_TRUE(poly->init(instance.get(), dsp()));
    root->addZimble(poly);
    EXPECT_TRUE(root->linkZimbles(cable(*source, 0, *poly, 0), true));
    return *poly;
  }

  // Runs one block with the events; output 0 of the module at its first sample.
  double block(std::vector<MIDIEvent> events = {}) {
    source->pending = std::move(events);
    const double* out = pullOut(*poly, stamp);
    stamp += kGroupBlock;
    return out != nullptr ? out[0] : -1.0;
  }

  // "60H 64R -" per voice: note and H(eld) / R(eleased), "-" idle.
  std::string states() const {
    std::string text;
    for (const VoiceState& s : poly->getVoiceStates()) {
      if (!text.empty()) text += ' ';
      if (s.activity == VoiceState::kIdle) {
        text += '-';
      } else {
        text += (s.note >= 0 ? std::to_string(s.note) : std::string("?")) +
                (s.activity == VoiceState::kHeld ? "H" : "R");
      }
    }
    return text;
  }

  GroupPorts voicePorts{.audioOut = 2, .midiIn = 1};
  CloningSerializer serializer;
  BoardSerializer* previous = nullptr;
  NoteSource* source = nullptr;
  PolyphonicZimble* poly = nullptr;
  std::vector<NoteSynth*> synths;  // master first, then the copies in voice order
  std::vector<TestModule*> taps;
  int64_t stamp = 0;
};

}  // namespace korvane::testing
