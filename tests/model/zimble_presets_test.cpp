// Module presets: storing, recalling, copying, renaming, reordering and deleting, and where the
// current index points afterwards.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/parameter_pool.h"
#include "model/zimble.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::testing {
namespace {

// A module with one parameter of each kind; "Preset Number" recalls like a real module's.
class PresetModule : public TestModule {
 public:
  PresetModule() : TestModule(Ports{}) {
    insertParameter(
        new Parameter(this, 0, "Gain", 0.5, 0, true, "", 2, 0.0, 1.0, 0.01, kScalingLinear, ""));
    insertParameter(
        new Parameter(this, 1, "Steps", int32_t{4}, 0, true, "", 0, 16, kScalingLinear));
    insertParameter(new Parameter(this, 2, "Gate", false, 2, true, kScalingLinear));
    insertParameter(new Parameter(this, 3, "Label", std::string("a"), 0, true, "", kScalingLinear));
  }
  // Links the parameter to the presets: firing "Preset Number" recalls the preset its value names.
  // Other ids and a null parameter are ignored, and index starts at -1 so that a failed read names
  // no preset.
  void parameterChanged(int32_t id, Parameter* p) override {
    if (id != kParamPresetNumber || p == nullptr) return;
    int32_t index = -1;
    p->getValue(index);
    recallPreset(index);
  }
  // Notes each int write by parameter id before passing it on, which lets a test prove that a
  // recall used this override and did not write to the parameter directly.
  bool setParameterInt(Parameter* p, int32_t value) override {
    if (p != nullptr) intSets[p->getId()].push_back(value);
    return TestModule::setParameterInt(p, value);
  }

  double gain() {
    double v = 0;
    getParameter(0)->getValue(v);
    return v;
  }
  void setGain(double v) { setParameterDouble(getParameter(0), v); }
  int32_t presetNumber() {
    int32_t v = -1;
    getParameter(kParamPresetNumber)->getValue(v);
    return v;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    getPresetNames(out);
    return out;
  }
  // Adds a dynamic preset holding gain g.
  void addWithGain(double g, bool isStatic = false) {
    // addPreset captures the live values, so the gain has to be set first. The module keeps that
    // gain afterwards.
    setGain(g);
    addPreset(isStatic, false);
  }
  // Reads the copy held by the preset, not the live parameter. The index must exist, and at()
  // throws if the preset has no entry for id 0.
  double storedGain(int32_t index) { return getPresets()[index]->entries.at(0).realValue; }

  std::map<int32_t, std::vector<int32_t>> intSets;
};

class ZimblePresetsTest : public ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    m = std::make_unique<PresetModule>();
    ASSERT_TRUE(m->init(&context, &dsp));
  }
  std::unique_ptr<PresetModule> m;
};

TEST_F(ZimblePresetsTest, FirstPresetIsNamedAndExposesPresetNumber) {
  Parameter* number = m->getParameter(kParamPresetNumber);
  // Hidden beforehand, so the checks below show that the first preset is what exposes it.
  number->setExposed(false);
  // The return value is the number of presets after the call.
  EXPECT_EQ(m->addPreset(false, false), 1);
  // Adding a preset does not select it; the index stays at -1 until a recall.
  EXPECT_EQ(m->currentPreset, -1);
  EXPECT_EQ(m->names(), (std::vector<std::string>{"Preset 1"}));
  EXPECT_TRUE(number->isExposed());
  EXPECT_TRUE(number->isSecondExposed());
  EXPECT_EQ(m->addPreset(false, false), 2);
  EXPECT_EQ(number->getChoices(), (std::vector<std::string>{"Preset 1", "Preset 2"}));
}

TEST_F(ZimblePresetsTest, StoresModeAndFadesButNotTheOtherBuiltIns) {
  m->addPreset(false, false);
  std::vector<int32_t> ids;
  for (const auto& [id, entry] : m->getPresets()[0]->entries) ids.push_back(id);
  // "Preset Number" is not among the stored ids, so recalling a preset does not overwrite the
  // index that chose it.
  EXPECT_EQ(ids, (std::vector<int32_t>{kParamUseFades, kParamMode, 0, 1, 2, 3}));
}

TEST_F(ZimblePresetsTest, RecallWritesTheDynamicPresetBackAndTakesItsAttributes) {
  m->setAttribute("colour", "red");
  m->addWithGain(0.1);
  m->addWithGain(0.2);
  m->setPresetAttribute(1, "colour", "blue");
  m->recallPreset(0);
  EXPECT_EQ(m->currentPreset, 0);
  EXPECT_DOUBLE_EQ(m->gain(), 0.1);

  // From here the live values differ from what preset 0 has stored.
  m->setGain(0.7);
  m->setParameterText(m->getParameter(3), "edited");
  // Leaving dynamic preset 0 first saves the live values into it, then loads preset 1. In the
  // opposite order, preset 0 would receive 0.2 in place of 0.7.
  m->recallPreset(1);
  EXPECT_EQ(m->currentPreset, 1);
  EXPECT_DOUBLE_EQ(m->storedGain(0), 0.7);
  EXPECT_EQ(m->getPresets()[0]->entries.at(3).textValue, "edited");
  EXPECT_DOUBLE_EQ(m->gain(), 0.2);
  EXPECT_EQ(m->getParameter(3)->getText(), "a");
  std::vector<std::string> keys;
  m->getAttributeKeys(keys);
  // The recalled preset's attributes take the place of the module's, so "red" gives way to "blue".
  EXPECT_EQ(keys, (std::vector<std::string>{"colour"}));
  EXPECT_EQ(m->getAttribute("colour"), "blue");
}

TEST_F(ZimblePresetsTest, LeavingAStaticPresetKeepsIt) {
  // The first argument of addPreset, passed on from isStatic, marks the preset as static: live
  // edits are not saved into it on leaving. The 0.9 set below is therefore dropped and 0.1 comes
  // back.
  m->addWithGain(0.1, true);
  m->addWithGain(0.2);
  m->recallPreset(0);
  m->setGain(0.9);
  m->recallPreset(1);
  EXPECT_DOUBLE_EQ(m->storedGain(0), 0.1);
  m->recallPreset(0);
  EXPECT_DOUBLE_EQ(m->gain(), 0.1);
}

TEST_F(ZimblePresetsTest, RecallSetsEachKindThroughTheModuleSetter) {
  m->setParameterBool(m->getParameter(2), true);
  m->setParameterInt(m->getParameter(1), 9);
  m->addPreset(false, false);
  // Forgets the writes made during setup. The bool write that follows does not pass through the
  // int setter, so what is recorded from here comes from the recall.
  m->intSets.clear();
  m->setParameterBool(m->getParameter(2), false);
  m->recallPreset(0);
  // The recall sends a bool as 0 or 1 through the int setter, so true arrives as 1.
  EXPECT_EQ(m->intSets[2], (std::vector<int32_t>{1}));
  EXPECT_EQ(m->intSets[1], (std::vector<int32_t>{9}));
  bool gate = false;
  m->getParameter(2)->getValue(gate);
  EXPECT_TRUE(gate);
}

TEST_F(ZimblePresetsTest, RecallAppliesTheStoredRange) {
  Parameter* gain = m->getParameter(0);
  gain->setRangeMax(0.5);
  gain->setLocked(true);
  m->addPreset(false, false);
  // Moves the live range and lock away from the stored ones, so the checks below depend on the
  // recall bringing them back.
  gain->setRangeMax(1.0);
  gain->setLocked(false);
  m->recallPreset(0);
  EXPECT_DOUBLE_EQ(gain->getRangeMax(), 0.5);
  EXPECT_TRUE(gain->isLocked());
}

TEST_F(ZimblePresetsTest, DeletingTheCurrentPresetSelectsItsSuccessorOrPredecessor) {
  struct Case {
    int32_t current, erase, newCurrent;
    double gain;
  };
  // The gains are 0.1, 0.2, 0.3. Deleting index 1 moves 0.3 into its place and the index stays 1.
  // Deleting index 2 leaves no successor, so the index falls back to 1 with 0.2. Deleting index 0
  // moves 0.2 to index 0.
  for (const Case& c : {Case{1, 1, 1, 0.3}, Case{2, 2, 1, 0.2}, Case{0, 0, 0, 0.2}}) {
    SCOPED_TRACE(c.erase);
    // One module serves all the cases, so the presets of the previous case have to go first.
    m->clearPresets();
    m->addWithGain(0.1);
    m->addWithGain(0.2);
    m->addWithGain(0.3);
    // Selecting through the parameter keeps its value and currentPreset in agreement from the
    // start. Setting stores the number; firing it leads to parameterChanged and so to the recall.
    m->setParameterInt(m->getParameter(kParamPresetNumber), c.current);
    m->fireParameterUpdate(m->getParameter(kParamPresetNumber), true);
    ASSERT_EQ(m->currentPreset, c.current);
    // Returns how many presets remain.
    EXPECT_EQ(m->deletePreset(c.erase), 2);
    EXPECT_EQ(m->currentPreset, c.newCurrent);
    EXPECT_EQ(m->presetNumber(), c.newCurrent);
    EXPECT_DOUBLE_EQ(m->gain(), c.gain);
    EXPECT_EQ(m->getParameter(kParamPresetNumber)->getChoices().size(), 2u);
  }
}

TEST_F(ZimblePresetsTest, DeletingAnEarlierPresetKeepsTheCurrentOne) {
  m->addWithGain(0.1);
  m->addWithGain(0.2);
  m->addWithGain(0.3);
  m->recallPreset(2);
  // Not yet saved: 0.35 is held by the module alone until preset 2 is left.
  m->setGain(0.35);
  EXPECT_EQ(m->deletePreset(0), 2);
  // Still the same preset; its index drops from 2 to 1 because the one in front of it is gone.
  EXPECT_EQ(m->currentPreset, 1);
  EXPECT_EQ(m->presetNumber(), 1);
  EXPECT_EQ(m->names(), (std::vector<std::string>{"Preset 2", "Preset 3"}));
  // Leaving it writes back into the preset it was, not into its former neighbour.
  m->recallPreset(0);
  // After the deletion the list is Preset 2 (0.2) and Preset 3 (0.3). The 0.35 has to land in
  // Preset 3, now at index 1; using the old index 2 would point past the end.
  EXPECT_DOUBLE_EQ(m->storedGain(1), 0.35);
  EXPECT_DOUBLE_EQ(m->storedGain(0), 0.2);
  // A later preset going leaves the current index alone.
  m->addWithGain(0.4);
  m->deletePreset(2);
  EXPECT_EQ(m->currentPreset, 0);
}

TEST_F(ZimblePresetsTest, DeletingTheLastPresetHidesPresetNumber) {
  m->addPreset(false, false);
  m->recallPreset(0);
  EXPECT_EQ(m->deletePreset(0), 0);
  // With no preset left the index returns to -1, and the exposure that came with the first preset
  // is taken back.
  EXPECT_EQ(m->currentPreset, -1);
  EXPECT_FALSE(m->getParameter(kParamPresetNumber)->isExposed());
  EXPECT_FALSE(m->getParameter(kParamPresetNumber)->isSecondExposed());
  EXPECT_TRUE(m->getParameter(kParamPresetNumber)->getChoices().empty());
}

TEST_F(ZimblePresetsTest, CopyTakesTheModuleStateFromAStaticSource) {
  m->addWithGain(0.1, true);
  m->addWithGain(0.2);
  m->addWithGain(0.3);
  m->recallPreset(0);
  m->setGain(0.8);
  m->setAttribute("k", "now");
  // Preset 0 is current and static, so its stored 0.1 lags behind the live 0.8. The copy takes the
  // live state, while the source keeps 0.1. The count stays 3 because the target is overwritten,
  // not added.
  EXPECT_EQ(m->copyPreset(0, 1), 3);
  EXPECT_DOUBLE_EQ(m->storedGain(1), 0.8);
  EXPECT_EQ(m->getPresets()[1]->attributes.at("k"), "now");
  EXPECT_DOUBLE_EQ(m->storedGain(0), 0.1);

  m->setPresetAttribute(2, "other", "x");
  // Preset 2 is not current, so its stored 0.3 is copied. Attributes are merged: "other" is added
  // and the "k" of the earlier copy stays.
  m->copyPreset(2, 1);
  EXPECT_DOUBLE_EQ(m->storedGain(1), 0.3);
  EXPECT_EQ(m->getPresets()[1]->attributes.at("other"), "x");
  EXPECT_EQ(m->getPresets()[1]->attributes.at("k"), "now");
}

TEST_F(ZimblePresetsTest, RenameAndResetAndBadIndices) {
  m->addWithGain(0.1);
  // Set between the two addPreset calls, so only the second preset captures them and the reset has
  // something to undo.
  m->getParameter(0)->setMutateAmount(0.4);
  m->getParameter(0)->setLocked(true);
  m->addPreset(false, false);
  m->renamePreset(1, "Bright");
  EXPECT_EQ(m->names(), (std::vector<std::string>{"Preset 1", "Bright"}));
  EXPECT_EQ(m->getParameter(kParamPresetNumber)->getChoices()[1], "Bright");

  m->setPresetAttribute(1, "k", "v");
  m->resetPreset(1);
  const PresetEntry& e = m->getPresets()[1]->entries.at(0);
  // 0.5 is the value Gain was constructed with; the preset had captured 0.1.
  EXPECT_DOUBLE_EQ(e.realValue, 0.5);
  EXPECT_DOUBLE_EQ(e.mutateAmount, m->getParameter(0)->getSecondAmount());
  EXPECT_FALSE(e.locked);
  EXPECT_TRUE(m->getPresets()[1]->attributes.empty());

  // Index 2 is one past the end. Delete and copy return the unchanged count for a bad index, and
  // rename and recall do nothing.
  EXPECT_EQ(m->deletePreset(2), 2);
  EXPECT_EQ(m->copyPreset(0, 5), 2);
  m->renamePreset(7, "x");
  m->recallPreset(2);
  EXPECT_EQ(m->currentPreset, -1);
  EXPECT_EQ(m->names(), (std::vector<std::string>{"Preset 1", "Bright"}));
}

TEST_F(ZimblePresetsTest, SetPresetsReordersDropsAndRecallsTheOldPosition) {
  m->addWithGain(0.1);
  m->addWithGain(0.2);
  m->addWithGain(0.3);
  m->recallPreset(0);
  // Brings "Preset Number" into line with the direct recall above, without firing it.
  m->setParameterInt(m->getParameter(kParamPresetNumber), 0);
  m->setGain(0.15);
  // The first list gives the new order in old indices: old 2, then old 0. Old 1 is not listed and
  // is dropped. The static flags are keyed by old index as well, so the entry for 2 applies to
  // what is now the first preset.
  m->setPresets({2, 0}, {{2, true}, {0, false}});
  EXPECT_EQ(m->names(), (std::vector<std::string>{"Preset 3", "Preset 1"}));
  EXPECT_EQ(m->getParameter(kParamPresetNumber)->getChoices(), m->names());
  EXPECT_TRUE(m->getPresets()[0]->isStatic);
  EXPECT_FALSE(m->getPresets()[1]->isStatic);
  // The values current before were written back, then the preset now at 0 was recalled.
  EXPECT_DOUBLE_EQ(m->storedGain(1), 0.15);
  // The index keeps its position, not its preset: 0 used to mean Preset 1 and now means Preset 3,
  // hence the gain of 0.3.
  EXPECT_EQ(m->currentPreset, 0);
  EXPECT_DOUBLE_EQ(m->gain(), 0.3);
  EXPECT_FALSE(m->recallingPresets);
}

TEST_F(ZimblePresetsTest, EntryAndRangeEditsMarkChangedBounds) {
  m->addPreset(false, false);
  m->addPreset(false, false);
  Parameter* gain = m->getParameter(0);
  // Gain runs from 0.0 to 1.0, so the lower bound given here is unchanged and only the upper one,
  // 0.8, is marked.
  m->setPresetEntry(0, 0, gain, "0.25", 0.0, 0.8, 0.3, true);
  // A reference to the stored entry, so the checks after the next setPresetEntry see its effect.
  // This relies on the entry being edited in place.
  const PresetEntry& e = m->getPresets()[0]->entries.at(0);
  EXPECT_DOUBLE_EQ(e.realValue, 0.25);
  EXPECT_FALSE(e.rangeMinChanged);
  EXPECT_TRUE(e.rangeMaxChanged);
  EXPECT_DOUBLE_EQ(e.mutateAmount, 0.3);
  EXPECT_TRUE(e.locked);
  // A flag once set stays set; an id the preset lacks changes nothing.
  m->setPresetEntry(0, 0, gain, "0.25", 0.0, 1.0, 0.3, true);
  EXPECT_TRUE(e.rangeMaxChanged);
  m->setPresetEntry(0, 42, gain, "1", 0, 1, 0, false);
  EXPECT_EQ(m->getPresets()[0]->entries.count(42), 0u);

  // Reaches the entry for id 0 in both presets, not just the current one.
  m->setParameterRangeInPresets(0, 0.1, 1.0, 0.2, false);
  for (const auto& p : m->getPresets()) {
    EXPECT_DOUBLE_EQ(p->entries.at(0).rangeMin, 0.1);
    EXPECT_TRUE(p->entries.at(0).rangeMinChanged);
    EXPECT_FALSE(p->entries.at(0).locked);
  }
}

TEST_F(ZimblePresetsTest, ClearAndCaptureOfAttributes) {
  m->setAttribute("k", "v");
  m->addPreset(false, true);
  EXPECT_EQ(m->getPresets()[0]->attributes.at("k"), "v");
  m->addPreset(false, true);
  // Both presets are added with the same arguments, but only the first one receives the module's
  // attributes.
  EXPECT_TRUE(m->getPresets()[1]->attributes.empty());
  m->recallPreset(0);
  m->clearPresets();
  EXPECT_TRUE(m->getPresets().empty());
  EXPECT_EQ(m->currentPreset, -1);
  EXPECT_TRUE(m->getParameter(kParamPresetNumber)->getChoices().empty());
  // Unlike deleting the last preset, clearing leaves "Preset Number" exposed, though without
  // choices.
  EXPECT_TRUE(m->getParameter(kParamPresetNumber)->isExposed());
}

TEST_F(ZimblePresetsTest, AddingAPresetToARegisteredModuleWithoutPresetSupportIsSafe) {
  m->clearFlags(kFlagPresets);
  ParameterPool* pool = ParameterPool::instance();
  pool->addParameterSource(m.get());
  EXPECT_EQ(m->addPreset(false, false), 1);
  // The parameter that adding a preset would normally expose does not exist for this module, so
  // addPreset has to cope with null and still return the count.
  EXPECT_EQ(m->getParameter(kParamPresetNumber), nullptr);
  // The pool is a shared instance that outlives the test, so the module is taken out before the
  // fixture destroys it.
  pool->removeZimble(m.get(), false);
}

TEST_F(ZimblePresetsTest, PresetNumberJoinsThePoolWithTheFirstPresetAndLosesLinksWithTheLast) {
  Parameter* number = m->getParameter(kParamPresetNumber);
  number->setExposed(false);
  ParameterPool* pool = ParameterPool::instance();
  pool->addParameterSource(m.get());
  ASSERT_TRUE(pool->isRegistered(m.get()));
  // Registering the module passes over a parameter that is not exposed. It joins when the first
  // preset exposes it.
  ASSERT_FALSE(pool->isRegistered(number));
  m->addPreset(false, false);
  EXPECT_TRUE(pool->isRegistered(number));

  PresetModule other;
  ASSERT_TRUE(other.init(&context, &dsp));
  ASSERT_TRUE(pool->link(number, other.getParameter(0), nullptr, true));
  // Removing the only preset hides the parameter again, and a link to a hidden parameter must not
  // remain, neither in the pool nor in the module's own list.
  m->deletePreset(0);
  std::vector<ParameterLink> links;
  pool->getLinksOfParameter(number, links);
  EXPECT_TRUE(links.empty());
  links.clear();
  m->getLinks(links);
  EXPECT_TRUE(links.empty());
  pool->removeZimble(m.get(), false);
}

}  // namespace
}  // namespace korvane::testing
