// MIDI device modules replaced through the board editor on real JACK MIDI
// ports (a private JACK server on the dummy back end and the peer client): a
// board saved with the peer's ports loads with placeholders while the ports
// are gone; when the peer opens them again the device manager's replace
// request puts real device modules in their place, undoably, keeping the
// learned controller link and the controller types; a renewed input device
// keeps its feedback pair, and the controller and the feedback still work.

#include <gtest/gtest.h>
#include <wx/cmdproc.h>

#include <csignal>

#include "board/commands/replace_command.h"
#include "devices/device_factories.h"
#include "devices/midi_device.h"
#include "devices/midi_registry.h"
#include "support/board_test_instance.h"
#include "tests/devices/jack_midi_support.h"
#include "tests/devices/jack_support.h"
#include "tests/devices/midi_test_support.h"
#include "tests/support/expected_peer.h"

namespace korvane::boardtest {
namespace {

using korvane::testing::cycleUntilLevel;
using korvane::testing::flushOutput;
using korvane::testing::JackMIDISuiteServer;
using korvane::testing::midiDeviceKind;
using korvane::testing::oneCycle;
using korvane::testing::Peer;
using korvane::testing::useJackMIDIWithKnobs;
using korvane::testing::receiveFromPeer;

class ReplaceJackTest : public BoardCommandTest {
 protected:
  static void SetUpTestSuite() {
    // A peer that died must not take the test program with it on its closed pipe.
    signal(SIGPIPE, SIG_IGN);
    jack.start();
  }
  static void TearDownTestSuite() {
    jack.stop();
  }
  void SetUp() override {
    if (!jack.up()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK MIDI to test";
    BoardCommandTest::SetUp();
    ASSERT_TRUE(peer.start()) << "the peer client (devices_test_peer) did not start";
    ASSERT_EQ(peer.ask("midi open"), "ok");
    useJackMIDIWithKnobs();
  }
  void TearDown() override {
    if (!jack.up() || !editor) return;
    MIDIDriverFactory::instance()->setListener(nullptr);
    history().ClearCommands();
    for (MIDIDevice* d : devices(*root)) d->stop();
    for (ZimbleGroupPtr& g : loaded)
      for (MIDIDevice* d : devices(*g.get())) d->stop();
    BoardCommandTest::TearDown();
    peer.stop();
  }
  Zimble* create(ZimbleGroup& g, const std::string& typeId) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(m, nullptr) << typeId;
    if (m == nullptr) return nullptr;
    EXPECT_TRUE(m->init(instance.get(), g.getDSPInfo()));
    g.addZimble(m);
    m->acquire();
    ParameterPool::instance()->addParameterSource(m);
    return m;
  }
  template <class M>
  static std::vector<M*> membersOf(ZimbleGroup& g) {
    std::vector<M*> out;
    for (const auto& [uid, m] : g.getChildren())
      if (auto* typed = dynamic_cast<M*>(m)) out.push_back(typed);
    return out;
  }
  static std::vector<MIDIDevice*> devices(ZimbleGroup& g) { return membersOf<MIDIDevice>(g); }
  static MIDIDevice* device(ZimbleGroup& g, bool output) {
    for (MIDIDevice* d : devices(g))
      if (d->isOutput() == output) return d;
    return nullptr;
  }

  static inline JackMIDISuiteServer jack;
  Peer peer;
};

TEST_F(ReplaceJackTest, ReturningPortsReplacePlaceholdersKeepingControllersAndFeedback) {
  const std::string inKind = midiDeviceKind("zimble_peer:midi_out", true);
  const std::string outKind = midiDeviceKind("zimble_peer:midi_in", false);
  ASSERT_FALSE(inKind.empty());
  ASSERT_FALSE(outKind.empty());

  // The board as saved: the peer's input with controller 16 learned onto a
  // knob as a relative controller, and the peer's output.
  std::string text;
  {
    ZimbleGroupPtr board(new ZimbleGroup(nullptr));
    board->init(instance.get(), instance->getDSPInfo());
    auto* in = dynamic_cast<MIDIDevice*>(create(*board.get(), inKind));
    auto* out = dynamic_cast<MIDIDevice*>(create(*board.get(), outKind));
    Knob& k = knob(*board.get(), "Knob");
    ASSERT_TRUE(in && out);
    ASSERT_TRUE(ParameterPool::instance()->link(in->getParameter(16), k.level, nullptr, true));
    in->setCCType(16, kCCAbsolute7);
    in->setCCType(17, kCCRelativeTwos);
    in->setViewRect(0, WindowRect{-50, 30, 0, 0});
    board->saveAttributes();  // as the document does before it saves
    text = saveText(board.get());
    for (MIDIDevice* d : devices(*board.get())) d->stop();
  }

  // The ports are gone when the board is opened: placeholders wait for them.
  MIDIPortWatcher watcher;
  ASSERT_EQ(peer.ask("midi close"), "ok");
  watcher.onGuiIdle(MIDIPortWatcher::kPeriodMs);
  ZimbleGroup* board = loadText(text);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(membersOf<UnknownZimble>(*board).size(), 2u);
  EXPECT_TRUE(devices(*board).empty());

  // They come back: the device manager asks the board editor to replace both.
  ASSERT_EQ(peer.ask("midi open"), "ok");
  watcher.onGuiIdle(MIDIPortWatcher::kPeriodMs);
  instance->OnIdle(0);
  EXPECT_EQ(entries(), 2u);
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Replace zimble");
  EXPECT_TRUE(membersOf<UnknownZimble>(*board).empty());
  MIDIDevice* in = device(*board, false);
  MIDIDevice* out = device(*board, true);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(in->deviceName(), "zimble_peer:midi_out");
  EXPECT_EQ(in->getViewRect(0), (WindowRect{-50, 30, 0, 0}));
  EXPECT_EQ(in->getCCType(17), kCCRelativeTwos) << "the controller types came along";
  Knob* k = membersOf<Knob>(*board).front();
  std::vector<ParameterLink> links;
  in->getLinks(links);
  ASSERT_EQ(links.size(), 1u) << "the learned controller link came along";
  EXPECT_EQ(links[0].start, in->getParameter(16));
  EXPECT_EQ(links[0].follower, k->level);

  // A replacement that fails leaves the module with its port open again.
  EXPECT_FALSE(submitCommand(instance.get(), ReplaceZimbleCommand::withSelectionText(
                                                 board, in, "no selection", instance.get())));
  EXPECT_EQ(device(*board, false), in);
  EXPECT_NE(in->getDriver(), nullptr);
  EXPECT_TRUE(in->isEnabled());

  // A feedback pair survives renewing the input device (its port is given back
  // and opened again by the new module).
  in->addFeedbackDestination(out);
  out->addFeedbackSource(in);
  ASSERT_TRUE(submitCommand(instance.get(),
                            new ReplaceZimbleCommand(board, in, in->getTypeId(), instance.get())));
  in = device(*board, false);
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(in->isFeedbackDestination(out));
  std::vector<MIDIDevice*> sources;
  out->getFeedbackSources(sources);
  EXPECT_EQ(sources, std::vector<MIDIDevice*>{in});

  // Both work on the peer's ports: the controller moves the knob, the knob's
  // own moves go back to the controller.
  in->start();
  out->start();
  ASSERT_TRUE(peerMIDIConnected(peer, 1, 1)) << "the new modules' ports are not connected";
  peer.ask("midi send b0 10 7f");
  EXPECT_TRUE(cycleUntilLevel(*instance, *k, 10.0))
      << "the controller link does not drive the knob";
  k->setParameterDouble(k->level, 5.0);
  k->fireParameterUpdate(k->level, true);
  std::string sent;
  for (int i = 0; i < 3 && sent.find("b0 10 40") == std::string::npos; ++i) {
    oneCycle(*instance);
    flushOutput(out->getDriver());
    sent += receiveFromPeer(peer, 1) + ",";
  }
  EXPECT_NE(sent.find("b0 10 40"), std::string::npos)
      << "feedback does not reach the controller: " << sent;
}

}  // namespace
}  // namespace korvane::boardtest
