// "Replace zimble" against a real instance, the real board reader and writer,
// the real parameter pool, MIDI device modules on driver-less ports and a
// real wxCommandProcessor: replacement by kind, renewal, the re-init of a
// group, the clipboard form, and the failures that must leave the board as
// it was.

#include "board/commands/replace_command.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "board/clipboard_text.h"
#include "board/patchbay.h"
#include "board_test_support.h"
#include "model/unknown_zimble.h"
#include "patchbay_window_fixture.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "replace_test_support.h"

namespace korvane::boardtest {
namespace {

// Two audio inputs and one MIDI output replaced by one audio input and two
// MIDI outputs: the cables of audio input 0 and MIDI output 0 move across,
// audio input 1 has no counterpart and its cable is dropped.
TEST_F(ReplaceTest, ByKindMovesCablesByKindAndIndexAndUndoBringsTheOldModuleBack) {
  Knob& source = shownKnob("Source", -200, 0);
  Knob& sink = shownKnob("Sink", 200, 0);
  Zimble& wide = shown(kWide, 30, 40);
  const std::string wideUID = wide.getUID();
  link(source, 0, wide, portOf(wide, kSideInput, PortKind::Sample, 0));
  link(source, 0, wide, portOf(wide, kSideInput, PortKind::Sample, 1));
  link(wide, portOf(wide, kSideOutput, PortKind::MIDI, 0), sink, 1);
  instance->markSaved();

  ASSERT_TRUE(replace(wide, kNarrow));
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(current().GetName(), "Replace zimble");
  EXPECT_EQ(Zimble::findByUID(wideUID), nullptr) << "the replaced module is deleted";
  Zimble* narrow = replacement();
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->getTypeId(), kNarrow);
  EXPECT_EQ(narrow->getGroup(), root);
  EXPECT_TRUE(instance->detachedModules().empty());
  EXPECT_EQ(narrow->getViewRect(0), (WindowRect{30, 40, 0, 0}));
  EXPECT_EQ(bodiesOf(narrow), 1u);
  EXPECT_EQ(bodiesOnScene(), 3u);
  const ZimbleLink audio(source.getUID(), 0, narrow->getUID(),
                         portOf(*narrow, kSideInput, PortKind::Sample, 0));
  const ZimbleLink midi(narrow->getUID(), portOf(*narrow, kSideOutput, PortKind::MIDI, 0),
                        sink.getUID(), 1);
  EXPECT_TRUE(root->hasLink(audio));
  EXPECT_TRUE(root->hasLink(midi));
  EXPECT_EQ(root->getLinks().size(), 2u);
  EXPECT_EQ(cablesOnScene(), 2u);
  EXPECT_NE(scene().findCable(audio), nullptr);
  EXPECT_EQ(instance->modifiedFlag, 1);
  const std::string narrowUID = narrow->getUID();

  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(instance->modifiedFlag, 0);
  EXPECT_EQ(Zimble::findByUID(current().getNewUID()), nullptr);
  Zimble* back = recreated();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getUID(), wideUID) << "the old module comes back under its UID";
  EXPECT_EQ(back->getTypeId(), kWide);
  EXPECT_EQ(back->getViewRect(0), (WindowRect{30, 40, 0, 0}));
  // All three of its cables, also the one the replacement had no port for.
  for (const ZimbleLink& l :
       {ZimbleLink(source.getUID(), 0, wideUID, portOf(*back, kSideInput, PortKind::Sample, 0)),
        ZimbleLink(source.getUID(), 0, wideUID, portOf(*back, kSideInput, PortKind::Sample, 1)),
        ZimbleLink(wideUID, portOf(*back, kSideOutput, PortKind::MIDI, 0), sink.getUID(), 1)}) {
    EXPECT_TRUE(root->hasLink(l)) << l.listenerId << ":" << l.listenerChannel;
  }
  EXPECT_EQ(root->getLinks().size(), 3u);
  EXPECT_EQ(cablesOnScene(), 3u);
  EXPECT_EQ(bodiesOnScene(), 3u);

  ASSERT_TRUE(history().Redo());
  ASSERT_NE(replacement(), nullptr);
  EXPECT_EQ(replacement()->getTypeId(), kNarrow);
  EXPECT_EQ(replacement()->getUID(), narrowUID) << "the replacement comes back under its UID";
  EXPECT_EQ(Zimble::findByUID(wideUID), nullptr);
  EXPECT_EQ(root->getLinks().size(), 2u);
  EXPECT_EQ(cablesOnScene(), 2u);
}

TEST_F(ReplaceTest, RenewKeepsEveryCableAndThePlaceButNotTheValues) {
  Knob& a = shownKnob("A", -100, 0);
  Knob& b = shownKnob("B", 0, 50);
  Knob& c = shownKnob("C", 100, 0);
  link(a, 0, b, 0);
  link(a, 1, b, 1);
  link(b, 0, c, 0);
  b.setParameterDouble(b.level, 7.5);
  const std::string uid = b.getUID();
  ASSERT_TRUE(replace(b, ReplaceZimbleCommand::ownKindOf(&b)));
  auto* renewed = dynamic_cast<Knob*>(replacement());
  ASSERT_NE(renewed, nullptr);
  EXPECT_NE(renewed->getUID(), uid);
  EXPECT_EQ(renewed->getViewRect(0), (WindowRect{0, 50, 0, 0}));
  double level = 0;
  renewed->level->getValue(level);
  EXPECT_EQ(level, 0.5) << "a renewed module starts from its kind's values";
  std::vector<ZimbleLink> links;
  root->getLinksOf(renewed->getUID(), links);
  EXPECT_EQ(links.size(), 3u);
  EXPECT_EQ(cablesOnScene(), 3u);
  ASSERT_TRUE(history().Undo());
  links.clear();
  EXPECT_EQ(current().getOldUID(), uid);
  root->getLinksOf(uid, links);
  EXPECT_EQ(links.size(), 3u);
  EXPECT_EQ(cablesOnScene(), 3u);
  auto* back = dynamic_cast<Knob*>(root->findZimble(uid));
  ASSERT_NE(back, nullptr);
  back->level->getValue(level);
  EXPECT_EQ(level, 7.5) << "Undo gives the module back as it was";
}

// Renewing a group whose kind the catalogue does not know renews its members,
// nested groups included (their members join the same list and run in the
// same pass); one history entry undoes them all.
TEST_F(ReplaceTest, ReinitOfAGroupRenewsEveryMemberAndUndoesThemAll) {
  ZimbleGroup& g = group(*root, {}, "G");
  Knob& a = knob(g, "A");
  Knob& b = knob(g, "B");
  ZimbleGroup& h = group(g, {}, "H");
  Knob& c = knob(h, "C");
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(a.getUID(), 0, b.getUID(), 0), true));
  createBodies(&scene(), &g, 100.0, 20.0, BoardPoint{0, 0});
  const std::set<std::string> before = {a.getUID(), b.getUID(), c.getUID()};
  instance->markSaved();

  testenv::CapturedLog log;
  ASSERT_TRUE(replace(g, ReplaceZimbleCommand::ownKindOf(&g)));
  EXPECT_NE(log.text().find("Attempt to re-init newly created group"), std::string::npos);
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(Zimble::findByUID(g.getUID()), &g) << "the group itself stays";
  EXPECT_EQ(Zimble::findByUID(h.getUID()), &h);
  EXPECT_EQ(current().getChildCommands().size(), 4u) << "A, B, H and H's member C";

  auto members = [](ZimbleGroup& in, const std::string& type) {
    std::vector<Zimble*> out;
    for (const auto& [uid, m] : in.getChildren())
      if (m->getTypeId() == type) out.push_back(m);
    return out;
  };
  // The members' UIDs: the old ones, or after the first Do the renewed ones, every time.
  std::set<std::string> renewed;
  auto check = [&](const char* when, const std::set<std::string>* expected) {
    SCOPED_TRACE(when);
    const std::vector<Zimble*> knobs = members(g, kKnobType);
    ASSERT_EQ(knobs.size(), 2u);
    ASSERT_EQ(members(h, kKnobType).size(), 1u);
    std::set<std::string> now;
    for (Zimble* k : {knobs[0], knobs[1], members(h, kKnobType)[0]}) now.insert(k->getUID());
    if (expected != nullptr) {
      EXPECT_EQ(now, *expected);
    } else {
      for (const std::string& uid : now) EXPECT_EQ(before.count(uid), 0u) << "every member is new";
      renewed = now;
    }
    ASSERT_EQ(g.getLinks().size(), 1u) << "the link inside the group moves across";
    const ZimbleLink& l = g.getLinks()[0];
    EXPECT_NE(g.findZimble(l.producerId), nullptr);
    EXPECT_NE(g.findZimble(l.listenerId), nullptr);
  };
  check("after Do", nullptr);
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(instance->modifiedFlag, 0);
  check("after Undo", &before);
  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(current().getChildCommands().size(), 4u);
  check("after Redo", &renewed);
  EXPECT_TRUE(instance->detachedModules().empty());
}

// Whatever stops the new module from coming, the old one is back as it was:
// same module, cables, parameters, body; no history entry.
TEST_F(ReplaceTest, FailuresPutTheOldModuleBackAndLeaveNoEntry) {
  struct Case {
    const char* name;
    std::function<ReplaceZimbleCommand*(ZimbleGroup*, Zimble*, ZimbleInstance*)> make;
    const char* message;  // the error box, or empty for none
    const char* logLine;
  };
  const std::vector<Case> cases = {
      {"creation throws",
       [](ZimbleGroup* g, Zimble* m, ZimbleInstance* i) {
         return new ReplaceZimbleCommand(g, m, kRefused, i);
       },
       "Cannot create zimble\nThis zimble cannot be used in offline mode",
       "ReplaceZimble.do: cannot create zimble com.korvane.test.Refused This zimble cannot be "
       "used in offline mode"},
      {"init fails",
       [](ZimbleGroup* g, Zimble* m, ZimbleInstance* i) {
         return new ReplaceZimbleCommand(g, m, kBroken, i);
       },
       "", "ReplaceZimble.do: cannot initialise zimble com.korvane.test.Broken"},
      {"clipboard holds no selection",
       [](ZimbleGroup* g, Zimble* m, ZimbleInstance* i) {
         return ReplaceZimbleCommand::withSelectionText(g, m, "no <xml here", i);
       },
       "", ""},
      {"selection without a module",
       [](ZimbleGroup* g, Zimble* m, ZimbleInstance* i) {
         return ReplaceZimbleCommand::withSelectionText(
             g, m, "<?xml version=\"1.0\"?>\n<ZimbleSelection></ZimbleSelection>\n", i);
       },
       "", ""},
      {"empty clipboard",
       [](ZimbleGroup* g, Zimble* m, ZimbleInstance* i) {
         return ReplaceZimbleCommand::withSelectionText(g, m, "", i);
       },
       "", ""},
  };
  Knob& a = shownKnob("A", -100, 0);
  Knob& b = shownKnob("B", 10, 20);
  Knob& other = shownKnob("Other", 100, 0);
  link(a, 0, b, 0);
  link(b, 1, other, 1);
  ASSERT_TRUE(ParameterPool::instance()->link(b.level, other.level, nullptr, true));
  b.setParameterDouble(b.level, 4.0);
  // The board exports B's level.
  auto* exported = new VirtualParameter(root, 0, b.level, "Level", 1);
  ParameterPool::instance()->registerParameter(exported);
  root->addVirtualParameter(exported);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell.messages.clear();
    shell.statusMessages.clear();
    testenv::CapturedLog log;
    EXPECT_FALSE(submit(c.make(root, &b, instance.get())));
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(root->findZimble(b.getUID()), &b);
    EXPECT_TRUE(instance->detachedModules().empty());
    EXPECT_EQ(root->getLinks().size(), 2u);
    EXPECT_EQ(cablesOnScene(), 2u);
    EXPECT_EQ(bodiesOf(&b), 1u);
    EXPECT_TRUE(ParameterPool::instance()->isRegistered(&b));
    EXPECT_TRUE(ParameterPool::instance()->reaches(b.level, other.level));
    EXPECT_TRUE(root->exportsParameter(b.level));
    double level = 0;
    b.level->getValue(level);
    EXPECT_EQ(level, 4.0);
    if (*c.message != 0) {
      EXPECT_EQ(shell.messages, std::vector<std::string>{c.message});
      EXPECT_EQ(shell.statusMessages, std::vector<std::string>{"Cannot create zimble"});
    } else {
      EXPECT_TRUE(shell.messages.empty());
    }
    if (*c.logLine != 0) { EXPECT_NE(log.text().find(c.logLine), std::string::npos) << log.text(); }
  }
  // A renewal aims the export at the renewed module's parameter (no export of a deleted
  // parameter is left), and its undo at the module brought back.
  const std::string uid = b.getUID();
  ASSERT_TRUE(replace(b, ReplaceZimbleCommand::ownKindOf(&b)));
  ASSERT_NE(root->getExport(0), nullptr);
  ASSERT_NE(root->getExport(0)->getTarget(), nullptr);
  EXPECT_EQ(root->getExport(0)->getTarget()->getSource(),
            static_cast<ParameterSource*>(replacement()));
  ASSERT_TRUE(history().Undo());
  ASSERT_NE(root->getExport(0), nullptr);
  EXPECT_EQ(root->getExport(0)->getTarget()->getSource(),
            static_cast<ParameterSource*>(root->findZimble(uid)));
  // A module of another kind takes no export with it; the undo gives the export back.
  ASSERT_TRUE(replace(*root->findZimble(uid), kWide));
  EXPECT_EQ(root->getExport(0), nullptr);
  ASSERT_TRUE(history().Undo());
  ASSERT_NE(root->getExport(0), nullptr);
  EXPECT_EQ(root->getExport(0)->getTarget()->getSource(),
            static_cast<ParameterSource*>(root->findZimble(uid)));
  EXPECT_EQ(root->getExport(0)->getName(), "Level");
  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(root->getExport(0), nullptr);
}

// The clipboard's first module replaces the selected one with its own values,
// at the selected one's place and on its cables.
TEST_F(ReplaceTest, ClipboardModuleTakesThePlaceAndTheCables) {
  Knob& a = shownKnob("A", -100, 0);
  Knob& b = shownKnob("B", 10, 20);
  link(a, 0, b, 0);
  Knob& model = knob(*root, "Model");
  model.setParameterDouble(model.level, 9.0);
  std::ostringstream text;
  XMLSerializer writer;
  writer.setWholeBoard(false);
  ASSERT_TRUE(writer.saveSingleSelection(&model, text));
  delete root->removeZimble(model.getUID(), true, false, false);

  // Through the real clipboard on the tests' X server, else the text handed over.
  const bool onClipboard =
      toolkit_test::XvfbSession::get() != nullptr && setClipboardText(text.str());
  auto* command =
      onClipboard ? new ReplaceZimbleCommand(root, &b, instance.get())
                  : ReplaceZimbleCommand::withSelectionText(root, &b, text.str(), instance.get());
  EXPECT_TRUE(command->isFromClipboard());
  ASSERT_TRUE(submit(command));
  auto* pasted = dynamic_cast<Knob*>(replacement());
  ASSERT_NE(pasted, nullptr);
  double level = 0;
  pasted->level->getValue(level);
  EXPECT_EQ(level, 9.0);
  EXPECT_EQ(pasted->getViewRect(0), (WindowRect{10, 20, 0, 0}));
  EXPECT_TRUE(root->hasLink(ZimbleLink(a.getUID(), 0, pasted->getUID(), 0)));
  EXPECT_EQ(cablesOnScene(), 1u);
  EXPECT_EQ(bodiesOf(pasted), 1u);
  // Undo puts a fresh module of the replaced kind back.
  ASSERT_TRUE(history().Undo());
  ASSERT_NE(recreated(), nullptr);
  EXPECT_EQ(recreated()->getTypeId(), kKnobType);
  EXPECT_TRUE(root->hasLink(ZimbleLink(a.getUID(), 0, current().getOldUID(), 0)));
}

// Two duplex modules keep both rectangles; a one-body replacement keeps the
// first rectangle's corner only.
TEST_F(ReplaceTest, PlaceOfTwoBodyModules) {
  struct Case {
    const char* to;
    size_t bodies;
    std::vector<WindowRect> rects;
  };
  const WindowRect first{10, 20, 100, 20}, second{10, -80, 100, 20};
  for (const Case& c :
       {Case{kDuplexB, 2, {first, second}}, Case{kKnobType, 1, {WindowRect{10, 20, 0, 0}}}}) {
    SCOPED_TRACE(c.to);
    Zimble& duplex = shown(kDuplexA, 10, 20);
    duplex.setViewRects({first, second});
    ASSERT_TRUE(replace(duplex, c.to));
    Zimble* made = replacement();
    ASSERT_NE(made, nullptr);
    ASSERT_GE(made->getViewRects().size(), c.rects.size());
    for (size_t i = 0; i < c.rects.size(); ++i) EXPECT_EQ(made->getViewRects()[i], c.rects[i]);
    EXPECT_EQ(bodiesOf(made), c.bodies);
  }
}

// Learned controller links follow the controller parameters to their new ids
// (shifted by the difference of the controller parameter bases) and the
// controller types come along, from a placeholder of a missing MIDI input and
// from a real MIDI input device.
TEST_F(ReplaceTest, ControllerLinksShiftByTheBaseAndTypesComeAlong) {
  Knob& target = shownKnob("Target", 200, 0);
  struct Case {
    const char* name;
    std::function<Zimble&()> make;
    int32_t oldBase;
  };
  const std::vector<Case> cases = {
      {"placeholder of a MIDI input",
       [&]() -> Zimble& {
         auto* p = new UnknownZimble("com.korvane.MidiInput_7");
         p->init(instance.get(), root->getDSPInfo());
         root->addZimble(p);
         p->getOrCreateParameter(16);
         ParameterPool::instance()->addParameterSource(p);
         createBodies(&scene(), p, 100, 20, BoardPoint{0, 0});
         return *p;
       },
       0},
      {"MIDI input device", [&]() -> Zimble& { return shown(kKeysIn); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Zimble& old = c.make();
    Parameter* learned = old.getParameter(c.oldBase + 16);
    ASSERT_NE(learned, nullptr);
    ASSERT_TRUE(ParameterPool::instance()->link(learned, target.level, nullptr, true));
    old.setAttribute("CCTypes", "16,2");
    if (auto* cc = dynamic_cast<MIDICCSource*>(&old)) cc->setCCType(16, 2);

    ASSERT_TRUE(replace(old, kCCBox));
    auto* box = dynamic_cast<CCBox*>(replacement());
    ASSERT_NE(box, nullptr);
    Parameter* moved = box->getParameter(kCCBoxBase + 16);
    ASSERT_NE(moved, nullptr);
    std::vector<ParameterLink> links;
    box->getLinks(links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].start, moved);
    EXPECT_EQ(links[0].follower, target.level);
    EXPECT_EQ(box->getCCType(16), 2);
    EXPECT_EQ(box->getAttribute("CCTypes"), "16,2");
  }
  // Undo carries them between controller sources only: back onto a MIDI input device.
  ASSERT_TRUE(history().Undo());
  auto* device = dynamic_cast<MIDIDevice*>(recreated());
  ASSERT_NE(device, nullptr);
  std::vector<ParameterLink> links;
  device->getLinks(links);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].start, device->getParameter(16));
  EXPECT_EQ(device->getCCType(16), 2);
}

// Undoing the replacement of a placeholder brings back a placeholder of the kind it stood for.
TEST_F(ReplaceTest, UndoKeepsThePlaceholdersKind) {
  auto* p = new UnknownZimble("com.korvane.MidiInput_7");
  p->init(instance.get(), root->getDSPInfo());
  root->addZimble(p);
  ASSERT_TRUE(replace(*p, kKeysIn));
  ASSERT_TRUE(history().Undo());
  auto* back = dynamic_cast<UnknownZimble*>(recreated());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getOriginalTypeId(), "com.korvane.MidiInput_7");
}

// An input device that sends feedback to an output device, replaced by
// another input device: the new one feeds the same output and the output
// lists it; the same the other way round. A failed replace keeps the pairs.
TEST_F(ReplaceTest, FeedbackPairsSurviveAReplace) {
  auto& in = shown<MIDIDevice>(kKeysIn, -100, 0);
  auto& out = shown<MIDIDevice>(kLightsOut, 100, 0);
  in.addFeedbackDestination(&out);
  out.addFeedbackSource(&in);
  auto pairs = [](MIDIDevice& d) {
    std::vector<MIDIDevice*> sources, destinations;
    d.getFeedbackSources(sources);
    d.getFeedbackDestinations(destinations);
    return std::make_pair(sources, destinations);
  };

  EXPECT_FALSE(replace(in, kRefused));
  EXPECT_EQ(pairs(in).second, std::vector<MIDIDevice*>{&out});
  EXPECT_EQ(pairs(out).first, std::vector<MIDIDevice*>{&in});

  ASSERT_TRUE(replace(in, kPadsIn));
  auto* in2 = dynamic_cast<MIDIDevice*>(replacement());
  ASSERT_NE(in2, nullptr);
  EXPECT_EQ(pairs(*in2).second, std::vector<MIDIDevice*>{&out});
  EXPECT_EQ(pairs(out).first, std::vector<MIDIDevice*>{in2});

  ASSERT_TRUE(replace(out, kLampsOut));
  auto* out2 = dynamic_cast<MIDIDevice*>(replacement());
  ASSERT_NE(out2, nullptr);
  EXPECT_EQ(pairs(*out2).first, std::vector<MIDIDevice*>{in2});
  EXPECT_EQ(pairs(*in2).second, std::vector<MIDIDevice*>{out2});

  // Undo of the output's replacement: a fresh output of the old kind in the pair.
  ASSERT_TRUE(history().Undo());
  auto* out3 = dynamic_cast<MIDIDevice*>(recreated());
  ASSERT_NE(out3, nullptr);
  EXPECT_EQ(out3->getTypeId(), kLightsOut);
  EXPECT_EQ(pairs(*in2).second, std::vector<MIDIDevice*>{out3});
}

TEST_F(ReplaceTest, MapPortLinksMatchesKindAndIndexPerSide) {
  const std::vector<PortDescriptor> oldIn = {
      {0, PortKind::Sample, 0, ""}, {1, PortKind::Sample, 1, ""}, {2, PortKind::MIDI, 0, ""}};
  const std::vector<PortDescriptor> newIn = {{0, PortKind::MIDI, 0, ""},
                                             {1, PortKind::Sample, 0, ""}};
  const std::vector<ZimbleLink> links = {
      {"up", 3, "old", 0}, {"up", 3, "old", 1}, {"up", 4, "old", 2}, {"old", 0, "down", 5}};
  std::vector<ZimbleLink> out;
  ReplaceZimbleCommand::mapPortLinks("old", oldIn, newIn, links, out, false);
  const std::vector<ZimbleLink> expected = {{"up", 3, "old", 1}, {"up", 4, "old", 0}};
  EXPECT_EQ(out, expected);
}

// Event kind 11 of the instance (a MIDI device appeared for a module that
// stands in for it) reaches the board editor, which submits the replacement.
TEST_F(ReplaceTest, InstanceReplaceEventSubmitsAReplacement) {
  Knob& a = shownKnob("A");
  Zimble& wide = shown(kWide, 5, 5);
  link(a, 0, wide, 0);
  ContextEvent event(Replace);
  event.setUid(wide.getUID());
  event.setText(kNarrow);
  instance->pushEvent(Replace, &event);
  instance->OnIdle(0);
  ASSERT_EQ(entries(), 1u);
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Replace zimble");
  std::vector<Zimble*> narrow;
  for (const auto& [uid, m] : root->getChildren())
    if (m->getTypeId() == kNarrow) narrow.push_back(m);
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_TRUE(root->hasLink(ZimbleLink(a.getUID(), 0, narrow[0]->getUID(), 0)));
}

// ---- the board window's replace entries ------------------------------------------------------

class ReplaceHandlerTest : public PatchbayWindowTest<ReplaceTest> {
 protected:
  static constexpr int kByKindId = 32900;
  void SetUp() override {
    PatchbayWindowTest::SetUp();
    if (IsSkipped()) return;
    ZimbleFactoryBrowserDataSource::destroy();  // built again from this test's catalogue
    ZimbleFactoryBrowserDataSource::instance();
  }
  void TearDown() override {
    closeFrame();
    ZimbleFactoryBrowserDataSource::destroy();
    PatchbayWindowTest::TearDown();
  }
  // The palette node of a kind.
  uint64_t nodeOf(const std::string& type, uint64_t from = 0) {
    BrowserDataSource* tree = board->menuDataSource();
    if (tree == nullptr) return 0;
    std::vector<BrowserItem> children;
    tree->getChildren(from, children, nullptr);
    for (const BrowserItem& item : children) {
      std::string kind;
      if (tree->getItemData(item.id, kind) && kind == type) return item.id;
      if (uint64_t found = nodeOf(type, item.id)) return found;
    }
    return 0;
  }
  void select(const std::vector<Zimble*>& modules) {
    for (GLObject* child : board->getScene()->getChildren()) {
      auto* body = dynamic_cast<Body*>(child);
      if (body == nullptr) continue;
      const bool wanted =
          std::find(modules.begin(), modules.end(), body->getModule()) != modules.end();
      body->setSelected(wanted);
    }
  }
  size_t selectedBodies() {
    size_t n = 0;
    for (GLObject* child : board->getScene()->getChildren())
      n += dynamic_cast<Body*>(child) != nullptr && child->isSelected();
    return n;
  }
  size_t ofKind(const std::string& type) {
    size_t n = 0;
    for (const auto& [uid, m] : root->getChildren()) n += m->getTypeId() == type;
    return n;
  }
};

TEST_F(ReplaceHandlerTest, ReplaceEntriesSubmitOneCommandPerModule) {
  std::vector<Zimble*> knobs;
  for (const char* name : {"A", "B", "C", "D"}) knobs.push_back(&knob(*root, name));
  open();
  const uint64_t narrowNode = nodeOf(kNarrow);
  ASSERT_NE(narrowNode, 0u);
  board->menuNodeMap()[kByKindId] = narrowNode;

  // One module, renewed.
  select({knobs[0]});
  const std::string renewedUID = knobs[0]->getUID();
  {
    testenv::CapturedLog log;
    board->onReplace(60931);
    EXPECT_NE(log.text().find("onReplace A with self - renew - "), std::string::npos);
  }
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(ofKind(kKnobType), 4u);
  EXPECT_EQ(Zimble::findByUID(renewedUID), nullptr);
  knobs.erase(knobs.begin());

  // An id without a node: logged, nothing replaced, the selection kept.
  select({knobs[0]});
  board->menuNodeMap().erase(60899);
  {
    testenv::CapturedLog log;
    board->onReplace(60899);
    EXPECT_NE(log.text().find("onReplace cannot find uid for menuid !?!?: 60899"),
              std::string::npos);
  }
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(selectedBodies(), 1u);

  // Three modules by a kind: three entries, the selection cleared.
  select(knobs);
  {
    testenv::CapturedLog log;
    board->onReplace(kByKindId);
    EXPECT_NE(log.text().find("onReplace B with com.korvane.test.Narrow"), std::string::npos);
  }
  EXPECT_EQ(entries(), 4u);
  EXPECT_EQ(ofKind(kNarrow), 3u);
  EXPECT_EQ(selectedBodies(), 0u);
}

TEST_F(ReplaceHandlerTest, ReplaceWithPasteNeedsOneModuleAndClipboardText) {
  Knob& a = knob(*root, "A");
  Knob& b = knob(*root, "B");
  Zimble& wide = *Factory::instance()->newInstance(instance.get(), kWide, "");
  ASSERT_TRUE(wide.init(instance.get(), root->getDSPInfo()));
  std::ostringstream text;
  XMLSerializer writer;
  writer.setWholeBoard(false);
  ASSERT_TRUE(writer.saveSingleSelection(&wide, text));
  delete &wide;
  open();
  ASSERT_TRUE(setClipboardText(text.str()));
  select({&a, &b});
  board->onReplaceWithPaste();
  EXPECT_EQ(entries(), 0u) << "two modules selected";
  const std::string aUID = a.getUID();
  select({&a});
  board->onReplaceWithPaste();
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(ofKind(kWide), 1u);
  EXPECT_EQ(root->findZimble(aUID), nullptr);
}

}  // namespace
}  // namespace korvane::boardtest
