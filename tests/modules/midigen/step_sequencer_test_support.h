#pragma once
// The step sequencer as the program runs it: made from its catalogue row, placed with a context
// whose sync-source manager ticks it at the start of each cycle, then processed; and a followed
// source whose transport the test writes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "model/dsp_info.h"
#include "model/sync.h"
#include "modules/midigen/midi_step_sequencer.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/midi/midi_file_test_support.h"

namespace korvane::testing {

// The boards' pattern: channel 1 alone plays sequence 0, whose step 0 holds note 60 (velocity
// 100) and step 8 note 62 (velocity 90); 32 steps of a 32nd note at 120 bpm, so a step is 3000
// frames and the pattern 96000 at 48000 Hz. Set as the editor sets it.
inline void setTwoNotePattern(MIDIStepSequencer& seq) {
  seq.setStepValue(0, 0, 60, 100);
  seq.setStepValue(0, 8, 62, 90);
  for (int32_t c = 1; c < 16; ++c) seq.setChannelSequence(c, MIDIStepSequencer::kNoSequence);
  seq.setChannelSequence(0, 0);
  for (const auto& [id, v] : {std::pair<int32_t, double>{MIDIStepSequencer::kBPM, 120.0},
                              std::pair<int32_t, double>{MIDIStepSequencer::kSteps, 32.0}}) {
    Parameter* p = seq.getParameter(id);
    seq.setParameterDouble(p, v);
    seq.fireParameterUpdate(p, true);
  }
}

class SequencerContext : public EventContext {
 public:
  SyncSourceManager* getSyncSourceManager() override { return &sources; }
  SyncSourceManager sources;
};

// A source that moves through a bar of its time signature at its tempo, optionally looping.
class FollowedSource : public SyncSource {
 public:
  // Moves on by the block before this one (not before the first) and hands the record on.
  void advance(const DSPInfo& dsp) {
    TransportInfo& t = getTransportRecord();
    if (moved_ && t.playing != 0) {
      t.ppqPos += t.tempo / 60.0 * dsp.bufferDuration;
      if (t.looping != 0 && t.ppqPos >= t.loopEndPpq)
        t.ppqPos = t.loopStartPpq + (t.ppqPos - t.loopEndPpq);
    }
    moved_ = true;
    const double bar = 4.0 * t.timeSigNumerator / t.timeSigDenominator;
    t.barStartPpq = std::floor(t.ppqPos / bar) * bar;
    notifyListeners();
  }

 private:
  bool moved_ = false;
};

class StepSequencerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    useTemporarySettings();
    if (!BuiltinBindings::instance().isBound(MIDIStepSequencer::kTypeId)) bindStepSequencerKinds();
    std::unique_ptr<Generator> generator =
        BuiltinBindings::instance().makeGenerator(MIDIStepSequencer::kTypeId);
    ASSERT_NE(generator, nullptr);
    seq.reset(dynamic_cast<MIDIStepSequencer*>(generator->create()));
    ASSERT_NE(seq, nullptr);
    seq->setName("Seq");
    ASSERT_TRUE(seq->init(&context, &dsp));
    seq->start();
  }
  void TearDown() override { seq.reset(); }

  // One cycle: the followed source (when any), the manager's tick, then process. Every event
  // keeps the event rule.
  const std::vector<MIDIEvent>& cycle() {
    if (followed != nullptr) followed->advance(dsp);
    context.sources.tick();
    seq->process();
    const std::vector<MIDIEvent>& out = seq->midiOutput(0);
    expectEventRule(out, dsp.bufferSize);
    return out;
  }
  // A parameter edit as the panel reports it.
  void set(int32_t id, double value) {
    Parameter* p = seq->getParameter(id);
    ASSERT_NE(p, nullptr);
    seq->setParameterDouble(p, value);
    seq->fireParameterUpdate(p, true);
  }
  void setBool(int32_t id, bool value) {
    Parameter* p = seq->getParameter(id);
    ASSERT_NE(p, nullptr);
    seq->setParameterBool(p, value);
    seq->fireParameterUpdate(p, true);
  }
  bool paramBool(int32_t id) {
    bool v = false;
    seq->getParameter(id)->getValue(v);
    return v;
  }
  double paramReal(int32_t id) {
    double v = 0.0;
    seq->getParameter(id)->getValue(v);
    return v;
  }
  // A note on (sequence, note) from step `from` held through step `last`.
  void drawNote(int32_t sequence, int32_t note, int32_t from, int32_t last, uint8_t velocity) {
    seq->setStepValue(sequence, from, note, velocity);
    for (int32_t k = from + 1; k <= last; ++k)
      seq->setStepValue(sequence, k, note, k == last ? uint8_t(254) : uint8_t(255));
  }
  // A play list of one entry: `sequence` on `channel` (0-based), none on the others.
  void setOneEntryPlayList(int32_t channel, int32_t sequence, float tempo, int32_t steps) {
    PlayListEntry e = seq->newEntry();
    e.sequences[channel] = sequence;
    e.tempo = tempo;
    e.steps = steps;
    seq->setPlayListEntry(0, e);
    ASSERT_TRUE(seq->setPlayListEnd(1));
  }
  void follow(FollowedSource& source) {
    followed = &source;
    seq->setSyncSource(&source);
    source.addListener(seq.get());
  }
  double quarterNotesPerBlock(double bpm) const { return bpm / 60.0 * dsp.bufferDuration; }

  DSPInfo dsp{44100, 512, 1024, 4, 0, false};
  SequencerContext context;
  FollowedSource* followed = nullptr;
  std::unique_ptr<MIDIStepSequencer> seq;
};

// An event heard at block b.
struct HeardEvent {
  size_t block;
  MIDIEvent event;
};

inline bool isNoteOn(const MIDIEvent& e) { return (e.status & 0xF0) == 0x90 && e.data2 > 0; }
inline bool isNoteOff(const MIDIEvent& e) {
  return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0);
}

}  // namespace korvane::testing
