// Controllers on real JACK MIDI ports: a controller learned from the peer
// drives a parameter of another module, feedback sends that parameter's
// changes back to the peer, and the board keeps all of it through a save and
// a reload through the board files.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "devices/device_factories.h"
#include "devices/midi_device.h"
#include "devices/midi_registry.h"
#include "engine/engine_services.h"
#include "files/xml_serializer.h"
#include "model/parameter_pool.h"
#include "tests/devices/jack_midi_support.h"
#include "tests/devices/jack_support.h"
#include "tests/devices/midi_test_support.h"
#include "tests/files/board_files_test_support.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

class MIDIControllerJackTest : public GroupFixture {
 protected:
  static void SetUpTestSuite() { jack.start(); }
  static void TearDownTestSuite() { jack.stop(); }
  void SetUp() override {
    if (!jack.up()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK MIDI to test";
    GroupFixture::SetUp();
    ASSERT_TRUE(peer.start());
    ASSERT_EQ(peer.ask("midi open"), "ok");
    watch = std::make_unique<JackServerWatch>();
    ASSERT_TRUE(watch->open()) << "no client to watch the server's cycles";
    useJackMIDIWithKnobs();
  }
  void TearDown() override {
    if (!jack.up()) return;
    MIDIDriverFactory::instance()->setListener(nullptr);
    instance->setBoardEditor(nullptr);
    for (MIDIDevice* d : devices(board)) d->stop();
    board.reset(nullptr);
    GroupFixture::TearDown();
    Factory::destroy();
    Factory::setEnvironment({});
    watch.reset();
    peer.stop();
  }
  template <class M>
  M* create(const std::string& typeId) {
    M* m = newFromCatalogue<M>(*instance, typeId);
    if (m == nullptr) return nullptr;
    board->addZimble(m);
    m->acquire();
    return m;
  }
  static std::vector<MIDIDevice*> devices(const ZimbleGroupPtr& g) {
    std::vector<MIDIDevice*> out;
    if (!g) return out;
    std::vector<std::string> ids;
    g->getZimbleUIDs(ids);
    for (const std::string& id : ids)
      if (auto* d = dynamic_cast<MIDIDevice*>(g->findZimble(id))) out.push_back(d);
    return out;
  }
  template <class M>
  static M* firstOf(const ZimbleGroupPtr& g) {
    std::vector<std::string> ids;
    g->getZimbleUIDs(ids);
    for (const std::string& id : ids)
      if (auto* m = dynamic_cast<M*>(g->findZimble(id))) return m;
    return nullptr;
  }
  void cycle() { oneCycle(*instance); }
  void moveKnob(filetest::Knob& knob, double v) {
    knob.setParameterDouble(knob.level, v);
    knob.fireParameterUpdate(knob.level, true);
  }
  // The output device's next block, its messages sent.
  std::function<void()> nextBlock(MIDIDevice& out) {
    return [this, &out] {
      cycle();
      flushOutput(out.getDriver());
    };
  }
  // The peer moves the controller linked to the knob to `bytes`; came once the knob is at `level`.
  JackDelivery controllerMoves(filetest::Knob& knob, const std::string& bytes, double level) {
    return peerSendsTo(peer, *watch, bytes, [&] {
      cycle();
      double now = -1;
      knob.level->getValue(now);
      return now == level;
    });
  }
  // All Notes Off on every channel, as an output sends it when it stops.
  static std::string allNotesOff() {
    std::string all;
    for (int c = 0; c < 16; ++c) {
      char message[16];
      std::snprintf(message, sizeof message, "%sb%x 7b 00", c == 0 ? "" : ",", c);
      all += message;
    }
    return all;
  }

  // Saves the board's text and closes the board.
  std::string saveAndClose() {
    XMLSerializer writer;
    std::string text;
    EXPECT_TRUE(writer.saveToText(board.get(), text, instance.get(), false));
    for (MIDIDevice* d : devices(board)) d->stop();
    board.reset(nullptr);
    return text;
  }
  void newBoard() {
    board.reset(new ZimbleGroup(nullptr));
    board->init(instance.get(), dsp());
  }

  static inline JackMIDISuiteServer jack;
  Peer peer;
  std::unique_ptr<JackServerWatch> watch;
  ZimbleGroupPtr board;
};

TEST_F(MIDIControllerJackTest, LearnedControllerAndFeedbackSurviveSaveAndReload) {
  newBoard();
  const std::string inKind = midiDeviceKind("zimble_peer:midi_out", true);
  const std::string outKind = midiDeviceKind("zimble_peer:midi_in", false);
  ASSERT_FALSE(inKind.empty());
  ASSERT_FALSE(outKind.empty());
  auto* in = create<MIDIDevice>(inKind);
  auto* out = create<MIDIDevice>(outKind);
  auto* knob = create<filetest::Knob>(filetest::kKnobType);
  ASSERT_TRUE(in && out && knob);
  ASSERT_NE(in->getDriver(), nullptr);
  ASSERT_NE(out->getDriver(), nullptr);
  in->start();
  out->start();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  // Learn: the first poll arms, the peer moves controller 16, the next poll hands it over.
  Parameter* learned = nullptr;
  EXPECT_FALSE(in->pollLearnedParameter(learned));
  ASSERT_JACK_DELIVERED(peerSendsTo(peer, *watch, "b0 10 40", [&] {
    cycle();
    return in->pollLearnedParameter(learned);
  }));
  ASSERT_NE(learned, nullptr);
  EXPECT_EQ(learned->getId(), 16);
  ASSERT_TRUE(ParameterPool::instance()->link(learned, knob->level, nullptr, true));
  ASSERT_JACK_DELIVERED(controllerMoves(*knob, "b0 10 7f", 10.0))
      << "the learned controller did not move the knob";

  // Feedback: the knob moved in its editor goes back to the peer's controller.
  in->addFeedbackDestination(out);
  out->addFeedbackSource(in);
  ASSERT_JACK_DELIVERED(peerReceives(peer, *watch, "b0 10 7f", nextBlock(*out)));
  moveKnob(*knob, 5.0);
  ASSERT_JACK_DELIVERED(peerReceives(peer, *watch, "b0 10 40", nextBlock(*out)));

  // Save, close the board (its ports are free again), open it.
  XMLSerializer writer;
  std::string text;
  ASSERT_TRUE(writer.saveToText(board.get(), text, instance.get(), false));
  EXPECT_NE(text.find("<MIDIFeedback source=\"" + in->getUID() + "\" destination=\"" +
                      out->getUID() + "\""),
            std::string::npos)
      << text;
  in->stop();
  // Stopping the output sends All Notes Off on every channel.
  ASSERT_JACK_DELIVERED(peerReceives(peer, *watch, allNotesOff(), [&] { out->stop(); }));
  board.reset(nullptr);
  XMLSerializer reader;
  board = reader.loadText(text, instance.get(), nullptr, "test");
  ASSERT_TRUE(board);
  std::vector<MIDIDevice*> loaded = devices(board);
  ASSERT_EQ(loaded.size(), 2u);
  MIDIDevice* in2 = loaded[0]->isOutput() ? loaded[1] : loaded[0];
  MIDIDevice* out2 = loaded[0]->isOutput() ? loaded[0] : loaded[1];
  auto* knob2 = firstOf<filetest::Knob>(board);
  ASSERT_NE(knob2, nullptr);
  ASSERT_NE(in2->getDriver(), nullptr);
  ASSERT_NE(out2->getDriver(), nullptr);
  EXPECT_EQ(in2->deviceName(), "zimble_peer:midi_out");
  EXPECT_EQ(out2->deviceName(), "zimble_peer:midi_in");
  EXPECT_TRUE(in2->isFeedbackDestination(out2));
  in2->start();
  out2->start();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The restored pair sent the knob's value to the controller.
  ASSERT_JACK_DELIVERED(peerReceives(peer, *watch, "b0 10 40", nextBlock(*out2)));

  ASSERT_JACK_DELIVERED(controllerMoves(*knob2, "b0 10 00", 0.0))
      << "the controller link did not come back";
  // The controller's own move was not echoed: only the editor's move arrives.
  moveKnob(*knob2, 10.0);
  ASSERT_JACK_DELIVERED(peerReceives(peer, *watch, "b0 10 7f", nextBlock(*out2)))
      << "feedback did not come back";
}

// The board editor's replace command, recorded.
class ReplacingEditor : public InstanceBoardEditor {
 public:
  void replaceModule(ZimbleGroup* group, Zimble* module, const std::string& typeId) override {
    replaced.push_back({group, module, typeId});
  }
  struct Call {
    ZimbleGroup* group;
    Zimble* module;
    std::string typeId;
  };
  std::vector<Call> replaced;
};

TEST_F(MIDIControllerJackTest, ReturningPortReplacesTheModuleThatWaitsForIt) {
  newBoard();
  const std::string inKind = midiDeviceKind("zimble_peer:midi_out", true);
  auto* in = create<MIDIDevice>(inKind);
  ASSERT_NE(in, nullptr);
  const std::string text = saveAndClose();
  ReplacingEditor editor;
  instance->setBoardEditor(&editor);
  MIDIPortWatcher watcher;

  // The port is gone when the board is opened: a placeholder waits under the device's name.
  ASSERT_EQ(peer.ask("midi close"), "ok");
  watcher.onGuiIdle(MIDIPortWatcher::kPeriodMs);
  XMLSerializer reader;
  board = reader.loadText(text, instance.get(), nullptr, "test");
  ASSERT_TRUE(board);
  auto* placeholder = firstOf<UnknownZimble>(board);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->getOriginalTypeId(), inKind);
  std::string waitsFor;
  EXPECT_TRUE(MIDIHotPlug::instance()->waitingName(placeholder->getUID(), false, waitsFor));
  EXPECT_EQ(waitsFor, "zimble_peer:midi_out");
  // It comes back: the board editor is asked to put a module of the port's new kind there.
  ASSERT_EQ(peer.ask("midi open"), "ok");
  watcher.onGuiIdle(MIDIPortWatcher::kPeriodMs);
  ASSERT_EQ(editor.replaced.size(), 1u);
  EXPECT_EQ(editor.replaced[0].module, placeholder);
  EXPECT_EQ(editor.replaced[0].typeId, midiDeviceKind("zimble_peer:midi_out", true));
  EXPECT_FALSE(MIDIHotPlug::instance()->waitingName(placeholder->getUID(), false, waitsFor));

  // A working device module whose port goes is disabled and waits the same way.
  board.reset(nullptr);
  newBoard();
  auto* out = create<MIDIDevice>(midiDeviceKind("zimble_peer:midi_in", false));
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(peer.ask("midi close"), "ok");
  watcher.onGuiIdle(MIDIPortWatcher::kPeriodMs);
  EXPECT_FALSE(out->isEnabled());
  EXPECT_TRUE(MIDIHotPlug::instance()->waitingName(out->getUID(), true, waitsFor));
  ASSERT_EQ(peer.ask("midi open"), "ok");
  watcher.onGuiIdle(MIDIPortWatcher::kPeriodMs);
  ASSERT_EQ(editor.replaced.size(), 2u);
  EXPECT_EQ(editor.replaced[1].module, out);
  EXPECT_EQ(editor.replaced[1].group, board.get());
}

}  // namespace
}  // namespace korvane::testing
