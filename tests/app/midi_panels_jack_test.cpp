// The MIDI panels with real MIDI on the private JACK server (dummy back end): the peer client's
// messages go through a board input on its port, the module and a board output back to the
// peer, under the private X server with the shell's installers. A drag over steps 5 to 35 of the CC
// value remapper's graph sets them, and the controllers the peer sends come back remapped by the
// dragged curve; a controller switched off on the CC filter's grid no longer reaches the peer
// while the ones switched on still do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/cz01_on_off_button.h"
#include "controls/cz01_step_editor.h"
#include "devices/midi_device.h"
#include "editors/midi_filter_panel.h"
#include "editors/midi_graph_panel.h"
#include "engine/device_manager.h"
#include "model/parameter.h"
#include "jack_peer_window.h"
#include "module_panels_window_fixture.h"
#include "modules/midi/midi_filters.h"
#include "modules/midi/midi_remappers.h"
#include "registry/factory.h"
#include "tests/devices/jack_midi_support.h"
#include "tests/devices/jack_support.h"
#include "tests/support/expected_peer.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"

namespace korvane {
namespace {

using VSTGUI::CPoint;
using VSTGUI::CRect;
using VSTGUI::CView;

class MIDIPanelsJackTest : public apptest::JackPeerWindowFixture<apptest::ModulePanelsWindowFixture> {
 protected:
  void SetUp() override {
    JackPeerWindowFixture::SetUp();
    if (!ready()) return;
    ASSERT_TRUE(peer.start()) << "the peer client did not start";
    ASSERT_EQ(peer.ask("midi open"), "ok");
    testing::useJackMIDIWithKnobs();
    input = testing::newFromCatalogue<MIDIDevice>(
        *instance, testing::midiDeviceKind("zimble_peer:midi_out", true));
    output = testing::newFromCatalogue<MIDIDevice>(
        *instance, testing::midiDeviceKind("zimble_peer:midi_in", false));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    input->setViewRect(0, WindowRect(-200, 60, 0, 0));
    output->setViewRect(0, WindowRect(200, 60, 0, 0));
    group->addZimble(input);
    group->addZimble(output);
  }
  void TearDown() override {
    if (!jack.up() || x == nullptr) return;
    apptest::shell("xdotool mouseup 1");  // a drag cut short leaves no button held
    DeviceManager* dm = DeviceManager::instance();
    if (instance && dm->isPlaying(instance.get(), true)) dm->playStopRequest(instance.get(), false);
    JackPeerWindowFixture::TearDown();
    MIDIDriverFactory::instance()->setListener(nullptr);
    Factory::destroy();
    Factory::setEnvironment({});
    peer.stop();
  }
  // The module between the board's input and output (its first MIDI input and output), and the
  // main window with the module's panel, drawn on the X server; null on a failure.
  template <class Panel>
  Panel* panelBetweenThePorts(Zimble* module, const std::string& name) {
    module->setName(name);
    EXPECT_TRUE(module->init(instance.get(), instance->getDSPInfo()));
    module->setViewRect(0, WindowRect(0, 60, 0, 0));
    group->addZimble(module);
    EXPECT_TRUE(group->linkZimbles(ZimbleLink(input->getUID(), 0, module->getUID(), 0), true));
    EXPECT_TRUE(group->linkZimbles(ZimbleLink(module->getUID(), 0, output->getUID(), 0), true));
    open();
    Panel* panel = openPanelOf<Panel>(module);
    EXPECT_NE(panel, nullptr) << "no panel of " << name << " in the editor frame";
    if (panel == nullptr || !panelFrameShown(name, panel->getFrame())) return nullptr;
    return panel;
  }
  // Play, once the peer's ports are connected, until the board's MIDI drivers have started.
  void play() {
    ASSERT_TRUE(testing::peerMIDIConnected(peer, 1, 1)) << "the peer's ports were not connected";
    ASSERT_TRUE(DeviceManager::instance()->playStopRequest(instance.get(), true));
    ASSERT_TRUE(x->pumpUntil(
        [&] {
          return input->getDriver() != nullptr && input->getDriver()->isStarted() &&
                 output->getDriver() != nullptr && output->getDriver()->isStarted();
        },
        5000))
        << "the board's MIDI drivers did not start";
  }
  // A point of a view's parent (the coordinates of the view's own rectangle) on the X screen.
  static wxPoint onScreen(VSTGUI::CFrame* frame, const CView* view, CPoint p) {
    view->localToFrame(p);
    const double s = frame->getPixelScale();
    return wxWindowOf(frame)->GetScreenPosition() + wxPoint(int(p.x * s), int(p.y * s));
  }
  static void pointer(const wxPoint& at, const std::string& then = "") {
    apptest::shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " " +
                   then);
  }
  // What the peer receives for the messages it sends in one cycle ("midi sendat" frames and
  // bytes), once `count` messages have come back.
  std::string roundTrip(const std::string& messages, size_t count) {
    EXPECT_EQ(peer.ask("midi sendat " + messages), "ok");
    return testing::receiveFromPeer(peer, count);
  }
  static bool on(Zimble* module, int32_t id) {
    bool v = false;
    module->getParameter(id)->getValue(v);
    return v;
  }
  int32_t parameter(Zimble* module, int32_t id) {
    int32_t v = -1;
    module->getParameter(id)->getValue(v);
    return v;
  }
  static std::string hex(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", v);
    return text;
  }

  testing::Peer peer;
  MIDIDevice* input = nullptr;
  MIDIDevice* output = nullptr;
};

TEST_F(MIDIPanelsJackTest, ControllersFromThePeerComeBackRemappedByTheCurveDraggedOnTheGraph) {
  auto* remapper = new MIDICCValueRemapper;
  MIDIGraphGUI* panel = panelBetweenThePorts<MIDIGraphGUI>(remapper, "Curve");
  ASSERT_NE(panel, nullptr);
  ASSERT_NO_FATAL_FAILURE(play());
  // Before: the identity.
  EXPECT_EQ(roundTrip("0 b0 07 10", 1), "b0 07 10");

  // A drag near the top of the graph (a value near 120) over steps 5 to 35, each move once the
  // step under the pointer took the value of the first. The 128 steps fill 370 units from 8
  // units into the surface, 128 high from its top.
  CView* surface = panel->getStepEditor()->getSurface();
  const CRect area = surface->getViewSize();
  const CRect r(area.left + 8, area.top, area.left + 378, area.top + 128);
  const double w = r.getWidth(), y = r.getHeight() / 16;
  // The pointer on the middle of step k.
  auto at = [&](int32_t k) {
    return onScreen(panel->getFrame(), surface, CPoint(r.left + w * (k + 0.5) / 128, r.top + y));
  };
  pointer(at(5), "mousedown 1");
  ASSERT_TRUE(x->pumpUntil([&] { return parameter(remapper, 5) != 5; }, 5000)) << "the press set nothing";
  const int32_t flat = parameter(remapper, 5);
  bool followed = true;
  for (int32_t k : {15, 25, 35}) {
    pointer(at(k));
    followed = followed && x->pumpUntil([&] { return parameter(remapper, k) == flat; }, 5000);
  }
  pointer(at(35), "mouseup 1");
  ASSERT_TRUE(followed) << "the curve did not follow the drag";
  for (int32_t i = 5; i <= 35; ++i) ASSERT_EQ(parameter(remapper, i), flat) << i;
  EXPECT_EQ(parameter(remapper, 100), 100) << "a step right of the drag changed";

  // Controllers 16 and 24 come back as the dragged value, 100 as it went.
  EXPECT_EQ(roundTrip("0 b0 07 10 / 10 b0 07 18 / 20 b0 07 64", 3),
            "b0 07 " + hex(flat) + ",b0 07 " + hex(flat) + ",b0 07 64")
      << "dragged value " << flat;
}

TEST_F(MIDIPanelsJackTest, AControllerSwitchedOffOnTheFilterGridNoLongerReachesThePeer) {
  auto* filter = new MIDICCFilter;
  MIDIFilterGUI* panel = panelBetweenThePorts<MIDIFilterGUI>(filter, "Controllers");
  ASSERT_NE(panel, nullptr);
  ASSERT_NO_FATAL_FAILURE(play());
  // A click on a controller's switch turns it over.
  auto click = [&](int32_t k) { clickView(panel->getFrame(), panel->button(k)); };
  // Every switch starts off; 8 and 9 turned on pass, 7 left off is rejected.
  click(8);
  click(9);
  ASSERT_TRUE(x->pumpUntil([&] { return on(filter, 8) && on(filter, 9); }, 5000))
      << "the clicks did not switch 8 and 9 on";
  // Controller 8 comes back alone: 7, sent before it in the same cycle, went to the rejected
  // output.
  EXPECT_EQ(roundTrip("0 b0 07 40 / 10 b0 08 41", 1), "b0 08 41");

  click(8);
  ASSERT_TRUE(x->pumpUntil([&] { return !on(filter, 8); }, 5000)) << "the click did not switch 8 off";
  EXPECT_EQ(roundTrip("0 b0 08 42 / 10 b0 09 43", 1), "b0 09 43");
}

}  // namespace
}  // namespace korvane
