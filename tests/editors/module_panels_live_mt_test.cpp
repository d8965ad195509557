// Live values of the module panels read on the GUI thread while the module processes on its
// own thread (the meter readings and the gate sequencer's playing step are shared without a
// lock): the multi gain's meter of a full-scale sine reads "+0.0" and the gate sequencer's
// highlighted step moves, with the two threads running side by side.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>

#include "editors/editor_setup.h"
#include "editors/mixer_panel.h"
#include "editors/module_panels.h"
#include "editors/sequencer_rows_panels.h"
#include "model/zimble_editor.h"
#include "modules/audio/mixer_straight_out.h"
#include "modules/control/gate_trigger.h"
#include "tests/modules/audio/mixers_test_support.h"
#include "tests/editors/module_panel_support.h"
#include "tests/toolkit/xvfb_session.h"
#include "toolkit/text_label2.h"

namespace korvane {
namespace {

using korvane::testing::AudioBoard;

class ModulePanelsLiveTest : public testing::ModulePanelsXvfbTest {
 protected:
  // Renders blocks of the module on a thread of its own until `done` holds on the GUI thread,
  // which meanwhile runs `tick` (the panel's idle work) and the event loop.
  template <typename Done, typename Tick>
  bool processWhile(AudioBoard& board, Zimble& module, Done done, Tick tick) {
    std::atomic<bool> stop{false};
    std::thread processing([&] {
      while (!stop.load(std::memory_order_acquire)) board.render(module, 1);
    });
    const bool reached = session->pumpUntil([&] {
      tick();
      return done();
    }, 10000);
    stop.store(true, std::memory_order_release);
    processing.join();
    return reached;
  }
};

TEST_F(ModulePanelsLiveTest, MultiGainMeterOfAFullScaleSineReadsZeroDecibels) {
  AudioBoard board;
  auto& gain = board.add<MixerStraightOut>(4);
  board.feed(gain, board.source(4, [](uint32_t, int64_t s) {
    return std::sin(2 * korvane::testing::kPi * double(s % 64) / 64.0);
  }));
  gain.openGUI(nullptr);
  MixerGUI* panel = testing::panelInWindow<MixerGUI>(dynamic_cast<wxFrame*>(gain.getGUI()));
  ASSERT_NE(panel, nullptr);
  const bool reads = processWhile(
      board, gain, [&] { return std::string(panel->meterLabel(0)->getText()) == "+0.0"; },
      [&] { panel->onGuiIdle(20); });
  EXPECT_TRUE(reads) << panel->meterLabel(0)->getText();
  gain.closeGUI();
}

TEST_F(ModulePanelsLiveTest, GateSequencerHighlightFollowsThePlayingStep) {
  AudioBoard board;
  auto& sequencer = board.add<GateTriggerSequencer>(16);
  // A gate every 64 samples on the gate input; the reset input stays at 0.
  board.feed(sequencer, board.source(2, [](uint32_t o, int64_t s) {
    return o == 0 && s % 64 < 8 ? 1.0 : 0.0;
  }));
  sequencer.openGUI(nullptr);
  GateTriggerSeqGUI* panel =
      testing::panelInWindow<GateTriggerSeqGUI>(dynamic_cast<wxFrame*>(sequencer.getGUI()));
  ASSERT_NE(panel, nullptr);
  std::set<int32_t> seen;
  const bool moves = processWhile(
      board, sequencer, [&] { return seen.size() >= 3; },
      [&] {
        panel->idle(20);
        seen.insert(panel->rowView()->currentStep());
      });
  EXPECT_TRUE(moves) << "steps shown: " << seen.size();
  sequencer.closeGUI();
}

}  // namespace
}  // namespace korvane
