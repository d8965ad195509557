// The address tree: lookup order, the callback limit, removal by user data.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "osc/osc_address_space.h"

namespace korvane {
namespace {

std::vector<std::string>* gCalls = nullptr;

void record(const char*, void* userData, int, const uint8_t*, uint64_t, const OSCSenderRecord*) {
  gCalls->push_back(static_cast<const char*>(userData));
}

class AddressSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls = &calls;
    root = space.createRoot();
  }
  void TearDown() override { gCalls = nullptr; }

  std::vector<std::string> run(const std::string& pattern) {
    calls.clear();
    space.lookup(pattern, list);
    for (size_t i = 0; i < list.count; ++i) {
      list.pairs[i].callback(pattern.c_str(), list.pairs[i].userData, 0, nullptr, 0, nullptr);
    }
    return calls;
  }
  static void* tag(const char* text) { return const_cast<char*>(text); }

  OSCAddressSpace space;
  OSCContainer* root = nullptr;
  OSCCallbackList list;
  std::vector<std::string> calls;
};

TEST_F(AddressSpace, RunsInReverseOfDiscoveryOrder) {
  root->addMethod("play", record, tag("play"));
  OSCContainer* a = root->addChild("Osc");
  OSCContainer* b = root->addChild("Osc_1");
  a->addMethod("Gain", record, tag("Osc/Gain"));
  a->addMethod("Frequency", record, tag("Osc/Frequency"));
  b->addMethod("Frequency", record, tag("Osc_1/Frequency"));
  b->addMethodCallback("Frequency", record, tag("extractor"));

  EXPECT_EQ(run("/play"), std::vector<std::string>{"play"});
  EXPECT_TRUE(run("play").empty());
  // Last matching child first; within a method the pair added last first.
  EXPECT_EQ(run("/Osc*/Frequency"),
            (std::vector<std::string>{"extractor", "Osc_1/Frequency", "Osc/Frequency"}));
  // Within a container the last method in name order first.
  EXPECT_EQ(run("/Osc/*"), (std::vector<std::string>{"Osc/Gain", "Osc/Frequency"}));
  // One level per component; a pattern ending at a container finds nothing.
  EXPECT_EQ(run("/*"), std::vector<std::string>{"play"});
  EXPECT_TRUE(run("/Osc/").empty());
  EXPECT_TRUE(run("/Osc").empty());
  // An empty component matches only an empty name.
  EXPECT_TRUE(run("//Frequency").empty());
  root->addChild("")->addMethod("Frequency", record, tag("empty"));
  EXPECT_EQ(run("//Frequency"), std::vector<std::string>{"empty"});
}

TEST_F(AddressSpace, AtMostOneHundredCallbacksRunForOneMessage) {
  static char names[150][8];
  root->addMethod("m", record, tag("first"));
  for (int i = 1; i < 150; ++i) {
    std::snprintf(names[i], sizeof names[i], "%d", i);
    root->addMethodCallback("m", record, names[i]);
  }
  const std::vector<std::string> ran = run("/m");
  ASSERT_EQ(ran.size(), OSCCallbackList::kMaxCallbacks);
  EXPECT_EQ(list.dropped, 50u);
  // The pairs found first are kept and run last.
  EXPECT_EQ(ran.back(), "first");
  EXPECT_EQ(ran.front(), "99");
}

TEST_F(AddressSpace, RemovalByUserDataKeepsOtherListenersAndDropsEmptyMethods) {
  OSCContainer* osc = root->addChild("Osc_1");
  osc->addMethod("Frequency", record, tag("parameter"));
  osc->addMethodCallback("Frequency", record, tag("extractor"));
  osc->removeMethodCallbacks("Frequency", tag("parameter"));
  EXPECT_EQ(run("/Osc_1/Frequency"), std::vector<std::string>{"extractor"});
  osc->removeMethodCallbacks("Frequency", tag("extractor"));
  EXPECT_FALSE(osc->hasMethod("Frequency"));
  std::vector<std::string> listed;
  osc->listMethods(listed);
  EXPECT_TRUE(listed.empty());
}

TEST_F(AddressSpace, FullAddressAndRenames) {
  OSCContainer* group = root->addChild("Group_1");
  OSCContainer* osc = group->addChild("Osc_1");
  EXPECT_EQ(osc->fullAddress(), "/Group_1/Osc_1/");
  EXPECT_EQ(root->addChild("a/b"), nullptr);
  osc->addMethod("Gain", record, tag("gain"));
  osc->renameMethod("Gain", "Level");
  group->renameChild(osc, "Osc_2");
  EXPECT_EQ(run("/Group_1/Osc_2/Level"), std::vector<std::string>{"gain"});
  EXPECT_TRUE(run("/Group_1/Osc_1/Gain").empty());
  group->removeChild(osc);
  EXPECT_TRUE(run("/Group_1/Osc_2/Level").empty());
}

// Children run in the order they were added, whatever renames and removals happened between:
// a child renamed to a sibling's name keeps its own place among them, and the siblings left after
// many removals keep theirs and are still found, renamed and removed.
TEST_F(AddressSpace, ChildrenKeepTheirOrderThroughRenamesAndRemovals) {
  using Names = std::vector<std::string>;
  OSCContainer* first = root->addChild("Osc");
  OSCContainer* middle = root->addChild("Other");
  OSCContainer* last = root->addChild("Osc");
  first->addMethod("f", record, tag("first"));
  middle->addMethod("f", record, tag("middle"));
  last->addMethod("f", record, tag("last"));
  root->renameChild(middle, "Osc");
  EXPECT_EQ(run("/Osc/f"), (Names{"last", "middle", "first"}));
  EXPECT_EQ(run("/O*/f"), (Names{"last", "middle", "first"}));
  EXPECT_EQ(root->findChild("Osc"), first);
  root->removeChild(first);
  EXPECT_EQ(root->findChild("Osc"), middle);

  root->clearChildren();
  std::vector<OSCContainer*> children;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("C" + std::to_string(i));
  for (const std::string& name : names) {
    children.push_back(root->addChild(name));
    children.back()->addMethod("f", record, const_cast<char*>(name.c_str()));
  }
  Names left;
  for (int i = 0; i < 40; ++i) {
    if (i % 4 != 3) root->removeChild(children[size_t(i)]);
    else left.insert(left.begin(), names[size_t(i)]);
  }
  EXPECT_EQ(root->childCount(), 10u);
  EXPECT_EQ(run("/C*/f"), left);
  EXPECT_EQ(run("/C39/f"), Names{"C39"});
  EXPECT_EQ(children[7]->fullAddress(), "/C7/");
  root->renameChild(children[7], "C35");
  EXPECT_EQ(run("/C35/f"), (Names{"C35", "C7"}));
  root->removeChild(children[35]);
  EXPECT_EQ(run("/C35/f"), Names{"C7"});
  EXPECT_EQ(run("/C*/f"), (Names{"C39", "C31", "C27", "C23", "C19", "C15", "C11", "C7", "C3"}));
}

// A renamed method moves to its new name's place among the others (wildcard matches follow name
// order) with its pairs; renamed onto another's name it takes that method's place, whose pairs
// go; a method added again under its name starts again with the one pair.
TEST_F(AddressSpace, RenamedMethodsTakeTheirNewNamesPlace) {
  using Names = std::vector<std::string>;
  OSCContainer* osc = root->addChild("Osc");
  OSCMethod* a = osc->addMethod("A", record, tag("a"));
  osc->addMethod("B", record, tag("b"));
  osc->addMethod("C", record, tag("c"));
  osc->addMethodCallback("A", record, tag("a2"));
  EXPECT_EQ(run("/Osc/*"), (Names{"c", "b", "a2", "a"}));

  osc->renameMethod("A", "D");
  EXPECT_EQ(osc->findMethod("D"), a);
  EXPECT_EQ(run("/Osc/*"), (Names{"a2", "a", "c", "b"}));
  EXPECT_EQ(run("/Osc/D"), (Names{"a2", "a"}));
  EXPECT_TRUE(run("/Osc/A").empty());
  Names listed;
  osc->listMethods(listed);
  EXPECT_EQ(listed, (Names{"D", "B", "C"}));

  osc->renameMethod("D", "B");
  EXPECT_EQ(osc->findMethod("B"), a);
  EXPECT_EQ(osc->methodCount(), 2u);
  EXPECT_EQ(run("/Osc/*"), (Names{"c", "a2", "a"}));
  EXPECT_EQ(run("/Osc/B"), (Names{"a2", "a"}));
  EXPECT_TRUE(run("/Osc/D").empty());

  osc->addMethod("B", record, tag("b2"));
  EXPECT_EQ(run("/Osc/B"), Names{"b2"});
  EXPECT_EQ(run("/Osc/*"), (Names{"c", "b2"}));

  // Names alike in their first 16 bytes, one renamed onto the other.
  osc->addMethod("Oscillator_Frequency_1", record, tag("f1"));
  osc->addMethod("Oscillator_Frequency_2", record, tag("f2"));
  osc->renameMethod("Oscillator_Frequency_1", "Oscillator_Frequency_2");
  EXPECT_EQ(run("/Osc/Oscillator_Frequency_2"), Names{"f1"});
  EXPECT_TRUE(run("/Osc/Oscillator_Frequency_1").empty());
  EXPECT_EQ(run("/Osc/Osc*"), Names{"f1"});
}

// The list keeps the pairs found for recent addresses: a repeated address must still follow
// every change made to the tree in between, and many addresses in turn each find their own.
TEST_F(AddressSpace, RepeatedAddressFollowsEveryChangeOfTheTree) {
  using Names = std::vector<std::string>;
  OSCContainer* osc = root->addChild("Osc_1");
  osc->addMethod("Frequency", record, tag("a"));
  const std::string address = "/Osc_1/Frequency";
  EXPECT_EQ(run(address), Names{"a"});
  EXPECT_EQ(run(address), Names{"a"});
  struct Change {
    const char* what;
    std::function<void()> apply;
    Names expected;
  };
  OSCContainer* other = nullptr;
  const std::vector<Change> changes = {
      {"pair added", [&] { osc->addMethodCallback("Frequency", record, tag("b")); }, {"b", "a"}},
      {"pair removed", [&] { osc->removeMethodCallbacks("Frequency", tag("a")); }, {"b"}},
      {"method replaced", [&] { osc->addMethod("Frequency", record, tag("c")); }, {"c"}},
      {"method renamed away", [&] { osc->renameMethod("Frequency", "Gain"); }, {}},
      {"method renamed back", [&] { osc->renameMethod("Gain", "Frequency"); }, {"c"}},
      {"second container", [&] {
         other = root->addChild("Osc_1");
         other->addMethod("Frequency", record, tag("d"));
       }, {"d", "c"}},
      {"container renamed", [&] { root->renameChild(osc, "Osc_2"); }, {"d"}},
      {"container removed", [&] { root->removeChild(other); }, {}},
      {"method removed", [&] {
         root->renameChild(osc, "Osc_1");
         osc->removeMethod("Frequency");
       }, {}},
      {"children cleared", [&] {
         osc->addMethod("Frequency", record, tag("e"));
         root->clearChildren();
       }, {}},
      {"root made again", [&] {
         root = space.createRoot();
         root->addChild("Osc_1")->addMethod("Frequency", record, tag("f"));
       }, {"f"}},
      {"root destroyed", [&] { space.destroyRoot(); }, {}},
  };
  for (const Change& change : changes) {
    change.apply();
    EXPECT_EQ(run(address), change.expected) << change.what;
  }

  // More addresses than the list keeps, some with more pairs than it keeps, twice in turn.
  root = space.createRoot();
  OSCContainer* many = root->addChild("Many");
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("P" + std::to_string(i));
  for (const std::string& name : names) {
    many->addMethod(name, record, const_cast<char*>(name.c_str()));
    for (int extra = 0; extra < (name.size() == 3 ? 5 : 0); ++extra) {
      many->addMethodCallback(name, record, const_cast<char*>(name.c_str()));
    }
  }
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) {
      const Names expected(name.size() == 3 ? 6 : 1, name);
      EXPECT_EQ(run("/Many/" + name), expected) << name << " round " << round;
    }
  }
}

// Literal components are found by their length and first 16 bytes: names alike in those, or
// differing only past them, must still be told apart.
TEST_F(AddressSpace, LiteralNamesAreToldApartPastTheirFirstSixteenBytes) {
  using Names = std::vector<std::string>;
  for (const char* name : {"Oscillator_Frequency_1", "Oscillator_Frequency_2", "Oscillator_Freq",
                           "Oscillator_Frequ", "Osc", "Os", "Oscillator_Frequency_10"}) {
    root->addChild(name)->addMethod(name, record, const_cast<char*>(name));
  }
  for (const char* name : {"Oscillator_Frequency_1", "Oscillator_Frequency_2", "Oscillator_Freq",
                           "Oscillator_Frequ", "Osc", "Os", "Oscillator_Frequency_10"}) {
    EXPECT_EQ(run(std::string("/") + name + "/" + name), Names{name}) << name;
  }
  EXPECT_TRUE(run("/Oscillator_Frequency_3/Oscillator_Frequency_3").empty());
  EXPECT_TRUE(run("/Oscillator_Frequency_1/Oscillator_Frequency_2").empty());
  EXPECT_TRUE(run("/O/O").empty());
  // A message after one to another address of the same length.
  EXPECT_EQ(run("/Osc/Osc"), Names{"Osc"});
}

}  // namespace
}  // namespace korvane
