// Every command of the board's undo history in one history, in any order: sequences of edits,
// undos and redos on a board of every kind of object (modules, groups, polyphonic and
// rate-adapter groups, cables, group ports), each state compared with the board document saved
// at that step and the Scene compared with the board. A table of sequences, then generated
// sequences from fixed seeds (the same steps every run). A cut uses the tests' private Xvfb
// session's clipboard.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adapter_test_support.h"
#include "board/commands/add_commands.h"
#include "board/commands/align_command.h"
#include "board/commands/colour_commands.h"
#include "board/commands/cut_paste_commands.h"
#include "board/commands/group_commands.h"
#include "board/commands/link_commands.h"
#include "board/commands/rename_commands.h"
#include "board/commands/replace_command.h"
#include "model/unknown_zimble.h"
#include "tests/support/expected_peer.h"
#include "xvfb_session.h"

namespace korvane::boardtest {
namespace {

// Confirms the group dialog with the name and counts of the next answer.
class HistoryDialogs : public FakeDialogs {
 public:
  GroupPropertiesChoice askGroupProperties(wxWindow*, ZimbleGroup* group) override {
    GroupPropertiesChoice choice;
    choice.result = kDialogConfirmed;
    choice.name = name;
    choice.author = "tester";
    choice.counts = group != nullptr ? ChannelCounts::ofPorts(*group) : ChannelCounts{};
    choice.counts.set(PortKind::Sample, ChannelCounts::kInputs,
                      choice.counts.get(PortKind::Sample, ChannelCounts::kInputs) + extraInputs);
    return choice;
  }
  std::string name = "G";
  int32_t extraInputs = 0;
};

// The first line where two documents differ, for the failure message.
std::string firstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ea = !std::getline(a, la), eb = !std::getline(b, lb);
    if (ea && eb) return "no difference";
    if (ea != eb || la != lb) {
      return "line " + std::to_string(line) + "\n  expected: " + (ea ? "<end>" : la) +
             "\n  got:      " + (eb ? "<end>" : lb);
    }
  }
}

class EditHistoryTest : public AdapterCommandTest {
 protected:
  void SetUp() override {
    AdapterCommandTest::SetUp();
    // A cut puts its text on the X server's clipboard.
    if (toolkit_test::XvfbSession::get() == nullptr) {
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    }
    setBoardDialogs(&groupDialogs);
    // A, B and C wired; a plain group with ports both ways; a polyphonic group; a group at
    // twice the rate.
    Knob& a = shownKnob("A", -200, 0);
    Knob& b = shownKnob("B", 0, 0);
    Knob& c = shownKnob("C", 200, 0);
    ZimbleGroup& plain = knobGroup("Plain", 0, 150);
    ZimbleGroup& voice = voiceGroup("Voice", 0, -150);
    ZimbleGroup& rate = knobGroup("Rate", 200, 150);
    for (const ZimbleLink& l : {linkOf(a, 0, b, 0), linkOf(b, 0, c, 0), linkOf(a, 1, c, 1),
                                linkOf(a, 0, plain, 0), linkOf(plain, 0, c, 0),
                                linkOf(a, 1, voice, 0), linkOf(voice, 0, b, 0),
                                linkOf(b, 0, rate, 0), linkOf(rate, 1, c, 1)}) {
      EXPECT_TRUE(link(l)) << l.producerId << " -> " << l.listenerId;
    }
    ASSERT_TRUE(submitCommand(instance.get(),
                              new PolyphonizeCommand(root, &voice, instance.get(), 3, 0, 0, false)));
    ASSERT_TRUE(submitCommand(instance.get(),
                              new DSPAdaptCommand(root, &rate, instance.get(), true, 2.0)));
    history().ClearCommands();
    states = {board()};
  }

  // The board as a save writes it (the modules' attributes brought up to date first).
  std::string board() {
    root->saveAttributes();
    return saveText(root);
  }

  // A group with audio and MIDI both ways through a knob inside (every module of the board is
  // one the catalogue makes, so every selection text builds again).
  ZimbleGroup& knobGroup(const std::string& name, float x, float y) {
    ZimbleGroup& g = group(*root, {.audioIn = 1, .audioOut = 1, .midiIn = 1, .midiOut = 1}, name);
    Knob& k = knob(g, name + " knob");
    const std::string gid = g.getUID(), kid = k.getUID();
    for (const ZimbleLink& l : {ZimbleLink(gid, 0, kid, 0), ZimbleLink(kid, 0, gid, 0),
                                ZimbleLink(gid, 1, kid, 1), ZimbleLink(kid, 1, gid, 1)}) {
      EXPECT_TRUE(g.linkZimbles(l, true));
    }
    show(g, x, y);
    return g;
  }

  // The member named so (the first in UID order), or null.
  Zimble* named(const std::string& name) {
    for (const auto& [uid, m] : root->getChildren())
      if (m->getName() == name) return m;
    return nullptr;
  }
  // A knob in a polyphonic group's master at a value a renewed knob does not start from (7.5),
  // copied into every voice; part of the board as built.
  void knobInEveryVoice(PolyphonicZimble& poly) {
    Knob& k = knob(*poly.getVoice(0), "Voice knob");
    k.setParameterDouble(k.level, 7.5);
    poly.setPolyphony(0);
    poly.setPolyphony(3);
    states[0] = board();
  }
  // Every voice holds what the master holds, and its knob is at the level: as built (7.5) or
  // as its kind starts (0.5).
  void expectVoiceKnobs(PolyphonicZimble& poly, double level) {
    EXPECT_EQ(poly.getPolyphony(), 3u);
    ASSERT_EQ(poly.voiceGroupCount(), 4u);
    for (size_t v = 0; v < poly.voiceGroupCount(); ++v) {
      SCOPED_TRACE("voice " + std::to_string(v));
      ZimbleGroup* voice = poly.getVoice(v);
      ASSERT_EQ(voice->getChildren().size(), poly.getVoice(0)->getChildren().size());
      int knobs = 0;
      for (const auto& [member, m] : voice->getChildren()) {
        auto* k = dynamic_cast<Knob*>(m);
        if (k == nullptr) continue;
        ++knobs;
        double value = -1.0;
        k->level->getValue(value);
        EXPECT_EQ(value, level) << m->getName();
      }
      EXPECT_EQ(knobs, 1);
    }
  }
  std::vector<GLObject*> bodiesNamed(const std::vector<std::string>& names) {
    std::vector<GLObject*> out;
    for (const std::string& name : names) {
      Zimble* m = named(name);
      if (m == nullptr) continue;
      std::vector<Body*> bodies;
      scene().bodiesOf(m, bodies);
      out.insert(out.end(), bodies.begin(), bodies.end());
    }
    return out;
  }

  // One step: "undo", "redo", or a command and its arguments (names of members of the board).
  // False when the step did nothing (a command refused or nothing to undo or redo).
  bool step(const std::vector<std::string>& words) {
    const std::string& op = words[0];
    auto arg = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (op == "undo") {
      if (!history().CanUndo()) return false;
      EXPECT_TRUE(history().Undo()) << "undo of " << history().GetCurrentCommand()->GetName();
      --position;
      return true;
    }
    if (op == "redo") {
      if (!history().CanRedo()) return false;
      EXPECT_TRUE(history().Redo());
      ++position;
      return true;
    }
    wxCommand* command = nullptr;
    Zimble* first = named(arg(1));
    if (op == "add") {
      auto* k = static_cast<Knob*>(Factory::instance()->newInstance(instance.get(), kKnobType, ""));
      k->setName(arg(1));
      k->setViewRect(0, WindowRect{float(10 * states.size()), -300.0f, 0.0f, 0.0f});
      command = new AddZimbleCommand(root, k, instance.get());
    } else if (op == "delete" || op == "cut") {
      const std::vector<GLObject*> selection = bodiesNamed(rest);
      if (selection.empty()) return false;
      command = new CutSelectionCommand(root, selection, instance.get(),
                                        op == "cut" ? kCutModeCut : kCutModeDelete, op);
    } else if (op == "paste" || op == "duplicate") {
      // A copy of the modules and their links (a cut's text for "paste").
      const std::vector<GLObject*> selection = bodiesNamed(rest);
      if (selection.empty()) return false;
      const std::string text = captureSelection(root, selection, op == "paste").text;
      auto* paste = new PasteSelectionCommand(root, instance.get(), text);
      if (op == "paste") paste->setPastePosition(WindowRect{-400.0f, 300.0f, 0.0f, 0.0f});
      command = paste;
    } else if (op == "group") {
      groupDialogs.name = "G";
      command = new GroupSelectionCommand(root, bodiesNamed(rest), instance.get(),
                                          WindowRect{50.0f, 50.0f, 0.0f, 0.0f});
    } else if (op == "ports") {
      auto* g = dynamic_cast<ZimbleGroup*>(first);
      if (g == nullptr) return false;
      groupDialogs.name = arg(2).empty() ? g->getName() : arg(2);
      groupDialogs.extraInputs = 1;
      command = new EditGroupCommand(g, instance.get());
    } else if (op == "poly") {
      if (!isPolyphonizable(first)) return false;
      command = new PolyphonizeCommand(root, static_cast<ZimbleGroup*>(first), instance.get(), 2,
                                       0, 0, false);
    } else if (op == "unpoly" || op == "voices") {
      auto* poly = dynamic_cast<PolyphonicZimble*>(first);
      if (poly == nullptr) return false;
      if (op == "unpoly") {
        command = new UnPolyphonizeCommand(root, poly, instance.get());
      } else {
        command = new EditPolyphonyCommand(poly, instance.get(),
                                           int64_t(poly->getPolyphony() % 4 + 1), 1, 1, true);
      }
    } else if (op == "adapt") {
      auto* g = dynamic_cast<ZimbleGroup*>(first);
      if (g == nullptr) return false;
      command = new DSPAdaptCommand(root, g, instance.get(), true, 0.5);
    } else if (op == "unadapt") {
      auto* adapter = dynamic_cast<DSPAdapter*>(first);
      if (adapter == nullptr) return false;
      command = new DSPUnAdaptCommand(root, adapter, instance.get(),
                                      adapter->usesSampleRateMultiplier(),
                                      adapter->getSampleRateMultiplier());
    } else if (op == "replace") {
      // Renewing a module: of its own kind, or for a group, rate adapter or polyphonic group
      // its members.
      if (first == nullptr) return false;
      command = new ReplaceZimbleCommand(root, first, ReplaceZimbleCommand::ownKindOf(first),
                                         instance.get());
    } else if (op == "swap") {
      // A knob replaced by a voice synth and back: a module of another kind.
      if (first == nullptr) return false;
      const bool knob = dynamic_cast<Knob*>(first) != nullptr;
      if (!knob && dynamic_cast<VoiceSynth*>(first) == nullptr) return false;
      command = new ReplaceZimbleCommand(root, first, knob ? kVoiceSynthType : kKnobType,
                                         instance.get());
    } else if (op == "link" || op == "unlink") {
      Zimble* to = named(arg(2));
      if (first == nullptr || to == nullptr) return false;
      const auto out = uint32_t(std::stoul(arg(3)));
      const auto in = uint32_t(std::stoul(arg(4)));
      const std::vector<ZimbleLink> links = {linkOf(*first, out, *to, in)};
      if (op == "link") {
        command = new LinkZimblesBundleCommand(root, links, instance.get());
      } else {
        if (!root->hasLink(links[0])) return false;
        command = new UnlinkZimblesBundleCommand(root, links, instance.get());
      }
    } else if (op == "rename") {
      if (first == nullptr) return false;
      command = new RenameModulesCommand({first}, arg(2), instance.get());
    } else if (op == "portname") {
      auto* g = dynamic_cast<ZimbleGroup*>(first);
      if (g == nullptr || g->getPorts(kSideInput).empty()) return false;
      command = new RenamePortCommand(g, kSideInput, 0, arg(2), instance.get());
    } else if (op == "colour") {
      const std::vector<GLObject*> selection = bodiesNamed(rest);
      if (selection.empty()) return false;
      command = new ChangeColourCommand(selection, instance.get(), wxColour(200, 40, 40));
    } else if (op == "align") {
      const std::vector<GLObject*> selection = bodiesNamed(rest);
      if (selection.size() < 2) return false;
      command = new AlignCommand(selection, instance.get(), kAlignTop);
    } else {
      ADD_FAILURE() << "no step " << op;
      return false;
    }
    groupDialogs.extraInputs = 0;
    if (!submitCommand(instance.get(), command)) return false;
    // A new step: the steps that could be redone are gone.
    states.resize(size_t(position) + 1);
    states.push_back(board());
    ++position;
    return true;
  }

  // The board is the one saved at this step of the history, and the Scene shows it.
  void expectState(const std::string& where) {
    ASSERT_LT(size_t(position), states.size());
    const std::string now = board();
    ASSERT_EQ(now == states[size_t(position)], true)
        << where << ": the board differs from the one saved at step " << position << ", "
        << firstDifference(states[size_t(position)], now);
    EXPECT_EQ(cablesOnScene(), root->getLinks().size()) << where;
    for (const ZimbleLink& l : root->getLinks())
      EXPECT_NE(scene().findCable(l), nullptr) << where << ": no cable for " << l.producerId
                                               << " -> " << l.listenerId;
    for (const auto& [uid, m] : root->getChildren()) {
      std::vector<Body*> bodies;
      scene().bodiesOf(m, bodies);
      EXPECT_EQ(bodies.size(), 1u) << where << ": the bodies of " << m->getName();
      // Every kind on the board is one the catalogue makes or a group: never a placeholder.
      EXPECT_EQ(dynamic_cast<UnknownZimble*>(m), nullptr) << where << ": " << m->getName();
    }
    EXPECT_EQ(bodiesOnScene(), root->getChildren().size()) << where;
  }

  // Runs the steps, checking every state; then undoes to the start and redoes to the end,
  // checking each state again.
  // The board as it was built, with an empty history.
  void restart() {
    while (history().CanUndo()) step({"undo"});
    history().ClearCommands();
    states.resize(1);
    position = 0;
    trail.clear();
    ASSERT_EQ(board(), states[0]) << firstDifference(states[0], board());
  }

  // A step given as text; the state checked when it did something.
  void checkedStep(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty() || !step(words)) return;
    trail += "  " + text + "\n";
    expectState("after\n" + trail);
  }

  // Runs the steps, checking every state; then undoes to the start and redoes to the end,
  // checking each state again.
  void run(const std::vector<std::string>& steps) {
    for (const std::string& s : steps) {
      checkedStep(s);
      if (::testing::Test::HasFatalFailure()) return;
    }
    while (history().CanUndo()) {
      checkedStep("undo");
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(position, 0);
    while (history().CanRedo()) {
      checkedStep("redo");
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(size_t(position) + 1, states.size());
  }

  HistoryDialogs groupDialogs;
  std::vector<std::string> states;  // the board saved at each step of the history
  int position = 0;                 // the steps done
  std::string trail;                // the steps that did something, for the failure messages
};

// Sequences that once lost an edit or used a deleted module.
TEST_F(EditHistoryTest, SequencesGiveBackEveryStateAtEveryUndoAndRedo) {
  const std::vector<std::vector<std::string>> cases = {
      // An added module deleted and its deletion undone: the add's undo finds the module again.
      {"add K", "delete K", "undo", "undo", "redo", "redo"},
      {"add K", "link A K 0 0", "cut K B", "undo", "undo", "undo", "redo", "redo", "redo"},
      // A paste's modules are found by later commands after the paste is redone.
      {"paste A B", "rename A_1 P", "undo", "undo", "redo", "redo", "delete P", "undo", "undo",
       "undo", "redo", "redo", "redo"},
      {"duplicate A", "link A_1 C 0 0", "undo", "undo", "redo", "redo"},
      // A replaced module and its replacement keep their UIDs through undo and redo.
      {"replace B", "link B C 1 1", "undo", "undo", "redo", "redo", "delete B", "undo", "undo",
       "undo", "redo", "redo"},
      {"swap A", "undo", "redo", "undo", "swap C", "link C B 0 0", "undo", "undo", "redo", "redo"},
      {"rename A Lead", "rename Plain Lead", "portname Plain In", "undo", "undo", "undo", "redo",
       "redo", "redo"},
      {"group A B", "rename G Voice2", "undo", "undo", "redo", "redo", "ports Voice2 Lead",
       "undo", "redo"},
      {"unpoly Voice", "adapt Voice", "undo", "undo", "redo", "unadapt Rate", "undo", "undo",
       "redo", "redo"},
      {"voices Voice", "poly Plain", "delete Voice", "undo", "undo", "undo", "redo", "redo"},
      {"colour A B", "align A B C", "delete A", "undo", "undo", "undo", "redo", "redo", "redo"},
      {"delete Plain Voice Rate", "undo", "redo", "undo", "add K", "group K Plain", "undo",
       "undo", "redo", "redo"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    restart();  // each case on the board as it was built
    if (HasFatalFailure()) return;
    run(cases[i]);
    if (HasFatalFailure()) return;
  }
}

// Random steps from fixed seeds: commands on random members, undos and redos.
TEST_F(EditHistoryTest, GeneratedSequencesGiveBackEveryState) {
  constexpr int kSeeds = 30;
  constexpr int kSteps = 60;
  const std::vector<std::string> ops = {
      "add",   "delete", "cut",    "paste",   "duplicate", "group",    "ports",  "poly",
      "unpoly", "voices", "adapt", "unadapt", "replace",   "link",     "unlink", "rename",
      "portname", "colour", "align", "swap",  "undo",      "undo",     "redo",   "redo",
      "undo"};
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    restart();
    if (HasFatalFailure()) return;

    std::mt19937 generator{uint32_t(seed)};
    auto pick = [&](size_t n) { return size_t(generator() % n); };
    int added = 0;
    // Names of the members as the steps will find them: chosen when the step runs.
    auto someName = [&]() {
      std::vector<std::string> names;
      for (const auto& [uid, m] : root->getChildren()) names.push_back(m->getName());
      return names.empty() ? std::string("none") : names[pick(names.size())];
    };
    for (int i = 0; i < kSteps; ++i) {
      const std::string& op = ops[pick(ops.size())];
      std::string s = op;
      if (op == "add") {
        s += " N" + std::to_string(++added);
      } else if (op == "link" || op == "unlink") {
        s += " " + someName() + " " + someName() + " " + std::to_string(pick(2)) + " " +
             std::to_string(pick(2));
      } else if (op == "rename" || op == "ports") {
        const char* names[] = {"A", "Lead", "G", "Voice"};
        s += " " + someName() + " " + names[pick(4)];
      } else if (op == "portname") {
        s += " " + someName() + " P" + std::to_string(pick(3));
      } else if (op != "undo" && op != "redo") {
        const size_t count = 1 + pick(op == "align" ? 3 : 2);
        for (size_t k = 0; k < count; ++k) s += " " + someName();
      }
      checkedStep(s);
      if (HasFatalFailure()) return;
    }
    run({});
    if (HasFatalFailure()) return;
  }
}

// A cable from a group's MIDI output to its own MIDI input goes along into the rate adapter, on
// both of its ends, and back out of it.
TEST_F(EditHistoryTest, ACableFromAGroupToItselfFollowsItIntoAndOutOfAnAdapter) {
  const std::string plain = named("Plain")->getUID();
  run({"link Plain Plain 1 1", "adapt Plain"});
  ASSERT_FALSE(HasFatalFailure());
  auto* adapter = dynamic_cast<DSPAdapter*>(named("Plain"));
  ASSERT_NE(adapter, nullptr);
  EXPECT_TRUE(root->hasLink(ZimbleLink(adapter->getUID(), 1, adapter->getUID(), 1)));
  run({"unadapt Plain"});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(root->hasLink(ZimbleLink(plain, 1, plain, 1)));
}

// The group a rate adapter or a polyphonic group (its master voice) wraps.
ZimbleGroup* wrappedGroup(Zimble* module) {
  if (auto* adapter = dynamic_cast<DSPAdapter*>(module)) return adapter->getInnerGroup();
  if (auto* poly = dynamic_cast<PolyphonicZimble*>(module)) return poly->getVoice(0);
  return nullptr;
}

// The kinds of a group's members, in UID order.
std::vector<std::string> memberKinds(ZimbleGroup* group) {
  std::vector<std::string> kinds;
  for (const auto& [uid, m] : group->getChildren()) kinds.push_back(m->getTypeId());
  return kinds;
}

// "ReInit" on a rate adapter or a polyphonic group renews the members of the group it wraps:
// it stays itself (UID, kind, rate or voices, cables), each member is a new module of its kind
// with its cables inside, every voice copies the renewed master; undo and redo give back each
// state, the renewed members under their new UIDs again.
TEST_F(EditHistoryTest, ReInitOfAnAdapterOrPolyphonicGroupRenewsTheGroupItWraps) {
  for (const std::string name : {"Rate", "Voice"}) {
    SCOPED_TRACE(name);
    restart();
    if (HasFatalFailure()) return;
    Zimble* wrapper = named(name);
    ASSERT_NE(wrappedGroup(wrapper), nullptr);
    auto* poly = dynamic_cast<PolyphonicZimble*>(wrapper);
    if (poly != nullptr) knobInEveryVoice(*poly);
    const std::string uid = wrapper->getUID(), kind = wrapper->getTypeId();
    const std::vector<std::string> kinds = memberKinds(wrappedGroup(wrapper));
    const size_t innerLinks = wrappedGroup(wrapper)->getLinks().size();
    std::vector<ZimbleLink> outerLinks;
    root->getLinksOf(uid, outerLinks);
    std::set<std::string> built;
    for (const auto& [member, m] : wrappedGroup(wrapper)->getChildren()) built.insert(member);

    // The members' UIDs as the ReInit first made them.
    std::set<std::string> renewed;
    auto expectRenewed = [&](const char* when) {
      SCOPED_TRACE(when);
      ASSERT_EQ(named(name), wrapper) << "the same module stays on the board";
      EXPECT_EQ(wrapper->getUID(), uid);
      EXPECT_EQ(wrapper->getTypeId(), kind);
      ZimbleGroup* inner = wrappedGroup(wrapper);
      ASSERT_NE(inner, nullptr);
      EXPECT_EQ(memberKinds(inner), kinds);
      std::set<std::string> now;
      for (const auto& [member, m] : inner->getChildren()) {
        now.insert(member);
        EXPECT_EQ(built.count(member), 0u) << m->getName() << " is not renewed";
      }
      if (renewed.empty()) renewed = now;
      EXPECT_EQ(now, renewed) << "a redo brings the renewed members back under their UIDs";
      ASSERT_EQ(inner->getLinks().size(), innerLinks);
      for (const ZimbleLink& l : inner->getLinks()) {
        EXPECT_TRUE(l.producerId == inner->getUID() || inner->findZimble(l.producerId) != nullptr);
        EXPECT_TRUE(l.listenerId == inner->getUID() || inner->findZimble(l.listenerId) != nullptr);
      }
      std::vector<ZimbleLink> outerNow;
      root->getLinksOf(uid, outerNow);
      EXPECT_EQ(outerNow.size(), outerLinks.size());
      if (auto* adapter = dynamic_cast<DSPAdapter*>(wrapper)) {
        EXPECT_TRUE(adapter->usesSampleRateMultiplier());
        EXPECT_EQ(adapter->getSampleRateMultiplier(), 2.0);
      }
    };
    auto expectVoicesHold = [&](double level) {
      if (poly != nullptr) expectVoiceKnobs(*poly, level);
      // The members' parameters are reached through the module that wraps them, as built.
      for (const auto& [member, m] : wrappedGroup(wrapper)->getChildren())
        EXPECT_FALSE(ParameterPool::instance()->isRegistered(m)) << m->getName();
    };

    expectVoicesHold(7.5);
    checkedStep("replace " + name);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(position, 1) << "ReInit did nothing";
    expectRenewed("after the ReInit");
    expectVoicesHold(0.5);
    checkedStep("undo");
    ASSERT_FALSE(HasFatalFailure());
    expectVoicesHold(7.5);
    checkedStep("redo");
    ASSERT_FALSE(HasFatalFailure());
    expectRenewed("after its redo");
    expectVoicesHold(0.5);
  }
}

// A group holding a polyphonic group and a rate adapter renewed: the members of both are renewed
// in the same step, and the voices copy the renewed master at each Do, Undo and Redo.
TEST_F(EditHistoryTest, ReInitOfAGroupRenewsThePolyphonicGroupsAndAdaptersInside) {
  auto* poly = dynamic_cast<PolyphonicZimble*>(named("Voice"));
  ASSERT_NE(poly, nullptr);
  knobInEveryVoice(*poly);
  checkedStep("group Voice Rate");
  ASSERT_FALSE(HasFatalFailure());
  auto* g = dynamic_cast<ZimbleGroup*>(named("G"));
  ASSERT_NE(g, nullptr);
  // The polyphonic group inside G, as the steps leave it.
  auto inside = [&]() -> PolyphonicZimble* {
    for (const auto& [uid, m] : g->getChildren())
      if (auto* p = dynamic_cast<PolyphonicZimble*>(m)) return p;
    return nullptr;
  };
  ASSERT_NE(inside(), nullptr);
  checkedStep("replace G");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(position, 2) << "ReInit did nothing";
  EXPECT_EQ(named("G"), g) << "the group stays";
  for (const auto& [uid, m] : g->getChildren())
    EXPECT_EQ(dynamic_cast<UnknownZimble*>(m), nullptr) << m->getName();
  ASSERT_NE(inside(), nullptr);
  expectVoiceKnobs(*inside(), 0.5);
  checkedStep("undo");
  ASSERT_FALSE(HasFatalFailure());
  expectVoiceKnobs(*inside(), 7.5);
  checkedStep("redo");
  ASSERT_FALSE(HasFatalFailure());
  expectVoiceKnobs(*inside(), 0.5);
}

// A module's editor asks for the rename as the user typed it: one step of the history, as the
// board's own Rename; a name in use is refused with a message.
TEST_F(EditHistoryTest, AnEditorsRenameIsAStepOfTheHistoryToo) {
  Zimble* a = named("A");
  ASSERT_NE(a, nullptr);
  a->postUserRename("Lead");
  instance->OnIdle(0);
  EXPECT_EQ(a->getName(), "Lead");
  ASSERT_EQ(history().GetCommands().GetCount(), 1u);
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Rename");
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(a->getName(), "A");
  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(a->getName(), "Lead");

  a->postUserRename("B");
  instance->OnIdle(0);
  EXPECT_EQ(a->getName(), "Lead");
  EXPECT_EQ(history().GetCommands().GetCount(), 1u) << "a refused rename is no step";
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_NE(shell.messages[0].find("\"B\" is in use"), std::string::npos) << shell.messages[0];
}

}  // namespace
}  // namespace korvane::boardtest
