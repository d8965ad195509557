// The step sequencer on a board opened from its board file and rendered by the offline driver:
// its saved "BPM" and "Steps" are restored, and the cycle's sync-source tick plays the grid, so
// that the notes reach a cabled module one pattern apart, every event inside its block.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "modules/midigen/midi_step_sequencer.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/midigen/midi_board_recorder.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {
namespace {

class StepSequencerBoardRenderTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    if (!BuiltinBindings::instance().isBound(MIDIStepSequencer::kTypeId)) bindStepSequencerKinds();
  }
};

TEST_F(StepSequencerBoardRenderTest, SavedTempoAndLengthPlayOnTheBoard) {
  const std::string modules =
      "\t\t<Zimble id=\"seq\" type=\"com.korvane.MidiStepSequencer\" displayName=\"Seq_1\" "
      "processingMode=\"process\">\r\n"
      "\t\t\t<Parameter id=\"0\">240.0</Parameter>\r\n"
      "\t\t\t<Parameter id=\"2\">4.0</Parameter>\r\n"
      "\t\t</Zimble>\r\n";
  ZimbleGroup* board = openBoardFile("seq.zimble", boardFileText(modules, ""));
  ASSERT_NE(board, nullptr);
  auto* seq = dynamic_cast<MIDIStepSequencer*>(Zimble::findByUID("seq"));
  ASSERT_NE(seq, nullptr);
  seq->setStepValue(0, 0, 60, 100);  // every pattern's first step on channel 1
  for (int32_t c = 1; c < 16; ++c) seq->setChannelSequence(c, MIDIStepSequencer::kNoSequence);
  Parameter* play = seq->getParameter(MIDIStepSequencer::kPlay);
  seq->setParameterBool(play, true);
  seq->fireParameterUpdate(play, true);

  auto& rec = member<MIDIBoardRecorder>(*board);
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("seq", 0, rec.getUID(), 1), true));
  renderOffline(rec, 400);
  std::vector<int64_t> ons;
  {
    std::lock_guard<std::mutex> lock(rec.mutex);
    for (const MIDIBoardRecorder::Heard& h : rec.heard)
      if ((h.event.status & 0xF0) == 0x90 && h.event.data2 > 0) ons.push_back(h.at);
  }
  ASSERT_GE(ons.size(), 4u);
  // 4 steps at 240 bpm: half a quarter note, an eighth of a second.
  const double pattern = board->getDSPInfo()->sampleRate / 8.0;
  for (size_t i = 1; i < ons.size(); ++i)
    EXPECT_NEAR(double(ons[i] - ons[i - 1]), pattern, 1.0) << i;
  EXPECT_EQ(seq->getTransportRecord().timeSigNumerator, 1);
  EXPECT_EQ(seq->getTransportRecord().timeSigDenominator, 8);
}

}  // namespace
}  // namespace korvane::testing
