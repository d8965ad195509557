// Saved values kept for parameters that exist only later (plug-in hosts).

#include <gtest/gtest.h>

#include "model/late_parameters.h"
#include "param_test_support.h"

namespace korvane {
namespace {

using testing::ParameterTest;
using testing::TestSource;

// Is both the store of early values and the source they belong to, which is why the tests pass
// host to its own apply methods.
class HostSource : public TestSource, public LateParameters {
 public:
  HostSource() : TestSource("UID_H", "Host") {}
};

class LateParametersTest : public ParameterTest {
 protected:
  HostSource host;
};

TEST_F(LateParametersTest, FirstRecordedValueStays) {
  host.setText(1, "0.25");
  host.setText(1, "0.75");
  host.setUserMin(1, 2);
  host.setUserMin(1, 3);
  host.setLockedForRandom(1, true);
  host.setLockedForRandom(1, false);
  EXPECT_EQ(host.getTexts().at(1), "0.25");
  EXPECT_EQ(host.getUserMins().at(1), 2);
  EXPECT_EQ(host.getLockedForRandom().at(1), 1);
}

TEST_F(LateParametersTest, AppliedOnceTheParametersExist) {
  host.setUserMin(1, 5);
  host.setUserMax(1, 10);
  host.setLockedForRandom(1, true);
  host.setMutationFactor(1, 0.5);
  host.setText(1, "7.5");
  // No parameter with id 99 is ever added, so these two entries can't be applied and must still be
  // cleared.
  host.setText(99, "for nobody");
  host.setUserMin(99, 1);

  Parameter* p = host.addReal(1, "p", 0.5, 0, 10);
  // With the maximum at 1, the recorded minimum of 5 is refused at first. The same pass raises the
  // maximum to 10, and the second pass can then set the minimum.
  ASSERT_TRUE(p->setRangeMax(1));  // the range the plug-in starts with
  host.applyLateParameters(host, false);
  EXPECT_EQ(p->getRangeMin(), 5) << "refused in the first pass, set in the second";
  EXPECT_EQ(p->getRangeMax(), 10);
  EXPECT_TRUE(p->isLocked());
  EXPECT_EQ(p->getMutateAmount(), 0.5);
  double v = 0;
  p->getValue(v);
  EXPECT_NE(v, 7.5) << "hosts of foreign formats leave the texts alone";
  EXPECT_TRUE(host.getTexts().empty()) << "cleared after applying, the unknown id too";
  EXPECT_TRUE(host.getUserMins().empty());

  // Recorded again because the first apply cleared the text even though it didn't use it.
  host.setText(1, "7.5");
  host.applyLateParameters(host, true);
  p->getValue(v);
  EXPECT_EQ(v, 7.5);
  EXPECT_EQ(names(host.changed), (std::vector<std::string>{"p"})) << "restored texts are fired";
}

TEST_F(LateParametersTest, DeferredTextsWaitUntilRestoredOrForgotten) {
  Parameter* p = host.addReal(1, "p", 0.5, 0, 10);
  Parameter* q = host.addReal(-3, "q", 0.5, 0, 10);
  // Ids from 0 upwards are deferred, so p waits while q, with id -3, gets its text at once.
  const auto deferPlugin = [](int32_t id) { return id >= 0; };
  double v = 0;
  for (bool restore : {true, false}) {
    host.setText(1, "7.5");
    host.setText(-3, "2.5");
    // The second round passes false, which must undo the lock left by the first.
    host.setLockedForRandom(1, restore);
    host.changed.clear();
    host.applyLateParametersDeferring(host, deferPlugin);
    EXPECT_EQ(p->isLocked(), restore) << "the other values are applied";
    p->getValue(v);
    EXPECT_EQ(v, 0.5) << "deferred";
    q->getValue(v);
    EXPECT_EQ(v, 2.5) << "restored at once";
    EXPECT_EQ(host.getDeferredTexts().at(1), "7.5");
    if (restore) {
      host.restoreDeferredTexts(host);
    } else {
      host.forgetDeferredTexts();
    }
    p->getValue(v);
    EXPECT_EQ(v, restore ? 7.5 : 0.5) << restore;
    // q is fired during the apply, and p follows only when its deferred text is restored.
    EXPECT_EQ(names(host.changed), restore ? (std::vector<std::string>{"q", "p"})
                                           : std::vector<std::string>{"q"});
    EXPECT_TRUE(host.getDeferredTexts().empty());
    // Puts p back to 0.5, the value the next round expects to find before a restore.
    ASSERT_TRUE(p->setValue(0.5));
  }
}

}  // namespace
}  // namespace korvane
