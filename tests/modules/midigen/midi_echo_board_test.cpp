// MIDI Echo on a board opened from its board file and rendered by the offline driver: the
// saved "Duration" ("1/8") and "Mono Mode" (off) are restored, and a note fed into the echo's
// MIDI input comes out with its echoes at that period, every event inside its block.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "model/event_rules.h"
#include "modules/midigen/midigen_binds.h"
#include "tests/modules/midigen/midi_board_recorder.h"
#include "tests/modules/midigen/midi_echo_test_support.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {
namespace {

constexpr size_t kEchoRenderBlocks = 600;  // 38400 samples at 44100 Hz, block 64
constexpr size_t kNoteOnBlock = 2;
constexpr size_t kNoteOffBlock = 42;  // held 40 blocks, 2560 samples
constexpr int32_t kNoteOffset = 10;

// Stands in for a MIDI keyboard: note 60 on channel 2 pressed in one block, released later.
class NoteFeed : public TestModule {
 public:
  NoteFeed() : TestModule(Ports{0, 0, 0, 1}) {
    body = [](TestModule& m) {
      const size_t block = size_t(m.processed.load()) - 1;
      std::vector<MIDIEvent>& out = m.midiOutput(0);
      out.clear();
      if (block == kNoteOnBlock) out.push_back(MIDIEvent::make(0x92, 60, 127, kNoteOffset));
      if (block == kNoteOffBlock) out.push_back(MIDIEvent::make(0x82, 60, 0, kNoteOffset));
    };
  }
};

class MIDIEchoBoardTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    if (!BuiltinBindings::instance().isBound("com.korvane.MIDIEcho")) bindMIDIEchoKinds();
  }
};

TEST_F(MIDIEchoBoardTest, SavedSettingsRestoredAndANoteEchoesAtTheSavedPeriod) {
  const std::string modules =
      "\t\t<Zimble id=\"echo\" type=\"com.korvane.MIDIEcho\" displayName=\"MIDI Echo_1\" "
      "processingMode=\"process\">\r\n"
      "\t\t\t<Parameter id=\"0\">4.0</Parameter>\r\n"
      "\t\t\t<Parameter id=\"3\">false</Parameter>\r\n"
      "\t\t</Zimble>\r\n";
  ZimbleGroup* board = openBoardFile("echo.zimble", boardFileText(modules, ""));
  ASSERT_NE(board, nullptr);
  Zimble* echo = Zimble::findByUID("echo");
  ASSERT_NE(echo, nullptr);
  ASSERT_EQ(echo->getTypeId(), "com.korvane.MIDIEcho");
  std::string duration;
  bool mono = true;
  echo->getParameter(0)->getValue(duration);
  echo->getParameter(3)->getValue(mono);
  EXPECT_EQ(duration, "1/8");
  EXPECT_FALSE(mono);

  auto& feed = member<NoteFeed>(*board);
  auto& rec = member<MIDIBoardRecorder>(*board);
  ASSERT_TRUE(board->linkZimbles(ZimbleLink(feed.getUID(), 0, "echo", 0), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("echo", 0, rec.getUID(), 1), true));
  const auto blocks = renderOffline(rec, kEchoRenderBlocks);
  ASSERT_EQ(blocks.size(), kEchoRenderBlocks);

  // "1/8" at 120 bpm is 11025 samples: echoes one, two and three periods after the note-on,
  // each 2560 samples long, on channel 1; the played note keeps channel 3.
  const int64_t on = int64_t(kNoteOnBlock * kGroupBlock) + kNoteOffset;
  const int64_t held = int64_t((kNoteOffBlock - kNoteOnBlock) * kGroupBlock);
  const int64_t first = int64_t(rec.stamps.front());
  std::vector<EchoHeard> got;
  {
    std::lock_guard<std::mutex> lock(rec.mutex);
    for (const MIDIBoardRecorder::Heard& h : rec.heard) {
      const MIDIEvent& e = h.event;
      got.push_back({h.at - first, e.status, e.data1, e.data2, e.tag});
    }
  }
  const std::vector<EchoHeard> expected = {
      {on, 0x92, 60, 127},        {on + held, 0x82, 60, 0},
      {on + 11025, 0x90, 60, 89}, {on + 11025 + held, 0x80, 60, 0},
      {on + 22050, 0x90, 60, 51}, {on + 22050 + held, 0x80, 60, 0},
      {on + 33075, 0x90, 60, 13}, {on + 33075 + held, 0x80, 60, 0},
  };
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace korvane::testing
