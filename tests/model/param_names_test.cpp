// Names and the broadcast of renames.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/named_object.h"
#include "model/parameter.h"

namespace korvane {
namespace {

// Records the object's current name beside the two arguments, which shows whether the new name was
// already stored when the call came. onCall runs after the recording and lets a test change the
// listeners in the middle of a broadcast.
class Recorder : public NameChangeListener {
 public:
  void nameChanged(NamedObject* object, const std::string& oldName,
                   const std::string& newName) override {
    calls.push_back(oldName + ">" + newName + " now " + object->getName());
    if (onCall) onCall();
  }
  std::vector<std::string> calls;
  std::function<void()> onCall;
};

class NameChangeTest : public ::testing::Test {
 protected:
  void SetUp() override { NameChangeBroadcaster::destroy(); }
  // The broadcaster keeps pointers to recorders that are locals of the test and gone by now.
  // Destroying it drops them before another rename could use them.
  void TearDown() override { NameChangeBroadcaster::destroy(); }
  NameChangeBroadcaster& broadcaster() { return *NameChangeBroadcaster::instance(); }
};

TEST_F(NameChangeTest, ListenersHearRenamesWithTheNewNameInPlace) {
  Recorder first;
  Recorder second;
  broadcaster().addListener(&first);
  broadcaster().addListener(&second);
  broadcaster().addListener(nullptr);
  NamedObject object("old");
  object.setName("new");
  // Setting the same name again must cause no broadcast, so one call is expected in total.
  object.setName("new");
  EXPECT_EQ(first.calls, (std::vector<std::string>{"old>new now new"}));
  EXPECT_EQ(second.calls, first.calls);
}

TEST_F(NameChangeTest, ListenerRegisteredTwiceIsToldTwice) {
  Recorder recorder;
  broadcaster().addListener(&recorder);
  broadcaster().addListener(&recorder);
  NamedObject object("a");
  object.setName("b");
  EXPECT_EQ(recorder.calls.size(), 2u);
  // Takes away one of the two registrations; the rename to "c" therefore adds one call, 2 + 1 = 3.
  // The last removal below finds nothing and must do no harm.
  broadcaster().removeListener(&recorder);
  object.setName("c");
  EXPECT_EQ(recorder.calls.size(), 3u);
  broadcaster().removeListener(&recorder);
  broadcaster().removeListener(&recorder);
  object.setName("d");
  EXPECT_EQ(recorder.calls.size(), 3u);
}

TEST_F(NameChangeTest, AListenerRemovedDuringARenameIsNotCalled) {
  Recorder first;
  Recorder second;
  // Removes second while the broadcast is still under way, before its turn has come.
  first.onCall = [&] { broadcaster().removeListener(&second); };
  broadcaster().addListener(&first);
  broadcaster().addListener(&second);
  NamedObject object("a");
  object.setName("b");
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_TRUE(second.calls.empty());
}

TEST_F(NameChangeTest, ParametersAreNamedQuietlyAndRenamedAloud) {
  Parameter::setRoundBehaviourEnabled(true);
  Recorder recorder;
  broadcaster().addListener(&recorder);
  // The constructor sets the name without a broadcast; setName on the finished parameter does send
  // one.
  Parameter p(nullptr, 0, "gain", 1.0, 0, true, "", 2, 0, 1, 0.1, 0, "");
  EXPECT_TRUE(recorder.calls.empty());
  p.setName("level");
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"gain>level now level"}));
}

}  // namespace
}  // namespace korvane
