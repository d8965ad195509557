// The undoable board commands against a real instance, the real board reader
// and writer and a real wxCommandProcessor.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "board/commands/add_commands.h"
#include "board/commands/link_commands.h"
#include "files/preset_serializer.h"
#include "support/board_test_instance.h"

namespace korvane::boardtest {
namespace {

using LinkCommandTest = BoardCommandTest;

// Knob ports: 0 Sample, 1 MIDI on each side.
TEST_F(LinkCommandTest, BundleSkipsRefusedLinkAndUndoRedoChangeEngineLinks) {
  Knob& a = shownKnob("A", -100, 0);
  Knob& b = shownKnob("B", 100, 0);
  Knob& c = shownKnob("C", 100, 100);
  // The save mark is the zero point for modifiedFlag: the command raises it to 1 and its Undo
  // brings it back to 0, which is checked below.
  instance->markSaved();
  // The second joins a Sample output to a MIDI input and is refused.
  const std::vector<ZimbleLink> links = {linkOf(a, 0, b, 0), linkOf(a, 0, c, 1),
                                         linkOf(a, 1, c, 1)};
  // The Do succeeds although one of its three links is refused, because a bundle fails only when
  // it could make no link at all.
  ASSERT_TRUE(
      submitCommand(instance.get(), new LinkZimblesBundleCommand(root, links, instance.get())));
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Multi-Link zimbles");
  EXPECT_EQ(root->getLinks().size(), 2u);
  // The refused link stands in the middle of the list on purpose: links[2] still gets its cable,
  // so a refusal skips one link and does not end the loop over the rest.
  EXPECT_TRUE(root->hasLink(links[0]));
  EXPECT_FALSE(root->hasLink(links[1]));
  EXPECT_EQ(cablesOnScene(), 2u);
  EXPECT_NE(scene().findCable(links[2]), nullptr);
  EXPECT_EQ(instance->modifiedFlag, 1);

  ASSERT_TRUE(history().Undo());
  EXPECT_TRUE(root->getLinks().empty());
  EXPECT_EQ(cablesOnScene(), 0u);
  EXPECT_EQ(instance->modifiedFlag, 0) << "undoing the only edit since the save";

  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(root->getLinks().size(), 2u);
  EXPECT_EQ(cablesOnScene(), 2u);
}

TEST_F(LinkCommandTest, FailedFirstDoLeavesNoEntryAndTheBoardUnchanged) {
  Knob& a = shownKnob("A");
  Knob& b = shownKnob("B");
  instance->markSaved();
  // An empty bundle has nothing to do, so its Do reports failure. wxCommandProcessor stores only
  // commands whose Do succeeded, hence no entry and nothing to undo.
  EXPECT_FALSE(
      submitCommand(instance.get(), new LinkZimblesBundleCommand(root, {}, instance.get())));
  EXPECT_EQ(entries(), 0u);
  EXPECT_EQ(instance->modifiedFlag, 0) << "nothing changed";

  // Only refused links; a single link that exists already.
  EXPECT_FALSE(submitCommand(
      instance.get(), new LinkZimblesBundleCommand(root, {linkOf(a, 0, b, 1)}, instance.get())));
  // This one must succeed, so that the same link submitted again next is a duplicate and is
  // refused.
  ASSERT_TRUE(submitCommand(instance.get(),
                            new LinkZimblesCommand(root, linkOf(a, 0, b, 0), instance.get())));
  EXPECT_FALSE(submitCommand(instance.get(),
                             new LinkZimblesCommand(root, linkOf(a, 0, b, 0), instance.get())));
  // Four commands were submitted in this test and one succeeded, so the history holds one entry,
  // and the refused duplicate after it did not displace it as the current command.
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Link zimbles");
}

TEST_F(LinkCommandTest, UnlinkCommandsReverseTheLinkCommands) {
  Knob& a = shownKnob("A");
  Knob& b = shownKnob("B");
  const ZimbleLink audio = linkOf(a, 0, b, 0), midi = linkOf(a, 1, b, 1);
  // Links and cables are made directly here, without commands, so the history will hold just the
  // two unlink commands and the two Undos below use it up.
  ASSERT_TRUE(root->linkZimbles(audio, true));
  ASSERT_TRUE(root->linkZimbles(midi, true));
  new Cable(&scene(), ConnectionInfo(audio));
  new Cable(&scene(), ConnectionInfo(midi));

  ASSERT_TRUE(submitCommand(instance.get(), new UnlinkZimblesCommand(root, audio, instance.get())));
  EXPECT_FALSE(root->hasLink(audio));
  EXPECT_EQ(scene().findCable(audio), nullptr);
  ASSERT_TRUE(
      submitCommand(instance.get(), new UnlinkZimblesBundleCommand(root, {midi}, instance.get())));
  EXPECT_TRUE(root->getLinks().empty());
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Multi-Unlink zimbles");
  EXPECT_EQ(cablesOnScene(), 0u);

  // Undo runs backwards: the first call brings back the MIDI link from the bundle, the second the
  // audio link. Each also has to put its cable back on the scene, which gives the count of 2.
  ASSERT_TRUE(history().Undo());
  ASSERT_TRUE(history().Undo());
  EXPECT_TRUE(root->hasLink(audio));
  EXPECT_TRUE(root->hasLink(midi));
  EXPECT_EQ(cablesOnScene(), 2u);
}

// Undo changes back only what the Do changed: a link that was there already stays, one that was
// not is not made, and the unlinked ones come back at their places in the group's list.
TEST_F(LinkCommandTest, UndoChangesBackOnlyWhatTheDoChanged) {
  Knob& a = shownKnob("A");
  Knob& b = shownKnob("B");
  Knob& c = shownKnob("C");
  const ZimbleLink ab = linkOf(a, 0, b, 0), ac = linkOf(a, 0, c, 0), bc = linkOf(b, 1, c, 1);
  ASSERT_TRUE(submitCommand(instance.get(), new LinkZimblesBundleCommand(root, {ab, bc},
                                                                         instance.get())));
  // ab is linked already, so this Do adds only ac. Its Undo must therefore remove ac alone;
  // undoing the whole list it was given would also take away ab, which belongs to the earlier
  // command.
  ASSERT_TRUE(
      submitCommand(instance.get(), new LinkZimblesBundleCommand(root, {ab, ac}, instance.get())));
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(root->getLinks(), (std::vector<ZimbleLink>{ab, bc})) << "the link made before stays";
  EXPECT_EQ(cablesOnScene(), 2u);

  // ac is not linked at this point, so the Do removes only ab and leaves {bc}. The Undo puts ab
  // back at index 0, before bc. The check compares vectors, so appending ab to give {bc, ab} would
  // fail it.
  ASSERT_TRUE(submitCommand(instance.get(),
                            new UnlinkZimblesBundleCommand(root, {ac, ab}, instance.get())));
  EXPECT_EQ(root->getLinks(), (std::vector<ZimbleLink>{bc}));
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(root->getLinks(), (std::vector<ZimbleLink>{ab, bc}))
      << "the link that was not there is not made; the other is back in its place";
  EXPECT_EQ(cablesOnScene(), 2u);
}

TEST_F(LinkCommandTest, CommandsFailOnceTheirGroupIsGone) {
  ZimbleGroup& inner = group(*root, {}, "Inner");
  // The removed group is handed back to the caller, and the test deletes it itself.
  auto* gone = static_cast<ZimbleGroup*>(root->removeZimble(inner.getUID(), true, false, false));
  // The command is built while the group is alive but submitted after its deletion, so the Do has
  // to learn that the group is gone without reading through the old pointer.
  auto* command = new LinkZimblesCommand(gone, ZimbleLink("x", 0, "y", 0), instance.get());
  delete gone;
  EXPECT_FALSE(submitCommand(instance.get(), command));
  EXPECT_EQ(entries(), 0u);
}

// ---- Add zimble -----------------------------------------------------------------------------

// A knob whose init fails; counts its deletion.
class BrokenKnob : public Knob {
 public:
  explicit BrokenKnob(int* deleted) : deleted(deleted) {}
  ~BrokenKnob() override { ++*deleted; }
  bool init(ZimbleContext*, DSPInfo*) override { return false; }
  // Points at a counter in the test, which must outlive the knob because the destructor writes to
  // it.
  int* deleted;
};

using AddCommandTest = BoardCommandTest;

TEST_F(AddCommandTest, AddUndoRedoRecreatesTheModuleWithANewUID) {
  auto* k = static_cast<Knob*>(Factory::instance()->newInstance(instance.get(), kKnobType, ""));
  k->setName("Added");
  // The position in the view rect decides where the Add command places the body: 30, 40 here, read
  // back from the body below.
  k->setViewRect(0, WindowRect{30.0f, 40.0f, 0.0f, 0.0f});
  k->level->setValue(3.5);
  // Copied as a string because k must not be used after the Undo. From then on the test looks the
  // module up by this UID or through the group's children.
  const std::string uid = k->getUID();
  ASSERT_TRUE(submitCommand(instance.get(), new AddZimbleCommand(root, k, instance.get())));
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Add zimble");
  ASSERT_EQ(root->findZimble(uid), k);
  EXPECT_NE(k->getDSPInfo(), nullptr);
  EXPECT_EQ(bodiesOnScene(), 1u);
  std::vector<Body*> bodies;
  scene().bodiesOf(k, bodies);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_DOUBLE_EQ(bodies[0]->getPosition().x, 30.0);
  EXPECT_DOUBLE_EQ(bodies[0]->getPosition().y, 40.0);

  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(root->findZimble(uid), nullptr);
  EXPECT_EQ(Zimble::findByUID(uid), nullptr);
  EXPECT_EQ(bodiesOnScene(), 0u);

  ASSERT_TRUE(history().Redo());
  // Exactly one child is required first, since the next line takes begin() as the module that was
  // made again.
  ASSERT_EQ(root->getChildren().size(), 1u);
  auto* back = dynamic_cast<Knob*>(root->getChildren().begin()->second);
  ASSERT_NE(back, nullptr);
  // The reader gives the saved UID back while no module holds it.
  EXPECT_EQ(back->getName(), "Added");
  double level = 0.0;
  back->level->getValue(level);
  EXPECT_DOUBLE_EQ(level, 3.5);
  EXPECT_EQ(bodiesOnScene(), 1u);
  // Undo and redo again with the new identity.
  ASSERT_TRUE(history().Undo());
  // This second round shows that Undo finds the module the Redo made; a command still holding the
  // first pointer would fail here.
  EXPECT_TRUE(root->getChildren().empty());
  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(root->getChildren().size(), 1u);
}

TEST_F(AddCommandTest, ModuleWhoseInitFailsIsDeletedWithTheCommand) {
  int deleted = 0;
  auto* broken = new BrokenKnob(&deleted);
  instance->markSaved();
  EXPECT_FALSE(submitCommand(instance.get(), new AddZimbleCommand(root, broken, instance.get())));
  EXPECT_EQ(entries(), 0u);
  // The command owns a module it could not add, so the failed submit deletes both, and the module
  // exactly once.
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(root->getChildren().empty());
  EXPECT_EQ(instance->modifiedFlag, 0) << "nothing changed";
}

TEST_F(AddCommandTest, AddedGroupTakesTheTargetsEngineSettings) {
  auto* loaded = new ZimbleGroup(nullptr);
  loaded->setName("Loaded");
  // The group starts with settings of its own, so the comparison with the root below shows that
  // adding it set it up again for its new parent.
  DSPInfo other(48000, 64, 512, 2, 0, false);
  ASSERT_TRUE(loaded->init(instance.get(), &other));
  ASSERT_TRUE(submitCommand(instance.get(), new AddZimbleCommand(root, loaded, instance.get())));
  ASSERT_NE(loaded->getDSPInfo(), nullptr);
  EXPECT_EQ(loaded->getDSPInfo()->sampleRateInt, root->getDSPInfo()->sampleRateInt);
  EXPECT_EQ(loaded->getDSPInfo()->bufferSize, root->getDSPInfo()->bufferSize);
  EXPECT_EQ(loaded->getGroup(), root);
}

// ---- Insert Layout --------------------------------------------------------------------------

TEST_F(AddCommandTest, InsertLayoutMovesBoardInAndBackWithTheSameIdentities) {
  auto* source = new ZimbleGroup(nullptr);
  source->init(instance.get(), instance->getDSPInfo());
  Knob& a = knob(*source, "A");
  Knob& b = knob(*source, "B");
  const ZimbleLink link = linkOf(a, 0, b, 0);
  ASSERT_TRUE(source->linkZimbles(link, true));
  const std::string ua = a.getUID(), ub = b.getUID();

  ASSERT_TRUE(submitCommand(instance.get(), new MergeGroupCommand(source, instance.get())));
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Insert Layout");
  // Comparing with &a shows that the module object itself moved into the root. Insert Layout
  // neither copies modules nor rebuilds them from saved text, so the references a and b stay
  // usable through Undo and Redo.
  EXPECT_EQ(root->findZimble(ua), &a);
  EXPECT_EQ(root->findZimble(ub), &b);
  EXPECT_TRUE(root->hasLink(link));
  EXPECT_TRUE(source->getChildren().empty());
  EXPECT_EQ(bodiesOnScene(), 2u);
  EXPECT_EQ(cablesOnScene(), 1u);
  EXPECT_EQ(scene().countSelectedBodies(), 2) << "merged bodies stay selected";
  ASSERT_NE(scene().findCable(link), nullptr);
  EXPECT_TRUE(scene().findCable(link)->isSelected());

  ASSERT_TRUE(history().Undo());
  EXPECT_TRUE(root->getChildren().empty());
  EXPECT_TRUE(root->getLinks().empty());
  // The test still uses source after the submit: Undo moves modules and link back into that same
  // group, and Redo then takes them from there again.
  EXPECT_EQ(source->findZimble(ua), &a);
  EXPECT_TRUE(source->hasLink(link)) << "the loaded board is whole again";
  EXPECT_EQ(bodiesOnScene(), 0u);
  EXPECT_EQ(cablesOnScene(), 0u);

  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(root->findZimble(ua), &a);
  EXPECT_TRUE(root->hasLink(link));
}

// ---- default presets ------------------------------------------------------------------------

// A knob that keeps presets or not, as the test says.
class FlagKnob : public Knob {
 public:
  // Sets or clears the presets bit alone and leaves the other flags as they were.
  void setPresetFlag(bool on) {
    setFlags(on ? (getFlags() | kFlagPresets) : (getFlags() & ~kFlagPresets));
  }
};

class DefaultPresetsTest : public BoardCommandTest {
 protected:
  // A presets file of the kind of `from` with `count` presets under folder/presets/default,
  // named after typeId.
  void writePresets(const std::string& folder, const std::string& typeId, Knob& from, int count) {
    // The contents come from `from` but the file name from typeId, so a test can write a file
    // whose name and kind disagree. The knob passed in loses its own presets and ends with `count`
    // new ones, so use a different knob as the one to load into.
    std::filesystem::create_directories(folder + "/presets/default");
    from.clearPresets();
    for (int i = 0; i < count; ++i) from.addPreset(false, false);
    PresetSerializer writer;
    ASSERT_TRUE(writer.savePresetsToFile(&from, folder + "/presets/default/" + typeId + ".zprs"));
  }
  // A new knob in the root with the flag on and exactly `presets` presets, whatever it started
  // with. Tests choose a number that differs from the file's, so the final count tells where the
  // presets came from.
  FlagKnob& fresh(int presets) {
    FlagKnob& k = member<FlagKnob>(*root);
    k.setPresetFlag(true);
    k.clearPresets();
    for (int i = 0; i < presets; ++i) k.addPreset(false, false);
    return k;
  }
  testenv::TempDir user, base;
};

TEST_F(DefaultPresetsTest, UserFolderWinsOverTheBaseDirectory) {
  Knob& model = fresh(0);
  // Three counts tell the sources apart: 3 in the user folder, 2 in the base directory, 1 in the
  // knob itself.
  writePresets(user.str(), kKnobType, model, 3);
  writePresets(base.str(), kKnobType, model, 2);
  Knob& k = fresh(1);
  loadDefaultPresetsFrom(&k, user.str(), base.str());
  EXPECT_EQ(k.getPresets().size(), 3u);
  // No such folder exists under user, so the base directory's file is used. The count goes from 3
  // to 2, not to 5: loading replaces the presets.
  loadDefaultPresetsFrom(&k, user / "nothing", base.str());
  EXPECT_EQ(k.getPresets().size(), 2u);
}

TEST_F(DefaultPresetsTest, FileOfAnotherKindKeepsThePresetsTheModuleHad) {
  auto* other = static_cast<Knob*>(
      Factory::instance()->newInstance(instance.get(), filetest::kDeviceType, ""));
  // No group holds this knob, so the test has to delete it.
  std::unique_ptr<Knob> owner(other);
  // A file named for the knob kind but written for another kind.
  writePresets(user.str(), kKnobType, *other, 4);
  Knob& k = fresh(2);
  loadDefaultPresetsFrom(&k, user.str(), "");
  // The 4 presets in the file are turned down by kind, and the knob's own 2 must not have been
  // cleared before that was known.
  EXPECT_EQ(k.getPresets().size(), 2u);
}

TEST_F(DefaultPresetsTest, EmptyFileClearsAndKindsWithoutPresetsNeverRead) {
  Knob& model = fresh(0);
  writePresets(user.str(), kKnobType, model, 0);
  Knob& k = fresh(2);
  loadDefaultPresetsFrom(&k, user.str(), "");
  // A valid file with no presets is not the same as a missing or foreign one: it counts as loaded
  // and takes the knob from 2 presets to 0.
  EXPECT_TRUE(k.getPresets().empty());

  writePresets(user.str(), kKnobType, model, 3);
  FlagKnob& plain = fresh(1);
  // Switched off after the knob got its one preset. The file now holds 3, so a count of 1 at the
  // end shows it was not loaded.
  plain.setPresetFlag(false);
  loadDefaultPresetsFrom(&plain, user.str(), "");
  EXPECT_EQ(plain.getPresets().size(), 1u);
}

}  // namespace
}  // namespace korvane::boardtest
