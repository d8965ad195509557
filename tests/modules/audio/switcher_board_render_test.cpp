// An audio switcher on a board opened from its board file and rendered by the offline driver:
// its "Processing Mode Output" parameters are linked (parameter links stored in the file) to
// the Mode of two chains (oscillator -> Gain each), and program changes on its MIDI input make
// only the chain behind the active output sound.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_mixers.h"
#include "modules/audio/bind_switchers.h"
#include "modules/audio/tone_generator.h"
#include "modules/control/bind_control.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {
namespace {

// Blocks of the render; the program changes come at the start of these blocks.
constexpr size_t kSwitchRenderBlocks = 80;
constexpr size_t kToSecondChainBlock = 20;
constexpr size_t kBackToFirstChainBlock = 50;
// Blocks a chain's Mode takes to settle after a switch (its mute fade, 264 samples at 44100 Hz,
// and the block in which the link reaches it).
constexpr size_t kModeSettleBlocks = 8;
constexpr double kSwitchedLevel = 0.5;  // the switcher's own input

// Two chains whose Gains follow the switcher's outputs 1 and 2 through parameter links. The file
// is as the program saves it once the switcher has published output 1: the second Gain muted.
std::string switcherChainsBoardText() {
  std::string modules;
  auto module = [&](const std::string& id, const std::string& type, const std::string& name,
                    const std::string& mode = "process", int32_t parameter = -100,
                    double value = 0.0) {
    modules += "\t\t<Zimble id=\"" + id + "\" type=\"" + type + "\" displayName=\"" + name +
               "\" processingMode=\"" + mode + "\">\r\n";
    if (parameter != -100)
      modules += "\t\t\t<Parameter id=\"" + std::to_string(parameter) + "\">" +
                 std::to_string(value) + "</Parameter>\r\n";
    modules += "\t\t</Zimble>\r\n";
  };
  std::string cables;
  auto cable = [&](const std::string& from, uint32_t out, const std::string& to, uint32_t in) {
    cables += boardCableText(from, out, to, in);
  };
  constexpr int32_t kConstantValue = 1;
  module("hz1", "com.korvane.Constant", "Frequency 1", "process", kConstantValue, 220.0);
  module("hz2", "com.korvane.Constant", "Frequency 2", "process", kConstantValue, 330.0);
  module("level", "com.korvane.Constant", "Level", "process", kConstantValue, kSwitchedLevel);
  module("osc1", ToneGenerator::kTypeId, "Oscillator 1");
  module("osc2", ToneGenerator::kTypeId, "Oscillator 2");
  module("gain1", "com.korvane.Gain", "Gain 1");
  module("gain2", "com.korvane.Gain", "Gain 2", "mute");
  module("sw", "com.korvane.AudioSwitcher", "Audio Switcher", "process", 0, 0.0);
  for (const char* unit : {"1", "2"}) {
    cable(std::string("hz") + unit, 0, std::string("osc") + unit, 0);
    cable("level", 0, std::string("osc") + unit, 1);
    cable(std::string("osc") + unit, 0, std::string("gain") + unit, 0);
  }
  cable("level", 0, "sw", 0);
  return boardFileText(modules, cables,
                       "\t<ParameterLink producerId=\"sw\" producerParamId=\"1\" "
                       "listenerId=\"gain1\" listenerParamId=\"-2\"/>\r\n"
                       "\t<ParameterLink producerId=\"sw\" producerParamId=\"2\" "
                       "listenerId=\"gain2\" listenerParamId=\"-2\"/>\r\n");
}

// Stands in for a MIDI keyboard: program 1 (output 2) at the start of one block, program 16
// on another channel (output 1 of the 16-output kind) at another.
class ProgramChangeFeed : public TestModule {
 public:
  ProgramChangeFeed() : TestModule(Ports{0, 0, 0, 1}) {
    body = [](TestModule& m) {
      const size_t block = size_t(m.processed.load()) - 1;
      std::vector<MIDIEvent>& out = m.midiOutput(0);
      out.clear();
      if (block == kToSecondChainBlock) out.push_back(MIDIEvent::make(0xC0, 1, 0, 0));
      if (block == kBackToFirstChainBlock) out.push_back(MIDIEvent::make(0xC5, 16, 0, 0));
    };
  }
};

class SwitcherBoardRenderTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    static const int bound =
        bindControlKinds() + bindGeneratorKinds() + bindMixerKinds() + bindSwitcherKinds();
    (void)bound;
  }
};

double switchBlockLevel(const std::vector<double>& block) {
  double sum = 0.0;
  for (double x : block) sum += std::fabs(x);
  return sum;
}

TEST_F(SwitcherBoardRenderTest, ProgramChangesMakeOnlyTheChainBehindTheActiveOutputSound) {
  ZimbleGroup* board = openBoardFile("switcher.zimble", switcherChainsBoardText());
  ASSERT_NE(board, nullptr);
  Zimble* gain1 = Zimble::findByUID("gain1");
  Zimble* gain2 = Zimble::findByUID("gain2");
  Zimble* switcher = Zimble::findByUID("sw");
  ASSERT_TRUE(gain1 != nullptr && gain2 != nullptr && switcher != nullptr);

  // Gain outputs, then the switcher's outputs 1 and 2.
  auto& rec = member<Recorder>(*board, 4u);
  auto& feed = member<ProgramChangeFeed>(*board);
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("gain1", 0, rec.getUID(), 0), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("gain2", 0, rec.getUID(), 1), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("sw", 0, rec.getUID(), 2), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("sw", 1, rec.getUID(), 3), true));
  // The switcher's MIDI input follows its one audio input.
  ASSERT_TRUE(board->linkZimbles(ZimbleLink(feed.getUID(), 0, "sw", 1), true));

  const auto blocks = renderOffline(rec, kSwitchRenderBlocks);
  ASSERT_EQ(blocks.size(), kSwitchRenderBlocks);

  // Which chain is meant to sound in block b, once its Mode has settled (0 while settling; a
  // module loaded muted fades out over the first blocks too).
  auto chainOf = [](size_t b) -> int {
    if (b < kModeSettleBlocks) return 0;
    if (b < kToSecondChainBlock) return 1;
    if (b < kToSecondChainBlock + kModeSettleBlocks) return 0;
    if (b < kBackToFirstChainBlock) return 2;
    if (b < kBackToFirstChainBlock + kModeSettleBlocks) return 0;
    return 1;
  };
  for (size_t b = 0; b < blocks.size(); ++b) {
    SCOPED_TRACE(::testing::Message() << "block " << b);
    // The switcher routes its input without fades, at the block of the program change.
    const bool second = b >= kToSecondChainBlock && b < kBackToFirstChainBlock;
    for (uint32_t s = 0; s < kGroupBlock; ++s) {
      ASSERT_EQ(blocks[b][2][s], second ? 0.0 : kSwitchedLevel) << s;
      ASSERT_EQ(blocks[b][3][s], second ? kSwitchedLevel : 0.0) << s;
    }
    const int chain = chainOf(b);
    if (chain == 0) continue;
    const double sounding = switchBlockLevel(blocks[b][chain == 1 ? 0 : 1]);
    const double silent = switchBlockLevel(blocks[b][chain == 1 ? 1 : 0]);
    EXPECT_GT(sounding, 1.0) << "chain " << chain << " is silent";
    EXPECT_EQ(silent, 0.0) << "the chain behind the idle output sounds";
  }
  // The links left the chains' Modes as the switcher last published.
  auto modeOf = [](Zimble* m) {
    int32_t v = -1;
    m->getParameter(kParamMode)->getValue(v);
    return v;
  };
  EXPECT_EQ(modeOf(gain1), kModeProcessing);
  EXPECT_EQ(modeOf(gain2), kModeMute);
  int32_t active = -1;
  switcher->getParameter(0)->getValue(active);
  EXPECT_EQ(active, 0);  // program 16 of the fixed 16-output kind: output 1
}

}  // namespace
}  // namespace korvane::testing
