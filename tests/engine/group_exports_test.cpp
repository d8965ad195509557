// Parameters exported by groups: kept in every preset, renamed and re-aimed with their preset
// values, cached while replaced, and followed by the exports of enclosing groups.

#include <gtest/gtest.h>

#include "group_test_support.h"
#include "model/parameter_pool.h"

namespace korvane::testing {
namespace {

// Checks that a group's exported parameters stay in step with its presets, its export cache and
// the exports of enclosing groups. The tests build small trees of groups and gain modules, export
// a member's parameter, and compare stored preset entries with live values. Entries are keyed by
// the export's id within its own group, so one member can be known under a different id on each
// level. Where an export is swapped for one with the same target, the member's link to the old
// export is removed before replaceVirtualParameter() is called.
class GroupExportsTest : public GroupFixture {
 protected:
  // Registered with the pool and added, as the exported-parameters dialog does.
  VirtualParameter* exportTo(ZimbleGroup& g, int32_t id, Parameter* target,
                             const std::string& name = "Export") {
    // The tests never delete an export made here, since it is left to the group once added. An
    // export that was not installed has to be deleted by the test.
    auto* e = new VirtualParameter(&g, id, target, name, 1);
    ParameterPool::instance()->registerParameter(e);
    g.addVirtualParameter(e);
    return e;
  }
  static double valueOf(Parameter* p) {
    double v = 0.0;
    p->getValue(v);
    return v;
  }
  // A missing entry reads as -1.0, which differs from every value the tests expect, so a lost
  // entry fails the comparison. The preset index is not checked and must exist.
  static double presetValue(ZimbleGroup& g, size_t preset, int32_t id) {
    const auto& entries = g.getPresets()[preset]->entries;
    auto it = entries.find(id);
    return it == entries.end() ? -1.0 : it->second.realValue;
  }
  static bool presetHas(ZimbleGroup& g, size_t preset, int32_t id) {
    return g.getPresets()[preset]->entries.count(id) != 0;
  }
};

TEST_F(GroupExportsTest, AddedExportGetsAnEntryInEveryPreset) {
  ZimbleGroup& g = group(*root, {});
  auto& gain = member<GainModule>(g, 2.5);
  // The presets are made before the export exists, so their entries for id 0 can only be filled in
  // when the export is added, from the gain's current 2.5.
  for (int i = 0; i < 3; ++i) g.addPreset(false, false);
  VirtualParameter* e = exportTo(g, 0, gain.gain);
  EXPECT_EQ(g.getParameter(0), e);
  for (size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(presetValue(g, i, 0), 2.5) << i;
  std::vector<Parameter*> all;
  g.collectAllParameters(all);
  EXPECT_EQ(all.back(), e);
  EXPECT_TRUE(g.exportsParameter(gain.gain));
  EXPECT_TRUE(g.exportsChanged());
}

TEST_F(GroupExportsTest, PresetsOfTheGroupStoreAndRecallTheMemberThroughTheExport) {
  ZimbleGroup& g = group(*root, {});
  auto& gain = member<GainModule>(g, 1.0);
  exportTo(g, 0, gain.gain);
  g.addPreset(false, false);  // preset 0 holds 1.0
  gain.setParameterDouble(gain.gain, 4.0);
  g.addPreset(true, false);  // preset 1 holds 4.0
  EXPECT_DOUBLE_EQ(presetValue(g, 0, 0), 1.0);
  EXPECT_DOUBLE_EQ(presetValue(g, 1, 0), 4.0);
  g.recallingPresets = true;
  g.recallPreset(0);
  // The member stood at 4.0, so reading 1.0 shows that the recall wrote through the export down to
  // the gain and did not merely change the group's own state.
  EXPECT_DOUBLE_EQ(valueOf(gain.gain), 1.0);
  g.recallPreset(1);
  EXPECT_DOUBLE_EQ(valueOf(gain.gain), 4.0);
  // The export's text is the member's.
  std::string own, viaGroup;
  gain.formatValue(gain.gain, own);
  g.formatValue(g.getParameter(0), viaGroup);
  EXPECT_EQ(viaGroup, own);
}

TEST_F(GroupExportsTest, RenamingKeepsEveryPresetValue) {
  ZimbleGroup& g = group(*root, {});
  auto& gain = member<GainModule>(g, 1.0);
  VirtualParameter* old = exportTo(g, 0, gain.gain, "Old");
  g.addPreset(false, false);
  gain.setParameterDouble(gain.gain, 3.0);
  g.addPreset(false, false);
  gain.removeLink(gain.gain->getId(), old);
  auto* renamed = new VirtualParameter(&g, 0, gain.gain, "New", 1);
  g.replaceVirtualParameter(0, renamed);
  EXPECT_EQ(g.getParameter(0), renamed);
  EXPECT_EQ(g.getParameter(0)->getName(), "New");
  // The live gain is 3.0 by now, so 1.0 in the first preset shows that entries were carried over
  // and not refilled from the member.
  EXPECT_DOUBLE_EQ(presetValue(g, 0, 0), 1.0);
  EXPECT_DOUBLE_EQ(presetValue(g, 1, 0), 3.0);
  EXPECT_TRUE(g.getExportCache().empty());
}

TEST_F(GroupExportsTest, OtherTargetGoesThroughTheCache) {
  ZimbleGroup& g = group(*root, {});
  auto& a = member<GainModule>(g, 1.0);
  auto& b = member<GainModule>(g, 7.0);
  VirtualParameter* first = exportTo(g, 0, a.gain);
  g.addPreset(false, false);
  g.addPreset(false, false);
  // Aimed at b: the old export and its preset values wait in the cache.
  g.clearExportCache();
  auto* second = new VirtualParameter(&g, 0, b.gain, "B", 1);
  g.replaceVirtualParameter(0, second);
  EXPECT_EQ(g.getParameter(0), second);
  // An assertion that stops the test, because the at(0) calls below would throw on an empty cache.
  ASSERT_EQ(g.getExportCache().count(0), 1u);
  EXPECT_EQ(g.getExportCache().at(0).parameter, first);
  EXPECT_DOUBLE_EQ(g.getExportCache().at(0).entries.at(1).realValue, 1.0);
  // Aimed at a again before the cache is discarded: the cached values come back.
  for (size_t i = 0; i < 2; ++i) g.getPresets()[i]->entries[0].realValue = 9.0;
  auto* third = new VirtualParameter(&g, 0, a.gain, "A again", 1);
  g.replaceVirtualParameter(0, third);
  EXPECT_EQ(g.getParameter(0), third);
  // The entries were overwritten with 9.0 and b holds 7.0, so 1.0 shows that neither the
  // overwritten values nor b's value stayed in the presets.
  EXPECT_DOUBLE_EQ(presetValue(g, 0, 0), 1.0);
  EXPECT_DOUBLE_EQ(presetValue(g, 1, 0), 1.0);
  g.discardExportCache();
  EXPECT_TRUE(g.getExportCache().empty());
}

TEST_F(GroupExportsTest, ReplacingWithoutAnyExportInstallsNothing) {
  ZimbleGroup& g = group(*root, {});
  auto& a = member<GainModule>(g, 1.0);
  auto* e = new VirtualParameter(&g, 5, a.gain, "Nothing", 1);
  // The group has no export to replace, so the call leaves id 5 empty and does not take ownership
  // of e.
  g.replaceVirtualParameter(5, e);
  EXPECT_EQ(g.getParameter(5), nullptr);
  delete e;  // still the caller's
}

TEST_F(GroupExportsTest, RemovingAnExportRemovesItsReExportsOnEveryLevel) {
  ZimbleGroup& outer = group(*root, {}, "Outer");
  ZimbleGroup& middle = group(outer, {}, "Middle");
  ZimbleGroup& inner = group(middle, {}, "Inner");
  auto& gain = member<GainModule>(inner, 1.0);
  VirtualParameter* e1 = exportTo(inner, 0, gain.gain);
  VirtualParameter* e2 = exportTo(middle, 3, e1);
  // The chain is now outer 1, middle 3, inner 0, then the gain. The ids differ on purpose of the
  // check: a removal that looked for the same id on every level would miss the outer ones.
  exportTo(outer, 1, e2);
  inner.addPreset(false, false);
  outer.addPreset(false, false);
  EXPECT_TRUE(presetHas(outer, 0, 1));

  // Setting the outermost export moves the member.
  outer.getParameter(1)->setValue(6.0);
  EXPECT_DOUBLE_EQ(valueOf(gain.gain), 6.0);

  // Removal starts at the innermost export and has to climb, since each export above is aimed at
  // the one below and would otherwise keep a target that is gone. e1 and e2 must not be used after
  // this.
  inner.removeVirtualParameter(0);
  EXPECT_EQ(inner.getParameter(0), nullptr);
  EXPECT_EQ(middle.getParameter(3), nullptr);
  EXPECT_EQ(outer.getParameter(1), nullptr);
  EXPECT_FALSE(presetHas(inner, 0, 0));
  // The outer preset stored the value under the outer id 1, so the cascade must clean presets by
  // each group's own id.
  EXPECT_FALSE(presetHas(outer, 0, 1));
}

TEST_F(GroupExportsTest, EnclosingExportFollowsARenamedInnerExport) {
  ZimbleGroup& outer = group(*root, {}, "Outer");
  ZimbleGroup& inner = group(outer, {}, "Inner");
  auto& gain = member<GainModule>(inner, 2.0);
  VirtualParameter* e1 = exportTo(inner, 0, gain.gain, "Inner gain");
  exportTo(outer, 4, e1, "Outer gain");
  outer.addPreset(false, false);
  inner.getParameter(0);
  gain.removeLink(gain.gain->getId(), e1);
  auto* renamed = new VirtualParameter(&inner, 0, gain.gain, "Renamed", 1);
  inner.replaceVirtualParameter(0, renamed);
  // Looked up again after the replacement, so the test does not rely on the outer export still
  // being the same object.
  auto* outerExport = dynamic_cast<VirtualParameter*>(outer.getParameter(4));
  ASSERT_NE(outerExport, nullptr);
  EXPECT_EQ(outerExport->getTarget(), renamed);
  EXPECT_EQ(outerExport->getName(), "Outer gain");
  // The outer preset keeps its 2.0 under id 4 although the export it belongs to now has another
  // target.
  EXPECT_DOUBLE_EQ(presetValue(outer, 0, 4), 2.0);
  outerExport->setValue(8.0);
  EXPECT_DOUBLE_EQ(valueOf(gain.gain), 8.0);
}

TEST_F(GroupExportsTest, RemovingAMemberDropsItsExports) {
  ZimbleGroup& g = group(*root, {});
  auto& a = member<GainModule>(g, 1.0);
  auto& b = member<GainModule>(g, 1.0);
  exportTo(g, 0, a.gain);
  exportTo(g, 1, b.gain);
  exportTo(g, 2, a.getParameter(kParamMode), "Mode");
  // Keeping built-in exports off a polyphonic module still drops the plain module's built-ins.
  Zimble* kept = g.removeZimble(b.getUID(), true, false, true);
  EXPECT_NE(g.getParameter(1), nullptr);
  // removeZimble() hands the module back to the caller, who must either add it again, as here, or
  // delete it, as at the end of the test.
  g.addZimble(kept);
  Zimble* gone = g.removeZimble(a.getUID(), true, true, false);
  EXPECT_EQ(g.getParameter(0), nullptr);
  // Both exports of a go, the gain at id 0 and the mode at id 2, while id 1 stays because it
  // belongs to b.
  EXPECT_EQ(g.getParameter(2), nullptr);
  EXPECT_NE(g.getParameter(1), nullptr);
  delete gone;
}

}  // namespace
}  // namespace korvane::testing
