// The switcher and selector rows of the catalogue: every row bound to its own kind, and every
// bound kind reloads from a board file as saved (the switch state rebuilt from its parameters).

#include "modules/audio/bind_switchers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "registry/builtin/binding.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/bind_test_support.h"

namespace korvane {
namespace {

TEST(BindSwitchersTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindSwitcherKinds();
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses(
      {"korvane::AudioSwitcher", "korvane::AudioSwitcher2", "korvane::MIDISwitcher",
       "korvane::MIDISwitcher2", "korvane::InputSelector", "korvane::OutputSelector",
       "korvane::MIDIInputSelector", "korvane::MIDIOutputSelector"}));
}

class SwitcherRoundTripTest : public filetest::ModuleRoundTrip {};

// The selectors keep every moved value. A switcher publishes its modes from "Active Output"
// when it is loaded, so values it never writes itself (a mode of 2) do not survive a load
// without presets: its kinds are checked with the state a switcher really has.
TEST_F(SwitcherRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindSwitcherKinds);
  EXPECT_EQ(ids.size(), 39u);  // 8 audio switchers, 5 MIDI switchers, 16 + 10 selectors
  std::vector<std::string> selectors;
  for (const std::string& id : ids) {
    if (id.find("Switcher") == std::string::npos) selectors.push_back(id);
  }
  roundTripAll(selectors);
  for (const std::string& id : ids) {
    if (id.find("Switcher") == std::string::npos) continue;
    SCOPED_TRACE(id);
    std::unique_ptr<ZimbleGroup> board(new ZimbleGroup(nullptr));
    board->init(instance.get(), dsp());
    board->setName("Board");
    board->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Zimble* m = Factory::instance()->newInstance(instance.get(), id, "");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->init(instance.get(), board->getDSPInfo()));
    board->addZimble(m);
    // Output 6 chosen through its mode parameter; the last option switched over.
    std::vector<Parameter*> all;
    m->collectAllParameters(all);
    m->setParameterInt(m->getParameter(6), 0);
    m->fireParameterUpdate(m->getParameter(6), true);
    Parameter* last = nullptr;
    for (Parameter* p : all) {
      if (p != nullptr && p->getId() > 6 && p->getValueKind() == kParameterBool) last = p;
    }
    ASSERT_NE(last, nullptr);
    bool on = false;
    last->getValue(on);
    m->setParameterBool(last, !on);
    m->fireParameterUpdate(last, true);
    const filetest::SavedState before = filetest::savedStateOf(*m);
    const std::string text = saveText(board.get());
    board.reset();
    ZimbleGroup* loaded = loadText(text);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getChildren().size(), 1u);
    Zimble* again = loaded->getChildren().begin()->second;
    int32_t active = -1;
    again->getParameter(0)->getValue(active);
    EXPECT_EQ(active, 5);
    filetest::expectSameState(before, filetest::savedStateOf(*again), "reloaded");
    EXPECT_EQ(saveText(loaded), text);
  }
}

}  // namespace
}  // namespace korvane
