// The parameter pool: registration, links with their refusals, windows,
// OSC addresses and the removal of modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"
#include "param_test_support.h"

namespace korvane {
namespace {

using testing::ParameterTest;
using testing::TestSource;
using Calls = std::vector<std::string>;

std::string nameOf(const Parameter* p) { return p != nullptr ? p->getName() : "null"; }

// Writes the calls into one list of strings, so a test compares their order and number as well as
// their content. The ending :1 or :0 is the single flag, which tells a parameter added alone from
// one added with its source.
class RecordingWindow : public ParameterPoolWindow {
 public:
  void parameterAdded(Parameter* p, bool single) override {
    calls.push_back("added:" + nameOf(p) + (single ? ":1" : ":0"));
  }
  void parameterRemoved(Parameter* p, bool) override { calls.push_back("removed:" + nameOf(p)); }
  void moduleRemoved(ParameterSource* s, bool) override {
    calls.push_back("module:" + (s != nullptr ? s->getUID() : std::string("null")));
  }
  void linkAdded(Parameter* a, Parameter* b) override {
    calls.push_back("link:" + nameOf(a) + ">" + nameOf(b));
  }
  void linkRemoved(Parameter* a, Parameter* b) override {
    calls.push_back("unlink:" + nameOf(a) + ">" + nameOf(b));
  }
  Calls calls;
};

class RecordingServer : public OSCServerBinding {
 public:
  void addParameterAddresses(Parameter* p) override { calls.push_back("address:" + nameOf(p)); }
  void removeParameterAddress(Parameter* p) override { calls.push_back("drop:" + nameOf(p)); }
  bool addModuleCommand(const std::string& uid, const std::string& name,
                        ParameterSource*) override {
    calls.push_back("command:" + uid + "/" + name);
    return true;
  }
  bool removeModuleCommand(const std::string& uid, const std::string& name) override {
    calls.push_back("uncommand:" + uid + "/" + name);
    return true;
  }
  void removeModuleAddresses(ParameterSource* s) override {
    calls.push_back("unaddress:" + (s != nullptr ? s->getUID() : std::string("null")));
  }
  Calls calls;

  // The accessor given to the pool is a plain function that cannot carry a fixture pointer, so the
  // server is a static object. Its calls outlast a test and are cleared in SetUp.
  static RecordingServer& instance() {
    static RecordingServer server;
    return server;
  }
  static OSCServerBinding* access() { return &instance(); }
};

// A board of sources by UID, groups listing their members.
class FakeBoard : public ParameterPoolBoard {
 public:
  ParameterSource* findByUID(const std::string& uid) override {
    auto it = modules.find(uid);
    return it == modules.end() ? nullptr : it->second;
  }
  void listOSCCommands(ParameterSource* s, std::vector<std::string>& names) override {
    // Sources that are not on the board get no commands. Each one that is gets two, which explains
    // the pairs of command entries in the expected calls.
    if (modules.count(s->getUID()) != 0) names = {"monitor", "name_set"};
  }
  // A source counts as a group when members has an entry for its UID, even an empty one.
  bool isGroup(ParameterSource* s) override { return members.count(s->getUID()) != 0; }
  // The source with the UID "root" is the only one reported as having no group around it.
  bool hasContainingGroup(ParameterSource* g) override { return g->getUID() != "root"; }
  void getMemberUIDs(ParameterSource* g, std::vector<std::string>& uids) override {
    auto it = members.find(g->getUID());
    if (it != members.end()) uids = it->second;
  }
  // Holds plain pointers; the sources belong to the fixture or the test.
  std::map<std::string, ParameterSource*> modules;
  std::map<std::string, std::vector<std::string>> members;
};

class ParameterPoolTest : public ParameterTest {
 protected:
  void SetUp() override {
    ParameterTest::SetUp();
    // Starts from a new pool, so window numbers begin at 1 and no registration or link of an
    // earlier test is left.
    ParameterPool::destroy();
    pool = ParameterPool::instance();
    ParameterPool::setMessageHandler([this](const std::string& text) { messages.push_back(text); });
    RecordingServer::instance().calls.clear();
    ParameterPool::setOSCServerAccessor(&RecordingServer::access);
  }
  void TearDown() override {
    // The handler captures the fixture, and a board is a local of the test that no longer exists
    // here. Both are detached before the pool is destroyed, so nothing can call into them
    // afterwards.
    ParameterPool::setMessageHandler(nullptr);
    ParameterPool::setOSCServerAccessor(nullptr);
    ParameterPool::setBoard(nullptr);
    ParameterPool::destroy();
    ParameterTest::TearDown();
  }
  Calls& server() { return RecordingServer::instance().calls; }

  ParameterPool* pool = nullptr;
  std::vector<std::string> messages;
  TestSource m1{"UID_1", "Osc"};
  TestSource m2{"UID_2", "Filter"};
  TestSource m3{"UID_3", "Mixer"};
};

TEST_F(ParameterPoolTest, RefusedLinksSayWhy) {
  Parameter* a = m1.addReal(1, "freq");
  Parameter* b = m2.addReal(1, "cutoff");
  Parameter* c = m3.addReal(1, "level");
  EXPECT_TRUE(pool->link(a, b, nullptr, false));
  EXPECT_FALSE(pool->link(a, b, nullptr, false));
  // The link from a to b exists, so the way back would close a loop. A link from a parameter to
  // itself counts as a loop too.
  EXPECT_FALSE(pool->link(b, a, nullptr, false));
  EXPECT_FALSE(pool->link(a, a, nullptr, false));
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Already linked\nOsc.freq to Filter.cutoff",
                          "Circular link detected\nWill not link parameters",
                          "Circular link detected\nWill not link parameters",
                      }));
  messages.clear();
  EXPECT_FALSE(pool->link(a, b, nullptr, true));
  EXPECT_TRUE(messages.empty()) << "quiet refusals say nothing";

  ASSERT_TRUE(pool->link(b, c, nullptr, false));
  EXPECT_FALSE(pool->link(c, a, nullptr, true)) << "c reaches a through b";
  // A second way from a to c is no loop, but it delivers twice: the fire below reaches c directly
  // and through b, hence "level" two times.
  EXPECT_TRUE(pool->link(a, c, nullptr, false)) << "no cycle: accepted";
  m1.fireParameterUpdate(a, true);
  EXPECT_EQ(names(m3.changed), (std::vector<std::string>{"level", "level"}));

  Parameter loose(nullptr, 4, "loose", 0.0, 0, true, "", 2, 0, 1, 0.1, 0, "");
  Parameter* d = m3.addReal(2, "d");
  ASSERT_TRUE(pool->link(d, &loose, nullptr, false));
  EXPECT_FALSE(pool->link(d, &loose, nullptr, false));
  EXPECT_EQ(messages.back(), "Already linked\nMixer.d to loose") << "no source: no module part";
  // loose is a local that goes before the fixture's sources do, so the link held by d has to be
  // removed first.
  pool->unlink(d, &loose, nullptr);
}

TEST_F(ParameterPoolTest, DefaultRefusalGoesToTheLog) {
  // Without a handler, refusals that are not quiet go to the log as errors.
  ParameterPool::setMessageHandler(nullptr);
  Parameter* a = m1.addReal(1, "a");
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(pool->link(a, a, nullptr, false));
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.substr(0, 2), "E:");
  EXPECT_NE(log.find("Circular link detected\nWill not link parameters"), std::string::npos);
}

TEST_F(ParameterPoolTest, ALinkToItsOwnStandInExistsAlready) {
  Parameter* target = m1.addReal(1, "target");
  TestSource group("UID_G", "Group");
  Parameter* standIn = group.add(new VirtualParameter(&group, 1, target));
  EXPECT_FALSE(pool->link(target, standIn, nullptr, false));
  EXPECT_EQ(messages, (std::vector<std::string>{"Already linked\nOsc.target to Group.target"}));
  EXPECT_TRUE(pool->reaches(target, standIn)) << "a target reaches its virtual parameters";
}

TEST_F(ParameterPoolTest, CycleTestEndsOnLoopsMadeOutsideThePool) {
  Parameter* a = m1.addReal(1, "a");
  Parameter* b = m2.addReal(1, "b");
  Parameter* c = m3.addReal(1, "c");
  // addLink on a source skips the pool's loop test, so a and b now point at each other. The search
  // from a must notice parameters it has already visited, or it would not end when c can't be
  // found.
  m1.addLink(1, b);
  m2.addLink(1, a);
  EXPECT_FALSE(pool->reaches(a, c));
  EXPECT_TRUE(pool->reaches(b, a));
  m2.removeLink(1, a);
}

TEST_F(ParameterPoolTest, WindowsHearOfLinksTheyDidNotMake) {
  Parameter* a = m1.addReal(1, "a");
  Parameter* b = m2.addReal(1, "b");
  Parameter* c = m3.addReal(1, "c");
  RecordingWindow first;
  RecordingWindow second;
  EXPECT_EQ(pool->addPoolWindow(&first), 1);
  // The window passed in is the one making the link, so it isn't told; the next link passes null
  // and is reported.
  ASSERT_TRUE(pool->link(a, b, &first, false));
  ASSERT_TRUE(pool->link(b, c, nullptr, false));
  EXPECT_EQ(first.calls, (Calls{"link:b>c"}));
  EXPECT_EQ(pool->addPoolWindow(&second), 2);
  // A window added later is told of the links that already exist.
  EXPECT_EQ(second.calls, (Calls{"link:a>b", "link:b>c"}));
  EXPECT_EQ(pool->findPoolWindow(2), &second);
  pool->removePoolWindow(&second);
  EXPECT_EQ(pool->findPoolWindow(2), nullptr);
  EXPECT_EQ(pool->addPoolWindow(&second), 3) << "numbers are not given twice";

  // Now second is the one asking, so only first hears of the removal.
  pool->unlink(a, b, &second);
  EXPECT_EQ(first.calls.back(), "unlink:a>b");
  EXPECT_EQ(second.calls.back(), "link:b>c");
  std::vector<ParameterLink> links;
  m1.getLinks(links);
  // A link is held by the pool and by its source, and unlink has to clear both places.
  EXPECT_TRUE(links.empty());
  EXPECT_EQ(pool->getLinks(), (std::vector<ParameterLink>{{b, c}}));
}

TEST_F(ParameterPoolTest, RegisteringASourceAnnouncesItsParameters) {
  FakeBoard board;
  // The board must know m1, or no commands would be listed for it.
  board.modules["UID_1"] = &m1;
  ParameterPool::setBoard(&board);
  m1.addReal(1, "one");
  m1.addReal(2, "two");
  // Not exposed, so it must appear neither in the window calls nor among the addresses.
  m1.addReal(3, "hidden")->setExposed(false);
  RecordingWindow window;
  pool->addPoolWindow(&window);

  EXPECT_FALSE(pool->isRegistered(&m1));
  pool->addParameterSource(&m1);
  EXPECT_TRUE(pool->isRegistered(&m1));
  EXPECT_EQ(window.calls, (Calls{"added:two:0", "added:one:0"})) << "last to first";
  EXPECT_EQ(server(), (Calls{"address:one", "address:two", "command:UID_1/monitor",
                             "command:UID_1/name_set"}));

  window.calls.clear();
  server().clear();
  pool->addParameterSource(&m1);
  EXPECT_TRUE(window.calls.empty()) << "registered ones are not announced again";
  // Two addresses and two commands. Offering them again doesn't depend on the parameters being new
  // to the pool.
  EXPECT_EQ(server().size(), 4u) << "the addresses are offered again";

  Parameter* late = m1.addReal(9, "late");
  pool->registerParameter(late);
  // The second registration changes nothing and is not announced.
  pool->registerParameter(late);
  EXPECT_EQ(window.calls, (Calls{"added:late:1"}));
  EXPECT_FALSE(pool->isRegistered(&m2)) << "a source without exposed parameters";
}

TEST_F(ParameterPoolTest, RegisteredParametersAreOrderedBySourceUIDThenId) {
  TestSource prefix("UID_1");
  TestSource longer("UID_10");
  // The byte 0xC3 is above 127 and would be negative as a signed char. Expecting this source last
  // requires the UIDs to be compared as unsigned bytes.
  TestSource high("UID_\xC3");
  Parameter* p1 = high.addReal(1, "high");
  Parameter* p2 = longer.addReal(1, "longer");
  Parameter* p3 = prefix.addReal(5, "prefix5");
  Parameter* p4 = prefix.addReal(-1, "prefix-1");
  // Added in nearly the reverse of the expected order, so the result can't come from insertion.
  // "UID_1" sorts before the longer "UID_10", and ids compare as signed numbers, -1 before 5.
  for (Parameter* p : {p1, p2, p3, p4}) pool->addParameter(p);
  EXPECT_EQ(names(pool->getParameters()),
            (std::vector<std::string>{"prefix-1", "prefix5", "longer", "high"}));
}

TEST_F(ParameterPoolTest, RemovingAModuleDropsItsLinksBothWays) {
  FakeBoard board;
  board.modules = {{"UID_1", &m1}, {"UID_2", &m2}, {"UID_3", &m3}};
  ParameterPool::setBoard(&board);
  Parameter* a = m1.addReal(1, "a");
  Parameter* b = m2.addReal(1, "b");
  Parameter* c = m3.addReal(1, "c");
  for (TestSource* s : {&m1, &m2, &m3}) pool->addParameterSource(s);
  ASSERT_TRUE(pool->link(a, b, nullptr, true));
  ASSERT_TRUE(pool->link(b, c, nullptr, true));
  ASSERT_TRUE(pool->link(a, c, nullptr, true));
  RecordingWindow window;
  pool->addPoolWindow(&window);
  // Adding the window reported the three existing links, which are not wanted in the checks below.
  window.calls.clear();
  server().clear();

  // b is the end of one link and the start of another, so both must go while the link from a to c
  // stays.
  pool->removeZimble(&m2, false);
  EXPECT_EQ(pool->getLinks(), (std::vector<ParameterLink>{{a, c}}));
  std::vector<ParameterLink> links;
  m1.getLinksOf(1, links);
  // The list kept by m1 must lose its link to b as well, or a later fire of a would still follow
  // it.
  EXPECT_EQ(links, (std::vector<ParameterLink>{{a, c}}));
  links.clear();
  m2.getLinksOf(1, links);
  EXPECT_TRUE(links.empty());
  EXPECT_EQ(names(pool->getParameters()), (std::vector<std::string>{"a", "c"}));
  // The window gets one call for the whole module and none for its single parameters or links.
  EXPECT_EQ(window.calls, (Calls{"module:UID_2"}));
  EXPECT_EQ(server(),
            (Calls{"uncommand:UID_2/monitor", "uncommand:UID_2/name_set", "unaddress:UID_2"}));

  window.calls.clear();
  // Takes the link from a to c along, and the window is told of the parameter alone.
  pool->removeParameter(c);
  EXPECT_TRUE(pool->getLinks().empty());
  EXPECT_EQ(window.calls, (Calls{"removed:c"}));
  EXPECT_EQ(names(pool->getParameters()), (std::vector<std::string>{"a"}));
  window.calls.clear();
  pool->unregisterParameter(c);
  EXPECT_EQ(window.calls, (Calls{"removed:c"})) << "told whether or not it was registered";
}

// A parameter registered on its own and not exposed (or hidden since it was registered) leaves
// with its module as the exposed ones do; another source's parameter of the same UID and id
// stays.
TEST_F(ParameterPoolTest, RemovingAModuleTakesItsRegisteredParametersThatAreNotExposed) {
  FakeBoard board;
  board.modules = {{"UID_1", &m1}, {"UID_2", &m2}};
  ParameterPool::setBoard(&board);
  Parameter* shown = m1.addReal(1, "shown");
  Parameter* meter = m1.addReal(2, "meter");
  Parameter* hiddenSince = m1.addReal(3, "hidden since");
  meter->setExposed(false);
  for (Parameter* p : {shown, meter, hiddenSince}) pool->registerParameter(p);
  // The flag changes after registration. A removal that looked only at parameters exposed at that
  // moment would leave this one and meter in the pool.
  hiddenSince->setExposed(false);
  Parameter* other = m2.addReal(1, "other");
  pool->registerParameter(other);
  server().clear();

  pool->removeZimble(&m1, false);
  EXPECT_EQ(names(pool->getParameters()), (std::vector<std::string>{"other"}));
  EXPECT_FALSE(pool->isRegistered(meter));
  EXPECT_FALSE(pool->isRegistered(hiddenSince));
  EXPECT_EQ(std::count(server().begin(), server().end(), "unaddress:UID_1"), 1);

  // A stand-in of the same UID registered while the module is gone is not the module's.
  TestSource again{"UID_1", "Osc"};
  // Has the same UID and id as meter, so it can be told apart only by the source object it belongs
  // to.
  Parameter* successor = again.addReal(2, "successor");
  successor->setExposed(false);
  pool->registerParameter(successor);
  pool->removeZimble(&m1, false);
  EXPECT_TRUE(pool->isRegistered(successor));
}

TEST_F(ParameterPoolTest, LinksOfAParameterAreFoundByUIDAndId) {
  Parameter* a = m1.addReal(1, "a");
  Parameter* b = m2.addReal(1, "b");
  Parameter* other = m2.addReal(2, "other");
  ASSERT_TRUE(pool->link(a, b, nullptr, true));
  ASSERT_TRUE(pool->link(other, a, nullptr, true));
  {
    // A parameter recreated with the same module UID and id.
    TestSource again("UID_2");
    Parameter* b2 = again.addReal(1, "b again");
    std::vector<ParameterLink> out;
    // b2 is another object than b, yet UID and id match, so the link stored with b is found.
    pool->getLinksOfParameter(b2, out);
    EXPECT_EQ(out, (std::vector<ParameterLink>{{a, b}}));
  }
  std::vector<ParameterLink> out;
  pool->getLinksOfZimble(&m2, out);
  // One link ends at m2 and the other starts there; both directions count.
  EXPECT_EQ(out.size(), 2u);
  out.clear();
  pool->getLinksOfParameter(a, out);
  EXPECT_EQ(out.size(), 2u);
  pool->removeZimble(&m1, false);
  EXPECT_TRUE(pool->getLinks().empty());
}

TEST_F(ParameterPoolTest, GroupsRegisterAndLeaveWithTheirMembers) {
  TestSource root("root");
  TestSource inner("UID_G");
  FakeBoard board;
  board.modules = {{"UID_1", &m1}, {"UID_2", &m2}, {"UID_G", &inner}};
  // "UID_gone" is not on the board, so looking it up gives null and the walk has to pass over it.
  board.members = {{"root", {"UID_1", "UID_G", "UID_gone"}}, {"UID_G", {"UID_2"}}};
  ParameterPool::setBoard(&board);
  root.addReal(1, "rootParam");
  inner.addReal(1, "groupParam");
  Parameter* a = m1.addReal(1, "a");
  Parameter* b = m2.addReal(1, "b");

  // The walk enters the inner group: a comes from the root's member UID_1, groupParam from UID_G
  // itself and b from its member UID_2.
  pool->addZimble(&root, false, true);
  EXPECT_EQ(names(pool->getParameters()), (std::vector<std::string>{"a", "b", "groupParam"}))
      << "the root's own parameters stay out";
  ASSERT_TRUE(pool->link(a, b, nullptr, true));

  // Removes groupParam and, with the member, b. The link from a goes because its target has left,
  // though a stays registered.
  pool->removeZimbleTree(&inner, false, false, true);
  EXPECT_EQ(names(pool->getParameters()), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(pool->getLinks().empty());
  pool->removeZimbleTree(&root, false, true, true);
  EXPECT_TRUE(pool->getParameters().empty());
}

}  // namespace
}  // namespace korvane
