// The converters across threads: the value list's lock held by another thread while blocks run
// (processing only tries it and never waits), a list change made on a processing thread handed
// to the GUI thread, and the particle panel writing its table while blocks are processed.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/parameter_lock.h"
#include "modules/midigen/midi_note_converters.h"
#include "modules/midigen/midi_particle_arpeggiator.h"
#include "modules/midigen/midi_to_value.h"
#include "runtime/processing_thread.h"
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

}  // namespace
}  // namespace korvane::testing
