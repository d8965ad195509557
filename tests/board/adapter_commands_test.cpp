// The polyphony and DSP adapter commands on a real instance: wrapping a group,
// moving its cables and body, the voice settings, undo and redo, and the board
// entries that build the commands.

#include <gtest/gtest.h>

#include <algorithm>

#include "adapter_test_support.h"
#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"
#include "tests/support/test_env.h"

namespace korvane::boardtest {
namespace {

using PolyphonyCommandTest = AdapterCommandTest;

// Knob ports: 0 Sample, 1 MIDI on each side. The voice group: in 0 MIDI; out 0 sound, 1 activity.
TEST_F(PolyphonyCommandTest, PolyphonizeMovesCablesAndBodyAndUndoRedoRoundTrip) {
  // Keys feeds the group's MIDI input, Amp takes its sound and Meter its activity, so each port of
  // the group has one cable whose fate can be followed.
  Knob& keys = shownKnob("Keys", -200, 0);
  Knob& amp = shownKnob("Amp", 200, 0);
  Knob& meter = shownKnob("Meter", 200, 100);
  ZimbleGroup& g = voiceGroup("Pad", 10.5, 20.25);
  const std::string gid = g.getUID();
  ASSERT_TRUE(link(ZimbleLink(keys.getUID(), 1, gid, 0)));
  ASSERT_TRUE(link(ZimbleLink(gid, 0, amp.getUID(), 0)));
  ASSERT_TRUE(link(ZimbleLink(gid, 1, meter.getUID(), 0)));
  // The links are compared in sorted form, so the round trip does not depend on the order in which
  // undo puts them back.
  const auto before = sortedLinks();
  // Marking the instance saved sets the starting point for modifiedFlag: the command raises it to
  // 1 and undoing that one command brings it back to 0.
  instance->markSaved();

  ASSERT_TRUE(submitCommand(
      instance.get(),
      new PolyphonizeCommand(root, &g, instance.get(), 4, kProtectAll, kStealOldest, true)));
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Polyphonize");
  EXPECT_EQ(instance->modifiedFlag, 1);
  auto polys = membersOfKind<PolyphonicZimble>();
  ASSERT_EQ(polys.size(), 1u);
  PolyphonicZimble* poly = polys[0];
  // The UID is copied because the module is gone after the undo, and poly must not be read from
  // then on.
  const std::string firstUID = poly->getUID();
  EXPECT_EQ(root->findZimble(gid), nullptr);
  EXPECT_EQ(poly->getVoice(0), &g) << "the group itself is the first voice";
  EXPECT_EQ(poly->getPolyphony(), 4u);
  // The module holds one group more than its polyphony: 4 voices make 5 groups here, just as 3
  // make 4 and 5 make 6 in the tests below.
  EXPECT_EQ(poly->voiceGroupCount(), 5u);
  EXPECT_EQ(poly->getNoteProtection(), kProtectAll);
  EXPECT_EQ(poly->getStealingPriority(), kStealOldest);
  EXPECT_TRUE(poly->getRetrigger());
  // The input keeps its number, the sound output moves, the activity output is gone.
  EXPECT_TRUE(root->hasLink(ZimbleLink(keys.getUID(), 1, firstUID, 0)));
  EXPECT_TRUE(root->hasLink(ZimbleLink(firstUID, 0, amp.getUID(), 0)));
  // Three links went in and two remain, since the link to Meter came from output 1, which the
  // module does not carry.
  EXPECT_EQ(root->getLinks().size(), 2u);
  expectCablesMatchLinks();
  EXPECT_EQ(onlyBodyOf(&g), nullptr);
  Body* body = onlyBodyOf(poly);
  ASSERT_NE(body, nullptr);
  // The fractional position shows that the module's body takes over the exact place of the group's
  // body, without rounding.
  EXPECT_DOUBLE_EQ(body->getPosition().x, 10.5);
  EXPECT_DOUBLE_EQ(body->getPosition().y, 20.25);

  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(Zimble::findByUID(firstUID), nullptr);
  EXPECT_EQ(root->findZimble(gid), &g) << "the same group object comes back";
  EXPECT_EQ(sortedLinks(), before);
  expectCablesMatchLinks();
  ASSERT_NE(onlyBodyOf(&g), nullptr);
  EXPECT_EQ(instance->modifiedFlag, 0);

  ASSERT_TRUE(history().Redo());
  // The list is read again because the redo makes the module anew; only its UID is the same as
  // before.
  polys = membersOfKind<PolyphonicZimble>();
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0]->getUID(), firstUID) << "under the UID later commands know";
  EXPECT_EQ(polys[0]->getPolyphony(), 4u);
  EXPECT_EQ(root->getLinks().size(), 2u);
  expectCablesMatchLinks();
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(sortedLinks(), before);
}

// Every voice is a copy of the group with the group's cables, made without an error line, on
// the first Do and when a redo makes the module again.
TEST_F(PolyphonyCommandTest, PolyphonizeCopiesEveryVoiceWithItsCablesAndNoErrorLine) {
  ZimbleGroup& g = voiceGroup("Pad");
  const size_t cables = g.getLinks().size();
  // The count is fixed at 3 first, so the comparison for each voice below cannot pass merely
  // because the group had no cables to copy.
  ASSERT_EQ(cables, 3u);
  // The capture starts before the first Do and lasts through the redo, so lines from both rounds
  // of copying end up in it.
  testenv::CapturedLog log;
  ASSERT_TRUE(submitCommand(instance.get(),
                            new PolyphonizeCommand(root, &g, instance.get(), 3, 0, 0, false)));
  ASSERT_TRUE(history().Undo());
  ASSERT_TRUE(history().Redo());
  PolyphonicZimble* poly = membersOfKind<PolyphonicZimble>().at(0);
  ASSERT_EQ(poly->voiceGroupCount(), 4u);
  // The loop runs over the group count and not the polyphony, so with 3 voices the fourth, extra
  // group is checked as well.
  for (size_t v = 0; v < poly->voiceGroupCount(); ++v) {
    ZimbleGroup* voice = poly->getVoice(v);
    ASSERT_EQ(voice->getChildren().size(), 1u) << v;
    EXPECT_EQ(voice->getLinks().size(), cables) << v;
  }
  const std::string lines = log.text();
  EXPECT_EQ(lines.find("E:0x"), std::string::npos) << lines;
}

TEST_F(PolyphonyCommandTest, UnpolyphonizeUndoKeepsUIDVoicesAndAllocationSettings) {
  Knob& keys = shownKnob("Keys", -200, 0);
  Knob& amp = shownKnob("Amp", 200, 0);
  ZimbleGroup& g = voiceGroup("Pad", 0, 0);
  ASSERT_TRUE(link(ZimbleLink(keys.getUID(), 1, g.getUID(), 0)));
  // The settings differ from those the other tests pass as 0, 0 and false, so module defaults
  // could not be mistaken for restored values after the undo.
  ASSERT_TRUE(submitCommand(
      instance.get(),
      new PolyphonizeCommand(root, &g, instance.get(), 3, kProtectHighest, kStealNewest, true)));
  PolyphonicZimble* poly = membersOfKind<PolyphonicZimble>().at(0);
  const std::string polyUID = poly->getUID();
  // This cable is made after the wrap and names the module's UID, so unpolyphonizing has to move a
  // link that the first command knew nothing about.
  ASSERT_TRUE(link(ZimbleLink(polyUID, 0, amp.getUID(), 0)));
  // A parameter link from the module's (the first voice's exported) parameter to a knob.
  Parameter* exported = poly->getParameter(0);
  ASSERT_NE(exported, nullptr);
  ASSERT_TRUE(ParameterPool::instance()->link(exported, amp.level, nullptr, true));

  // The command gets no voice count or allocation settings. Whatever its undo restores has to be
  // taken from the module before that is removed.
  ASSERT_TRUE(submitCommand(instance.get(), new UnPolyphonizeCommand(root, poly, instance.get())));
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "UnPolyphonize");
  EXPECT_EQ(Zimble::findByUID(polyUID), nullptr);
  ASSERT_EQ(root->findZimble(g.getUID()), &g);
  EXPECT_TRUE(root->hasLink(ZimbleLink(keys.getUID(), 1, g.getUID(), 0)));
  EXPECT_TRUE(root->hasLink(ZimbleLink(g.getUID(), 0, amp.getUID(), 0)));
  EXPECT_EQ(root->getLinks().size(), 2u);
  expectCablesMatchLinks();
  ASSERT_NE(onlyBodyOf(&g), nullptr);
  std::vector<ParameterLink> links;
  // The link was made with the module's parameter 0 and is now looked for with the group's own
  // parameter 0, so its source end must have moved while amp.level stayed.
  ParameterPool::instance()->getLinksOfZimble(&g, links);
  EXPECT_NE(std::find(links.begin(), links.end(), ParameterLink{g.getParameter(0), amp.level}),
            links.end())
      << "the parameter link is carried over to the group";

  ASSERT_TRUE(history().Undo());
  // The cast gives null both when nothing has this UID and when a module of another kind has it,
  // so the one assertion below covers both cases.
  auto* back = dynamic_cast<PolyphonicZimble*>(root->findZimble(polyUID));
  ASSERT_NE(back, nullptr) << "the module comes back under its UID";
  EXPECT_EQ(back->getVoice(0), &g);
  EXPECT_EQ(back->getPolyphony(), 3u);
  EXPECT_EQ(back->getNoteProtection(), kProtectHighest);
  EXPECT_EQ(back->getStealingPriority(), kStealNewest);
  EXPECT_TRUE(back->getRetrigger());
  EXPECT_TRUE(root->hasLink(ZimbleLink(keys.getUID(), 1, polyUID, 0)));
  EXPECT_TRUE(root->hasLink(ZimbleLink(polyUID, 0, amp.getUID(), 0)));
  expectCablesMatchLinks();

  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(root->findZimble(g.getUID()), &g);
  expectCablesMatchLinks();
}

// The board exports the module's own mode, fades and editor switch and, through the module,
// the voice's "Tail". Unpolyphonizing aims the first three at the group's parameters (they
// drive the group, keep their links and are saved as the group's); undo aims them at the
// module again and redo at the group again, while the "Tail" export stays on the voice.
TEST_F(PolyphonyCommandTest, UnpolyphonizeHandsTheBuiltInExportsToTheGroupAndUndoTakesThemBack) {
  Knob& amp = shownKnob("Amp", 200, 0);
  ZimbleGroup& g = voiceGroup("Pad");
  ASSERT_TRUE(submitCommand(instance.get(),
                            new PolyphonizeCommand(root, &g, instance.get(), 2, 0, 0, false)));
  PolyphonicZimble* poly = membersOfKind<PolyphonicZimble>().at(0);
  const std::string polyUID = poly->getUID();
  ParameterPool* pool = ParameterPool::instance();
  // A parameter's index in this list is also its export id on the board: kParamMode is export 0
  // and kParamMutate export 3. The loops below and the check of the saved text rely on that order.
  const std::vector<int32_t> builtIns = {kParamMode, kParamUseFades, kParamRandomize, kParamMutate};
  // The pool is told of the new export before the board takes it. A failed assertion in here
  // leaves only the lambda, and the test itself goes on.
  auto exportOnBoard = [&](int32_t id, Parameter* target) {
    ASSERT_NE(target, nullptr) << id;
    auto* exported = new VirtualParameter(root, id, target);
    pool->registerParameter(exported);
    root->addVirtualParameter(exported);
  };
  for (size_t i = 0; i < builtIns.size(); ++i) {
    Parameter* own = poly->getParameter(builtIns[i]);
    ASSERT_NE(own, nullptr) << builtIns[i];
    // The source tells the module's own parameters from those it passes on from a voice; only the
    // former are to change their target later.
    ASSERT_EQ(own->getSource(), static_cast<ParameterSource*>(poly)) << builtIns[i];
    exportOnBoard(static_cast<int32_t>(i), own);
  }
  // The id lies outside 0 to 3, so this export cannot collide with those made from the list.
  constexpr int32_t kTailExport = 10;
  // The pointer stays good through all steps, because the first voice is the group g itself and g
  // outlives each wrap and unwrap.
  Parameter* tail = poly->getParameter(0);
  exportOnBoard(kTailExport, tail);
  ASSERT_TRUE(pool->link(root->getExport(0), amp.steps, nullptr, true));

  // Checks all exports after one step. The owner's parameters are looked up anew on each call,
  // since the module that undo brings back is not the object that was exported at first. Tail is
  // compared with the one pointer taken at the start.
  auto expectAimedAt = [&](Zimble* owner, const char* step) {
    SCOPED_TRACE(step);
    for (size_t i = 0; i < builtIns.size(); ++i) {
      VirtualParameter* exported = root->getExport(static_cast<int32_t>(i));
      ASSERT_NE(exported, nullptr) << builtIns[i];
      EXPECT_EQ(exported->getTarget(), owner->getParameter(builtIns[i])) << builtIns[i];
    }
    ASSERT_NE(root->getExport(kTailExport), nullptr);
    EXPECT_EQ(root->getExport(kTailExport)->getTarget(), tail);
    std::vector<ParameterLink> links;
    pool->getLinksOfParameter(root->getExport(0), links);
    EXPECT_NE(std::find(links.begin(), links.end(), ParameterLink{root->getExport(0), amp.steps}),
              links.end())
        << "the mode export keeps its parameter link";
  };

  ASSERT_TRUE(submitCommand(instance.get(), new UnPolyphonizeCommand(root, poly, instance.get())));
  expectAimedAt(&g, "unpolyphonized");
  // Comparing targets shows only where the export points; setting a value through it shows that
  // the change really reaches the group.
  ASSERT_TRUE(root->getExport(0)->setValue(double(kModeMute)));
  EXPECT_EQ(g.getMode(), kModeMute) << "the mode export drives the group";

  ASSERT_TRUE(history().Undo());
  auto* back = dynamic_cast<PolyphonicZimble*>(root->findZimble(polyUID));
  ASSERT_NE(back, nullptr);
  expectAimedAt(back, "undone");
  // Bypass differs from the mute set on the group before, so a mode left over from that step could
  // not satisfy the check.
  ASSERT_TRUE(root->getExport(0)->setValue(double(kModeBypass)));
  EXPECT_EQ(back->getMode(), kModeBypass) << "the mode export drives the module again";

  ASSERT_TRUE(history().Redo());
  ASSERT_EQ(root->findZimble(g.getUID()), &g);
  expectAimedAt(&g, "redone");

  // The board file names the group as the exports' source, and they come back on it.
  const std::string text = saveText(root);
  // For export 0 the text looked for starts with the id 0, then names the group's UID as source
  // and kParamMode as param. A source still naming the removed module would not match.
  for (size_t i = 0; i < builtIns.size(); ++i)
    EXPECT_NE(text.find("<VirtualParameter id=\"" + std::to_string(i) + "\" source=\"" +
                        g.getUID() + "\" param=\"" + std::to_string(builtIns[i]) + "\""),
              std::string::npos)
        << builtIns[i] << "\n"
        << text;
  ZimbleGroup* board = loadText(text);
  ASSERT_NE(board, nullptr);
  ZimbleGroup* pad = nullptr;
  // The loaded board is a second tree beside root, and its group is found by name so that the test
  // does not depend on the UID it was given.
  for (const auto& [uid, m] : board->getChildren())
    if (m->getName() == "Pad") pad = dynamic_cast<ZimbleGroup*>(m);
  ASSERT_NE(pad, nullptr);
  for (size_t i = 0; i < builtIns.size(); ++i) {
    VirtualParameter* exported = board->getExport(static_cast<int32_t>(i));
    ASSERT_NE(exported, nullptr) << builtIns[i];
    EXPECT_EQ(exported->getTarget(), pad->getParameter(builtIns[i])) << builtIns[i];
  }
}

TEST_F(PolyphonyCommandTest, EditChangesVoicesOnlyWhenTheCountChanges) {
  ZimbleGroup& g = voiceGroup("Pad");
  ASSERT_TRUE(submitCommand(
      instance.get(),
      new PolyphonizeCommand(root, &g, instance.get(), 2, kProtectNone, kStealArbitrary, false)));
  PolyphonicZimble* poly = membersOfKind<PolyphonicZimble>().at(0);

  // Same count: the voices stay the same objects and the board is not redrawn.
  ZimbleGroup* secondVoice = poly->getVoice(1);
  // The counter is read after the wrap, so only redraws caused by the edits count.
  const int refreshes = window->refreshes;
  ASSERT_TRUE(submitCommand(
      instance.get(),
      new EditPolyphonyCommand(poly, instance.get(), 2, kProtectLowest, kStealClosest, true)));
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Polyphonic Adapter");
  EXPECT_EQ(poly->getVoice(1), secondVoice);
  EXPECT_EQ(window->refreshes, refreshes);
  EXPECT_EQ(poly->getNoteProtection(), kProtectLowest);
  EXPECT_EQ(poly->getStealingPriority(), kStealClosest);
  EXPECT_TRUE(poly->getRetrigger());

  // Going from 2 to 5 voices changes the number of groups from 3 to 6, and this time the board has
  // to be redrawn.
  ASSERT_TRUE(submitCommand(
      instance.get(),
      new EditPolyphonyCommand(poly, instance.get(), 5, kProtectAll, kStealOldest, false)));
  EXPECT_EQ(poly->getPolyphony(), 5u);
  EXPECT_EQ(poly->voiceGroupCount(), 6u);
  EXPECT_GT(window->refreshes, refreshes);

  // Each undo takes back one edit as a whole. The first returns to 2 voices with kProtectLowest,
  // the second to the kProtectNone and no retrigger given when the module was made.
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(poly->getPolyphony(), 2u);
  EXPECT_EQ(poly->getNoteProtection(), kProtectLowest);
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(poly->getNoteProtection(), kProtectNone);
  EXPECT_FALSE(poly->getRetrigger());
  ASSERT_TRUE(history().Redo());
  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(poly->getPolyphony(), 5u);
  EXPECT_EQ(poly->getStealingPriority(), kStealOldest);
}

TEST_F(PolyphonyCommandTest, CommandsFailWithoutTheirModules) {
  ZimbleGroup& g = voiceGroup("Pad");
  ZimbleGroup& elsewhere = group(*root, {}, "Elsewhere");
  // A group that is not in the named parent, and a parent that is gone.
  EXPECT_FALSE(submitCommand(
      instance.get(), new PolyphonizeCommand(&elsewhere, &g, instance.get(), 2, 0, 0, false)));
  // Removing the group hands it back to the test, which then owns it and deletes it below.
  auto* gone =
      static_cast<ZimbleGroup*>(root->removeZimble(elsewhere.getUID(), true, false, false));
  // The command is built while its parent still exists and is submitted after the parent is
  // deleted. It therefore has to find out that the parent is gone without reading through the
  // pointer it was given.
  auto* orphan = new PolyphonizeCommand(gone, &g, instance.get(), 2, 0, 0, false);
  delete gone;
  EXPECT_FALSE(submitCommand(instance.get(), orphan));
  // A command that fails leaves no history entry, so there is nothing for a later undo to act on.
  EXPECT_EQ(entries(), 0u);
  EXPECT_EQ(root->findZimble(g.getUID()), &g);
}

// The board entry: one question for the selection, its answer for every eligible module.
TEST_F(PolyphonyCommandTest, AdapterEntryAsksOnceAndAppliesTheAnswerToEveryEligibleModule) {
  Knob& knob = shownKnob("Knob");
  ZimbleGroup& a = voiceGroup("A", -100, 0);
  ZimbleGroup& b = voiceGroup("B", 100, 0);
  // This group has the MIDI input and a sound output but no second output as the voice groups
  // have, and so it is passed over like the knob.
  ZimbleGroup& plain = group(*root, {.audioOut = 1, .midiIn = 1}, "One output");

  // The answer already carries full settings, so only the cancelled result keeps them from being
  // applied.
  dialogs.answer = {kDialogCancelled, 6, kProtectAll, kStealOldest, true};
  EXPECT_EQ(polyphonicAdapterFor(instance.get(), root, {&knob, &a, &plain, &b}, nullptr), 0);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0], &a) << "asked for the first eligible module";
  EXPECT_EQ(entries(), 0u);

  dialogs.answer.result = kDialogConfirmed;
  // The return value counts the modules that were changed: 2 of the 4 selected, as the knob and
  // the one-output group do not count.
  EXPECT_EQ(polyphonicAdapterFor(instance.get(), root, {&knob, &a, &plain, &b}, nullptr), 2);
  EXPECT_EQ(dialogs.asked.size(), 2u);
  auto polys = membersOfKind<PolyphonicZimble>();
  ASSERT_EQ(polys.size(), 2u);
  for (PolyphonicZimble* p : polys) {
    EXPECT_EQ(p->getPolyphony(), 6u);
    EXPECT_EQ(p->getStealingPriority(), kStealOldest);
  }
  EXPECT_EQ(root->findZimble(plain.getUID()), &plain);

  // Confirmed on polyphonic modules: edits; "UnPolyphonize": both come back as groups.
  dialogs.answer = {kDialogConfirmed, 3, kProtectNone, kStealQuietest, false};
  EXPECT_EQ(polyphonicAdapterFor(instance.get(), root, {polys[0], polys[1]}, nullptr), 2);
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Polyphonic Adapter");
  EXPECT_EQ(polys[1]->getPolyphony(), 3u);
  dialogs.answer.result = kPolyphonyUnpolyphonize;
  // The plain group stands between the two modules to show that an ineligible member is skipped
  // without ending the walk through the selection.
  EXPECT_EQ(polyphonicAdapterFor(instance.get(), root, {polys[0], &plain, polys[1]}, nullptr), 2);
  EXPECT_TRUE(membersOfKind<PolyphonicZimble>().empty());
  EXPECT_EQ(root->findZimble(a.getUID()), &a);
  EXPECT_EQ(root->findZimble(b.getUID()), &b);
  expectCablesMatchLinks();

  // Without dialogs there is no one to ask, so the entry changes nothing and returns 0 although
  // the group is eligible.
  setBoardDialogs(nullptr);
  EXPECT_EQ(polyphonicAdapterFor(instance.get(), root, {&a}, nullptr), 0);
}

// ---- DSP adapters ---------------------------------------------------------------------------

using DSPAdaptCommandTest = AdapterCommandTest;

// One way of adapting, with the settings expected inside. With a multiplier both rate and block
// scale: at 2 the board's 44100 and 64 become 88200 and 128, at 0.25 they become 11025 and 16.
// Without one the rate stays and the block is a single sample.
struct AdapterKind {
  const char* name;
  bool useMultiplier;
  double multiplier;
  uint32_t innerRate;
  uint32_t innerBlock;
};

// The fixture's board runs at 44100 Hz, 64 samples a block.
TEST_F(DSPAdaptCommandTest, BothKindsWrapAndUnwrapWithTheirCables) {
  for (const AdapterKind& kind :
       {AdapterKind{"one sample", false, 1.0, 44100, 1}, AdapterKind{"x2", true, 2.0, 88200, 128},
        AdapterKind{"1/4", true, 0.25, 11025, 16}}) {
    SCOPED_TRACE(kind.name);
    // The clean-up at the end of each round deletes modules outside the history, so commands left
    // from the last round must go before anything is undone here.
    history().ClearCommands();
    Knob& in = shownKnob("In", -200, 0);
    Knob& out = shownKnob("Out", 200, 0);
    ZimbleGroup& g = audioGroup("G", 30, 40);
    const std::string gid = g.getUID();
    ASSERT_TRUE(link(ZimbleLink(in.getUID(), 0, gid, 0)));
    ASSERT_TRUE(link(ZimbleLink(in.getUID(), 1, gid, 1)));
    ASSERT_TRUE(link(ZimbleLink(gid, 0, out.getUID(), 0)));
    ASSERT_TRUE(link(ZimbleLink(gid, 1, out.getUID(), 1)));
    const auto before = sortedLinks();

    ASSERT_TRUE(submitCommand(
        instance.get(),
        new DSPAdaptCommand(root, &g, instance.get(), kind.useMultiplier, kind.multiplier)));
    EXPECT_EQ(history().GetCurrentCommand()->GetName(), "DSP Adapt");
    auto adapters = membersOfKind<DSPAdapter>();
    ASSERT_EQ(adapters.size(), 1u);
    DSPAdapter* adapter = adapters[0];
    const std::string aid = adapter->getUID();
    EXPECT_EQ(adapter->getInnerGroup(), &g);
    EXPECT_EQ(adapter->usesSampleRateMultiplier(), kind.useMultiplier);
    EXPECT_EQ(adapter->getDSPInfo()->sampleRateInt, kind.innerRate);
    EXPECT_EQ(adapter->getDSPInfo()->bufferSize, kind.innerBlock);
    // Both pointers are the same: the group shares the settings of its adapter and holds no copy,
    // so a later rate change reaches it as well.
    EXPECT_EQ(g.getDSPInfo(), adapter->getDSPInfo());
    for (const ZimbleLink& l : before) {
      // Each of the four links has the group at exactly one end. The conditional picks that end
      // and overwrites it with the adapter's UID, while both port numbers stay as they were.
      ZimbleLink moved = l;
      (moved.producerId == gid ? moved.producerId : moved.listenerId) = aid;
      EXPECT_TRUE(root->hasLink(moved));
    }
    EXPECT_EQ(root->getLinks().size(), 4u);
    expectCablesMatchLinks();
    Body* body = onlyBodyOf(adapter);
    ASSERT_NE(body, nullptr);
    EXPECT_DOUBLE_EQ(body->getPosition().x, 30);
    EXPECT_DOUBLE_EQ(body->getPosition().y, 40);

    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(Zimble::findByUID(aid), nullptr);
    EXPECT_EQ(root->findZimble(gid), &g);
    EXPECT_EQ(g.getDSPInfo(), root->getDSPInfo()) << "back at the board's settings";
    EXPECT_EQ(sortedLinks(), before);
    expectCablesMatchLinks();
    ASSERT_NE(onlyBodyOf(&g), nullptr);

    ASSERT_TRUE(history().Redo());
    // The pointer from before the undo is stale, so the adapter has to be fetched again.
    adapter = membersOfKind<DSPAdapter>().at(0);
    EXPECT_EQ(adapter->getUID(), aid) << "a new adapter under the UID the history knows";
    const std::string secondId = adapter->getUID();

    // Unadapt, and its Undo wraps the same group again into the same kind.
    ASSERT_TRUE(submitCommand(
        instance.get(),
        new DSPUnAdaptCommand(root, adapter, instance.get(), adapter->usesSampleRateMultiplier(),
                              adapter->getSampleRateMultiplier())));
    EXPECT_EQ(history().GetCurrentCommand()->GetName(), "DSP Unadapt");
    EXPECT_EQ(Zimble::findByUID(secondId), nullptr);
    EXPECT_EQ(sortedLinks(), before);
    expectCablesMatchLinks();
    ASSERT_TRUE(history().Undo());
    adapter = membersOfKind<DSPAdapter>().at(0);
    EXPECT_EQ(adapter->getInnerGroup(), &g);
    EXPECT_EQ(adapter->usesSampleRateMultiplier(), kind.useMultiplier);
    // Exact comparison is fine here, since 1, 2 and 0.25 are exact in binary and the value is only
    // handed on.
    EXPECT_EQ(adapter->getSampleRateMultiplier(), kind.multiplier);
    EXPECT_EQ(root->getLinks().size(), 4u);
    expectCablesMatchLinks();

    // Clean up for the next kind.
    ASSERT_TRUE(history().Redo());
    for (const std::string& uid : {in.getUID(), out.getUID(), gid}) {
      std::vector<Body*> bodies;
      scene().bodiesOf(root->findZimble(uid), bodies);
      // The bodies go before their module is deleted, so no body on the scene is left showing a
      // module that no longer exists.
      for (Body* b : bodies) delete scene().removeChild(b);
      delete root->removeZimble(uid, true, true, false);
    }
    EXPECT_EQ(cablesOnScene(), 0u);
  }
}

// A group output whose index is beyond the adapter's outputs, or of another kind there, loses
// its cable; the other cables move.
TEST_F(DSPAdaptCommandTest, OutputsTheAdapterCannotCarryLoseTheirCables) {
  Knob& out = shownKnob("Out", 200, 0);
  // A magnitude output before the audio output: the adapter has no spectral ports.
  ZimbleGroup& g = group(*root, {.audioOut = 1, .magnitudeOut = 1}, "Spectral");
  show(g, 0, 0);
  const std::vector<PortDescriptor>& outputs = g.getPorts(kSideOutput);
  ASSERT_EQ(outputs.size(), 2u);
  // The audio output's number is searched for and not assumed, as it depends on how the group
  // orders its ports.
  uint32_t audio = 0;
  for (const PortDescriptor& p : outputs)
    if (p.kind == PortKind::Sample) audio = uint32_t(p.portNumber);
  ASSERT_TRUE(link(ZimbleLink(g.getUID(), audio, out.getUID(), 0)));

  ASSERT_TRUE(
      submitCommand(instance.get(), new DSPAdaptCommand(root, &g, instance.get(), true, 2.0)));
  DSPAdapter* adapter = membersOfKind<DSPAdapter>().at(0);
  // The expected outcome follows from the adapter's own ports: the cable survives only if the same
  // number exists there and is a Sample port. With audio at 1 and a single adapter output, 1 < 1
  // is false and the link must be gone.
  const bool kept = audio < adapter->getPorts(kSideOutput).size() &&
                    adapter->getPorts(kSideOutput)[audio].kind == PortKind::Sample;
  EXPECT_EQ(root->hasLink(ZimbleLink(adapter->getUID(), audio, out.getUID(), 0)), kept);
  EXPECT_EQ(root->getLinks().size(), kept ? 1u : 0u);
  expectCablesMatchLinks();
}

TEST_F(DSPAdaptCommandTest, RatioEntriesAdaptChangeTheRateAndRemove) {
  ZimbleGroup& g = audioGroup("G");
  // The ids rise with the ratio from 0.0625 to 16. The fourth gives 0.5 and the next one 2, so the
  // row has no entry for 1.
  const int half = kDSPAdapterFirstRatioId + 3, twice = kDSPAdapterFirstRatioId + 4;
  EXPECT_EQ(dspAdapterRatio(half), 0.5);
  EXPECT_EQ(dspAdapterRatio(kDSPAdapterFirstRatioId), 0.0625);
  EXPECT_EQ(dspAdapterRatio(kDSPAdapterLastRatioId), 16.0);
  EXPECT_EQ(dspAdapterRatio(kDSPAdapterOneSampleId), 1.0);

  EXPECT_EQ(dspAdapterFor(instance.get(), root, {&g}, half), 1);
  DSPAdapter* adapter = membersOfKind<DSPAdapter>().at(0);
  EXPECT_EQ(adapter->getSampleRateMultiplier(), 0.5);
  // 2x on an adapter at 1/2: the rate changes, no new history entry.
  EXPECT_EQ(dspAdapterFor(instance.get(), root, {adapter}, twice), 0);
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(adapter->getSampleRateMultiplier(), 2.0);
  EXPECT_EQ(adapter->getDSPInfo()->sampleRateInt, 88200u);
  // The same entry again removes it.
  EXPECT_EQ(dspAdapterFor(instance.get(), root, {adapter}, twice), 1);
  EXPECT_TRUE(membersOfKind<DSPAdapter>().empty());
  EXPECT_EQ(root->findZimble(g.getUID()), &g);
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "DSP Unadapt");

  // One sample: made, then removed by the same entry; ratio entries leave it alone.
  EXPECT_EQ(dspAdapterFor(instance.get(), root, {&g}, kDSPAdapterOneSampleId), 1);
  adapter = membersOfKind<DSPAdapter>().at(0);
  EXPECT_FALSE(adapter->usesSampleRateMultiplier());
  // An adapter without a multiplier has no rate to change, so a ratio entry neither converts nor
  // removes it.
  EXPECT_EQ(dspAdapterFor(instance.get(), root, {adapter}, half), 0);
  EXPECT_EQ(dspAdapterFor(instance.get(), root, {adapter}, kDSPAdapterOneSampleId), 1);
  EXPECT_TRUE(membersOfKind<DSPAdapter>().empty());
  EXPECT_TRUE(shell.messages.empty());
}

TEST_F(DSPAdaptCommandTest, RefusedGroupsGetTheirMessageAndOthersAreStillAdapted) {
  ZimbleGroup& slow = audioGroup("Slow");
  Knob& k = knob(slow, "Old knob");
  (void)k;
  ZimbleGroup& fast = audioGroup("Fast");

  // The result is 1 because only Fast is adapted. Slow comes first in the selection, which shows
  // that a refusal does not stop the groups after it.
  EXPECT_EQ(dspAdapterFor(instance.get(), root, {&slow, &fast}, kDSPAdapterOneSampleId), 1);
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_EQ(shell.messages[0],
            "These zimbles cannot run at 1 sample. Please remove them from the group.\n\n"
            "Old knob\n");
  EXPECT_EQ(root->findZimble(slow.getUID()), &slow);
  // Fast is no longer a direct child of the root, since its adapter now stands there and holds it.
  EXPECT_EQ(root->findZimble(fast.getUID()), nullptr);

  // The audio input alone would be allowed; the frequency input is what makes the whole group
  // unfit, even for a ratio entry.
  ZimbleGroup& spectral = group(*root, {.audioIn = 1, .frequencyIn = 1}, "Spectral");
  EXPECT_EQ(dspAdapterFor(instance.get(), root, {&spectral}, kDSPAdapterFirstRatioId), 0);
  ASSERT_EQ(shell.messages.size(), 2u);
  EXPECT_EQ(shell.messages[1], "DSP Adapter only supports audio and MIDI inputs and outputs");
  EXPECT_EQ(root->findZimble(spectral.getUID()), &spectral);
}

TEST_F(DSPAdaptCommandTest, CommandsOnDeletedModulesFailAndChangeNothing) {
  ZimbleGroup& g = audioGroup("G");
  ASSERT_TRUE(
      submitCommand(instance.get(), new DSPAdaptCommand(root, &g, instance.get(), true, 2.0)));
  DSPAdapter* adapter = membersOfKind<DSPAdapter>().at(0);
  // The command is made while the adapter is alive and submitted only after it is deleted, so it
  // must look the adapter up again when it runs.
  auto* unadapt = new DSPUnAdaptCommand(root, adapter, instance.get(), true, 2.0);
  // The adapter goes by another way (as a delete would).
  std::vector<Body*> bodies;
  scene().bodiesOf(adapter, bodies);
  for (Body* b : bodies) delete scene().removeChild(b);
  delete root->removeZimble(adapter->getUID(), true, true, false);
  EXPECT_FALSE(submitCommand(instance.get(), unadapt));
  // The adapt command is still in the history, but the module it would unwrap is gone, so its undo
  // reports failure.
  EXPECT_FALSE(history().Undo()) << "the adapt's undo finds no adapter";
  EXPECT_FALSE(submitCommand(instance.get(),
                             new DSPAdaptCommand(root, nullptr, instance.get(), false, 1.0)));
}

// No cable object outlives its link through a whole cycle of the four wraps and their undos:
// after every step the Scene shows exactly one cable per link.
TEST_F(AdapterCommandTest, CablesFollowTheLinksThroughAdaptAndPolyphonizeCycles) {
  Knob& keys = shownKnob("Keys", -200, 0);
  Knob& amp = shownKnob("Amp", 200, 0);
  ZimbleGroup& g = voiceGroup("Pad");
  ASSERT_TRUE(link(ZimbleLink(keys.getUID(), 1, g.getUID(), 0)));
  ASSERT_TRUE(link(ZimbleLink(g.getUID(), 0, amp.getUID(), 0)));
  // The activity output leads back to Keys, so the group has cables on both outputs and Keys sits
  // at both ends of the chain.
  ASSERT_TRUE(link(ZimbleLink(g.getUID(), 1, keys.getUID(), 0)));
  // Each round ends with all its commands redone and the group unwrapped in the root, so g can be
  // wrapped again in the next round.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(
        submitCommand(instance.get(), new DSPAdaptCommand(root, &g, instance.get(), true, 2.0)));
    // The scene is compared with the links of the moment and not with a fixed number, because
    // polyphonizing drops the cable from output 1.
    expectCablesMatchLinks();
    DSPAdapter* adapter = membersOfKind<DSPAdapter>().at(0);
    ASSERT_TRUE(submitCommand(instance.get(),
                              new DSPUnAdaptCommand(root, adapter, instance.get(), true, 2.0)));
    expectCablesMatchLinks();
    ASSERT_TRUE(submitCommand(instance.get(),
                              new PolyphonizeCommand(root, &g, instance.get(), 2, 0, 0, false)));
    expectCablesMatchLinks();
    PolyphonicZimble* poly = membersOfKind<PolyphonicZimble>().at(0);
    ASSERT_TRUE(
        submitCommand(instance.get(), new UnPolyphonizeCommand(root, poly, instance.get())));
    expectCablesMatchLinks();
    // Four undos match the four commands of this round, so the steps stop where the round began
    // and leave earlier rounds alone.
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(history().Undo()) << "undo " << i << " of round " << round;
      expectCablesMatchLinks();
    }
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(history().Redo()) << "redo " << i << " of round " << round;
      expectCablesMatchLinks();
    }
    // Three bodies are left, for Keys, Amp and the group; a fourth would be one that a wrap or its
    // undo failed to remove.
    EXPECT_EQ(bodiesOnScene(), 3u);
  }
}

}  // namespace
}  // namespace korvane::boardtest
