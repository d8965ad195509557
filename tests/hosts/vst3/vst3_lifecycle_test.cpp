// The processing life cycle of a VST3 plug-in through a user's session with its board (offline
// renders, real-time and offline switches while stopped and while playing, new DSP settings,
// bypass, the board replaced): the recording fixture sees every call in the order the format
// defines, for a plug-in that processes 64-bit samples and for one that refuses them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/vst3/zimble_vst3.h"
#include "tests/hosts/lifecycle_session.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/support/log_lines.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

const std::string kGainLife = "{5A474E37-0000-0000-5A69-6D626C654737}";

class VST3Lifecycle : public LifecycleSessionTest {
 protected:
  // The session with a module of the life-cycle class from bundle `name`.
  void runWith(LifecycleRecord& record, const std::string& name) {
    const std::string bundle = vst3test::fixture("life/" + name + ".vst3");
    runSession(record, kGainLife, [bundle](const std::string& typeId) -> Zimble* {
      return new ZimbleVST3(typeId, "Fixture Gain Life", "Zimble Tests", bundle, typeId);
    });
  }
  // The same, answering the log lines it wrote.
  std::vector<testenv::LogLineFields> runLogged(LifecycleRecord& record, const std::string& name) {
    testenv::CapturedLog log;
    runWith(record, name);
    return testenv::parseLogLines(log.text());
  }
  static std::string library(const std::string& name) {
    return vst3test::fixture("life/" + name + ".vst3/Contents/x86_64-linux/" + name + ".so");
  }
};

// The calls of the session for a plug-in of `bits`-bit samples ("32": it refuses 64).
SessionCalls vst3Session(const std::string& bits) {
  // The arguments of a set-up or a block, with the closing parenthesis.
  const auto args = [&](const std::string& mode, const std::string& rate,
                        const std::string& block) {
    return mode + ", " + bits + ", " + rate + ", " + block + ")";
  };
  Calls open = {"initialize"};
  if (bits == "64") {
    open.push_back("canProcessSampleSize(64)");
  } else {
    open.push_back("canProcessSampleSize(64) refused");
    open.push_back("canProcessSampleSize(32)");
  }
  for (const std::string& call : {"setupProcessing(" + args("realtime", "44100", "64"),
                                  std::string("setActive(true)"), std::string("setActive(false)")})
    open.push_back(call);
  return sessionCalls(
      open,
      [&](const std::string& mode, const std::string& rate, const std::string& block) {
        return Calls{"setupProcessing(" + args(mode, rate, block), "setActive(true)",
                     "setProcessing(true)", "process(" + args(mode, rate, block)};
      },
      {"setProcessing(false)", "setActive(false)"}, {"terminate"});
}

TEST_F(VST3Lifecycle, EverySessionStepKeepsTheFormatsOrder) {
  LifecycleRecord record(library("GainLife"));
  runWith(record, "GainLife");
  expectCalls(record, vst3Session("64"));
}

// The sample size is asked before the first set-up, and every set-up is for 32-bit samples; a
// plug-in that processes 32-bit samples only is normal, an information line and no error.
TEST_F(VST3Lifecycle, APluginRefusing64BitSamplesIsSetUpFor32Bits) {
  LifecycleRecord record(library("GainLife32"));
  const auto lines = runLogged(record, "GainLife32");
  expectCalls(record, vst3Session("32"));
  int told = 0;
  for (const auto& line : lines) {
    if (line.text.find("64-bit") != std::string::npos || line.text.find("sample64") != std::string::npos) {
      EXPECT_EQ(line.kind, 'I') << line.text;
      ++told;
    }
    EXPECT_NE(line.kind, 'E') << line.text;
  }
  EXPECT_EQ(told, 1);
}

// A plug-in that refuses a set-up stays inactive and is not called until a set-up succeeds;
// the refusal is an error line.
TEST_F(VST3Lifecycle, APluginWhoseSetUpFailsIsNeitherActivatedNorCalled) {
  LifecycleRecord record(library("GainLifeNo48k"));
  const auto lines = runLogged(record, "GainLifeNo48k");
  SessionCalls calls = vst3Session("64");
  for (auto& [step, expected] : calls) {
    if (step == "48000 Hz and 128 samples while playing")
      expected = {"setProcessing(false)", "setActive(false)",
                  "setupProcessing(realtime, 64, 48000, 128) refused"};
    if (step == "stop") expected = {};
  }
  expectCalls(record, calls);
  int refusals = 0;
  for (const auto& line : lines)
    if (line.kind == 'E' && line.text == "setupProcessing failed Plug-in :1") ++refusals;
  EXPECT_EQ(refusals, 1);
}

}  // namespace
}  // namespace korvane::testing
