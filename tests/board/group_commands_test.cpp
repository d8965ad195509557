// The group commands against a real instance, the real board reader and writer and a real
// wxCommandProcessor: grouping a selection, entering and leaving groups, editing a group's
// properties and port counts (the links following their ports), and saving a group file.
// The group dialog is answered by a fake installed as the board's dialogs.

#include "board/commands/group_commands.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "board/board_dialogs.h"
#include "board/scene_fill.h"
#include "board_test_support.h"
#include "edit_test_support.h"
#include "engine/zimble_instance.h"
#include "files/board_io_binding.h"
#include "media/media_pool.h"
#include "model/sync.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "registry/group_factory.h"
#include "support/board_test_instance.h"

namespace korvane::boardtest {
namespace {

// Answers the group dialog with queued choices (cancel when none is queued).
class FakeDialogs : public BoardDialogs {
 public:
  // Each call is noted before an answer is chosen, so cancelled dialogs are counted too. What is
  // noted is the group as the command hands it over, with its proposed author and ports, before
  // the choice is applied. A null group is noted as empty texts and default counts.
  GroupPropertiesChoice askGroupProperties(wxWindow*, ZimbleGroup* group) override {
    asked.push_back(group != nullptr ? group->getUID() : std::string());
    authorsShown.push_back(group != nullptr ? group->getAuthor() : std::string());
    countsShown.push_back(group != nullptr ? ChannelCounts::ofPorts(*group) : ChannelCounts{});
    // A default-made choice has to count as a cancel, because tests that want a cancelled dialog
    // just leave the queue empty.
    if (answers.empty()) return {};
    // Copied before pop_front, which would leave a reference to the front element dangling.
    GroupPropertiesChoice choice = answers.front();
    answers.pop_front();
    return choice;
  }
  // These dialogs get neutral answers and record nothing; the tests here look at the group dialog
  // alone.
  PolyphonyChoice askPolyphony(wxWindow*, Zimble*) override { return {}; }
  int chooseMIDIDevice(wxWindow*, const std::vector<std::string>&) override { return -1; }
  void learnParameter(wxWindow*, Parameter*, MIDIParamsSource*) override {}
  void editExportedParameters(wxWindow*, ZimbleGroup*) override {}

  // Used up from the front, one per dialog, so a test must push its answer before it submits the
  // command.
  std::deque<GroupPropertiesChoice> answers;
  // The same index in asked, authorsShown and countsShown belongs to the same call. The UID kept
  // in asked also lets a test look for the made group after the command has failed or been undone.
  std::vector<std::string> asked, authorsShown;
  std::vector<ChannelCounts> countsShown;
};

// The main window's group services as the tests answer them.
class GroupShell : public RecordingShell {
 public:
  // Counted instead of flagged, so a test can tell one update per group change from several: 1
  // after entering, 2 after the undo.
  void updateParentButton() override { ++parentButtonUpdates; }
  // A cancel leaves out untouched and returns false. Confirming with an empty chosenPath is a
  // different case: it returns true with an empty text, which saveGroupAs answers with a message.
  bool chooseBoardFile(int kind, bool saveMode, std::string& out,
                       const std::string& defaultName) override {
    chooserCalls.push_back({kind, saveMode, defaultName});
    if (!chooses) return false;
    out = chosenPath;
    return true;
  }
  // Caption and text are joined as "caption: text", the form the expected questions are written
  // in.
  bool askYesNo(const std::string& caption, const std::string& text) override {
    questions.push_back(caption + ": " + text);
    return yes;
  }
  struct Chooser {
    int kind;
    bool saveMode;
    std::string defaultName;
  };
  int parentButtonUpdates = 0;
  std::vector<Chooser> chooserCalls;
  std::vector<std::string> questions;
  // Unless a test changes these, the file chooser is confirmed with an empty path and questions
  // are answered with no.
  bool chooses = true;
  std::string chosenPath;
  bool yes = false;
};

// A Scene window that can show another group, as the board window does.
class ShowingWindow : public SceneWindow {
 public:
  using SceneWindow::SceneWindow;
  // The order matters: reset gives the Scene its new group, and populateScene, which is handed
  // nothing but the Scene, then fills it. Tests also call this directly to bring bodies and cables
  // onto the Scene for modules and links they made in the model.
  void setGroup(ZimbleGroup* shown, bool) override {
    group = shown;
    scene->reset(shown);
    populateScene(scene.get());
  }
};

// Stands in for the palette's catalogue and keeps the saved paths in order, so a test can see that
// a file was announced, how often and under which path.
class RecordingCatalogue : public GroupFileCatalogue {
 public:
  void addGroupFile(const std::string& path) override { files.push_back(path); }
  std::vector<std::string> files;
};

// An empty name is a case of its own, since a new group is then called "Group". The display path
// is no parameter; tests that need one set it on the choice before the command runs.
GroupPropertiesChoice confirmed(const ChannelCounts& counts, const std::string& name = "",
                                const std::string& author = "", uint16_t major = 1,
                                uint16_t minor = 0) {
  GroupPropertiesChoice c;
  c.result = kDialogConfirmed;
  c.counts = counts;
  c.name = name;
  c.author = author;
  c.versionMajor = major;
  c.versionMinor = minor;
  return c;
}

// The kinds other than Sample and MIDI keep the value of a fresh record. Comparing the result with
// ChannelCounts::ofPorts therefore also checks that a group gained no ports of those kinds.
ChannelCounts sampleCounts(int32_t in, int32_t out, int32_t midiIn = 0, int32_t midiOut = 0) {
  ChannelCounts c;
  c.set(PortKind::Sample, ChannelCounts::kInputs, in);
  c.set(PortKind::Sample, ChannelCounts::kOutputs, out);
  c.set(PortKind::MIDI, ChannelCounts::kInputs, midiIn);
  c.set(PortKind::MIDI, ChannelCounts::kOutputs, midiOut);
  return c;
}

// Puts a window that can switch groups, a recording shell and the fake dialogs in place of the
// base fixture's services. Tests submit real commands and then compare the model, the Scene and
// the command history.
class GroupCommandTest : public BoardCommandTest {
 protected:
  void SetUp() override {
    BoardCommandTest::SetUp();
    korvane::testing::useShippedSkin();
    editor->setShell(&groupShell);
    // The editor must let go of its window first, because the assignment on the next line destroys
    // the one held so far. It gets the new window once that is complete.
    editor->setWindow(nullptr);
    window = std::make_unique<ShowingWindow>(instance.get(), root);
    editor->setWindow(window.get());
    // The dialogs are installed as a plain pointer to a member of this fixture, so TearDown has to
    // take them out again.
    setBoardDialogs(&dialogs);
  }
  // Both global pointers are cleared before the fixture's members die, so no later test can reach
  // a destroyed fake. The catalogue is cleared here for the derived fixtures that install one.
  void TearDown() override {
    setBoardDialogs(nullptr);
    setGroupFileCatalogue(nullptr);
    BoardCommandTest::TearDown();
  }

  // The groups among the members of g.
  static std::vector<ZimbleGroup*> groupsIn(ZimbleGroup& g) {
    // Looks at direct members; groups nested deeper are not reported.
    std::vector<ZimbleGroup*> out;
    for (const auto& [uid, m] : g.getChildren())
      if (auto* sub = dynamic_cast<ZimbleGroup*>(m)) out.push_back(sub);
    return out;
  }
  bool offered(ZimbleGroup* g) {
    // Looks for this very object among the sources, by address, not for one of the same name.
    const auto& list = instance->getSyncSourceManager()->getSelectableSources();
    return std::find(list.begin(), list.end(), static_cast<SyncSource*>(g)) != list.end();
  }

  // The editor and the board's dialog hook point at these two members, so they have to stay alive
  // until TearDown has run.
  FakeDialogs dialogs;
  GroupShell groupShell;
};

// ---- Group Selection ------------------------------------------------------------------------

// A feeds B, B feeds C by audio and MIDI; A and B are grouped.
TEST_F(GroupCommandTest, GroupingCarriesBorderLinksThroughTheGroupsPortsAndUndoRestoresThem) {
  Knob& a = shownKnob("A", -100, 0);
  Knob& b = shownKnob("B", 0, 0);
  Knob& c = shownKnob("C", 100, 0);
  // On a knob, port 0 carries audio and port 1 MIDI, for inputs and outputs alike.
  const ZimbleLink ab = linkOf(a, 0, b, 0), bc = linkOf(b, 0, c, 0), bcMidi = linkOf(b, 1, c, 1);
  for (const ZimbleLink& l : {ab, bc, bcMidi}) {
    // The link in the model and its cable on the Scene are made separately. The command has to
    // replace both, and undo has to bring both back.
    ASSERT_TRUE(root->linkZimbles(l, true));
    new Cable(&scene(), ConnectionInfo(l));
  }
  // The modules are looked up by UID from here on, because they move between groups and what
  // counts is which group finds them.
  const std::string ua = a.getUID(), ub = b.getUID(), uc = c.getUID();
  // Starting from a saved state makes modifiedFlag measure this command alone: 1 after it, 0 after
  // its undo.
  instance->markSaved();
  // The answer asks for 2 audio inputs, 1 audio output and no MIDI output. The border needs 1
  // audio and 1 MIDI output, so the larger count of each kind wins and the group ends with 2 in, 1
  // out and 1 MIDI out.
  dialogs.answers.push_back(confirmed(sampleCounts(2, 1), "", "", 2, 3));

  ASSERT_TRUE(submitCommand(
      instance.get(), new GroupSelectionCommand(root, bodiesOfModules({&a, &b}), instance.get(),
                                                WindowRect{50, 60, 0, 0})));
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Group Selection");
  EXPECT_EQ(instance->modifiedFlag, 1);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.authorsShown[0], std::string(wxGetUserId().utf8_str()))
      << "the dialog shows the login name as the author";
  // The link from A to B stays inside and needs no port. The two links from B to C cross the
  // border, one by audio and one by MIDI, which gives one output of each kind.
  EXPECT_EQ(dialogs.countsShown[0], sampleCounts(0, 1, 0, 1))
      << "the dialog proposes the ports the border needs";
  // The UID is taken from the dialog call so that redo can be held to it: the group must come back
  // under the same UID.
  const std::string groupUID = dialogs.asked[0];
  // Used after the first run and again after redo, which must lead to the same state. A failed
  // ASSERT leaves just this lambda, not the whole test.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    std::vector<ZimbleGroup*> groups = groupsIn(*root);
    ASSERT_EQ(groups.size(), 1u);
    ZimbleGroup& g = *groups[0];
    EXPECT_EQ(g.getUID(), groupUID);
    EXPECT_EQ(g.getName(), "Group") << "an empty name gives \"Group\"";
    uint16_t major = 0, minor = 0;
    g.getVersion(major, minor);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 3);
    EXPECT_EQ(ChannelCounts::ofPorts(g), sampleCounts(2, 1, 0, 1))
        << "the dialog's counts, raised to what the border needs";
    EXPECT_FLOAT_EQ(g.getViewRect(0).x, 50.0f);
    EXPECT_FLOAT_EQ(g.getViewRect(0).y, 60.0f);
    EXPECT_EQ(root->getChildren().size(), 2u);
    EXPECT_NE(root->findZimble(uc), nullptr);
    EXPECT_NE(g.findZimble(ua), nullptr);
    EXPECT_NE(g.findZimble(ub), nullptr);
    // Output ports: Sample 0 (port 0), then MIDI 0 (port 1).
    EXPECT_EQ(g.getLinks(), (std::vector<ZimbleLink>{ab, ZimbleLink(ub, 0, groupUID, 0),
                                                     ZimbleLink(ub, 1, groupUID, 1)}));
    // Each cut link is now two halves that meet at one port of the group. B:0 > C:0, for example,
    // became B:0 > group:0 inside and group:0 > C:0 outside.
    EXPECT_EQ(root->getLinks(), (std::vector<ZimbleLink>{ZimbleLink(groupUID, 0, uc, 0),
                                                         ZimbleLink(groupUID, 1, uc, 1)}));
    // Of the three cables before, the one from A to B is gone from the Scene, since both its ends
    // now lie inside the group.
    EXPECT_EQ(cablesOnScene(), 2u) << "the group's cables to C";
    EXPECT_EQ(bodiesOnScene(), 2u) << "C and the group";
  };
  check("after grouping");

  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(instance->modifiedFlag, 0);
  // Undo must leave no trace of the group in the lookup across all modules either, not just take
  // it out of the root.
  EXPECT_EQ(Zimble::findByUID(groupUID), nullptr);
  EXPECT_TRUE(groupsIn(*root).empty());
  EXPECT_EQ(root->getChildren().size(), 3u);
  for (const std::string& uid : {ua, ub, uc}) EXPECT_NE(root->findZimble(uid), nullptr);
  // Links are checked one by one because their order after undo is not fixed here; the size check
  // below rules out extra ones.
  for (const ZimbleLink& l : {ab, bc, bcMidi}) EXPECT_TRUE(root->hasLink(l));
  EXPECT_EQ(root->getLinks().size(), 3u);
  EXPECT_EQ(cablesOnScene(), 3u);
  EXPECT_EQ(bodiesOnScene(), 3u);

  ASSERT_TRUE(history().Redo());
  // The answer queue is empty by now, so a second question would have been cancelled and the redo
  // would have had nothing to apply.
  EXPECT_EQ(dialogs.asked.size(), 1u) << "redo reuses the first answers";
  check("after redo");
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(root->getLinks().size(), 3u);
}

// Inside a shown group G, A is fed from G's input and feeds G's outputs (G's own connectors);
// B listens to A's MIDI output too. A alone is grouped into H: every cable goes on through H's
// ports, A's MIDI output through one output of H that feeds both B and G's output.
TEST_F(GroupCommandTest, CablesFromTheShownGroupsOwnConnectorsGoOnThroughTheNewGroup) {
  ZimbleGroupPtr made = ZimbleGroup::create();
  ZimbleGroup* g = made.get();
  // Lets go of the group without destroying it: g is still used below and is handed to the root.
  made.reset(nullptr, true);
  g->init(instance.get(), root->getDSPInfo());
  root->addZimble(g);
  // The ports must exist before the wiring, which names them by number: output port 0 is Sample 0
  // and output port 1 is MIDI 0.
  sampleCounts(1, 1, 0, 1).applyTo(*g);
  Knob& a = knob(*g, "A");
  Knob& b = knob(*g, "B");
  const std::string gu = g->getUID(), ua = a.getUID(), ub = b.getUID();
  // Inside G, a link that has G as producer comes from G's input, and one that has G as listener
  // goes to G's output. Four links touch A, and the last two share A's MIDI output.
  const std::vector<ZimbleLink> wiring = {ZimbleLink(gu, 0, ua, 0), ZimbleLink(ua, 0, gu, 0),
                                          ZimbleLink(ua, 1, gu, 1), ZimbleLink(ua, 1, ub, 1)};
  for (const ZimbleLink& l : wiring) ASSERT_TRUE(g->linkZimbles(l, true));
  // Shows G and rebuilds the Scene from the model, so here the cables come from the links and none
  // is made by hand.
  window->setGroup(g, false);
  ASSERT_EQ(cablesOnScene(), wiring.size());
  dialogs.answers.push_back(confirmed(ChannelCounts{}));

  ASSERT_TRUE(submitCommand(
      instance.get(), new GroupSelectionCommand(g, bodiesOfModules({&a}), instance.get(),
                                                WindowRect{})));
  std::vector<ZimbleGroup*> inner = groupsIn(*g);
  ASSERT_EQ(inner.size(), 1u);
  const std::string hu = inner[0]->getUID();
  // Two links leave A's MIDI output, yet one MIDI output is proposed: ports are counted per inner
  // port, not per link.
  EXPECT_EQ(dialogs.countsShown[0], sampleCounts(1, 1, 0, 1));
  EXPECT_EQ(ChannelCounts::ofPorts(*inner[0]), sampleCounts(1, 1, 0, 1))
      << "the dialog's zero counts raised to what the border needs";
  // H's outputs: Sample 0 (port 0), MIDI 0 (port 1).
  EXPECT_EQ(g->getLinks(), (std::vector<ZimbleLink>{ZimbleLink(gu, 0, hu, 0),
                                                    ZimbleLink(hu, 0, gu, 0),
                                                    ZimbleLink(hu, 1, gu, 1),
                                                    ZimbleLink(hu, 1, ub, 1)}));
  // A's MIDI output reaches H's port 1 by a single link; the split to B and to G's output takes
  // place outside H. Four links around A thus became four outside and three inside.
  EXPECT_EQ(inner[0]->getLinks(), (std::vector<ZimbleLink>{ZimbleLink(hu, 0, ua, 0),
                                                           ZimbleLink(ua, 0, hu, 0),
                                                           ZimbleLink(ua, 1, hu, 1)}));
  EXPECT_EQ(cablesOnScene(), 4u);

  ASSERT_TRUE(history().Undo());
  EXPECT_TRUE(groupsIn(*g).empty());
  EXPECT_EQ(g->getLinks().size(), wiring.size());
  for (const ZimbleLink& l : wiring) EXPECT_TRUE(g->hasLink(l));
  EXPECT_EQ(cablesOnScene(), wiring.size());
}

// Entering a group and leaving it again rebuild the Scene: the cables inside end on the group's
// own Connectors, those outside on the group's body, never on Connectors of the Scene left.
TEST_F(GroupCommandTest, CablesEndOnTheShownConnectorsAcrossEnteringAndLeavingAGroup) {
  ZimbleGroup& g = group(*root, {}, "G");
  sampleCounts(1, 1).applyTo(g);
  Knob& inside = knob(g, "Inside");
  Knob& k = knob(*root, "K");
  // The same port 0 of G plays opposite parts on the two sides. As producer it is G's input when
  // seen from inside and G's output when seen from the root, and as listener the reverse.
  for (const ZimbleLink& l : {linkOf(g, 0, inside, 0), linkOf(inside, 0, g, 0)})
    ASSERT_TRUE(g.linkZimbles(l, true));
  for (const ZimbleLink& l : {linkOf(k, 0, g, 0), linkOf(g, 0, k, 0)})
    ASSERT_TRUE(root->linkZimbles(l, true));
  // The modules and links were made in the model, so the Scene is rebuilt before its cables are
  // looked at.
  window->setGroup(root, false);
  ASSERT_EQ(cablesOnScene(), 2u);
  EXPECT_EQ(staleCableEnds(*root, scene()), std::vector<std::string>{});

  // The steps build on each other and must run in this order: undo needs the command submitted
  // first, and redo needs the undo. Each names the group that must be shown afterwards.
  const struct {
    const char* what;
    std::function<bool()> act;
    ZimbleGroup* shown;
  } steps[] = {
      {"entered", [&] {
         return submitCommand(instance.get(), new ChangeGroupCommand(root, &g, instance.get()));
       }, &g},
      {"left", [&] { return history().Undo(); }, root},
      {"entered again", [&] { return history().Redo(); }, &g},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(step.act());
    ASSERT_EQ(scene().getGroup(), step.shown);
    // The count alone would also hold for cables that still end on Connectors of the Scene just
    // left. The next check compares the ends with the Connectors present now.
    EXPECT_EQ(cablesOnScene(), 2u);
    EXPECT_EQ(staleCableEnds(*step.shown, scene()), std::vector<std::string>{});
  }
}

TEST_F(GroupCommandTest, CancelledOrMissingDialogLeavesNoGroupAndNoEntry) {
  Knob& a = shownKnob("A");
  // The first round has dialogs but no queued answer, which is a cancel; the second has no dialogs
  // at all. Both must fail without an entry in the history.
  for (bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "cancelled" : "no dialogs");
    setBoardDialogs(installed ? &dialogs : nullptr);
    EXPECT_FALSE(submitCommand(
        instance.get(),
        new GroupSelectionCommand(root, bodiesOfModules({&a}), instance.get(), WindowRect{})));
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(root->getChildren().size(), 1u);
    // Compares the address, so the module must be the same object as before and not a copy made
    // from it.
    EXPECT_EQ(root->findZimble(a.getUID()), &a);
    EXPECT_EQ(bodiesOnScene(), 1u);
  }
  // One call in two rounds: the round without dialogs had nothing to ask. Its recorded UID serves
  // to check that the group made for the dialog is gone.
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(Zimble::findByUID(dialogs.asked[0]), nullptr) << "the made group is destroyed";
}

TEST_F(GroupCommandTest, NewGroupFromNothingHasTheDialogsCountsAndTexts) {
  // With no bodies selected there is no border to satisfy, so the counts must arrive exactly as
  // the dialog gave them.
  dialogs.answers.push_back(confirmed(sampleCounts(1, 2, 1, 0), "Pads", "someone"));
  GroupPropertiesChoice& answer = dialogs.answers.back();
  // The separator in a display path is a backslash followed by the letter t, two characters, and
  // not a tab. It must be written with a doubled backslash in the source.
  answer.displayPath = "Synths\\tPads";
  ASSERT_TRUE(submitCommand(instance.get(),
                            new GroupSelectionCommand(root, {}, instance.get(), WindowRect{})));
  std::vector<ZimbleGroup*> groups = groupsIn(*root);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_TRUE(groups[0]->getChildren().empty());
  EXPECT_EQ(groups[0]->getName(), "Pads");
  EXPECT_EQ(groups[0]->getAuthor(), "someone");
  EXPECT_EQ(groups[0]->getDisplayPath(), "Synths\\tPads");
  EXPECT_EQ(ChannelCounts::ofPorts(*groups[0]), sampleCounts(1, 2, 1, 0));
  ASSERT_TRUE(history().Undo());
  EXPECT_TRUE(root->getChildren().empty());
  EXPECT_EQ(bodiesOnScene(), 0u);
}

// The three orders of ten counts meet only in the record.
TEST(ChannelCountsTest, DialogOrderAndPortCountsMeetInOneRecord) {
  // Ten different values, so that any two mixed-up places show. The dialog lists all inputs first
  // and then all outputs, each in the order Sample, MIDI, Discrete, Magnitude, Frequency.
  const std::array<int32_t, 10> dialogOrder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const ChannelCounts c = ChannelCounts::fromDialogOrder(dialogOrder);
  EXPECT_EQ(c.get(PortKind::Sample, 0), 1);
  EXPECT_EQ(c.get(PortKind::MIDI, 0), 2);
  EXPECT_EQ(c.get(PortKind::Discrete, 0), 3);
  EXPECT_EQ(c.get(PortKind::Magnitude, 0), 4);
  EXPECT_EQ(c.get(PortKind::Frequency, 0), 5);
  // The outputs start at the sixth place, after the five input kinds.
  EXPECT_EQ(c.get(PortKind::Sample, 1), 6);
  EXPECT_EQ(c.get(PortKind::Frequency, 1), 10);
  EXPECT_EQ(c.toDialogOrder(), dialogOrder);
}

TEST_F(GroupCommandTest, CountsReachSetChannelsKindForKind) {
  ZimbleGroup& g = group(*root, {}, "G");
  ChannelCounts c;
  // Every pair of kind and side gets its own number: the first kind has 1 input and 2 outputs, the
  // second 3 and 4, and so on. A swap of kinds or sides cannot cancel out.
  int32_t n = 1;
  for (int kind = 0; kind < kPortKindCount; ++kind)
    for (int side = 0; side < 2; ++side) c.set(PortKind(kind), side, n++);
  c.applyTo(g);
  EXPECT_EQ(ChannelCounts::ofPorts(g), c);
}

// ---- Change active group --------------------------------------------------------------------

TEST_F(GroupCommandTest, EnteringASyncableGroupOffersItAndLeavingWithdrawsIt) {
  ZimbleGroup& g = group(*root, {}, "G");
  knob(g, "Inside");  // a knob follows sync, so the group does
  ASSERT_TRUE(g.hasFlags(kFlagSyncFollower));
  // The group is withdrawn first, so the check after entering can pass only if the command itself
  // offers it.
  instance->getSyncSourceManager()->removeOfferedSource(&g);
  instance->markSaved();

  ASSERT_TRUE(submitCommand(instance.get(), new ChangeGroupCommand(root, &g, instance.get())));
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Change active group");
  EXPECT_EQ(window->getGroup(), &g);
  EXPECT_EQ(scene().getGroup(), &g);
  EXPECT_EQ(bodiesOnScene(), 1u);
  EXPECT_TRUE(offered(&g));
  EXPECT_FALSE(offered(root));
  EXPECT_EQ(groupShell.parentButtonUpdates, 1);
  EXPECT_EQ(instance->modifiedFlag, 1);

  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(window->getGroup(), root);
  EXPECT_FALSE(offered(&g));
  EXPECT_FALSE(offered(root)) << "the top-level group is never offered";
  EXPECT_EQ(instance->modifiedFlag, 0);
  EXPECT_EQ(groupShell.parentButtonUpdates, 2);

  // Backspace and event kind 15 come through the board editor.
  ASSERT_TRUE(history().Redo());
  // Going through the editor adds a second entry to the history, unlike undo and redo, which move
  // within the entries already there.
  editor->changeGroup(&g, root);
  EXPECT_EQ(window->getGroup(), root);
  EXPECT_FALSE(offered(&g));
  EXPECT_EQ(entries(), 2u);

  EXPECT_FALSE(
      submitCommand(instance.get(), new ChangeGroupCommand(root, nullptr, instance.get())));
  EXPECT_EQ(entries(), 2u) << "an empty target fails";
}

// ---- Edit group properties ------------------------------------------------------------------

// A group G in the root with the given counts, wired on every port: outside, one knob per input
// port feeding it and one per output port fed by it; inside, one knob per input port fed from
// the input connector and one per output port feeding the output connector. Every port is
// named after its kind and index within kind.
struct WiredGroup {
  ZimbleGroup* g = nullptr;
  // Per (side, kind, index within kind): the outer and the inner link made for that port.
  struct PortLinks {
    // Side 0 stands for inputs and side 1 for outputs.
    int side;
    PortKind kind;
    // The index within the kind is what identifies a port here. Its port number can shift when the
    // count of another kind changes.
    int32_t index;
    ZimbleLink outer, inner;
  };
  std::vector<PortLinks> ports;
};

// Tells Sample from everything else, so it fits groups with just Sample and MIDI ports. Examples
// are "in S0" and "out M1".
std::string portName(int side, PortKind kind, int32_t index) {
  return std::string(side == 0 ? "in " : "out ") + (kind == PortKind::Sample ? "S" : "M") +
         std::to_string(index);
}

class EditGroupTest : public GroupCommandTest {
 protected:
  // Builds the group, names each port and makes two knobs and two links for it, recording the
  // links with the port numbers of that moment. expectWiring later moves these records to the
  // current numbers.
  WiredGroup wire(const ChannelCounts& counts) {
    WiredGroup w;
    w.g = &group(*root, {}, "G");
    counts.applyTo(*w.g);
    const std::string uid = w.g->getUID();
    for (int side = 0; side < 2; ++side) {
      // Walks over a copy of the port list, because the loop renames ports of the same group.
      for (const PortDescriptor& p : std::vector<PortDescriptor>(w.g->getPorts(side))) {
        w.g->setPortName(side, uint32_t(p.portNumber), portName(side, p.kind, p.kindIndex));
        const uint32_t knobPort = p.kind == PortKind::Sample ? 0 : 1;
        Knob& outside = knob(*root, "o" + portName(side, p.kind, p.kindIndex));
        Knob& inside = knob(*w.g, "i" + portName(side, p.kind, p.kindIndex));
        WiredGroup::PortLinks links{side, p.kind, p.kindIndex, {}, {}};
        const uint32_t at = uint32_t(p.portNumber);
        // An input port is the end of the outer link and the start of the inner one; for an output
        // port it is the other way round. Both halves use the same port number.
        if (side == 0) {
          links.outer = ZimbleLink(outside.getUID(), knobPort, uid, at);
          links.inner = ZimbleLink(uid, at, inside.getUID(), knobPort);
        } else {
          links.outer = ZimbleLink(uid, at, outside.getUID(), knobPort);
          links.inner = ZimbleLink(inside.getUID(), knobPort, uid, at);
        }
        // EXPECT is used because an ASSERT can't be placed in a function that returns a value.
        EXPECT_TRUE(root->linkZimbles(links.outer, true));
        EXPECT_TRUE(w.g->linkZimbles(links.inner, true));
        w.ports.push_back(links);
      }
    }
    return w;
  }

  // Every original port link is there exactly when its port (kind, index) exists under the
  // counts, moved to the port's position now; the port names follow the same way.
  void expectWiring(const WiredGroup& w, const ChannelCounts& counts) {
    EXPECT_EQ(ChannelCounts::ofPorts(*w.g), counts);
    size_t kept = 0;
    for (const WiredGroup::PortLinks& p : w.ports) {
      SCOPED_TRACE(portName(p.side, p.kind, p.index));
      // Ports go from the end of their kind. With Sample inputs cut from 4 to 2, indexes 0 and 1
      // stay and 2 and 3 disappear.
      const bool exists = p.index < counts.get(p.kind, p.side);
      int32_t at = -1;
      for (const PortDescriptor& d : w.g->getPorts(p.side))
        if (d.kind == p.kind && d.kindIndex == p.index) at = d.portNumber;
      ASSERT_EQ(at >= 0, exists);
      if (!exists) continue;
      ++kept;
      // Copies of the recorded links get the port's current number before they are looked up. With
      // 4 Sample inputs and 1 MIDI input, the MIDI input is port 4; after the cut to 2 Sample
      // inputs it is port 2.
      ZimbleLink outer = p.outer, inner = p.inner;
      if (p.side == 0) {
        outer.listenerChannel = inner.producerChannel = uint32_t(at);
      } else {
        outer.producerChannel = inner.listenerChannel = uint32_t(at);
      }
      EXPECT_TRUE(root->hasLink(outer));
      EXPECT_TRUE(w.g->hasLink(inner));
      // The port number also serves as the position in the port list.
      EXPECT_EQ(w.g->getPorts(p.side)[size_t(at)].name, portName(p.side, p.kind, p.index));
    }
    // The loop above checks the links that should exist. Comparing the totals also catches links
    // left behind on ports that are gone, both in the root and inside the group.
    std::vector<ZimbleLink> outerNow, innerNow;
    root->getLinksOf(w.g->getUID(), outerNow);
    w.g->getLinksOf(w.g->getUID(), innerNow);
    EXPECT_EQ(outerNow.size(), kept);
    EXPECT_EQ(innerNow.size(), kept);
  }
};

TEST_F(EditGroupTest, LinksAndNamesFollowTheirPortsAcrossCountChanges) {
  struct Case {
    const char* what;
    ChannelCounts before, after;
  };
  const Case cases[] = {
      {"Sample inputs 4 to 2", sampleCounts(4, 2, 1, 1), sampleCounts(2, 2, 1, 1)},
      {"Sample inputs 2 to 4", sampleCounts(2, 1, 1, 0), sampleCounts(4, 1, 1, 0)},
      {"outputs shrink, MIDI input goes", sampleCounts(1, 3, 1, 1), sampleCounts(1, 1, 0, 1)},
      {"everything goes", sampleCounts(2, 2, 1, 1), sampleCounts(0, 0, 0, 0)},
  };
  // Each round builds its own group and removes everything at the end, so the cases share one
  // fixture without seeing each other's modules.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WiredGroup w = wire(c.before);
    dialogs.answers.push_back(confirmed(c.after, "G", ""));
    ASSERT_TRUE(submitCommand(instance.get(), new EditGroupCommand(w.g, instance.get())));
    {
      SCOPED_TRACE("after the edit");
      expectWiring(w, c.after);
    }
    EXPECT_TRUE(w.g->isEnabled());
    ASSERT_TRUE(history().Undo());
    {
      SCOPED_TRACE("after undo");
      // Links and names of the ports that were removed must return as well, not just those that
      // were moved.
      expectWiring(w, c.before);
    }
    ASSERT_TRUE(history().Redo());
    {
      SCOPED_TRACE("after redo");
      expectWiring(w, c.after);
    }
    EXPECT_EQ(dialogs.answers.size(), 0u);
    // The history goes first, because its command refers to the group that is deleted next.
    history().ClearCommands();
    delete root->removeZimble(w.g->getUID(), true, true, false);
    // Walks over a copy of the members, since each removal changes the group's own map.
    // removeZimble hands the module back, and the caller deletes it.
    for (const auto& [uid, m] : std::map<std::string, Zimble*>(root->getChildren()))
      delete root->removeZimble(uid, true, true, false);
  }
}

TEST_F(EditGroupTest, TextsAndVersionChangeAndComeBackAlsoForTheTopLevelGroup) {
  ZimbleGroup& g = group(*root, {}, "G");
  for (ZimbleGroup* target : {&g, root}) {
    SCOPED_TRACE(target == root ? "top level" : "inner group");
    target->setAuthor("old author");
    target->setDisplayPath("A\\tB");
    target->setVersion(1, 0);
    const std::string oldName = target->getName();
    const ChannelCounts ports = ChannelCounts::ofPorts(*target);
    // The answer asks for 3 inputs and 3 outputs in both rounds. The inner group takes them, while
    // the top-level group must keep its ports and accept the texts and the version.
    GroupPropertiesChoice answer = confirmed(sampleCounts(3, 3), "Renamed", "new author", 4, 2);
    answer.displayPath = "C\\tD";
    dialogs.answers.push_back(answer);
    ASSERT_TRUE(submitCommand(instance.get(), new EditGroupCommand(target, instance.get())));
    EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Edit group properties");
    EXPECT_EQ(target->getName(), "Renamed");
    EXPECT_EQ(target->getAuthor(), "new author");
    EXPECT_EQ(target->getDisplayPath(), "C\\tD");
    uint16_t major = 0, minor = 0;
    target->getVersion(major, minor);
    // Puts both version parts into one number, so version 4.2 reads as 402 and 1.0 as 100.
    EXPECT_EQ(major * 100 + minor, 402);
    EXPECT_EQ(ChannelCounts::ofPorts(*target), target == root ? ports : sampleCounts(3, 3));
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(target->getName(), oldName);
    EXPECT_EQ(target->getAuthor(), "old author");
    EXPECT_EQ(target->getDisplayPath(), "A\\tB");
    target->getVersion(major, minor);
    EXPECT_EQ(major * 100 + minor, 100);
    EXPECT_EQ(ChannelCounts::ofPorts(*target), ports);
  }
  // A cancelled dialog: no entry.
  const size_t before = entries();
  // No answer is queued any more, so the dialog counts as cancelled.
  EXPECT_FALSE(submitCommand(instance.get(), new EditGroupCommand(&g, instance.get())));
  EXPECT_EQ(entries(), before);
}

TEST_F(EditGroupTest, PortMapFollowsKindAndIndexWithinKind) {
  auto port = [](int32_t n, PortKind k, int32_t i) { return PortDescriptor(n, k, i, ""); };
  const std::vector<PortDescriptor> before = {
      port(0, PortKind::Sample, 0), port(1, PortKind::Sample, 1), port(2, PortKind::Sample, 2),
      port(3, PortKind::Sample, 3), port(4, PortKind::MIDI, 0)};
  const std::vector<PortDescriptor> after = {
      port(0, PortKind::Sample, 0), port(1, PortKind::Sample, 1), port(2, PortKind::MIDI, 0)};
  // The result has one entry per old port, holding its new number or -1 when it is gone. Sample 2
  // and 3 have no counterpart, and MIDI 0 moves from port 4 to port 2.
  EXPECT_EQ(EditGroupCommand::mapPorts(before, after), (std::vector<int32_t>{0, 1, -1, -1, 2}));
  // In the other direction the result has three entries. The added Sample ports do not show up in
  // it, but they push MIDI 0 from port 2 to port 4.
  EXPECT_EQ(EditGroupCommand::mapPorts(after, before), (std::vector<int32_t>{0, 1, 4}));
}

// The group feeding itself through the parent: both ends follow their ports.
TEST_F(EditGroupTest, LinkFromTheGroupToItselfMapsBothEnds) {
  ZimbleGroup& g = group(*root, {}, "G");
  sampleCounts(2, 1, 1, 1).applyTo(g);
  auto positionOf = [&](int side, PortKind kind, int32_t index) {
    for (const PortDescriptor& d : g.getPorts(side))
      if (d.kind == kind && d.kindIndex == index) return uint32_t(d.portNumber);
    // A number no port here has, so a missing port can't be mistaken for port 0.
    return uint32_t(999);
  };
  auto loop = [&](PortKind kind, int32_t in) {
    // Seen from the parent, the group's output is the producer and its input the listener. Port
    // numbers are looked up at each call, so the same call gives a different link once the ports
    // have moved.
    return ZimbleLink(g.getUID(), positionOf(1, kind, 0), g.getUID(), positionOf(0, kind, in));
  };
  // Both links are fixed with the numbers before the edit: MIDI runs from output port 1 to input
  // port 2, audio from output port 0 to input port 1. Afterwards the MIDI input is port 1, the
  // number the lost Sample input had.
  const ZimbleLink midiLoop = loop(PortKind::MIDI, 0), sampleLoop = loop(PortKind::Sample, 1);
  ASSERT_TRUE(root->linkZimbles(midiLoop, true));
  ASSERT_TRUE(root->linkZimbles(sampleLoop, true));
  // One Sample input fewer moves the MIDI input down; the second Sample input goes.
  dialogs.answers.push_back(confirmed(sampleCounts(1, 1, 1, 1), "G"));
  ASSERT_TRUE(submitCommand(instance.get(), new EditGroupCommand(&g, instance.get())));
  EXPECT_EQ(root->getLinks(), std::vector<ZimbleLink>{loop(PortKind::MIDI, 0)});
  EXPECT_NE(loop(PortKind::MIDI, 0), midiLoop) << "the MIDI input moved";
  ASSERT_TRUE(history().Undo());
  EXPECT_TRUE(root->hasLink(midiLoop));
  EXPECT_TRUE(root->hasLink(sampleLoop));
}

// ---- Saving a group -------------------------------------------------------------------------

class SaveGroupTest : public GroupCommandTest {
 protected:
  void SetUp() override {
    GroupCommandTest::SetUp();
    // Taken out again by the base fixture's TearDown, before this member is destroyed.
    setGroupFileCatalogue(&catalogue);
  }
  testenv::TempDir dir;
  RecordingCatalogue catalogue;
};

TEST_F(SaveGroupTest, SavedGroupTakesTheFilesNameAndReloadsAsTheSameGroup) {
  // The slash cannot stand in a file name, so the proposed name replaces it, while the chosen file
  // name later replaces the group's name altogether.
  ZimbleGroup& g = group(*root, {}, "A/B");
  sampleCounts(2, 1, 1, 0).applyTo(g);
  g.setDisplayPath("Synths\\tOld\\tA/B");
  g.setAuthor("me");
  Knob& x = knob(g, "X");
  Knob& y = knob(g, "Y");
  x.level->setValue(7.25);
  ASSERT_TRUE(g.linkZimbles(linkOf(x, 0, y, 0), true));
  // This link and the next run through the group's own ports, so the file has to keep links to the
  // group itself as well as links between its members.
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, x.getUID(), 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(y.getUID(), 0, g.getUID(), 0), true));
  const std::string path = dir / "Pads.zgrp";
  groupShell.chosenPath = path;

  ASSERT_TRUE(saveGroupAs(instance.get(), &g));
  ASSERT_EQ(groupShell.chooserCalls.size(), 1u);
  EXPECT_EQ(groupShell.chooserCalls[0].kind, 2);
  EXPECT_TRUE(groupShell.chooserCalls[0].saveMode);
  EXPECT_EQ(groupShell.chooserCalls[0].defaultName, "A_B.zgrp");
  EXPECT_TRUE(groupShell.questions.empty()) << "an empty media pool asks nothing";
  EXPECT_EQ(g.getTypeId(), "com.korvane.groups.Pads");
  EXPECT_EQ(g.getName(), "Pads");
  // Just the last part of the display path follows the file name; the folders before it stay.
  EXPECT_EQ(g.getDisplayPath(), "Synths\\tOld\\tPads");
  EXPECT_EQ(catalogue.files, std::vector<std::string>{path});
  EXPECT_EQ(g.getGroup(), root) << "the group stays on the board";
  EXPECT_EQ(entries(), 0u) << "saving is not an edit";

  XMLSerializer reader;
  ZimbleGroupPtr back = reader.load(path, instance.get(), nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getName(), "Pads");
  EXPECT_EQ(back->getTypeId(), "com.korvane.groups.Pads");
  EXPECT_EQ(back->getAuthor(), "me");
  EXPECT_EQ(back->getDisplayPath(), "Synths\\tOld\\tPads");
  EXPECT_EQ(ChannelCounts::ofPorts(*back.get()), sampleCounts(2, 1, 1, 0));
  ASSERT_EQ(back->getChildren().size(), 2u);
  std::map<std::string, Knob*> byName;
  // The loaded modules are found by name, because the test does not assume that they keep the UIDs
  // of the originals.
  for (const auto& [uid, m] : back->getChildren()) byName[m->getName()] = dynamic_cast<Knob*>(m);
  // A missing name and a module that is no Knob both give a null pointer here, so this check
  // covers both before the pointer is used.
  ASSERT_NE(byName["X"], nullptr);
  ASSERT_NE(byName["Y"], nullptr);
  double level = 0.0;
  byName["X"]->level->getValue(level);
  EXPECT_DOUBLE_EQ(level, 7.25);
  const std::string bx = byName["X"]->getUID(), by = byName["Y"]->getUID(), bg = back->getUID();
  EXPECT_TRUE(back->hasLink(ZimbleLink(bx, 0, by, 0)));
  EXPECT_TRUE(back->hasLink(ZimbleLink(bg, 0, bx, 0)));
  EXPECT_TRUE(back->hasLink(ZimbleLink(by, 0, bg, 0)));
  EXPECT_EQ(back->getLinks().size(), 3u);
}

TEST_F(SaveGroupTest, CancelAndEmptyPathWriteNothing) {
  ZimbleGroup& g = group(*root, {}, "G");
  groupShell.chooses = false;
  // A cancelled chooser ends without a message, while a confirmed but empty path is reported to
  // the user. In both cases the group keeps its name and nothing reaches the catalogue.
  EXPECT_FALSE(saveGroupAs(instance.get(), &g));
  EXPECT_TRUE(groupShell.messages.empty());
  groupShell.chooses = true;
  groupShell.chosenPath = "";
  EXPECT_FALSE(saveGroupAs(instance.get(), &g));
  EXPECT_EQ(groupShell.messages, std::vector<std::string>{"Invalid file name"});
  EXPECT_EQ(g.getName(), "G");
  EXPECT_TRUE(catalogue.files.empty());
  EXPECT_FALSE(saveGroupAs(instance.get(), nullptr));
}

// With a file in the media pool the user decides whether the group keeps its references.
TEST_F(SaveGroupTest, MediaPoolQuestionDecidesTheReferences) {
  const std::string song = dir / "song.mid";
  {
    // The block closes the stream, so the whole file is on disk before the pool loads it.
    std::ofstream out(song, std::ios::binary);
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0,    0,    1,    0,
                                   96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
    out.write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
  }
  // The pool is shared by the whole process, so it is emptied before this test. It is emptied
  // again at the end, because a filled pool would make other tests' saves ask this question.
  MediaPool::destroy();
  ASSERT_EQ(MediaPool::instance()->load(song), MediaPool::kLoaded);
  ZimbleGroup& g = group(*root, {}, "G");
  // The same group is saved twice with different answers, and the questions are cleared in between
  // so that each save must ask for itself.
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    groupShell.yes = yes;
    groupShell.questions.clear();
    groupShell.chosenPath = dir / (yes ? "Kept.zgrp" : "Dropped.zgrp");
    ASSERT_TRUE(saveGroupAs(instance.get(), &g));
    EXPECT_EQ(
        groupShell.questions,
        std::vector<std::string>{"Confirm: Keep references to Mediapool entries in the group?"});
    std::ifstream in(groupShell.chosenPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One comparison serves both rounds: the element must be in the file after a yes and absent
    // after a no.
    EXPECT_EQ(text.find("<MediaPool>") != std::string::npos, yes);
  }
  MediaPool::destroy();
}

TEST(GroupFileNamesTest, ProposedNameAndPalettePath) {
  EXPECT_EQ(groupFileNameFor("A/B\\C"), "A_B_C.zgrp");
  // Just the text after the last separator is replaced. Without a separator the path stays as it
  // is, and with nothing after the last one the new name is appended.
  EXPECT_EQ(displayPathRenamed("Synths\\tPads", "New"), "Synths\\tNew");
  EXPECT_EQ(displayPathRenamed("a\\tb\\tc", "N"), "a\\tb\\tN");
  EXPECT_EQ(displayPathRenamed("no separator", "N"), "no separator");
  EXPECT_EQ(displayPathRenamed("ends\\t", "N"), "ends\\tN");
}

// The program's catalogue: the group factory lists a saved group in the palette at once.
class SaveGroupIntoPaletteTest : public GroupCommandTest {
 protected:
  // Sets up the real path from a saved file to the palette inside a temporary folder. The
  // environments have to be in place before the shared objects are made again, since those are
  // built from them.
  void SetUp() override {
    GroupCommandTest::SetUp();
    std::filesystem::create_directories(dir / "user/groups");
    GroupFactoryEnvironment env;
    env.userFolder = dir / "user";
    env.cacheFolder = dir.str();
    env.showProgressDialogs = [] { return false; };
    env.loadGroup = loadGroupFile;
    GroupFactory::setEnvironment(env);
    // Objects left from earlier use go first, the palette's data source before the factory it
    // lists.
    ZimbleFactoryBrowserDataSource::destroy();
    Factory::destroy();
    FactoryEnvironment factoryEnv;
    factoryEnv.provideFactory = [](FactorySlot slot) {
      // The group slot alone gets a factory, so the palette holds nothing but groups.
      return slot == FactorySlot::Group ? GroupFactory::provide() : ProvidedFactory{};
    };
    Factory::setEnvironment(factoryEnv);
    Factory::instance();
    ZimbleFactoryBrowserDataSource::instance();
    installGroupFactoryCatalogue();
  }
  // Takes things down in the reverse order and then clears both environments, so later tests do
  // not see the temporary folder.
  void TearDown() override {
    ZimbleFactoryBrowserDataSource::destroy();
    Factory::destroy();
    Factory::setEnvironment({});
    GroupFactory::setEnvironment({});
    GroupCommandTest::TearDown();
  }
  // The palette path of the leaf whose kind is typeId, or "" when it is not listed.
  static std::string paletteLeaf(const std::string& typeId, uint64_t node = 0,
                                 const std::string& path = "") {
    // Searches depth first from node 0. An item that yields data is a leaf and is compared by
    // kind; one without data is taken as a folder and searched with its label added to the path,
    // which gives "Groups/Pads".
    ZimbleFactoryBrowserDataSource* source = ZimbleFactoryBrowserDataSource::instance();
    std::vector<BrowserItem> children;
    source->getChildren(node, children, nullptr);
    for (const BrowserItem& child : children) {
      std::string data;
      if (source->getItemData(child.id, data)) {
        if (data == typeId) return path + child.label;
      } else if (std::string found = paletteLeaf(typeId, child.id, path + child.label + "/");
                 !found.empty()) {
        return found;
      }
    }
    return "";
  }
  testenv::TempDir dir;
};

TEST_F(SaveGroupIntoPaletteTest, SavedGroupIsListedInThePaletteAtOnce) {
  ZimbleGroup& g = group(*root, {}, "Pads");
  sampleCounts(1, 1).applyTo(g);
  groupShell.chosenPath = dir / "user/groups/Pads.zgrp";
  // Confirms that the kind is missing before the save, so the later match can come only from the
  // save itself.
  EXPECT_EQ(paletteLeaf("com.korvane.groups.Pads"), "");
  ASSERT_TRUE(saveGroupAs(instance.get(), &g));
  EXPECT_EQ(paletteLeaf("com.korvane.groups.Pads"), "Groups/Pads");
  ASSERT_EQ(GroupFactory::instance()->getCatalogEntries().size(), 1u);
  EXPECT_EQ(GroupFactory::instance()->getCatalogEntries()[0].url, dir / "user/groups/Pads.zgrp");

  // The kind reads the saved file back as a group, numbered per kind.
  for (const char* name : {"Pads_0", "Pads_1"}) {
    ZimbleGroupPtr made(dynamic_cast<ZimbleGroup*>(
        Factory::instance()->newInstance(instance.get(), "com.korvane.groups.Pads", "")));
    ASSERT_TRUE(made) << name;
    // The first group goes out of scope before the second is made, yet the second is "Pads_1": the
    // number counts up per kind and is not given out again.
    EXPECT_EQ(made->getName(), name);
    EXPECT_EQ(made->getTypeId(), "com.korvane.groups.Pads");
    EXPECT_EQ(made->getTypeName(), "Pads");
  }
}

}  // namespace
}  // namespace korvane::boardtest
