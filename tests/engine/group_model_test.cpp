// The group as a module: membership, listeners, transport members up the chain, flags, view
// rectangles, "Set As Current" and the destructor.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/group_services.h"
#include "group_test_support.h"
#include "model/parameter_pool.h"
#include "model/sync.h"

namespace korvane::testing {
namespace {

using GroupModelTest = GroupFixture;

struct Listener : ZimbleGroupListener {
  void groupEvent(const GroupEvent& e) override { seen.push_back({e.kind, e.subject}); }
  std::vector<std::pair<int32_t, void*>> seen;
};

// A member that notes its UID in `log` when it starts: the order the cycle walks the members.
struct StartOrdered : TestModule {
  explicit StartOrdered(std::vector<std::string>& started)
      : TestModule({.sampleOut = 1}), log(started) {}
  void start() override { log.push_back(getUID()); }
  std::vector<std::string>& log;
};

// Adds a StartOrdered member of this UID to the group.
StartOrdered* addStartOrdered(ZimbleInstance* instance, ZimbleGroup& g,
                              std::vector<std::string>& started, const std::string& uid) {
  auto* m = new StartOrdered(started);
  EXPECT_TRUE(m->init(instance, instance->getDSPInfo()));
  m->setUID(uid);
  g.addZimble(m);
  return m;
}

TEST_F(GroupModelTest, EmptyGroupIsEnabledAndOfflineCapable) {
  ZimbleGroup& g = group(*root, {});
  EXPECT_TRUE(g.isEnabled());
  EXPECT_TRUE(g.hasFlags(kFlagOffline));
  EXPECT_TRUE(g.hasFlags(kFlagCombined));
  EXPECT_EQ(g.getEditorKind(), 2);
  EXPECT_EQ(g.getZoom(), 1.0);
  uint16_t major = 0, minor = 9;
  g.getVersion(major, minor);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
}

TEST_F(GroupModelTest, FlagsFollowTheMembersOnlyForTheirOwnMasks) {
  ZimbleGroup& g = group(*root, {});
  TestModule& a = plain(g, {.sampleOut = 1});
  EXPECT_FALSE(g.hasFlags(kFlagCombined));  // test modules do not carry 128
  EXPECT_TRUE(g.hasFlags(kFlagOffline));
  a.clearFlags(kFlagOffline);
  EXPECT_TRUE(g.hasFlags(kFlagOffline | kFlagModes));  // other masks recompute nothing
  EXPECT_FALSE(g.hasFlags(kFlagOffline));
  EXPECT_FALSE(g.hasFlags(kFlagOffline | kFlagModes));
}

TEST_F(GroupModelTest, MembershipListenersAndReplacedEntries) {
  ZimbleGroup& g = group(*root, {});
  Listener listener;
  g.addGroupListener(&listener);
  g.addGroupListener(&listener);  // no duplicates
  TestModule& a = plain(g, {.sampleOut = 1});
  a.setName("Alpha");
  EXPECT_EQ(a.getGroup(), &g);
  EXPECT_EQ(g.findZimble(a.getUID()), &a);
  EXPECT_TRUE(root->containsZimble(a.getUID(), true));
  EXPECT_FALSE(root->containsZimble(a.getUID(), false));
  EXPECT_TRUE(root->containsName("lph"));
  EXPECT_FALSE(root->containsName("alpha"));

  // A second module under the same UID replaces the entry; the first stays as it was.
  auto* b = new TestModule({.sampleOut = 1});
  ASSERT_TRUE(b->init(instance.get(), dsp()));
  b->setUID(a.getUID());
  g.addZimble(b);
  EXPECT_EQ(g.findZimble(a.getUID()), b);
  EXPECT_EQ(a.getGroup(), &g);
  std::vector<std::string> uids;
  g.getZimbleUIDs(uids);
  EXPECT_EQ(uids.size(), 1u);

  Zimble* removed = g.removeZimble(b->getUID(), true, true, false);
  EXPECT_EQ(removed, b);
  EXPECT_EQ(b->getGroup(), nullptr);
  ASSERT_EQ(listener.seen.size(), 3u);
  EXPECT_EQ(listener.seen[0], (std::pair<int32_t, void*>{0, &a}));
  EXPECT_EQ(listener.seen[2], (std::pair<int32_t, void*>{1, b}));
  g.removeGroupListener(&listener);
  delete b;
  delete &a;  // never owned by the group since it was replaced
}

TEST_F(GroupModelTest, AFreeMemberNameIsTheWantedOneOrItsStemWithTheNextFreeNumber) {
  ZimbleGroup& g = group(*root, {});
  std::vector<TestModule*> members;
  for (const char* name : {"Gain_0", "Gain_1", "Gain_4", "Bus", "Bus_1", "Mix_", "Inner"}) {
    members.push_back(&plain(g, {.sampleOut = 1}));
    members.back()->setName(name);
  }
  // A module inside a member group does not count: only the group's own members do.
  ZimbleGroup& inner = group(g, {});
  plain(inner, {.sampleOut = 1}).setName("Deep");
  const struct {
    const char* wanted;
    const char* given;
  } cases[] = {
      {"Gain_2", "Gain_2"}, {"Gain_4", "Gain_5"}, {"Gain_1", "Gain_2"},
      {"Bus", "Bus_2"},     {"Mix_", "Mix__1"},   {"Deep", "Deep"},
  };
  for (const auto& c : cases) EXPECT_EQ(g.freeMemberName(c.wanted, nullptr), c.given) << c.wanted;
  // A module's own name is free for it.
  EXPECT_EQ(g.freeMemberName("Gain_4", members[2]), "Gain_4");
  EXPECT_EQ(g.freeMemberName("Gain_0", members[2]), "Gain_2");
}

TEST_F(GroupModelTest, SyncableMembersMarkTheChainOfGroups) {
  SyncSourceManager* manager = instance->getSyncSourceManager();
  ZimbleGroup& a = group(*root, {}, "A");
  ZimbleGroup& b = group(a, {}, "B");
  auto& first = member<SyncableModule>(b);
  for (ZimbleGroup* g : {&b, &a, root}) EXPECT_TRUE(g->hasFlags(kFlagSyncFollower));
  EXPECT_TRUE(manager->hasSource(&b));
  EXPECT_TRUE(manager->hasSource(&a));
  EXPECT_FALSE(manager->hasSource(root));

  auto& second = member<SyncableModule>(b);
  Zimble* out = b.removeZimble(first.getUID(), true, true, false);
  EXPECT_TRUE(root->hasFlags(kFlagSyncFollower));
  EXPECT_TRUE(manager->hasSource(&b));
  delete out;
  out = b.removeZimble(second.getUID(), true, true, false);
  delete out;
  for (ZimbleGroup* g : {&b, &a, root})
    EXPECT_FALSE(g->hasFlags(kFlagSyncFollower)) << g->getName();
  EXPECT_FALSE(manager->hasSource(&b));
  EXPECT_FALSE(manager->hasSource(&a));
}

TEST_F(GroupModelTest, ViewRectangleZeroComesFromTheModuleOthersFromTheGroup) {
  ZimbleGroup& g = group(*root, {});
  EXPECT_TRUE(g.getViewRect(0).isUnset());
  g.setViewRect(0, WindowRect(10, 20, 300, 200));
  EXPECT_EQ(g.getViewRect(0), WindowRect(10, 20, 300, 200));
  EXPECT_TRUE(g.getViewRect(1).isUnset());
}

TEST_F(GroupModelTest, SetAsCurrentNeedsAFullValueAndPostsEnterAndLeave) {
  RecordingContext context;
  ZimbleGroup g(nullptr);
  g.init(&context, dsp());
  Parameter* current = g.getParameter(kParamSetAsCurrent);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->getName(), "Set As Current");
  EXPECT_TRUE(current->isExposed());
  EXPECT_TRUE(current->isSecondExposed());
  ASSERT_NE(g.getParameter(kParamReadOnly), nullptr);
  EXPECT_FALSE(g.getParameter(kParamReadOnly)->isExposed());

  context.kinds.clear();
  g.setParameterDouble(current, 0.6);
  g.fireParameterUpdate(current, true);
  bool on = true;
  current->getValue(on);
  EXPECT_FALSE(on);
  g.setParameterDouble(current, 1.0);
  g.fireParameterUpdate(current, true);
  current->getValue(on);
  EXPECT_TRUE(on);
  std::vector<int32_t> navigation;
  for (int32_t kind : context.kinds)
    if (kind == 14 || kind == 15) navigation.push_back(kind);
  EXPECT_EQ(navigation, (std::vector<int32_t>{15, 14}));
}

TEST_F(GroupModelTest, StartStopAndEnableReachEveryMember) {
  struct Counting : TestModule {
    Counting() : TestModule({.sampleOut = 1}) {}
    void start() override { ++starts; }
    void stop() override {
      ++stops;
      TestModule::stop();
    }
    int starts = 0, stops = 0;
  };
  ZimbleGroup& g = group(*root, {.audioIn = 1, .audioOut = 1});
  auto& c = member<Counting>(g);
  root->start();
  root->stop();
  EXPECT_EQ(c.starts, 1);
  EXPECT_EQ(c.stops, 1);
  root->setEnabled(false);
  EXPECT_FALSE(c.isEnabled());
  EXPECT_FALSE(g.getInputConnector()->isEnabled());
  EXPECT_FALSE(root->isEnabled());
  root->setEnabled(true);
  EXPECT_TRUE(root->isEnabled());
}

// The member list the cycle walks follows every add, replacement and removal, in UID order
// whatever the order of the adds, and the enabled answer walks that same list.
TEST_F(GroupModelTest, MemberListFollowsAddsReplacementsAndRemovalsInUidOrder) {
  ZimbleGroup& g = group(*root, {});
  std::vector<std::string> started;
  std::map<std::string, StartOrdered*> held;
  const auto add = [&](const std::string& uid) { return addStartOrdered(instance.get(), g, started, uid); };
  for (const char* uid : {"m5", "m1", "m9", "m3", "m7", "m0", "m8"}) held[uid] = add(uid);
  StartOrdered* replaced = held["m3"];
  held["m3"] = add("m3");  // replaces the entry: the first one leaves the list
  for (const char* uid : {"m0", "m9", "m5"}) {
    EXPECT_EQ(g.removeZimble(uid, true, true, false), held[uid]);
    delete held[uid];
    held.erase(uid);
  }
  held["m4"] = add("m4");
  g.start();
  EXPECT_EQ(started, (std::vector<std::string>{"m1", "m3", "m4", "m7", "m8"}));
  EXPECT_EQ(std::count(started.begin(), started.end(), "m3"), 1);

  held["m8"]->setEnabled(false);  // the last member: the walk reaches it
  EXPECT_FALSE(g.isEnabled());
  held["m8"]->setEnabled(true);
  EXPECT_TRUE(g.isEnabled());
  delete replaced;  // never owned by the group once replaced
}

// Members that join while a journal is open take their UID places among the earlier ones
// when it closes, and several members taken away together leave the list at once: the cycle
// walks the rest in UID order, whichever of them are taken and however they fall.
TEST_F(GroupModelTest, JoinsUnderAJournalAndRemovalsTogetherKeepTheUidOrder) {
  ZimbleGroup& g = group(*root, {});
  std::vector<std::string> started;
  const auto add = [&](const std::string& uid) { addStartOrdered(instance.get(), g, started, uid); };
  for (const char* uid : {"m2", "m4", "m6", "m8"}) add(uid);
  g.openJournal();
  // Before, between and after the earlier ones, in no order.
  for (const char* uid : {"m9", "m1", "m5", "m3", "m7", "m0"}) add(uid);
  std::vector<std::string> joined;
  std::vector<ZimbleLink> links;
  g.closeJournal(joined, links);
  EXPECT_EQ(joined, (std::vector<std::string>{"m0", "m1", "m3", "m5", "m7", "m9"}));
  const auto order = [&] {
    started.clear();
    g.start();
    return started;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7",
                                               "m8", "m9"}));
  // Taken together: the first, the last and some between, one named twice and one no member.
  std::vector<Zimble*> removed;
  g.removeZimbles({"m9", "m0", "m4", "m5", "m4", "none"}, true, true, false, removed);
  ASSERT_EQ(removed.size(), 4u);
  std::vector<std::string> removedUIDs;
  for (Zimble* m : removed) removedUIDs.push_back(m->getUID());
  EXPECT_EQ(removedUIDs, (std::vector<std::string>{"m9", "m0", "m4", "m5"}));
  for (Zimble* m : removed) {
    EXPECT_EQ(m->getGroup(), nullptr);
    EXPECT_EQ(g.findZimble(m->getUID()), nullptr);
    delete m;
  }
  EXPECT_EQ(order(), (std::vector<std::string>{"m1", "m2", "m3", "m6", "m7", "m8"}));
  // The list stays whole for later single changes.
  add("m5");
  delete g.removeZimble("m2", true, true, false);
  EXPECT_EQ(order(), (std::vector<std::string>{"m1", "m3", "m5", "m6", "m7", "m8"}));
}

TEST_F(GroupModelTest, DestructorRemovesAndDeletesEveryMember) {
  struct Tracked : TestModule {
    explicit Tracked(int& count) : TestModule({.sampleIn = 1, .sampleOut = 1}), alive(count) {
      ++alive;
    }
    ~Tracked() override { --alive; }
    int& alive;
  };
  int alive = 0;
  testenv::CapturedLog log;
  {
    auto* g = new ZimbleGroup(nullptr);
    g->setName("Doomed");
    g->init(instance.get(), dsp());
    auto* inner = new ZimbleGroup(g);
    inner->init(instance.get(), dsp());
    g->addZimble(inner);
    for (ZimbleGroup* owner : {g, inner, g}) {
      auto* m = new Tracked(alive);
      m->init(instance.get(), dsp());
      owner->addZimble(m);
    }
    EXPECT_EQ(alive, 3);
    delete g;
  }
  EXPECT_EQ(alive, 0);
  EXPECT_NE(log.text().find("Group *Doomed* dtor in"), std::string::npos);
  EXPECT_NE(log.text().find("Group *Doomed* dtor out"), std::string::npos);
}

TEST_F(GroupModelTest, InstanceQuestionsAboutGroups) {
  ZimbleGroup& g = group(*root, {});
  TestModule& m = plain(g, {.sampleOut = 1});
  GroupServices& services = groupServices();
  EXPECT_EQ(services.asGroup(&g), &g);
  EXPECT_EQ(services.asGroup(&m), nullptr);
  EXPECT_FALSE(services.isReadOnly(&g));
  g.setParameterBool(g.getParameter(kParamReadOnly), true);
  EXPECT_TRUE(services.isReadOnly(&g));
}

TEST_F(GroupModelTest, ParameterPoolRegistersTheMembersOfNestedGroups) {
  installGroupPoolBoard();
  ZimbleGroup& g = group(*root, {});
  auto& gain = member<GainModule>(g, 1.0);
  auto& top = member<GainModule>(*root, 1.0);
  ParameterPool* pool = ParameterPool::instance();
  pool->addZimble(root, false, true);
  EXPECT_TRUE(pool->isRegistered(gain.gain));
  EXPECT_TRUE(pool->isRegistered(top.gain));
  EXPECT_TRUE(pool->isRegistered(g.getParameter(kParamSetAsCurrent)));       // a nested group's own
  EXPECT_FALSE(pool->isRegistered(root->getParameter(kParamSetAsCurrent)));  // not the root's
  pool->removeZimbleTree(root, false, true, true);
  EXPECT_FALSE(pool->isRegistered(gain.gain));
  ParameterPool::setBoard(nullptr);
}

TEST_F(GroupModelTest, OwningPointerResetsAndKeeps) {
  ZimbleGroupPtr p = ZimbleGroup::create();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->getGroup(), nullptr);
  auto* second = new ZimbleGroup(nullptr);
  ZimbleGroup* first = p.get();
  p.reset(second, true);  // keeps the first
  EXPECT_EQ(p.get(), second);
  p.reset(first);  // deletes the second
  EXPECT_EQ(p.get(), first);
}

}  // namespace
}  // namespace korvane::testing
