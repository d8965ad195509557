// The life cycle of a CLAP plug-in through a user's session with its board (offline renders,
// real-time and offline switches while stopped and while playing, new DSP settings, bypass,
// the board replaced): the recording fixture sees every call in the order the format defines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/clap/zimble_clap.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/hosts/lifecycle_session.h"

namespace korvane::testing {
namespace {

const std::string kGainLife = "com.zimble.tests.gainlife";
const std::string kGainLifeFile = "life/GainLife.clap";

using CLAPLifecycle = LifecycleSessionTest;

TEST_F(CLAPLifecycle, EverySessionStepKeepsTheFormatsOrder) {
  LifecycleRecord record(claptest::fixture(kGainLifeFile));
  runSession(record, kGainLife, [](const std::string& typeId) -> Zimble* {
    return new ZimbleCLAP(typeId, "GainLife", "Zimble Tests", claptest::fixture(kGainLifeFile),
                          typeId);
  });
  expectCalls(record, sessionCalls(
                          {"init"},
                          [](const std::string&, const std::string& rate, const std::string& block) {
                            return Calls{"activate(" + rate + ", " + block + ", " + block + ")",
                                         "start_processing", "process(" + block + ")"};
                          },
                          {"stop_processing", "reset", "deactivate"}, {"destroy"}));
}

}  // namespace
}  // namespace korvane::testing
