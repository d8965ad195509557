// The fault test plug-ins of the three formats (VST2, VST3, CLAP) as board modules, their faults
// switched through the file ZIMBLE_FAULTS_FILE names: a throw or a failure in processing,
// activation, deactivation or a parameter call bypasses the module and names the plug-in in the
// status bar, and the module's lock is free afterwards (the board stops, and the module ends);
// one in a view (made, placed, closed) shows no window and is told; one in a state save leaves
// the state the board gave the module in its named values and a message box names the plug-in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/clap/zimble_clap.h"
#include "hosts/common/plugin_reports.h"
#include "hosts/vst2/zimble_vst.h"
#include "hosts/vst3/zimble_vst3.h"
#include "model/dsp_info.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/hosts/windows/plugin_faults_support.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {
namespace {

// What the status bar was given.
std::mutex statusLock;
std::vector<std::string> statusLines;
void recordStatus(const std::string& line) {
  std::lock_guard<std::mutex> hold(statusLock);
  statusLines.push_back(line);
}
bool statusHas(const std::string& part) {
  std::lock_guard<std::mutex> hold(statusLock);
  for (const std::string& l : statusLines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

class PluginFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    setFaults("");
    setPluginStatusSink(recordStatus);
    {
      std::lock_guard<std::mutex> hold(statusLock);
      statusLines.clear();
    }
  }
  void TearDown() override {
    setFaults("");
    setPluginStatusSink(nullptr);
  }
  std::unique_ptr<Zimble> place(const Format& f) {
    std::unique_ptr<Zimble> m(f.make());
    m->setContext(&context);
    m->setName(std::string("Faulty ") + f.name);
    EXPECT_TRUE(m->init(&context, &dsp)) << f.name;
    return m;
  }
  // A few blocks through the module.
  static void blocks(Zimble& m) {
    for (int k = 0; k < 3; ++k) m.process();
  }
  // The module is bypassed and its plug-in named in the status bar; the lock the plug-in's calls
  // held is free: without the fault the board starts, plays and stops again, and the module ends.
  static void expectBypassedAndFree(std::unique_ptr<Zimble>& m) {
    EXPECT_EQ(m->getMode(), kModeBypass);
    EXPECT_TRUE(statusHas("will be set to bypass!!"));
    setFaults("");
    m->start();
    blocks(*m);
    m->stop();
    m.reset();
  }

  claptest::RecordingContext context;
  DSPInfo dsp{44100, 64, 1024, 4, 0, false};
};

TEST_F(PluginFaults, AThrowOrFailureThatKeepsThePluginFromProcessingBypassesTheModule) {
  struct Case {
    const char* faults;
    bool failure;  // a failure answer, not a throw
    const char* when;  // "start": at start; "stop": at stop; else while processing
  };
  const Case cases[] = {
      {"process=throw", false, "process"},
      {"process=throw_other", false, "process"},
      {"process=fail", true, "process"},
      {"activate=throw", false, "start"},
      {"activate=fail", true, "start"},
      {"deactivate=throw", false, "stop"},
  };
  for (const Format& f : kFormats) {
    for (const Case& c : cases) {
      if (c.failure && !f.answers) continue;
      SCOPED_TRACE(std::string(f.name) + " " + c.faults);
      SetUp();
      std::unique_ptr<Zimble> m = place(f);
      if (std::string(c.when) == "start") setFaults(c.faults);
      m->start();
      if (std::string(c.when) == "process") setFaults(c.faults);
      blocks(*m);
      if (std::string(c.when) == "stop") setFaults(c.faults);
      m->stop();
      expectBypassedAndFree(m);
    }
  }
}

TEST_F(PluginFaults, AParameterCallThatThrowsBypassesTheModule) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    SetUp();
    std::unique_ptr<Zimble> m = place(f);
    // The board stopped: a value set on the module reaches the plug-in's parameter call at once
    // (VST2) or at the next idle tick (VST3's controller, CLAP's flush).
    setFaults("param=throw");
    setValue(*m, f.gain, 0.25);
    for (int tick = 0; tick < 3; ++tick) {
      const std::vector<GuiIdleListener*> listeners = context.idle;
      for (GuiIdleListener* l : listeners) l->onGuiIdle(300);
    }
    expectBypassedAndFree(m);
  }
}

// The named values a save gives the module.
std::map<std::string, std::string> savedValues(Zimble& m) {
  m.preSave();
  std::map<std::string, std::string> values;
  std::vector<std::string> keys;
  m.getAttributeKeys(keys);
  for (const std::string& k : keys) values[k] = m.getAttribute(k);
  return values;
}

// How often the plug-ins' entry points of a kind were called since the last clear.
size_t callsOf(const std::string& point) {
  std::ifstream in(faultCallsFile());
  size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line == point;
  return n;
}
void clearCalls() { std::ofstream(faultCallsFile(), std::ios::trunc); }

TEST_F(PluginFaults, APluginBypassedForAFaultIsLeftAloneUntilTheUserBringsItBack) {
  for (const Format& f : kFormats) {
    for (const char* faults : {"process=throw", "param=throw"}) {
      SCOPED_TRACE(std::string(f.name) + " " + faults);
      SetUp();
      std::unique_ptr<Zimble> m = place(f);
      const auto idleTicks = [&] {
        const std::vector<GuiIdleListener*> listeners = context.idle;
        for (GuiIdleListener* l : listeners) l->onGuiIdle(300);
      };
      setFaults(faults);
      if (std::string(faults) == "param=throw") {
        // The board stopped: the value reaches the plug-in's parameter call.
        setValue(*m, f.gain, 0.25);
        idleTicks();
        m->start();
      } else {
        m->start();
        blocks(*m);
      }
      ASSERT_EQ(m->getMode(), kModeBypass);
      // The board plays on, automation moving the plug-in's parameter: it is not called.
      clearCalls();
      setFaults("");
      for (int k = 1; k <= 4; ++k) {
        setValue(*m, f.gain, 0.1 * k);
        blocks(*m);
        idleTicks();
      }
      EXPECT_EQ(callsOf("process"), 0u);
      EXPECT_EQ(callsOf("param"), 0u);
      // The user brings the module back: the plug-in processes again.
      setValue(*m, kParamMode, kModeProcessing);
      blocks(*m);
      EXPECT_GT(callsOf("process"), 0u);
      m->stop();
      m.reset();
    }
  }
}

TEST_F(PluginFaults, AStateThePluginCannotGiveLeavesTheBoardsStateAndNamesThePlugin) {
  for (const Format& f : kFormats) {
    for (const char* faults : {"state_save=throw", "state_save=fail"}) {
      SCOPED_TRACE(std::string(f.name) + " " + faults);
      SetUp();
      context.boxes.clear();
      std::unique_ptr<Zimble> m = place(f);
      // The board's state of the plug-in: a save's named values, read back as a board gives them.
      std::map<std::string, std::string> board = savedValues(*m);
      ASSERT_FALSE(board[f.stateKey].empty());
      m->postLoad();
      EXPECT_TRUE(m->getAttribute(f.stateKey).empty()) << "the module clears them once loaded";

      setFaults(faults);
      m->preSave();
      EXPECT_EQ(m->getAttribute(f.stateKey), board[f.stateKey]);
      ASSERT_EQ(context.boxes.size(), 1u);
      EXPECT_NE(context.boxes[0].find("could not give its state"), std::string::npos) << context.boxes[0];
      EXPECT_NE(context.boxes[0].find("the board keeps the state it had of it before"), std::string::npos)
          << context.boxes[0];
      // Told once until a save has the state again.
      m->preSave();
      EXPECT_EQ(context.boxes.size(), 1u);
      setFaults("");
      m->preSave();
      EXPECT_FALSE(m->getAttribute(f.stateKey).empty());
    }
  }
}

TEST_F(PluginFaults, AStateThePluginWillNotTakeIsSavedUnchangedUntilTheUserChangesThePlugin) {
  for (const Format& f : kFormats) {
    // VST 2.x's effSetChunk has no answer: only its throw is a refusal.
    for (const char* faults : {"state_load=fail", "state_load=throw"}) {
      if (!f.answers && std::string(faults) == "state_load=fail") continue;
      SCOPED_TRACE(std::string(f.name) + " " + faults);
      SetUp();
      context.boxes.clear();
      std::unique_ptr<Zimble> m = place(f);
      // The board's state: a save's named values, given back as a board gives them.
      std::map<std::string, std::string> board = savedValues(*m);
      ASSERT_FALSE(board[f.stateKey].empty());
      setFaults(faults);
      m->postLoad();
      ASSERT_EQ(context.boxes.size(), 1u);
      EXPECT_NE(context.boxes[0].find("would not take its state from the board"), std::string::npos)
          << context.boxes[0];
      // Saves write the board's state without asking the plug-in, and tell nothing more.
      setFaults("");
      clearCalls();
      for (int save = 0; save < 2; ++save) {
        m->preSave();
        EXPECT_EQ(m->getAttribute(f.stateKey), board[f.stateKey]);
      }
      EXPECT_EQ(callsOf("state_save"), 0u);
      EXPECT_EQ(context.boxes.size(), 1u);
      // The user's edit makes the plug-in's own state the one to save.
      setValue(*m, f.gain, 0.3);
      m->preSave();
      EXPECT_GT(callsOf("state_save"), 0u);
      m.reset();
    }
  }
}

TEST_F(PluginFaults, AViewThatThrowsOrFailsIsNotShownAndTheUserIsTold) {
  if (toolkit_test::XvfbSession::get() == nullptr)
    SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  struct Case {
    const char* faults;
    bool failure;
  };
  for (const Format& f : kFormats) {
    for (const Case& c : {Case{"view_create=throw", false}, Case{"view_attach=throw", false},
                          Case{"view_create=fail", true}, Case{"view_attach=fail", true}}) {
      if (c.failure && !f.answers) continue;
      SCOPED_TRACE(std::string(f.name) + " " + c.faults);
      SetUp();
      std::unique_ptr<Zimble> m = place(f);
      setFaults(c.faults);
      m->openGUI(nullptr);
      toolkit_test::XvfbSession::get()->pump(20);
      EXPECT_EQ(m->getGUI(), nullptr);
      EXPECT_TRUE(statusHas("could not open its view") || statusHas("crashed on effEdit"));
      // Without the fault the view opens, and one that throws as it closes is told too.
      setFaults("");
      m->openGUI(nullptr);
      EXPECT_NE(m->getGUI(), nullptr);
      setFaults("view_close=throw");
      m->closeGUI();
      toolkit_test::XvfbSession::get()->pump(20);
      EXPECT_EQ(m->getGUI(), nullptr);
      setFaults("");
      m.reset();
    }
  }
}

}  // namespace
}  // namespace korvane::testing
