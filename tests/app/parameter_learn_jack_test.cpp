// MIDI learn from the board's "&Control from MIDI" entry with a real MIDI input on the private
// JACK server (dummy back end) and the peer client, in the main window under the private X
// server: the dialog's first poll arms the input, the peer's controller is linked and confirmed
// and then moves the parameter, also with the mouse at rest (idle events only where asked for:
// the dialog's own timer polls); Escape, Cancel and the close box disarm; a refused link shows
// the pool's box alone; the CC type chosen in the dialog is the type the learned controller
// reads with and is preselected by the next learn dialog and by the choice dialogs; a value the
// level already holds marks no change, a new one does; with two inputs the device picked with the
// keys in "Select MIDI device" is the one learned from.

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/body.h"
#include "board/board_dialogs.h"
#include "board/module_settings.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "board_dialog_window_fixture.h"
#include "jack_peer_window.h"
#include "devices/midi_device.h"
#include "dialogs/learn_dialogs.h"
#include "modal_dialog_watch.h"
#include "model/parameter_pool.h"
#include "registry/factory.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/devices/jack_midi_support.h"
#include "tests/devices/jack_server_watch.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"
#include "tests/support/x_window_close.h"
#include "widgets/contained_gui.h"

namespace korvane {
namespace {


// A controller move for a device that waits to learn, sent once from the learn dialog's ticks.
// Not learned 5 s after the peer wrote it, where the server counted that frame late (JACK may
// have dropped it): the dialog is ended and lostLate() tells the test to stop there.
class LearnMove {
 public:
  LearnMove(testing::Peer& peer, const testing::JackServerWatch& server, std::string message)
      : peer_(peer), server_(server), message_(std::move(message)) {}
  void tick(LearnDialog& dialog) {
    if (!sent_) {
      sent_ = true;
      ASSERT_TRUE(testenv::eventually([&] { return peer_.ask("midi queued") == "queued 0"; }));
      peer_.ask("midi sent");
      ASSERT_EQ(peer_.ask("midi send " + message_), "ok");
      const std::vector<uint64_t> at = testing::peerSentFrames(peer_, 1);
      ASSERT_EQ(at.size(), 1u) << "the peer did not write " << message_;
      frame_ = at.front();
      since_ = std::chrono::steady_clock::now();
      return;
    }
    if (lostLate_ || std::chrono::steady_clock::now() - since_ < std::chrono::seconds(5) ||
        !server_.countedLate(frame_, frame_))
      return;
    lostLate_ = true;
    dialog.EndModal(wxID_CANCEL);
  }
  bool sent() const { return sent_; }
  bool lostLate() const { return lostLate_; }
  std::string text() const {
    return message_ + ", written at frame " + std::to_string(frame_) + ", was not learned; " +
           testing::serverCountsText(server_);
  }

 private:
  testing::Peer& peer_;
  const testing::JackServerWatch& server_;
  std::string message_;
  uint64_t frame_ = 0;
  std::chrono::steady_clock::time_point since_;
  bool sent_ = false;
  bool lostLate_ = false;
};

std::vector<std::string> jackLearnMessages;
void recordJackLearnMessage(wxWindow*, const std::string& text, EditorMessageKind, int) {
  jackLearnMessages.push_back(text);
}

class ParameterLearnJackTest
    : public apptest::JackPeerWindowFixture<apptest::BoardDialogWindowFixture> {
 protected:
  void SetUp() override {
    JackPeerWindowFixture::SetUp();
    if (!ready()) return;
    testing::useTemporarySettings();
    // Two peer clients: JACK names the second "zimble_peer-01".
    for (testing::Peer* p : {&peer, &secondPeer}) {
      ASSERT_TRUE(p->start()) << "the peer client did not start";
      ASSERT_EQ(p->ask("midi open"), "ok");
    }
    server = std::make_unique<testing::JackServerWatch>();
    ASSERT_TRUE(server->open()) << "no client to watch the server's cycles";
    testing::useJackMIDIWithKnobs();
    jackLearnMessages.clear();
    poolMessages.clear();
    setEditorMessageProvider(&recordJackLearnMessage);
    ParameterPool::setMessageHandler([this](const std::string& m) { poolMessages.push_back(m); });
    input = testing::newFromCatalogue<MIDIDevice>(
        *instance, testing::midiDeviceKind("zimble_peer:midi_out", true));
    ASSERT_NE(input, nullptr);
    input->setName("Keys In");
    input->setViewRect(0, WindowRect(300, 100, 0, 0));
    group->addZimble(input);
    lamp = testing::newFromCatalogue<filetest::Knob>(*instance, filetest::kKnobType);
    ASSERT_NE(lamp, nullptr);
    lamp->setName("Lamp");
    lamp->setViewRect(0, WindowRect(100, 100, 0, 0));
    group->addZimble(lamp);
    board = openBoard();
    ASSERT_TRUE(boardDialogOffered(BoardDialogKind::Learn));
    ASSERT_TRUE(DeviceManager::instance()->playStopRequest(instance.get(), true));
  }
  void TearDown() override {
    if (!jack.up() || x == nullptr) return;
    wxIdleEvent::SetMode(wxIDLE_PROCESS_ALL);
    if (lamp != nullptr) {
      std::vector<ParameterLink> links;
      ParameterPool::instance()->getLinksOfParameter(lamp->level, links);
      for (const ParameterLink& l : links) ParameterPool::instance()->unlink(l.start, l.follower, nullptr);
    }
    setEditorMessageProvider(nullptr);
    ParameterPool::setMessageHandler(nullptr);
    JackPeerWindowFixture::TearDown();
    MIDIDriverFactory::instance()->setListener(nullptr);
    Factory::destroy();
    Factory::setEnvironment({});
    server.reset();
    secondPeer.stop();
    peer.stop();
  }

  // The lamp alone selected, as a click on it leaves the selection, then its "Level" entry of
  // "&Control from MIDI" in the board's popup menu, as the menu sends it. Returns when the
  // dialogs it opens have ended.
  void chooseControlFromMIDI() {
    Scene* scene = board->getScene();
    scene->unselectAll();
    std::vector<Body*> bodies;
    scene->bodiesOf(lamp, bodies);
    ASSERT_FALSE(bodies.empty());
    bodies.front()->setSelected(true);
    bool selection = false;
    wxMenu* menu = board->preparePopupMenu(&selection);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(selection);
    std::vector<Parameter*> exposed;
    lamp->collectExposedParameters(exposed, false);
    const auto at = std::find(exposed.begin(), exposed.end(), lamp->level);
    ASSERT_NE(at, exposed.end());
    const int id = board->toolkitIdOf(kControlFromMIDIFirstId + int(at - exposed.begin()));
    wxMenuItem* item = menu->FindItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabelText(), "Level");
    EXPECT_TRUE(item->IsEnabled());
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(menu);
    board->ProcessWindowEvent(event);
  }
  // The peer's control change on channel 1 to the input while it is not armed: came once the
  // input's own parameter of the controller holds the value.
  testing::JackDelivery unarmedInputTakes(int controller, int value) {
    char message[16];
    std::snprintf(message, sizeof message, "b0 %02x %02x", controller, value);
    Parameter* own = input->getParameter(input->ccParameterBase() + controller);
    if (own == nullptr) return {testing::JackDelivery::Lost, "no parameter of the controller"};
    return testing::peerSendsTo(peer, *server, message, [&] {
      x->pump(10);
      return valueOf(own) == value / 127.0;
    });
  }
  static double valueOf(const Parameter* p) {
    double v = -1.0;
    p->getValue(v);
    return v;
  }
  // One turn of the GUI thread, then whether the level is v.
  bool levelIs(double v) {
    x->pump(10);
    instance->dispatchGuiIdle();
    return valueOf(lamp->level) == v;
  }
  // The peer moves a controller that is linked to the level: came once the level is v.
  testing::JackDelivery controllerMovesLevel(testing::Peer& from, const std::string& message,
                                             double v) {
    return testing::peerSendsTo(from, *server, message, [&] { return levelIs(v); });
  }
  // The links that end at the lamp's level.
  std::vector<Parameter*> levelStarts() {
    std::vector<ParameterLink> links;
    ParameterPool::instance()->getLinksOfParameter(lamp->level, links);
    std::vector<Parameter*> starts;
    for (const ParameterLink& l : links)
      if (l.follower == lamp->level) starts.push_back(l.start);
    return starts;
  }

  testing::Peer peer;
  testing::Peer secondPeer;
  std::unique_ptr<testing::JackServerWatch> server;
  MIDIDevice* input = nullptr;
  filetest::Knob* lamp = nullptr;
  Patchbay* board = nullptr;
  std::vector<std::string> poolMessages;
};

TEST_F(ParameterLearnJackTest, PeersControllerAfterTheFirstPollIsLinkedConfirmedAndMovesTheLevel) {
  // Moved before any dialog polled: not learned.
  ASSERT_JACK_DELIVERED(unarmedInputTakes(0x14, 0x10));
  EXPECT_FALSE(input->isLearning());
  // Idle events only for windows that ask for them, as when the mouse rests: the dialog's
  // timer alone polls.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  bool armedSeen = false;
  {
    LearnMove move(peer, *server, "b0 15 40");  // controller 21
    apptest::ModalDialogWatch<LearnDialog> watch([&](LearnDialog& d) {
      if (!input->isWaitingForLearn()) return;
      if (!armedSeen) { EXPECT_EQ(d.GetTitle(), "Learning parameter..."); }
      armedSeen = true;
      move.tick(d);
    });
    chooseControlFromMIDI();
    EXPECT_TRUE(watch.seen);
    if (move.lostLate()) GTEST_SKIP() << "JACK counted late cycles where it was lost: " << move.text();
  }
  wxIdleEvent::SetMode(wxIDLE_PROCESS_ALL);
  EXPECT_TRUE(armedSeen);
  EXPECT_FALSE(input->isLearning());
  Parameter* controller = input->getParameter(input->ccParameterBase() + 21);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(levelStarts(), std::vector<Parameter*>{controller});
  ASSERT_EQ(jackLearnMessages.size(), 1u);
  EXPECT_EQ(jackLearnMessages[0], "MIDI Learn\nParameter Level controlled by " +
                                      controller->getName());
  EXPECT_TRUE(poolMessages.empty());
  // The peer's next change of the controller moves the level (0..10) through the link.
  ASSERT_JACK_DELIVERED(controllerMovesLevel(peer, "b0 15 7f", 10.0)) << valueOf(lamp->level);
  ASSERT_JACK_DELIVERED(controllerMovesLevel(peer, "b0 15 00", 0.0)) << valueOf(lamp->level);

  // As after a save: the controller sending the value the level holds changes nothing to save
  // (a quit does not ask). An unlinked controller sent in the same cycle tells that it came.
  instance->modifiedFlag.store(0);
  Parameter* other = input->getParameter(0x16);
  ASSERT_NE(other, nullptr);
  ASSERT_JACK_DELIVERED(testing::peerDelivers(peer, *server, "midi sendat 0 b0 15 00 / 1 b0 16 7f",
                                              2, [&] {
                                                return levelIs(0.0) && valueOf(other) == 1.0;
                                              }))
      << "the controllers did not come";
  EXPECT_EQ(instance->modifiedFlag.load(), 0) << "a value the board holds marked it changed";
  ASSERT_JACK_DELIVERED(controllerMovesLevel(peer, "b0 15 7f", 10.0)) << valueOf(lamp->level);
  EXPECT_EQ(instance->modifiedFlag.load(), 1) << "a new value did not mark the board changed";
}

TEST_F(ParameterLearnJackTest, EscapeCancelAndTheCloseBoxDisarmSoALaterControllerIsNotLearned) {
  struct EndCase {
    const char* name;
    std::function<void(LearnDialog&)> end;
  };
  const std::vector<EndCase> cases = {
      {"Escape", [](LearnDialog&) { keysInto("Learning parameter...", "Escape"); }},
      {"Cancel",
       [](LearnDialog& d) {
         const wxWindow* cancel = d.FindWindow(wxID_CANCEL);
         const wxPoint at = cancel->GetScreenPosition() +
                            wxPoint(cancel->GetSize().x / 2, cancel->GetSize().y / 2);
         apptest::shell("xdotool mousemove --sync " + std::to_string(at.x) + " " +
                        std::to_string(at.y) + " click 1 >/dev/null 2>&1 &");
       }},
      {"close box",
       [](LearnDialog&) {
         EXPECT_TRUE(testenv::closeWindowTitled("Learning parameter..."));
       }},
  };
  int value = 0x40;  // a value of its own each time, so that its coming shows
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool ended = false;
    {
      apptest::ModalDialogWatch<LearnDialog> watch([&](LearnDialog& d) {
        if (ended || !input->isWaitingForLearn() || !d.IsShownOnScreen()) return;
        ended = true;
        c.end(d);
      });
      chooseControlFromMIDI();
    }
    EXPECT_TRUE(ended);
    EXPECT_FALSE(input->isLearning());
    ASSERT_JACK_DELIVERED(unarmedInputTakes(0x1e, value++));  // controller 30, moved afterwards
    EXPECT_FALSE(input->isLearning());
    EXPECT_TRUE(levelStarts().empty());
    EXPECT_TRUE(jackLearnMessages.empty());
  }
}

TEST_F(ParameterLearnJackTest, RefusedLinkShowsThePoolsBoxAndNoConfirmation) {
  Parameter* controller = input->getParameter(input->ccParameterBase() + 7);
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(ParameterPool::instance()->link(controller, lamp->level, nullptr, true));
  LearnMove move(peer, *server, "b0 07 40");
  {
    apptest::ModalDialogWatch<LearnDialog> watch([&](LearnDialog& d) {
      if (input->isWaitingForLearn()) move.tick(d);
    });
    chooseControlFromMIDI();
  }
  EXPECT_TRUE(move.sent());
  if (move.lostLate()) GTEST_SKIP() << "JACK counted late cycles where it was lost: " << move.text();
  EXPECT_FALSE(input->isLearning());
  EXPECT_EQ(poolMessages.size(), 1u);
  EXPECT_TRUE(jackLearnMessages.empty());
  EXPECT_EQ(levelStarts(), std::vector<Parameter*>{controller});
}

TEST_F(ParameterLearnJackTest, CCTypeChosenInTheDialogReadsTheLearnedControllerAndIsOfferedAgain) {
  const std::string key = composeKey({MIDICCSources, "Keys In", DefaultCCType});
  // The user picks "Relative (binary offset)", then the peer's controller 9 is learned.
  std::vector<int> shown;
  bool moved = false;
  {
    LearnMove move(peer, *server, "b0 09 41");
    apptest::ModalDialogWatch<LearnDialog> watch([&](LearnDialog& d) {
      if (!input->isWaitingForLearn()) return;
      if (!moved) {
        wxChoice* types = d.ccTypeChoice();
        shown.push_back(types->GetSelection());
        types->SetSelection(2);
        wxCommandEvent choice(wxEVT_CHOICE, types->GetId());
        choice.SetInt(2);
        choice.SetEventObject(types);
        types->GetEventHandler()->ProcessEvent(choice);
      }
      moved = true;
      move.tick(d);
    });
    chooseControlFromMIDI();
    if (move.lostLate()) GTEST_SKIP() << "JACK counted late cycles where it was lost: " << move.text();
  }
  ASSERT_TRUE(moved);
  EXPECT_EQ(shown, std::vector<int>{0});  // never configured
  EXPECT_EQ(registryIntOr(settingsRoot, key, -1), 2);
  EXPECT_EQ(input->getCCType(9), 2);
  ASSERT_EQ(jackLearnMessages.size(), 1u);

  // Offered again by the choice dialogs for the same source name, and by the next learn dialog;
  // a type stored through a choice dialog is the one that learn dialog shows.
  {
    SingleCCSourceChoiceDialog sources(window, {"Keys In", "Pads In"});
    EXPECT_EQ(sources.ccTypeChoice()->GetSelection(), 2);
    CCTypeChoiceDialog types(window, "Keys In");
    EXPECT_EQ(types.ccTypeChoice()->GetSelection(), 2);
  }
  storeDefaultCCType("Keys In", 4);
  shown.clear();
  {
    apptest::ModalDialogWatch<LearnDialog> watch([&](LearnDialog& d) {
      if (!shown.empty() || !input->isWaitingForLearn()) return;
      shown.push_back(d.ccTypeChoice()->GetSelection());
      keysInto("Learning parameter...", "Escape");
    });
    chooseControlFromMIDI();
  }
  EXPECT_EQ(shown, std::vector<int>{4});
  EXPECT_EQ(input->getLearnCCType(), 4);
  EXPECT_EQ(registryIntOr(settingsRoot, key, -1), 4);
}

TEST_F(ParameterLearnJackTest, WithTwoInputsTheDeviceChosenByKeysIsTheOneLearnedFrom) {
  auto* pads = testing::newFromCatalogue<MIDIDevice>(
      *instance, testing::midiDeviceKind("zimble_peer-01:midi_out", true));
  ASSERT_NE(pads, nullptr);
  pads->setName("Pads In");
  pads->setViewRect(0, WindowRect(300, 300, 0, 0));
  group->addZimble(pads);
  ASSERT_TRUE(DeviceManager::instance()->playStopRequest(instance.get(), false));
  ASSERT_TRUE(DeviceManager::instance()->playStopRequest(instance.get(), true));
  std::vector<std::string> listed;
  bool chose = false;
  apptest::ModalDialogWatch<SingleCCChoiceDialog> choice([&](SingleCCChoiceDialog& d) {
    if (chose || !d.IsShownOnScreen()) return;
    chose = true;
    for (unsigned i = 0; i < d.list()->GetCount(); ++i)
      listed.push_back(d.list()->GetString(i).utf8_string());
    const auto at = std::find(listed.begin(), listed.end(), pads->getName());
    const int row = at == listed.end() ? 0 : int(at - listed.begin());
    std::string keys;
    for (int i = 0; i < row; ++i) keys += "Down ";
    keysInto("Select MIDI device", keys + "Return");
  });
  bool moved = false;
  LearnMove move(secondPeer, *server, "b0 0b 40");  // controller 11
  apptest::ModalDialogWatch<LearnDialog> learn([&](LearnDialog& d) {
    if (!pads->isWaitingForLearn()) return;
    if (!moved) { EXPECT_FALSE(input->isLearning()); }
    moved = true;
    move.tick(d);
  });
  chooseControlFromMIDI();
  if (move.lostLate()) GTEST_SKIP() << "JACK counted late cycles where it was lost: " << move.text();
  EXPECT_TRUE(chose);
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(pads->isLearning());
  Parameter* controller = pads->getParameter(pads->ccParameterBase() + 11);
  EXPECT_EQ(levelStarts(), std::vector<Parameter*>{controller});
  ASSERT_EQ(jackLearnMessages.size(), 1u);
  ASSERT_JACK_DELIVERED(controllerMovesLevel(secondPeer, "b0 0b 7f", 10.0)) << valueOf(lamp->level);
}

}  // namespace
}  // namespace korvane
