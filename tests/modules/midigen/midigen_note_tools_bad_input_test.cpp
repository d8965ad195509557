// Malformed bytes given straight to process (the board masks them on the way in): every kind
// reads its tables and maps only by the low seven bits and what it rewrites leaves with valid
// bytes. Run under ASan, an index past a 128-entry table is caught too.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "modules/midigen/midigen_note_transposers.h"
#include "modules/midigen/midigen_program_change.h"
#include "modules/midigen/midigen_splitter.h"
#include "modules/midigen/midigen_velocity_scaler.h"
#include "tests/modules/midigen/note_tools_test_support.h"

namespace korvane::testing {
namespace {

// Puts single malformed messages into a module's input list, calls process directly and compares
// the one message that comes out byte for byte. The case table pairs a module factory and its
// settings with the input, the output to read and the expected bytes; the loop then builds,
// attaches and sets up each module in that order. A second test follows one splitter key from a
// malformed note-on to its release. Values a module rewrites leave masked, while bytes it only
// uses to choose a route leave as they came.
struct BadByteCase {
  const char* what;
  std::function<std::unique_ptr<Zimble>()> make;
  std::function<void(Zimble&)> setup;
  MIDIEvent in;
  uint32_t output;
  Msg out;
};

// Gives a factory instead of a module, so the table can be built first and each module is made
// only when its own board is there to attach it to.
template <class T>
std::function<std::unique_ptr<Zimble>()> kind() {
  return [] { return std::make_unique<T>(); };
}

TEST(NoteToolsBadInputTest, HighDataBytesAreMaskedBeforeAnyLookup) {
  const auto none = [](Zimble&) {};
  // Masking keeps the low seven bits: 0x83 becomes 3, 0x85 becomes 5 and 0xBC becomes 60. The
  // transposer row thus gives 60 + 1 = 61 with velocity 5, whereas the filter and splitter rows
  // look up 5 and 60 but still send 0x85 and 0xBC.
  const std::vector<BadByteCase> cases = {
      {"remapper entry of 0x83 is entry 3",
       kind<MIDIPCRemapperMulti>(),
       [](Zimble& m) { setAsEditor(m, 3, 40); },
       MIDIEvent::make(0xC2, 0x83, 0, 0),
       0,
       {0, 0xC2, 40, 0}},
      {"transposer program 0x85 + 1",
       kind<MIDIPCTransposer>(),
       [](Zimble& m) { setAsEditor(m, 0, 1); },
       MIDIEvent::make(0xC0, 0x85, 0, 0),
       0,
       {0, 0xC0, 6, 0}},
      {"filter program 0x85 is rejected",
       kind<MIDIPCFilter>(),
       [](Zimble& m) { setAsEditor(m, 5, 1); },
       MIDIEvent::make(0xC0, 0x85, 0, 0),
       1,
       {0, 0xC0, 0x85, 0}},
      {"note transposer note 0xBC, velocity 0x85",
       kind<MIDITranspose>(),
       [](Zimble& m) { setAsEditor(m, 0, 1); },
       MIDIEvent::make(0x90, 0xBC, 0x85, 0),
       0,
       {0, 0x90, 61, 5}},
      {"velocity scaler velocity 0x85 scales as 5",
       kind<MIDIVelocityScaler>(),
       none,
       MIDIEvent::make(0x90, 60, 0x85, 0),
       0,
       {0, 0x90, 60, 5}},
      {"splitter note mode keys note 0xBC as 60",
       kind<MIDISplitter>(),
       [](Zimble& m) { setAsEditor(m, 0, 2); },
       MIDIEvent::make(0x93, 0xBC, 100, 0),
       0,
       {0, 0x90, 0xBC, 100}},
  };
  for (const BadByteCase& c : cases) {
    SCOPED_TRACE(c.what);
    MIDIBoard board;
    Zimble& m = board.attach(c.make());
    c.setup(m);
    m.midiInput(0).push_back(c.in);
    m.process();
    const std::vector<MIDIEvent>& out = m.midiOutput(c.output);
    // Must stop the test on a wrong count, because out[0] is read next.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ((Msg{out[0].offset, out[0].status, out[0].data1, out[0].data2}), c.out);
  }
}

TEST(NoteToolsBadInputTest, SplitterNoteModeReleasesA7BitKeyAndDropsStatuslessBytes) {
  MIDIBoard board;
  MIDISplitter& m = board.make<MIDISplitter>();
  setAsEditor(m, 0, 2);
  // The note-on 0xBC is keyed as 60, so the plain note-off for 60 finds it and frees output 0. The
  // middle event has 0x3C as its status, with the top bit clear, and is dropped, which leaves two
  // messages.
  m.midiInput(0) = {MIDIEvent::make(0x90, 0xBC, 100, 0), MIDIEvent::make(0x3C, 60, 0, 1),
                    MIDIEvent::make(0x80, 60, 0, 2)};
  m.process();
  ASSERT_EQ(m.midiOutput(0).size(), 2u);
  EXPECT_EQ(m.midiOutput(0)[1].status, 0x80);
  EXPECT_FALSE(m.isBusy(0));
}

}  // namespace
}  // namespace korvane::testing
