// The board window's adapter entries on a real board window: they act on the
// selected bodies of the shown group.

#include <gtest/gtest.h>

#include "adapter_test_support.h"
#include "patchbay_window_fixture.h"

namespace korvane::boardtest {
namespace {

// Drives the window's adapter entries by selection alone: a test selects a module's bodies, calls
// the entry, then checks which modules the root board holds.
class AdapterPatchbayTest : public PatchbayWindowTest<AdapterCommandTest> {
 protected:
  // Clears the old selection first, so the next entry sees this module only. A failed ASSERT
  // leaves just this helper; the calling test runs on.
  void select(Zimble* module) {
    board->getScene()->unselectAll();
    std::vector<Body*> bodies;
    board->getScene()->bodiesOf(module, bodies);
    ASSERT_FALSE(bodies.empty());
    for (Body* b : bodies) b->setSelected(true);
  }
};

TEST_F(AdapterPatchbayTest, EntriesActOnTheSelectedBodies) {
  ZimbleGroup& g = group(*root, {.audioIn = 1, .audioOut = 2, .midiIn = 1}, "Pad");
  ZimbleGroup& other = group(*root, {.audioIn = 1, .audioOut = 1}, "Other");
  Patchbay& window = open();
  select(&g);
  window.onDSPAdapter(kDSPAdapterFirstRatioId + 4);  // 2x
  auto adapters = membersOfKind<DSPAdapter>();
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0]->getInnerGroup(), &g);
  EXPECT_EQ(root->findZimble(other.getUID()), &other) << "not selected";
  // With the adapter itself selected, the same entry unwraps it: g returns to the root as the same
  // object, which the polyphony step below needs.
  select(adapters[0]);
  window.onDSPAdapter(kDSPAdapterFirstRatioId + 4);
  EXPECT_TRUE(membersOfKind<DSPAdapter>().empty());
  ASSERT_EQ(root->findZimble(g.getUID()), &g);

  // Set before the entry runs, since the fake dialog returns it at once; its 5 comes back as
  // getPolyphony().
  dialogs.answer = {kDialogConfirmed, 5, kProtectAll, kStealOldest, true};
  select(&g);
  window.onPolyphonicAdapter();
  auto polys = membersOfKind<PolyphonicZimble>();
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0]->getVoice(0), &g);
  EXPECT_EQ(polys[0]->getPolyphony(), 5u);
  EXPECT_EQ(dialogs.asked, std::vector<Zimble*>{&g});
}

}  // namespace
}  // namespace korvane::boardtest
