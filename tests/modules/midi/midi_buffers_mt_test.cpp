// The MIDI buffers' Clear Buffer carried out by a block that runs while another thread holds
// the parameter lock: the buffer empties, and the button goes off once the lock is free.

#include <gtest/gtest.h>

#include "model/parameter_lock.h"
#include "modules/midi/midi_buffers.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/audio/generators_support.h"
#include "tests/modules/midi/midi_time_test_support.h"

namespace korvane {
namespace {

template <class Buffer>
void expectClearGoesOffWhileTheLockIsBusy(const char* name) {
  SCOPED_TRACE(name);
  testing::SwitchRig rig(256, 48000);
  auto& m = rig.add<Buffer>();
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  testing::setReal(m, m.ids().mode, 1);  // Capture
  rig.events[0][0] = {testing::timeRigNote(0x90, 60, 100, 10)};
  rig.run(m);
  ASSERT_EQ(m.storedEvents(), 1u);

  testing::setReal(m, m.ids().clear, 1);  // pressed on the GUI thread
  testing::onProcessingThreadWhileParameterLockBusy([&] { rig.run(m); });
  drainParameterChanges();  // the GUI's idle

  EXPECT_EQ(m.storedEvents(), 0u);
  bool clearOn = true;
  m.getParameter(m.ids().clear)->getValue(clearOn);
  EXPECT_FALSE(clearOn) << "Clear Buffer stayed on after the clear";
}

TEST(MIDIBufferThreadsTest, ClearBufferGoesOffWhileAnotherThreadHoldsTheParameterLock) {
  expectClearGoesOffWhileTheLockIsBusy<MIDIBuffer>("MIDI Buffer");
  expectClearGoesOffWhileTheLockIsBusy<MIDISyncedBuffer>("MIDI Synced Buffer");
}

}  // namespace
}  // namespace korvane
