// The HID Data Extractor's catalogue row and board files: the row is bound to its kind, the kind
// reloads as saved, and a board saved with a mouse or keyboard finds that kind of device again
// when the device order changed, while a choice of the user is taken as given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midigen/khid_to_midi.h"
#include "modules/midigen/midigen_binds.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/midigen/fake_hid_layer.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

using testing::fakeJoystick;
using testing::fakeKeyboard;
using testing::fakeMouse;

TEST(BindHIDToMIDITest, TheRowIsBoundToItsKind) {
  testing::InstalledFakeHID hid;
  testing::useTemporarySettings();
  bindHIDToMIDIKinds();
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses({"korvane::KHIDToMIDI"}));
}

class HIDToMIDIBoardFileTest : public filetest::ModuleRoundTrip {
 protected:
  void SetUp() override {
    filetest::ModuleRoundTrip::SetUp();
    ids = kindsBoundBy(bindHIDToMIDIKinds);
  }
  void TearDown() override {
    filetest::ModuleRoundTrip::TearDown();
    hid.manager.setDevices({}, false);
  }
  // A board holding one extractor that the user pointed at device `index` (1-based).
  std::string savedBoardWith(int32_t index) {
    std::unique_ptr<ZimbleGroup> board(new ZimbleGroup(nullptr));
    board->init(instance.get(), dsp());
    board->setName("Board");
    Zimble* module = Factory::instance()->newInstance(instance.get(), "com.korvane.KHIDToMIDI", "");
    EXPECT_NE(module, nullptr);
    EXPECT_TRUE(module->init(instance.get(), board->getDSPInfo()));
    board->addZimble(module);
    Parameter* p = module->getParameter(KHIDToMIDI::kDeviceId);
    module->setParameterInt(p, index);
    module->fireParameterUpdate(p, true);
    return saveText(board.get());
  }
  KHIDToMIDI* reloaded(const std::string& text) {
    ZimbleGroup* loaded = loadText(text);
    if (loaded == nullptr || loaded->getChildren().size() != 1) return nullptr;
    return dynamic_cast<KHIDToMIDI*>(loaded->getChildren().begin()->second);
  }
  static int32_t deviceIndexOf(KHIDToMIDI& m) {
    int32_t d = -1;
    m.getParameter(KHIDToMIDI::kDeviceId)->getValue(d);
    return d;
  }

  testing::InstalledFakeHID hid{{fakeKeyboard(), fakeMouse(), fakeJoystick()}};
  std::vector<std::string> ids;
};

TEST_F(HIDToMIDIBoardFileTest, EveryBoundKindReloadsAsSaved) {
  EXPECT_EQ(ids.size(), 1u);
  roundTripAll(ids);
}

TEST_F(HIDToMIDIBoardFileTest, SavedKindOfDeviceIsFoundAgainWhenTheOrderChanged) {
  struct Case {
    const char* what;
    int32_t savedIndex;
    KHIDDeviceList devicesOnReload;
    int32_t index;   // the device index after the reload
    int32_t chosen;  // the chosen device's position in the new list, -1 for none
  };
  const std::vector<Case> cases = {
      {"same order", 2, {fakeKeyboard(), fakeMouse(), fakeJoystick()}, 2, 1},
      {"a joystick where the mouse was",
       2,
       {fakeKeyboard(), fakeJoystick(), fakeMouse("M2")},
       3,
       2},
      {"a keyboard saved, list shorter", 1, {fakeJoystick(), fakeKeyboard("K2")}, 2, 1},
      {"no mouse any more", 2, {fakeKeyboard(), fakeJoystick()}, 2, -1},
      // Joysticks are not recorded: the index is taken as it is.
      {"a joystick saved", 3, {fakeJoystick("J2"), fakeMouse(), fakeKeyboard()}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hid.manager.setDevices({fakeKeyboard(), fakeMouse(), fakeJoystick()}, false);
    const std::string text = savedBoardWith(c.savedIndex);
    hid.manager.setDevices(c.devicesOnReload, false);
    KHIDToMIDI* m = reloaded(text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(deviceIndexOf(*m), c.index);
    const KHIDDeviceList now = hid.manager.getDevices();
    EXPECT_EQ(m->chosenDevice(), c.chosen < 0 ? nullptr : now[size_t(c.chosen)]);
  }
}

TEST_F(HIDToMIDIBoardFileTest, UserMayChooseAnotherKindAfterLoadingAMouseBoard) {
  const std::string text = savedBoardWith(2);  // the mouse
  EXPECT_NE(text.find(">Mouse</CustomData>"), std::string::npos);
  ZimbleGroup* board = loadText(text);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->getChildren().size(), 1u);
  auto* m = dynamic_cast<KHIDToMIDI*>(board->getChildren().begin()->second);
  ASSERT_NE(m, nullptr);
  Parameter* p = m->getParameter(KHIDToMIDI::kDeviceId);
  m->setParameterInt(p, 3);  // the joystick
  m->fireParameterUpdate(p, true);
  EXPECT_EQ(m->chosenDevice(), hid.manager.getDevices()[2]);
  // Applied again (as a recall or a changed list does), the joystick stays.
  m->parameterChanged(kParamAll, nullptr);
  EXPECT_EQ(m->chosenDevice(), hid.manager.getDevices()[2]);
  EXPECT_EQ(saveText(board).find(">Mouse<"), std::string::npos);
}

}  // namespace
}  // namespace korvane
