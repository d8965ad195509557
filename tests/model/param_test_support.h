/*
 * Records the effects of parameter updates so that tests can compare them with an expected order.
 * The test source logs owner notifications and the OSC client logs sends, both into one shared
 * event list as well as lists of their own. The fixture clears the shared log and the client's
 * list and installs the client before a test, then removes the client and drains the pending
 * changes afterwards. Sources are created fresh by the tests, so their own lists start empty.
 */
#pragma once
// Small sources, an OSC client and pool bindings that record what the
// parameter system does to them, for the parameter tests.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/parameter.h"
#include "model/parameter_lock.h"
#include "model/parameter_pool.h"
#include "model/parameter_source.h"

namespace korvane::testing {

// What happened, in order, across every recorder: "changed:<name>",
// "osc:<name>".
inline std::vector<std::string>& events() {
  // A static inside an inline function is one object for the whole program, so the test files
  // linked together share this log. It outlives a single test and has to be cleared.
  static std::vector<std::string> log;
  return log;
}

class TestSource : public ParameterSource {
 public:
  explicit TestSource(std::string uid, std::string name = {}) : uid_(std::move(uid)) {
    // The argument uid has been moved from by now, so the fallback must read uid_.
    storeName(name.empty() ? uid_ : name);
  }
  const std::string& getUID() const override { return uid_; }
  void parameterChanged(int32_t, Parameter* parameter) override {
    changed.push_back(parameter);
    events().push_back("changed:" + parameter->getName());
  }

  Parameter* addReal(int32_t id, const std::string& name, double value = 0.0, double min = 0.0,
                     double max = 1.0, int32_t scaling = kScalingLinear, uint16_t precision = 2,
                     double step = 0.1) {
    // The type of value selects the Parameter constructor: double here, and int32_t, bool or
    // string in the helpers below.
    return insertParameter(
        new Parameter(this, id, name, value, 0, true, "", precision, min, max, step, scaling, ""));
  }
  Parameter* addInt(int32_t id, const std::string& name, int32_t value = 0, int32_t min = 0,
                    int32_t max = 10) {
    return insertParameter(new Parameter(this, id, name, value, 0, true, "", min, max, 0));
  }
  Parameter* addBool(int32_t id, const std::string& name, bool value = false) {
    return insertParameter(new Parameter(this, id, name, value, 0, true, 0));
  }
  Parameter* addText(int32_t id, const std::string& name, const std::string& value = {},
                     std::vector<std::string> choices = {}) {
    Parameter* p = insertParameter(new Parameter(this, id, name, value, 0, true, "", 0));
    // Without choices the parameter stays free text, which refuses to step.
    if (!choices.empty()) p->addChoices(choices);
    return p;
  }
  Parameter* add(Parameter* parameter) { return insertParameter(parameter); }
  bool destroy(int32_t id) { return destroyParameter(id); }

  // Holds raw pointers, repeats included. names() reads through them, so call it before destroying
  // a recorded parameter.
  std::vector<Parameter*> changed;

 private:
  std::string uid_;
};

class RecordingOSCClient : public OSCClientBinding {
 public:
  void sendParameterValue(Parameter* parameter) override {
    sent.push_back(parameter);
    events().push_back("osc:" + parameter->getName());
  }
  std::vector<Parameter*> sent;

  static RecordingOSCClient& instance() {
    static RecordingOSCClient client;
    return client;
  }
  static OSCClientBinding* access() { return &instance(); }
};

// Installs the recording OSC client and fixes the round behaviour; clears
// the records before each test.
class ParameterTest : public ::testing::Test {
 protected:
  // Runs after the fixture's members are built, so events logged during their construction are
  // dropped too. The rounding switch is static and is set again here so that an earlier test
  // cannot change integer results.
  void SetUp() override {
    Parameter::setRoundBehaviourEnabled(true);
    events().clear();
    RecordingOSCClient::instance().sent.clear();
    setOSCClientAccessor(&RecordingOSCClient::access);
  }
  void TearDown() override {
    // The client is removed first, so that draining the queue cannot add sends to the recorder.
    setOSCClientAccessor(nullptr);
    drainParameterChanges();
  }
  static std::vector<std::string> names(const std::vector<Parameter*>& list) {
    std::vector<std::string> out;
    for (const Parameter* p : list) out.push_back(p->getName());
    return out;
  }
};

}  // namespace korvane::testing
