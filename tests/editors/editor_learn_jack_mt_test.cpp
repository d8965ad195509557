// "MIDI Learn" of the editor frame with real MIDI inputs on the private JACK server (dummy back
// end) and the peer client: with one input the touched parameter is linked to the controller
// the peer moves, and the controller then moves it; with two inputs (two peer clients) the
// choice of source goes to the installed dialogs (a fake), and a cancelled choice springs the
// toggle back; closing the window ends learning.

#include <gtest/gtest.h>


#include "devices/midi_device.h"
#include "model/parameter_pool.h"
#include "registry/factory.h"
#include "tests/devices/jack_midi_support.h"
#include "tests/editors/editor_frame_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"
#include "widgets/k_buttons.h"

namespace korvane::testing {
namespace {

using testenv::eventually;

class EditorLearnJackTest : public EditorFrameTest {
 protected:
  static void SetUpTestSuite() { jack.start(); }
  static void TearDownTestSuite() { jack.stop(); }
  void SetUp() override {
    if (!jack.up()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK MIDI to test";
    EditorFrameTest::SetUp();
    if (IsSkipped()) return;
    DeviceManager::setTimerClock(nullptr);  // cycles at the real block rate
    // Two peer clients: JACK names the second "zimble_peer-01".
    for (Peer* p : {&peer, &secondPeer}) {
      ASSERT_TRUE(p->start()) << "the peer client did not start";
      ASSERT_EQ(p->ask("midi open"), "ok");
    }
    useJackMIDIWithKnobs();
  }
  void TearDown() override {
    if (!jack.up()) return;
    EditorFrameTest::TearDown();
    MIDIDriverFactory::instance()->setListener(nullptr);
    Factory::destroy();
    Factory::setEnvironment({});
    secondPeer.stop();
    peer.stop();
  }
  // The MIDI input of a peer's port on the board, as the palette puts it there.
  MIDIDevice* peerInput(const std::string& client) {
    auto* in = newFromCatalogue<MIDIDevice>(*instance, midiDeviceKind(client + ":midi_out", true));
    if (in != nullptr) root->addZimble(in);
    return in;
  }
  static double valueOf(const Parameter* p) {
    double v = -1.0;
    p->getValue(v);
    return v;
  }

  static inline JackMIDISuiteServer jack;
  Peer peer;
  Peer secondPeer;
};

TEST_F(EditorLearnJackTest, TouchedParameterLinksToThePeersControllerWhichThenMovesIt) {
  MIDIDevice* in = peerInput("zimble_peer");
  ASSERT_NE(in, nullptr);
  LevelModule& m = member<LevelModule>(*root);
  GUIContainerFrame& frame = openEditor(m);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  KToggleButton* learn = frame.getLearnButton();
  ASSERT_NE(learn, nullptr);
  learn->setDown();
  frame.learnToggled();
  ASSERT_TRUE(frame.isLearning());
  EXPECT_TRUE(dialogs.learnChoices.empty()) << "one source needs no choice";
  FrameProbePanel* probe = FrameProbePanel::last();
  EXPECT_EQ(probe->getParameterUpdateCallback(), static_cast<ParameterUpdateCallback*>(&frame));

  // The user moves the level in the panel; then the peer's controller 16.
  Parameter* level = m.getParameter(0);
  m.setParameterDouble(level, 0.25);
  probe->notifyParameterEdited(&m, level);
  EXPECT_EQ(frame.getStatusText(), "Level");
  ASSERT_EQ(peer.ask("midi send b0 10 40"), "ok");
  ASSERT_TRUE(eventually([&] {
    tick();
    return frame.getStatusText() != "Level";
  }));
  std::vector<ParameterLink> links;
  ParameterPool::instance()->getLinksOfParameter(level, links);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].follower, level);
  ASSERT_NE(links[0].start, nullptr);
  EXPECT_EQ(links[0].start->getId(), 16);
  EXPECT_EQ(frame.getStatusText(), "Level: " + links[0].start->getName());
  EXPECT_TRUE(frame.isLearning()) << "learning stays on";

  ASSERT_EQ(peer.ask("midi send b0 10 7f"), "ok");
  EXPECT_TRUE(eventually([&] {
    tick();
    return valueOf(level) == 1.0;
  }));

  frame.learnToggled();  // released
  EXPECT_FALSE(frame.isLearning());
  EXPECT_EQ(frame.getStatusText(), "");
  EXPECT_EQ(probe->getParameterUpdateCallback(), nullptr);
  ParameterPool::instance()->unlink(links[0].start, level, nullptr);
  dm().playStopRequest(instance.get(), false);
}

TEST_F(EditorLearnJackTest, TwoInputsAskTheChoiceAndACancelSpringsBack) {
  MIDIDevice* first = peerInput("zimble_peer");
  MIDIDevice* second = peerInput("zimble_peer-01");
  ASSERT_TRUE(first && second);
  first->setName("In A");
  second->setName("In B");
  LevelModule& m = member<LevelModule>(*root);
  GUIContainerFrame& frame = openEditor(m);
  KToggleButton* learn = frame.getLearnButton();
  ASSERT_NE(learn, nullptr);

  // Not offered: the choice cannot be made, learning ends at once.
  learn->setDown();
  frame.learnToggled();
  EXPECT_FALSE(frame.isLearning());
  EXPECT_FALSE(learn->isDown());
  EXPECT_TRUE(dialogs.learnChoices.empty());

  dialogs.offered.insert(EditorDialogKind::LearnSourceChoice);
  learn->setDown();
  frame.learnToggled();  // the fake cancels
  ASSERT_EQ(dialogs.learnChoices.size(), 1u);
  EXPECT_EQ(dialogs.learnChoices[0].size(), 2u);
  EXPECT_FALSE(dialogs.learnWithCCType[0]);
  EXPECT_FALSE(frame.isLearning());
  EXPECT_FALSE(learn->isDown());

  dialogs.learnAnswer = LearnSourceChoice{true, 1, 0};
  learn->setDown();
  frame.learnToggled();
  EXPECT_TRUE(frame.isLearning());
  EXPECT_TRUE(learn->isDown());
  // Closing the window while learning stops it; shown again, the toggle is up.
  frame.Close();
  pump();
  EXPECT_FALSE(frame.IsShown());
  EXPECT_FALSE(frame.isLearning());
  EXPECT_EQ(frame.getStatusText(), "");
  EXPECT_EQ(&openEditor(m), &frame);
  EXPECT_FALSE(learn->isDown());
}

}  // namespace
}  // namespace korvane::testing
