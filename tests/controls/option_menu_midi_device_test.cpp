// The MIDI device menu over a fake device source: the popup's lines, a
// device taken or refused, "None", "Refresh Device List", and the source's
// reports of a lost or changed device and of its own deletion.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "controls/cz01_option_menu_midi_device.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;

// Two inputs and one output; refuses the devices in `refused`; logs calls.
class FakeMIDIDeviceSource : public MIDIDeviceDataSource {
 public:
  ~FakeMIDIDeviceSource() override {
    // Walks a copy, since a listener may answer dataSourceDeleted() by calling removeListener(),
    // which changes the vector.
    const std::vector<MIDIDeviceDataSourceListener*> told = listeners;
    for (MIDIDeviceDataSourceListener* l : told) l->dataSourceDeleted();
  }
  // The map orders devices by name, not by id, so Drum Pad (8) comes before Keys In (3) in the
  // popup lines the tests compare.
  std::map<std::string, int32_t> inputDevices() override {
    return {{"Keys In", 3}, {"Drum Pad", 8}};
  }
  std::map<std::string, int32_t> outputDevices() override { return {{"Synth Out", 5}}; }
  bool openInput(int32_t id, const std::string& name, MIDIDeviceDataSourceListener*) override {
    // Logged before the answer is worked out, so a refused attempt shows up in calls too.
    calls.push_back("openInput " + std::to_string(id) + " " + name);
    return std::find(refused.begin(), refused.end(), id) == refused.end();
  }
  bool openOutput(int32_t id, const std::string& name, MIDIDeviceDataSourceListener*) override {
    calls.push_back("openOutput " + std::to_string(id) + " " + name);
    return true;
  }
  void refreshInputs() override { calls.push_back("refreshInputs"); }
  void refreshOutputs() override { calls.push_back("refreshOutputs"); }
  void closeInput(MIDIDeviceDataSourceListener*, int32_t id) override {
    calls.push_back("closeInput " + std::to_string(id));
  }
  void closeOutput(MIDIDeviceDataSourceListener*, int32_t id) override {
    calls.push_back("closeOutput " + std::to_string(id));
  }
  void addListener(MIDIDeviceDataSourceListener* l) override { listeners.push_back(l); }
  void removeListener(MIDIDeviceDataSourceListener* l) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
  }

  std::vector<std::string> calls;
  std::vector<int32_t> refused;
  std::vector<MIDIDeviceDataSourceListener*> listeners;
};

struct MIDIDeviceFixture {
  explicit MIDIDeviceFixture(bool input = true) : f(CRect(0, 0, 200, 60)) {
    source = new FakeMIDIDeviceSource;
    MIDIDeviceMenuDesc desc;
    desc.rect = CRect(10, 10, 110, 30);
    desc.textRect = CRect(0, 0, 100, 20);
    desc.dataSource = source;
    desc.isInput = input;
    menu = new CZ01OptionMenuMIDIDevice(desc);
    f.frame->addView(menu);
  }
  ~MIDIDeviceFixture() {
    // The menu goes first because it holds a pointer to the source.
    f.frame->removeView(menu, true);
    delete source;
  }
  // Clicks the menu and picks the popup line `command` (-1 dismisses).
  std::vector<std::string> pick(int32_t command) {
    std::vector<std::string> lines;
    // The handler fills the local lines and stays set on the window after this returns, so a later
    // click has to come through pick(), which sets a new handler first.
    f.window->popupHandler = [&](const PopupMenuModel& model, int32_t, int32_t, bool) {
      for (const PopupMenuItem& item : model.items)
        lines.push_back(item.separator ? "-" : item.title);
      // The answer is the index of the popup line, with the separator counted.
      return command;
    };
    f.frame->handleMouseDown(CPoint(50, 20), kLButton);
    f.frame->handleMouseUp(CPoint(50, 20), kLButton);
    return lines;
  }

  OffscreenFrame f;
  FakeMIDIDeviceSource* source;
  CZ01OptionMenuMIDIDevice* menu;
};

TEST(ControlsOptionMenuMIDIDevice, ThePopupListsTheDirectionsDevicesAndTakesOne) {
  MIDIDeviceFixture t;
  EXPECT_EQ(t.menu->shownText(), "None");
  EXPECT_EQ(t.source->listeners.size(), 1u);
  const std::vector<std::string> lines = t.pick(1);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"None", "Drum Pad", "Keys In", "-", "Refresh Device List"}));
  EXPECT_EQ(t.menu->getDeviceName(), "Drum Pad");
  EXPECT_EQ(t.menu->getDeviceId(), 8);
  EXPECT_FALSE(t.menu->isMissing());
  EXPECT_EQ(t.source->calls, (std::vector<std::string>{"openInput 8 Drum Pad"}));
  // The menu does not keep the keyboard focus once its popup is closed.
  EXPECT_EQ(t.f.frame->getFocusView(), nullptr);

  MIDIDeviceFixture out(false);
  // The output menu lists the output device alone, and a dismissed popup opens nothing.
  EXPECT_EQ(out.pick(-1), (std::vector<std::string>{"None", "Synth Out", "-", "Refresh Device List"}));
  EXPECT_TRUE(out.source->calls.empty());
}

TEST(ControlsOptionMenuMIDIDevice, NoneRefreshAndARefusedDevice) {
  MIDIDeviceFixture t;
  t.source->refused = {3};
  t.pick(2);  // Keys In, refused
  // A refusal does not undo the choice: the menu keeps the name and marks the device as missing.
  EXPECT_EQ(t.menu->shownText(), "Keys In");
  EXPECT_TRUE(t.menu->isMissing());
  t.pick(4);  // Refresh Device List
  EXPECT_EQ(t.source->calls.back(), "refreshInputs");
  EXPECT_EQ(t.menu->shownText(), "Keys In");
  t.pick(0);  // None
  // None reaches the source as a close with id -1.
  EXPECT_EQ(t.source->calls.back(), "closeInput -1");
  EXPECT_EQ(t.menu->getDeviceId(), -1);
  EXPECT_EQ(t.menu->shownText(), "None");
}

TEST(ControlsOptionMenuMIDIDevice, FollowsTheSourcesReportsForItsDirectionOnly) {
  MIDIDeviceFixture t;
  // The menu is the single listener, so the reports can be sent to it directly, without a popup or
  // a call to openInput().
  MIDIDeviceDataSourceListener* l = t.source->listeners.front();
  l->inputDeviceChanged(3, "Keys In");
  EXPECT_EQ(t.menu->shownText(), "Keys In");
  l->outputDeviceLost();
  EXPECT_FALSE(t.menu->isMissing());
  // Losing the device keeps its name on show; the next input change clears the missing mark and
  // takes the new id.
  l->inputDeviceLost();
  EXPECT_TRUE(t.menu->isMissing());
  l->outputDeviceChanged(5, "Synth Out");
  EXPECT_EQ(t.menu->shownText(), "Keys In");
  l->inputDeviceChanged(8, "Drum Pad");
  EXPECT_FALSE(t.menu->isMissing());
  EXPECT_EQ(t.menu->getDeviceId(), 8);
}

TEST(ControlsOptionMenuMIDIDevice, ADeletedSourceIsForgotten) {
  OffscreenFrame f(CRect(0, 0, 200, 60));
  auto* source = new FakeMIDIDeviceSource;
  MIDIDeviceMenuDesc desc;
  desc.rect = CRect(10, 10, 110, 30);
  desc.dataSource = source;
  auto* menu = new CZ01OptionMenuMIDIDevice(desc);
  f.frame->addView(menu);
  // Deleting the source runs its destructor, which calls dataSourceDeleted() on the menu; the menu
  // then drops its pointer.
  delete source;
  EXPECT_EQ(menu->getDataSource(), nullptr);
  std::vector<std::string> lines;
  f.window->popupHandler = [&](const PopupMenuModel& model, int32_t, int32_t, bool) {
    // Titles are stored as they are here, so the separator comes out as an empty string rather
    // than the "-" that pick() writes.
    for (const PopupMenuItem& item : model.items) lines.push_back(item.title);
    return 0;
  };
  f.frame->handleMouseDown(CPoint(50, 20), kLButton);
  f.frame->handleMouseUp(CPoint(50, 20), kLButton);
  // Without a source the device part is empty but the fixed lines remain, and None can still be
  // chosen.
  EXPECT_EQ(lines, (std::vector<std::string>{"None", "", "Refresh Device List"}));
  EXPECT_EQ(menu->shownText(), "None");
  EXPECT_TRUE(menu->isTypeOf("CZ01OptionMenuMIDIDevice"));
  f.frame->removeView(menu, true);  // no call into the deleted source
}

}  // namespace
}  // namespace VSTGUI
