// A CLAP module's values on a board, read and written by the board files: the module starts
// from the plug-in's own values (not the declared defaults); a read-only parameter (a meter)
// is never sent to the plug-in and a board neither keeps nor restores it; a board value of a
// stepped parameter reaches the plug-in and the next save as its nearest step; a knob turned in
// the plug-in's own view reaches the module, marks the board changed and is saved while the
// module is not processed.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "hosts/clap/zimble_clap.h"
#include "model/parameter.h"
#include "registry/factory.h"
#include "tests/hosts/clap/clap_gain_kind.h"
#include "tests/hosts/clap/clap_scan_support.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/modules/support/board_file_render.h"
#include "tests/support/eventually.h"
#include "tests/support/plugin_factory.h"

namespace korvane::testing {
namespace {

// The fixture gain's parameters: module ids (the hidden one takes none) and plug-in ids.
constexpr int32_t kGainId = 0, kStepsId = 1, kMeterId = 2, kMixId = 3;
constexpr int kGainSlot = 0, kStepsSlot = 2, kMeterSlot = 3, kMixSlot = 4;  // plug-in id - 10
constexpr clap::clap_id kMixClapId = 14;

class CLAPBoardValues : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    FixtureCLAPKinds::installAt(std::string(dir / "Gain.clap"));
    probe = std::make_unique<claptest::HeldProbe>(FixtureCLAPKinds::path());
    ASSERT_TRUE(*probe);
  }
  void TearDown() override {
    probe.reset();
    Factory::destroy();
    BoardFileRenderTest::TearDown();
  }
  ZimbleCLAP* open(const std::string& parameters) {
    const std::string text = "\t\t<Zimble id=\"c1\" type=\"" + claptest::kGain +
                             "\" displayName=\"Gain\" processingMode=\"process\">\r\n" +
                             parameters + "\t\t</Zimble>\r\n";
    EXPECT_NE(openBoardFile("board.zimble", boardFileText(text, "")), nullptr);
    for (const auto& [uid, m] : instance->getDocument()->getMainGroup()->getChildren())
      if (auto* c = dynamic_cast<ZimbleCLAP*>(m); c != nullptr && c->isLoaded()) return c;
    ADD_FAILURE() << "no CLAP module loaded";
    return nullptr;
  }
  std::string save() {
    const std::string path = dir / "saved.zimble";
    EXPECT_TRUE(instance->getDocument()->save(path, nullptr, false, false, false, true));
    return claptest::readFile(path);
  }
  static double value(ZimbleCLAP* m, int32_t id) {
    double v = -1;
    m->getParameter(id)->getValue(v);
    return v;
  }
  // The value of a parameter in a saved board; -1 when it is not there.
  static double savedValue(const std::string& board, int32_t id) {
    const size_t at = board.find("<Parameter id=\"" + std::to_string(id) + "\"");
    if (at == std::string::npos) return -1;
    const size_t from = board.find('>', at) + 1;
    return std::stod(board.substr(from, board.find('<', from) - from));
  }
  static std::string parameterText(int32_t id, const std::string& text) {
    return "\t\t\t<Parameter id=\"" + std::to_string(id) + "\">" + text + "</Parameter>\r\n";
  }

  std::unique_ptr<claptest::HeldProbe> probe;
};

TEST_F(CLAPBoardValues, TheModuleStartsFromThePluginsOwnValues) {
  // The plug-in's Mix is 0.3 where it declares 1.0 (as a plug-in's own restored state gives).
  (*probe)->startValueSet[kMixSlot] = true;
  (*probe)->startValues[kMixSlot] = 0.3;
  ZimbleCLAP* clap = open("");
  (*probe)->startValueSet[kMixSlot] = false;
  ASSERT_NE(clap, nullptr);
  EXPECT_EQ(value(clap, kMixId), 0.3);
  clap->onGuiIdle(10);  // not processing: values go through the plug-in's flush
  double own = -1;
  const CLAPHostRecord* r = clap->hostRecord();
  ASSERT_TRUE(r->params->get_value(r->plugin, kMixClapId, &own));
  EXPECT_EQ(own, 0.3) << "the declared default was not sent";
  EXPECT_EQ(savedValue(save(), kMixId), 0.3);
}

TEST_F(CLAPBoardValues, AMeterIsNeverSentNorSavedAndAStepTakesItsNearestValue) {
  struct Case {
    const char* steps;  // the board's text of the stepped parameter
    double sent;        // what the plug-in and the module get
  };
  for (const Case& c : {Case{"2.6", 3.0}, Case{"0.37", 0.0}, Case{"4", 4.0}}) {
    SCOPED_TRACE(c.steps);
    for (auto& n : (*probe)->valueEvents) n = 0;
    ZimbleCLAP* clap = open(parameterText(kGainId, "0.25") + parameterText(kStepsId, c.steps) +
                            parameterText(kMeterId, "0.9"));
    ASSERT_NE(clap, nullptr);
    clap->onGuiIdle(10);
    EXPECT_EQ((*probe)->values[kGainSlot].load(), 0.25);
    EXPECT_EQ((*probe)->values[kStepsSlot].load(), c.sent);
    EXPECT_EQ(value(clap, kStepsId), c.sent);
    EXPECT_EQ((*probe)->valueEvents[kMeterSlot].load(), 0) << "the meter is the plug-in's";
    EXPECT_EQ(value(clap, kMeterId), 0.0) << "the plug-in's own meter, not the board's";
    // Randomize and mutate leave the meter alone too.
    clap->randomize();
    clap->mutate();
    clap->onGuiIdle(10);
    EXPECT_EQ((*probe)->valueEvents[kMeterSlot].load(), 0);
    EXPECT_EQ(value(clap, kMeterId), 0.0);

    const std::string saved = save();
    EXPECT_EQ(savedValue(saved, kMeterId), -1) << saved;
  }
  ZimbleCLAP* clap = open(parameterText(kStepsId, "2.6"));
  ASSERT_NE(clap, nullptr);
  EXPECT_EQ(savedValue(save(), kStepsId), 3.0) << "the step as the plug-in got it";
}

// The user turns Mix in the plug-in's own view (main thread; the plug-in asks for a flush) while
// no block runs: the board stopped (the plug-in inactive: its flush is a main-thread call), or
// started with no chain evaluating the module (active: the flush is an audio-side call, kept
// apart from blocks). The board's idle ticks bring the value to the module and the save.
TEST_F(CLAPBoardValues, AKnobTurnedInThePluginsViewReachesTheBoardWhileNotProcessed) {
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started ? "started, not wired" : "board stopped");
    ZimbleCLAP* clap = open("");
    ASSERT_NE(clap, nullptr);
    if (started) {
      clap->start();
      ASSERT_TRUE(clap->isProcessing());
    }
    instance->modifiedFlag.store(0);
    const int flushes = (*probe)->flushes;
    (*probe)->viewEdit(kMixClapId, 0.25);
    EXPECT_TRUE(testenv::eventually([&] {
      instance->dispatchGuiIdle();
      return (*probe)->flushes > flushes;
    }));
    EXPECT_EQ(value(clap, kMixId), 0.25);
    EXPECT_EQ(instance->modifiedFlag.load(), 1) << "the board is marked changed";
    EXPECT_EQ((*probe)->flushedActive.load(), started);
    EXPECT_EQ((*probe)->flushSawMainThread.load(), !started);
    EXPECT_EQ(savedValue(save(), kMixId), 0.25);
    if (started) clap->stop();
  }
}

}  // namespace
}  // namespace korvane::testing
