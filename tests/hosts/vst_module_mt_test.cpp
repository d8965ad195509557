// VST 2.x plug-in modules under threads: a plug-in sending MIDI from a thread of its own while
// the board renders, parameters set from a GUI and an OSC thread during a render, a parameter
// the plug-in moves from its processing thread while the parameter lock is busy, and reports
// given from two threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/parameter_lock.h"
#include "model/parameter_pool.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "widgets/contained_gui.h"

namespace korvane::testing {
namespace {

class VSTModuleThreads : public VSTModuleFixture {};

TEST_F(VSTModuleThreads, MIDIFromAPluginThreadReachesTheOutputsWithOffsetsInsideTheBlock) {
  ZimbleVST* vst = place("module_synth", kModuleSynthId, 0, 2);
  auto start = fixtureFunction<void (*)(vst2::AEffect*)>(moduleFixture("module_synth"),
                                                         "fixtureStartSender");
  auto stop = fixtureFunction<void (*)()>(moduleFixture("module_synth"), "fixtureStopSender");
  ASSERT_TRUE(start && stop);
  auto& rec = member<MIDIRecorder>(*root, 2u, 1u);
  const int midiOut = vst->findPortNumber(PortKind::MIDI, 0, false, 0);
  const int midiIn = rec.findPortNumber(PortKind::MIDI, 0, true, 0);
  root->linkZimbles(cable(*vst, uint32_t(midiOut), rec, uint32_t(midiIn)), true);
  auto sent = fixtureFunction<int (*)()>(moduleFixture("module_synth"), "fixtureNotesSent");
  ASSERT_TRUE(sent);
  start(vst->getEffect());
  // The render starts once the sender's thread has given the host a note: the module holds it
  // for the first block. (A second render would also pass on the notes-off that the host sends
  // after a stop, which the synth echoes like any input.)
  ASSERT_TRUE(testenv::eventually([&] { return sent() > 0; }));
  renderMIDI(rec, 200);
  stop();
  std::lock_guard<std::mutex> lock(rec.mutex);
  ASSERT_FALSE(rec.midi.empty());
  for (const auto& [port, e] : rec.midi) {
    EXPECT_EQ(port, 0u);
    EXPECT_EQ(e.status, 0x90);
    EXPECT_GE(e.data1, 60);
    EXPECT_LT(e.data1, 72);
    EXPECT_GE(e.offset, 0);
    EXPECT_LT(e.offset, int32_t(kGroupBlock));
  }
}

TEST_F(VSTModuleThreads, ParametersSetFromGUIAndOSCThreadsDuringARenderReachThePlugin) {
  ZimbleVST* vst = place("module_gain", kModuleGainId, 2, 2);
  auto& rec = member<Recorder>(*root, 2u);
  for (uint32_t ch = 0; ch < 2; ++ch) root->linkZimbles(cable(*vst, ch, rec, ch), true);
  std::atomic<bool> done{false};
  std::thread osc([&] {
    for (int i = 0; !done.load(); ++i) {
      Parameter* p = vst->getParameter(0);
      vst->setParameterDouble(p, 0.001 * (i % 1000));
      vst->fireParameterUpdateFrom(p);
    }
  });
  rec.limit = 300;
  instance->addPostClockListener(&rec);
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  for (int i = 0; i < 2000; ++i) setValue(*vst, 0, 0.5);
  EXPECT_TRUE(testenv::eventually([&] {
    std::lock_guard<std::mutex> lock(rec.mutex);
    return rec.blocks.size() >= 300;
  }));
  done = true;
  osc.join();
  EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
  instance->removePostClockListener(&rec);
  setValue(*vst, 0, 0.25);
  EXPECT_FLOAT_EQ(vst->getPluginParameter(0), 0.25f);
}

// The plug-in moves its parameter from inside its process call while another thread (an edit on
// the GUI) holds the parameter lock: by the next idle tick the module's parameter, its linked
// follower and the MIDI learn of the window have the move, and the board is marked changed.
TEST_F(VSTModuleThreads, AMoveFromTheProcessingThreadWhileTheParameterLockIsBusyIsKept) {
  ZimbleVST* vst = place("module_gain", kModuleGainId, 2, 2);
  ZimbleVST* other = place("module_gain", kModuleGainId, 2, 2);
  other->setName("follower");
  auto automate = fixtureFunction<void (*)(vst2::AEffect*, vst2::VstInt32, float)>(
      moduleFixture("module_gain"), "fixtureAutomate");
  ASSERT_NE(automate, nullptr);
  Parameter* gain = vst->getParameter(0);
  Parameter* follower = other->getParameter(0);
  ASSERT_TRUE(ParameterPool::instance()->link(gain, follower, nullptr, true));
  struct Learn : ParameterUpdateCallback {
    Parameter* touched = nullptr;
    void parameterTouched(Parameter* parameter) override { touched = parameter; }
  } learn;
  vst->setParameterUpdateCallback(&learn);
  instance->modifiedFlag.store(0);

  onProcessingThreadWhileParameterLockBusy([&] { automate(vst->getEffect(), 0, 0.125f); });
  drainParameterChanges();
  vst->onGuiIdle(30.0);

  double value = 0.0;
  ASSERT_TRUE(gain->getValue(value));
  EXPECT_DOUBLE_EQ(value, 0.125);
  ASSERT_TRUE(follower->getValue(value));
  EXPECT_DOUBLE_EQ(value, 0.125);
  EXPECT_FLOAT_EQ(other->getPluginParameter(0), 0.125f);
  EXPECT_EQ(learn.touched, gain);
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
  vst->setParameterUpdateCallback(nullptr);
}

TEST_F(VSTModuleThreads, AReportGivenFromTwoThreadsAtOnceIsLoggedOnce) {
  ZimbleVST* vst = place("module_gain", kModuleGainId, 2, 2);
  std::string log;
  {
    testenv::CapturedLog captured;
    std::thread other([&] {
      for (int i = 0; i < 200; ++i) vst->reportOnce("said something " + std::to_string(i), false);
    });
    for (int i = 0; i < 200; ++i) vst->reportOnce("said something " + std::to_string(i), false);
    other.join();
    log = captured.text();
  }
  for (int i : {0, 99, 199}) {
    const std::string line = "said something " + std::to_string(i) + "\n";
    EXPECT_EQ(log.find(line), log.rfind(line)) << i;
    EXPECT_NE(log.find(line), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace korvane::testing
