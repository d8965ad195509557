// The polyphonic module on a board: voices copied from a master group through a serializer that
// clones test voices, notes routed, stolen, protected, retriggered and freed, the voices' sum on
// the outputs, and parameters of the master reaching every copy.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "poly_test_support.h"

namespace korvane::testing {
namespace {

using PolyGroupTest = PolyFixture;

TEST_F(PolyGroupTest, VoicesAndPortsFollowThePolyphony) {
  PolyphonicZimble& p = makePoly(4);
  EXPECT_EQ(p.voiceGroupCount(), 5u);
  EXPECT_EQ(p.getVoiceStates().size(), 5u);
  EXPECT_EQ(p.getTypeId(), "com.korvane.PolyphonicZimble");
  EXPECT_EQ(p.portCount(kSideOutput, PortKind::Sample), 1u);
  EXPECT_EQ(p.portCount(kSideInput, PortKind::MIDI), 1u);
  EXPECT_TRUE(p.getVoice(0)->isPolyOwned());
  EXPECT_EQ(p.getVoice(0)->getPolyOwnerUID(), p.getUID());
  EXPECT_EQ(p.getFreeVoices(), (std::vector<int>{0, 1, 2, 3, 4}));
  // Copies start with their sinks passed through; lowering removes the last copies first.
  EXPECT_EQ(taps[1]->getMode(), kModeBypass);
  ZimbleGroup* second = p.getVoice(1);
  p.setPolyphony(2);
  EXPECT_EQ(p.voiceGroupCount(), 3u);
  EXPECT_EQ(p.getVoice(1), second);
  EXPECT_EQ(p.getVoiceCount(), 3u);
  p.setPolyphony(5);
  EXPECT_EQ(p.voiceGroupCount(), 6u);
  EXPECT_EQ(p.getVoiceStates().size(), 6u);

  p.setName("Pads");
  EXPECT_EQ(p.getVoice(0)->getName(), "Pads");
  ZimbleGroup* master = p.releaseMasterVoice();
  EXPECT_EQ(p.voiceGroupCount(), 0u);
  EXPECT_FALSE(master->isPolyOwned());
  EXPECT_EQ(block({on(60)}), 0.0);  // no voices: nothing happens
  delete master;
}

TEST_F(PolyGroupTest, CopiesFollowTheMastersParameters) {
  ZimbleGroup* master = nullptr;
  {
    PolyphonicZimble& p = makePoly(1);
    master = p.getVoice(0);
    Parameter* tail = p.getParameter(0);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->getSource(), master);
    master->setParameterDouble(tail, 3.0);
    master->fireParameterUpdate(tail, true);
  }
  for (size_t i : {0u, 1u}) {
    double value = 0.0;
    synths[i]->tail->getValue(value);
    EXPECT_DOUBLE_EQ(value, 3.0) << "voice " << i;
  }
  // Raised later, a new copy starts at the master's current value.
  poly->setPolyphony(3);
  double value = 0.0;
  synths.back()->tail->getValue(value);
  EXPECT_DOUBLE_EQ(value, 3.0);
  // The built-ins stay the module's own, and the links to the copies are not the module's links.
  EXPECT_EQ(poly->getParameter(kParamMode)->getSource(), static_cast<ParameterSource*>(poly));
  std::vector<ParameterLink> links;
  poly->getLinks(links);
  for (const ParameterLink& l : links)
    for (size_t i = 1; i < poly->voiceGroupCount(); ++i)
      EXPECT_NE(l.follower->getSource(), static_cast<ParameterSource*>(poly->getVoice(i)));
  // Copies are not linked for Randomize, Mutate and Open UI.
  for (int32_t id : {kParamRandomize, kParamMutate, kParamOpenUI}) {
    std::vector<ParameterLink> of;
    master->getLinksOf(id, of);
    for (const ParameterLink& l : of)
      EXPECT_NE(l.follower->getSource(), static_cast<ParameterSource*>(poly->getVoice(1)));
  }
}

struct Step {
  std::vector<MIDIEvent> events;
  std::string expect;  // states() after the block
};
struct Sequence {
  const char* name;
  uint64_t polyphony;
  int32_t protection;
  int32_t priority;
  std::vector<Step> steps;
};

TEST_F(PolyGroupTest, NoteSequences) {
  const std::vector<Sequence> table = {
      // A and B take voices 2 and 1; C steals the unprotected one (B) and plays on voice 0;
      // D finds no free voice while B still sounds; B ends after four quiet blocks.
      // With the defaults "lowest" protects A and "quietest" picks the first of equals.
      {"steal the unprotected",
       2,
       kProtectLowest,
       kStealQuietest,
       {{{on(60)}, "- - 60H"},
        {{on(64)}, "- 64H 60H"},
        {{on(67)}, "67H 64R 60H"},
        {{on(69)}, "67H 64R 60H"},
        {{}, "67H 64R 60H"},
        {{}, "67H - 60H"},
        {{on(69)}, "67R 69H 60H"}}},  // one free voice again: 67 is stolen
      {"only held voice protected",
       1,
       kProtectLowest,
       kStealQuietest,
       {{{on(60)}, "- 60H"}, {{on(64)}, "- 60H"}}},
      {"no protection steals",
       1,
       kProtectNone,
       kStealQuietest,
       {{{on(60)}, "- 60H"}, {{on(64)}, "64H 60R"}}},
      {"protect all",
       2,
       kProtectAll,
       kStealArbitrary,
       {{{on(60), on(64)}, "- 64H 60H"}, {{on(67)}, "- 64H 60H"}}},
      {"velocity 0 ends a note",
       2,
       kProtectLowest,
       kStealQuietest,
       {{{on(60)}, "- - 60H"}, {{on(60, 0)}, "- - 60R"}}},
      {"same note goes back to its voice",
       2,
       kProtectLowest,
       kStealQuietest,
       {{{on(60)}, "- - 60H"}, {{off(60)}, "- - 60R"}, {{on(60)}, "- - 60H"}}},
      {"all sound off",
       3,
       kProtectLowest,
       kStealQuietest,
       {{{on(60), on(64)}, "- - 64H 60H"}, {{cc(123)}, "- - 64R 60R"}}},
      {"oldest",
       2,
       kProtectNone,
       kStealOldest,
       {{{on(60)}, "- - 60H"}, {{on(72, 50)}, "- 72H 60H"}, {{on(70)}, "70H 72H 60R"}}},
      {"newest",
       2,
       kProtectNone,
       kStealNewest,
       {{{on(60)}, "- - 60H"}, {{on(72, 50)}, "- 72H 60H"}, {{on(70)}, "70H 72R 60H"}}},
      {"closest",
       2,
       kProtectNone,
       kStealClosest,
       {{{on(60)}, "- - 60H"}, {{on(72)}, "- 72H 60H"}, {{on(70)}, "70H 72R 60H"}}},
      {"quietest",
       2,
       kProtectNone,
       kStealQuietest,
       {{{on(72, 50)}, "- - 72H"}, {{on(60)}, "- 60H 72H"}, {{on(70)}, "70H 60H 72R"}}},
      {"arbitrary takes the first",
       2,
       kProtectNone,
       kStealArbitrary,
       {{{on(72)}, "- - 72H"}, {{on(60)}, "- 60H 72H"}, {{on(70)}, "70H 60R 72H"}}},
      {"highest protected",
       2,
       kProtectHighest,
       kStealArbitrary,
       {{{on(60)}, "- - 60H"}, {{on(72)}, "- 72H 60H"}, {{on(70)}, "70H 72H 60R"}}},
      {"system and data bytes reach no voice",
       2,
       kProtectLowest,
       kStealQuietest,
       {{{MIDIEvent::make(0xF8, 60, 100, 0), MIDIEvent::make(0x40, 60, 100, 0)}, "- - -"}}},
  };
  for (const Sequence& row : table) {
    SCOPED_TRACE(row.name);
    if (poly != nullptr) {
      root->unlinkAllOf(poly->getUID(), true);
      delete root->removeZimble(poly->getUID(), true, true, false);
      synths.clear();
      taps.clear();
    }
    PolyphonicZimble& p = makePoly(row.polyphony);
    p.setNoteProtection(row.protection);
    p.setStealingPriority(row.priority);
    for (size_t i = 0; i < row.steps.size(); ++i) {
      block(row.steps[i].events);
      EXPECT_EQ(states(), row.steps[i].expect) << "after block " << i;
    }
  }
}

TEST_F(PolyGroupTest, VoicesAreSummedAndTheStolenGetsANoteOff) {
  PolyphonicZimble& p = makePoly(2);
  p.setNoteProtection(kProtectNone);
  EXPECT_DOUBLE_EQ(block({on(60), on(64, 100, 10)}), 124.0);
  // Equally loud: the first candidate (64 on voice 1) is stolen at the new note's offset.
  EXPECT_DOUBLE_EQ(block({on(67, 100, 5)}), 67.0 + 60.0);
  ASSERT_FALSE(synths[1]->received.empty());
  const MIDIEvent& stolen = synths[1]->received.back();
  EXPECT_EQ(stolen.status, 0x80);
  EXPECT_EQ(stolen.data1, 64);
  EXPECT_EQ(stolen.offset, 5);
  // Sinks follow the voices: processing while sounding, passed through when freed.
  EXPECT_EQ(taps[0]->getMode(), kModeProcessing);
  for (int i = 0; i < 4; ++i) block();
  EXPECT_EQ(states(), "67H - 60H");
  EXPECT_EQ(taps[1]->getMode(), kModeBypass);
}

TEST_F(PolyGroupTest, PitchBendAndProgramAreReplayedAheadOfANewNote) {
  makePoly(2);
  block({MIDIEvent::make(0xE0, 0, 80, 3), MIDIEvent::make(0xC0, 7, 0, 4)});
  block({on(60, 100, 20)});
  const std::vector<MIDIEvent>& got = synths[2]->received;
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].status, 0xE0);
  EXPECT_EQ(got[1].status, 0xC0);
  EXPECT_EQ(got[2].status, 0x90);
  for (const MIDIEvent& e : got) EXPECT_EQ(e.offset, 20);
}

// A released voice ends when its activity output stays below 1e-6 for four blocks in a row.
TEST_F(PolyGroupTest, ReleasedVoiceEndsAfterFourQuietBlocks) {
  struct Row {
    double floor;
    int tail;
    int blocksUntilFree;  // after the note-off block; -1: never
  } rows[] = {{0.0, 0, 3}, {1e-9, 0, 3}, {1e-3, 0, -1}, {0.0, 2, 5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.floor);
    if (poly != nullptr) {
      root->unlinkAllOf(poly->getUID(), true);
      delete root->removeZimble(poly->getUID(), true, true, false);
      synths.clear();
      taps.clear();
    }
    makePoly(1);
    for (NoteSynth* s : synths) {
      s->floor = row.floor;
      s->tail->setValue(double(row.tail));
    }
    block({on(60)});
    block({off(60)});
    int freedAfter = -1;
    for (int i = 0; i < 10 && freedAfter < 0; ++i) {
      if (poly->getVoiceStates()[1].activity == VoiceState::kIdle) freedAfter = i;
      if (freedAfter < 0) block();
    }
    EXPECT_EQ(freedAfter, row.blocksUntilFree);
  }
}

TEST_F(PolyGroupTest, MonoRetriggerRunsVoiceZeroAndSwitchesItsSinksBackOn) {
  PolyphonicZimble& p = makePoly(1);
  p.setRetrigger(true);
  EXPECT_DOUBLE_EQ(block({on(60)}), 60.0);
  EXPECT_EQ(states(), "?R -");
  EXPECT_DOUBLE_EQ(block({on(62)}), 62.0);  // retriggered on the same voice
  block({off(62)});
  for (int i = 0; i < 4; ++i) block();
  EXPECT_EQ(states(), "- -");
  EXPECT_EQ(taps[0]->getMode(), kModeBypass);
  EXPECT_DOUBLE_EQ(block({on(64)}), 64.0);
  EXPECT_EQ(taps[0]->getMode(), kModeProcessing);
  EXPECT_EQ(p.getFreeVoices().size(), 2u);  // untouched in this mode
}

TEST_F(PolyGroupTest, GroupWithoutActivityOutputEndsReleasedVoicesAtOnce) {
  voicePorts = {.audioOut = 1, .midiIn = 1};
  testenv::CapturedLog log;
  PolyphonicZimble& p = makePoly(2);
  EXPECT_NE(log.text().find("Group to polyphonise is wrong!"), std::string::npos);
  EXPECT_EQ(p.portCount(kSideOutput, PortKind::Sample), 1u);
  EXPECT_DOUBLE_EQ(block({on(60)}), 60.0);
  block({off(60)});
  EXPECT_EQ(states(), "- - -");
}

TEST_F(PolyGroupTest, FailedCopiesLeaveOnlyTheMaster) {
  serializer.make = [] { return nullptr; };  // an empty selection: no child to take out
  testenv::CapturedLog log;
  PolyphonicZimble& p = makePoly(3);
  EXPECT_EQ(p.voiceGroupCount(), 1u);
  EXPECT_EQ(p.getPolyphony(), 0u);
  EXPECT_NE(log.text().find("E:"), std::string::npos);
  block({on(60)});  // one voice, one free entry, nothing to steal: dropped
  EXPECT_EQ(states(), "-");
}

TEST_F(PolyGroupTest, FurtherMIDIAndDiscreteInputsAreHandedToEveryVoice) {
  voicePorts = {.audioOut = 3, .midiIn = 2, .discreteIn = 1};
  PolyphonicZimble& p = makePoly(2);
  EXPECT_EQ(p.portCount(kSideInput, PortKind::MIDI), 2u);
  EXPECT_EQ(p.portCount(kSideInput, PortKind::Discrete), 1u);
  EXPECT_EQ(p.portCount(kSideOutput, PortKind::Sample), 2u);
  EXPECT_DOUBLE_EQ(block({on(60), on(62)}), 122.0);
  block({off(60)});
  EXPECT_EQ(states(), "- 62H 60R");
}

TEST(PolySettingsText, BoardFileTextsReadBackAndUnknownReadsAsZero) {
  for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(parseNoteProtection(noteProtectionText(v)), v);
  for (int32_t v = 0; v < 5; ++v) EXPECT_EQ(parseStealingPriority(stealingPriorityText(v)), v);
  EXPECT_EQ(parseNoteProtection("highest"), kProtectHighest);
  EXPECT_EQ(parseStealingPriority("closest"), kStealClosest);
  EXPECT_EQ(parseNoteProtection(""), kProtectNone);
  EXPECT_EQ(parseStealingPriority("loudest"), kStealArbitrary);
}

}  // namespace
}  // namespace korvane::testing
