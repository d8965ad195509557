// A board file with a range note filter feeding a dynamic note filter, opened through the
// instance's document as the program opens one: the saved parameters are in force and a note
// stream from a keyboard stand-in comes out of both filters as the two settings say.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/midigen/note_mapping_test_support.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {
namespace {

// Range 48 to 72 (saved inverted), then "Highest Note".
std::string noteFilterChainBoardText() {
  const std::string modules =
      "\t\t<Zimble id=\"range\" type=\"com.korvane.MIDINoteFilterRange\" displayName=\"Range\" "
      "processingMode=\"process\">\r\n"
      "\t\t\t<Parameter id=\"0\">72</Parameter>\r\n"
      "\t\t\t<Parameter id=\"1\">48</Parameter>\r\n"
      "\t\t</Zimble>\r\n"
      "\t\t<Zimble id=\"dyn\" type=\"com.korvane.MIDINoteDynamicFilter\" displayName=\"Dynamic\" "
      "processingMode=\"process\">\r\n"
      "\t\t\t<Parameter id=\"0\">1</Parameter>\r\n"
      "\t\t</Zimble>\r\n";
  return boardFileText(modules, boardCableText("range", 0, "dyn", 0));
}

// Plays the note events given for each block, in order.
class KeyboardFeed : public TestModule {
 public:
  explicit KeyboardFeed(std::vector<std::vector<MIDIEvent>> blocks)
      : TestModule(Ports{0, 0, 0, 1}), blocks_(std::move(blocks)) {
    body = [this](TestModule& m) {
      const size_t b = size_t(m.processed.load()) - 1;
      m.midiOutput(0) = b < blocks_.size() ? blocks_[b] : std::vector<MIDIEvent>{};
    };
  }

 private:
  std::vector<std::vector<MIDIEvent>> blocks_;
};

class NoteFilterBoardTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    if (!BuiltinBindings::instance().isBound("com.korvane.MIDINoteDynamicFilter")) {
      bindNoteMappingKinds();
    }
  }
};

TEST_F(NoteFilterBoardTest, AChainFromABoardFileFiltersAsSaved) {
  ZimbleGroup* board = openBoardFile("filters.zimble", noteFilterChainBoardText());
  ASSERT_NE(board, nullptr);
  Zimble* range = Zimble::findByUID("range");
  Zimble* dyn = Zimble::findByUID("dyn");
  ASSERT_TRUE(range != nullptr && dyn != nullptr);
  auto& feed = member<KeyboardFeed>(
      *board,
      std::vector<std::vector<MIDIEvent>>{
          {noteEvent(0x90, 40, 100, 1), noteEvent(0x90, 50, 100, 2), noteEvent(0x90, 70, 90, 3),
           noteEvent(0x90, 60, 80, 4), noteEvent(0x90, 80, 70, 5)},
          {noteEvent(0x80, 70, 0, 6), noteEvent(0x80, 40, 0, 7)}});
  ASSERT_TRUE(board->linkZimbles(ZimbleLink(feed.getUID(), 0, "range", 0), true));

  struct Want {
    std::vector<NoteWant> rejected, filtered, others;
  };
  const std::vector<Want> wants = {
      // 40 and 80 are outside 48..72; of 50, 70 and 60 the highest sounds.
      {{{0x90, 40, 100, 1}, {0x90, 80, 70, 5}},
       {{0x90, 50, 100, 2}, {0x90, 50, 0, 3}, {0x90, 70, 90, 3}},
       {{0x90, 50, 100, 3}, {0x90, 60, 80, 4}}},
      // 70 ends: 60, the highest held, follows it.
      {{{0x80, 40, 0, 7}}, {{0x90, 70, 0, 6}, {0x90, 60, 80, 6}}, {{0x90, 60, 0, 6}}},
  };
  int64_t stamp = 0;
  for (size_t b = 0; b < wants.size(); ++b, stamp += kGroupBlock) {
    SCOPED_TRACE("block " + std::to_string(b));
    std::vector<MIDIEvent> rejected, filtered, others;
    range->pull(&range->getPorts(kSideOutput)[1], stamp, nullptr, &rejected, nullptr, nullptr);
    dyn->pull(&dyn->getPorts(kSideOutput)[0], stamp, nullptr, &filtered, nullptr, nullptr);
    dyn->pull(&dyn->getPorts(kSideOutput)[1], stamp, nullptr, &others, nullptr, nullptr);
    for (const auto* events : {&rejected, &filtered, &others})
      expectEventRule(*events, kGroupBlock);
    expectNoteStream(rejected, wants[b].rejected, "Rejected Output");
    expectNoteStream(filtered, wants[b].filtered, "Filtered note");
    expectNoteStream(others, wants[b].others, "Other notes");
  }
}

}  // namespace
}  // namespace korvane::testing
