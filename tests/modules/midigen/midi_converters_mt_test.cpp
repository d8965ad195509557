// The converters across threads: the value list's lock held by another thread while blocks run
// (processing only tries it and never waits), a list change made on a processing thread handed
// to the GUI thread, the particle panel writing its table while blocks are processed, and
// learning and note velocities in blocks that run while another thread holds the parameter lock.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/parameter_lock.h"
#include "modules/midigen/midi_note_converters.h"
#include "modules/midigen/midi_particle_arpeggiator.h"
#include "modules/midigen/midi_to_value.h"
#include "runtime/processing_thread.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/midigen/midi_converters_test_support.h"

namespace korvane::testing {
namespace {

using List = MIDINoteOnToValueList;

class ConvertersThreadsTest : public ConverterRig {};

TEST_F(ConvertersThreadsTest, ABusyListSkipsTheBlocksNoteOnsAndNeverWaits) {
  auto& m = static_cast<List&>(builtin("com.korvane.MIDINoteOnToValueList1"));
  MIDIFeed& midi = feedInto(m, 0);
  TriggerFeed& trigger = triggerInto(m, 1);
  setAndFireText(m, List::kValuesId, "0.1;0.5;0.9");
  midi.script[0] = {timed(1, 0x90, 60, 100)};
  pullBlock(m);
  ASSERT_EQ(m.position(), 1);

  std::atomic<int> state{0};  // 1 held, 2 release
  std::thread holder([&] {
    m.listLock().lock();
    state = 1;
    while (state.load() != 2) std::this_thread::yield();
    m.listLock().unlock();
  });
  while (state.load() != 1) std::this_thread::yield();
  midi.script[0] = {timed(stamp + 2, 0x90, 60, 100)};
  pullBlock(m);  // returns although the lock is held
  EXPECT_EQ(m.position(), 1);
  EXPECT_DOUBLE_EQ(paramValue(m, List::kModulationId), 0.5);
  midi.script[0].clear();
  trigger.script = {{stamp + 3, 1.0}};
  pullBlock(m);  // the trigger still resets the position, nothing is sent
  EXPECT_EQ(m.position(), 0);
  EXPECT_DOUBLE_EQ(paramValue(m, List::kModulationId), 0.5);
  state = 2;
  holder.join();
  midi.script[0] = {timed(stamp + 2, 0x90, 60, 100)};
  pullBlock(m);
  EXPECT_DOUBLE_EQ(paramValue(m, List::kModulationId), 0.5);
  EXPECT_EQ(m.position(), 1);
}

TEST_F(ConvertersThreadsTest, AListChangedOnAProcessingThreadIsRebuiltOnTheGUIThread) {
  auto& m = static_cast<List&>(builtin("com.korvane.MIDINoteOnToValueList"));
  setAndFireText(m, List::kValuesId, "1;2");
  std::thread processing([&] {
    ProcessingThreadScope scope;
    setAndFireText(m, List::kValuesId, "5;6;7");
  });
  processing.join();
  EXPECT_EQ(m.values(), (std::vector<double>{1, 2}));  // not parsed there
  instance->OnIdle(100.0);                             // the GUI thread's idle applies it
  drainParameterChanges();
  instance->OnIdle(100.0);
  EXPECT_EQ(m.values(), (std::vector<double>{5, 6, 7}));
}

TEST_F(ConvertersThreadsTest, ThePanelWritesItsTableWhileBlocksRun) {
  auto& m = static_cast<MIDIParticleArpegiator&>(builtin("com.korvane.MidiParticleArpegiator"));
  std::atomic<bool> done{false};
  std::thread panel([&] {
    for (int round = 0; round < 2000; ++round)
      for (int n = 0; n < 128; n += 7) m.setNoteVelocity(n, (round + n) % 2 == 0 ? 127 : 0);
    for (int n = 0; n < 128; ++n) m.setNoteVelocity(n, 0);
    done = true;
  });
  std::vector<int> sounding(128, 0);
  auto apply = [&](const std::vector<MIDIEvent>& events) {
    for (const MIDIEvent& e : events) {
      EXPECT_EQ(e.offset, 0);
      sounding[e.data1] = (e.status & 0xF0) == 0x90 ? e.data2 : 0;
    }
  };
  while (!done.load()) apply(pullBlock(m));
  panel.join();
  apply(pullBlock(m));
  for (int n = 0; n < 128; ++n) EXPECT_EQ(sounding[size_t(n)], 0) << n;  // every note closed
}

// Settings changed on the GUI thread while blocks run (and learn changes them from processing):
// the output stays a value between 0 and 1.
TEST(MIDIToValueThreadsTest, SettingsChangeWhileBlocksRun) {
  MIDIBoard board(64, 48000);
  auto& m = board.make<MIDIToValue>();
  std::vector<Timed> script;
  for (int64_t b = 0; b < 400; ++b) {
    script.push_back(timed(b * 64 + 3, uint8_t(0xB0 | (b % 4)), uint8_t(b % 3), uint8_t(b % 128)));
    script.push_back(timed(b * 64 + 9, uint8_t(0x90 | (b % 4)), uint8_t(b % 128), 100));
  }
  board.play(script);
  std::atomic<bool> done{false};
  std::thread gui([&] {
    for (int round = 0; !done.load(); ++round) {
      auto set = [&](int32_t id, double v) {
        Parameter* p = m.getParameter(id);
        m.setParameterDouble(p, v);
        m.fireParameterUpdate(p, true);
      };
      set(MIDIToValue::kSmoothing, 1 + round % 50);
      set(MIDIToValue::kController, round % 3);
      set(MIDIToValue::kChannel, round % 4);
      set(MIDIToValue::kUseNotes, round % 2);
      set(MIDIToValue::kLearn, round % 5 == 0 ? 1 : 0);
      std::this_thread::yield();
    }
  });
  board.run(400);
  done = true;
  gui.join();
  for (double v : board.out()) {
    ASSERT_GE(v, 0.0);
    ASSERT_LE(v, 1.0);
  }
}

double valueOf(Parameter* p) {
  double v = -1.0;
  p->getValue(v);
  return v;
}

// Learning in a block that runs while another thread (an edit on the GUI thread) holds the
// parameter lock: the learnt settings reach their parameters through the hand-off, "Learn" goes
// off, the learnt message moves the output in its own block, and the output stays on the learnt
// stream after the GUI's idle replayed the changes.
TEST(MIDIToValueThreadsTest, LearnsWhileAnotherThreadHoldsTheParameterLock) {
  struct Case {
    const char* what;
    bool notesBefore;
    Timed learnt, next;  // in the busy block, then in the block after the idle
    bool notes;
    double controller, channel;
  };
  const Case cases[] = {
      {"a controller, leaving note mode", true, timed(3, 0xB3, 74, 127), timed(64, 0xB3, 74, 100),
       false, 74.0, 3.0},
      {"notes", false, timed(3, 0x99, 50, 90), timed(64, 0x99, 100, 90), true, 0.0, 9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MIDIBoard board(64, 48000);
    auto& m = board.make<MIDIToValue>();
    auto param = [&](int32_t id) { return m.getParameter(id); };
    for (auto [id, v] : {std::pair{MIDIToValue::kSmoothing, 1.0},
                         {MIDIToValue::kUseNotes, c.notesBefore ? 1.0 : 0.0},
                         {MIDIToValue::kLearn, 1.0}}) {
      m.setParameterDouble(param(id), v);
      m.fireParameterUpdate(param(id), true);
    }
    Parameter* controller = param(MIDIToValue::kController);
    Parameter* channel = param(MIDIToValue::kChannel);
    Parameter* useNotes = param(MIDIToValue::kUseNotes);
    Parameter* learn = param(MIDIToValue::kLearn);
    board.play({c.learnt, c.next});
    onProcessingThreadWhileParameterLockBusy([&] { board.run(1); });
    EXPECT_GT(board.out().back(), 0.0) << "the learnt message did not move the output";
    drainParameterChanges();  // the GUI's idle
    board.run(3);
    EXPECT_EQ(valueOf(useNotes), c.notes ? 1.0 : 0.0);
    EXPECT_EQ(valueOf(controller), c.controller);
    EXPECT_EQ(valueOf(channel), c.channel);
    EXPECT_EQ(valueOf(learn), 0.0);
    EXPECT_FALSE(m.learning());
    EXPECT_EQ(m.noteMode(), c.notes);
    EXPECT_EQ(m.controller(), uint32_t(c.controller));
    EXPECT_EQ(m.channel(), uint32_t(c.channel));
    EXPECT_GT(board.out().back(), 0.5) << "the output left the learnt stream";
  }
}

// Note-ons and note-offs (with "Reset to 0 on Note Off Message") in a block that runs while
// another thread holds the parameter lock reach the note's parameter and the parameter linked to
// it: a lost reset would leave the linked value stuck at the velocity.
TEST(MIDINoteVelocityThreadsTest, NotesReachTheirParametersAndLinksWhileTheLockIsBusy) {
  MIDIBoard board;
  MIDICPToParam follower;
  ASSERT_TRUE(follower.init(&board.context, board.dsp.get()));
  auto& m = board.make<MIDINoteVelocityToParams>(true);
  setAndFire(m, MIDINoteVelocityToParams::kResetId, true);
  Parameter* released = m.getParameter(61);  // note 60
  Parameter* pressed = m.getParameter(65);   // note 64
  Parameter* releasedLink = follower.getParameter(0);
  m.addLink(61, releasedLink);
  MIDICPToParam pressedFollower;
  ASSERT_TRUE(pressedFollower.init(&board.context, board.dsp.get()));
  Parameter* pressedLink = pressedFollower.getParameter(0);
  m.addLink(65, pressedLink);
  board.play({timed(0, 0x90, 60, 127), timed(16, 0x80, 60, 64), timed(17, 0x91, 64, 127)});
  board.run(1);
  ASSERT_EQ(valueOf(releasedLink), 127.0);
  onProcessingThreadWhileParameterLockBusy([&] { board.run(1); });
  drainParameterChanges();  // the GUI's idle
  EXPECT_EQ(valueOf(released), 0.0);
  EXPECT_EQ(valueOf(releasedLink), 0.0);
  EXPECT_EQ(valueOf(pressed), 1.0);
  EXPECT_EQ(valueOf(pressedLink), 127.0);
  m.removeLink(61, releasedLink);
  m.removeLink(65, pressedLink);
}

}  // namespace
}  // namespace korvane::testing
