// A controller learned from a real JACK MIDI port while the board plays on its timer: the GUI
// thread holding "PPMutex" never stops the cycle that takes the controllers in, and once the
// lock is free the learned parameter follows the last value the peer sent.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/midi_device.h"
#include "model/parameter_lock.h"
#include "model/parameter_pool.h"
#include "registry/factory.h"
#include "tests/devices/jack_midi_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

using testenv::eventually;

class MIDILearnJackTest : public EngineFixture {
 protected:
  static void SetUpTestSuite() { jack.start(); }
  static void TearDownTestSuite() { jack.stop(); }
  void SetUp() override {
    if (!jack.up()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK MIDI to test";
    EngineFixture::SetUp();
    DeviceManager::setTimerClock(nullptr);  // cycles at the real block rate
    start(256);
    root = &add<TestRoot>();
    instance->setRootModule(root);
    drainParameterChanges();
    ASSERT_TRUE(peer.start());
    ASSERT_EQ(peer.ask("midi open"), "ok");
    watch = std::make_unique<JackServerWatch>();
    ASSERT_TRUE(watch->open()) << "no client to watch the server's cycles";
    useJackMIDIWithKnobs();
  }
  void TearDown() override {
    if (!jack.up()) return;
    MIDIDriverFactory::instance()->setListener(nullptr);
    EngineFixture::TearDown();
    Factory::destroy();
    Factory::setEnvironment({});
    watch.reset();
    peer.stop();
  }
  // A module of the catalogue on the board, as the palette makes one.
  template <class M>
  M* create(const std::string& typeId) {
    M* m = newFromCatalogue<M>(*instance, typeId);
    if (m == nullptr) return nullptr;
    board.emplace_back(m);
    root->members.push_back(m);
    m->acquire();
    return m;
  }
  static double valueOf(const Parameter* p) {
    double v = -1.0;
    p->getValue(v);
    return v;
  }

  static inline JackMIDISuiteServer jack;
  Peer peer;
  std::unique_ptr<JackServerWatch> watch;
};

TEST_F(MIDILearnJackTest, HeldLockNeverStopsTheCycleAndTheLearnedParameterEndsAtTheLastValue) {
  auto* in = create<MIDIDevice>(midiDeviceKind("zimble_peer:midi_out", true));
  auto* knob = create<filetest::Knob>(filetest::kKnobType);
  ASSERT_TRUE(in && knob);
  ASSERT_NE(in->getDriver(), nullptr);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));

  // Learn as the GUI thread's idle poll does: the first poll arms, the peer moves controller 16.
  Parameter* learned = nullptr;
  EXPECT_FALSE(in->pollLearnedParameter(learned));
  ASSERT_JACK_DELIVERED(
      peerSendsTo(peer, *watch, "b0 10 40", [&] { return in->pollLearnedParameter(learned); }));
  ASSERT_NE(learned, nullptr);
  EXPECT_EQ(learned->getId(), 16);
  ASSERT_TRUE(ParameterPool::instance()->link(learned, knob->level, nullptr, true));
  ASSERT_JACK_DELIVERED(
      peerSendsTo(peer, *watch, "b0 10 7f", [&] { return valueOf(knob->level) == 10.0; }));

  {
    ParameterLock edit;  // the GUI thread in an edit of parameters
    ASSERT_TRUE(edit.held());
    for (const char* value : {"00", "20"})
      ASSERT_EQ(peer.ask(std::string("midi send b0 10 ") + value), "ok");
    // The controller's own parameter is set at once by the cycle that takes the message in.
    ASSERT_JACK_DELIVERED(
        peerSendsTo(peer, *watch, "b0 10 60", [&] { return valueOf(learned) == 96.0 / 127.0; }))
        << "the controllers did not come in while the lock was held";
    const uint64_t s = stamp();
    EXPECT_TRUE(eventually([&] { return stamp() >= s + 4 * 256; }))
        << "the cycle waited for the lock";
    EXPECT_EQ(valueOf(knob->level), 10.0);  // the link waits for the lock
  }
  // Nothing but the running cycle replays what waited.
  EXPECT_TRUE(eventually([&] { return valueOf(knob->level) != 10.0; }));
  EXPECT_NEAR(valueOf(knob->level), 10.0 * 96.0 / 127.0, 1e-9);
  EXPECT_FALSE(parameterChangesPending());
}

}  // namespace
}  // namespace korvane::testing
