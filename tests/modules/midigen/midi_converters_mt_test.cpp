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

}  // namespace
}  // namespace korvane::testing
