// The note tools with their parameters changed on another thread while a processing thread
// runs blocks: every event keeps the event rule, and the transposer still ends every note it
// sent with a note-off of the same shifted note and detune.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "modules/midigen/midigen_note_transposers.h"
#include "modules/midigen/midigen_program_change.h"
#include "modules/midigen/midigen_splitter.h"
#include "modules/midigen/midigen_velocity_scaler.h"
#include "tests/modules/midigen/note_tools_test_support.h"

namespace korvane::testing {
namespace {

// Changes a note tool's parameters from the test's thread while a second thread runs the board
// through a fixed number of blocks. A generated script supplies notes whose ends fall in the block
// after their start, so amounts can change in between. The helper runWhileChanging starts the
// processing thread, sweeps the settings until it reports the end, and joins it; results are read
// only after that.
constexpr int kBlocks = 400;
constexpr uint32_t kBlock = 16;

// Per block: two note-ons, a controller, a program change and, a block later, the note-offs.
std::vector<Timed> stream() {
  std::vector<Timed> script;
  for (int b = 0; b < kBlocks; ++b) {
    const int64_t at = int64_t(b) * kBlock;
    // Notes run 30, 35 and so on to 85 and repeat after 12 blocks, so neighbouring blocks never
    // use the same number.
    const uint8_t n = uint8_t(30 + (b * 5) % 60);
    const float detune = float((b % 3) * 25);
    // The velocity stays in 1 to 127, because a note-on with velocity 0 would count as a note-off.
    script.push_back(timed(at + 1, 0x90, n, uint8_t(1 + b % 127), detune));
    script.push_back(timed(at + 2, 0x91, uint8_t(n + 1), 90));
    script.push_back(timed(at + 3, 0xB0, 64, uint8_t((b % 2) * 127)));
    script.push_back(timed(at + 4, 0xC0, uint8_t(b % 20), 0));
    if (b > 0) {
      // Repeats the formulas of the block before, so note and detune match that note-on: in block
      // 1 the note 30 that began at sample 1 ends at 16 + 8 = 24.
      const uint8_t prev = uint8_t(30 + ((b - 1) * 5) % 60);
      script.push_back(timed(at + 8, 0x80, prev, 0, float(((b - 1) % 3) * 25)));
      // Ends the second channel's note in the other form, a note-on with velocity 0.
      script.push_back(timed(at + 9, 0x91, uint8_t(prev + 1), 0));
    }
  }
  // The last block's notes end in an extra block: 400 * 16 = 6400, so their ends lie at 6401 and
  // 6402, inside the 402 blocks that are run.
  const int64_t end = int64_t(kBlocks) * kBlock;
  const uint8_t last = uint8_t(30 + ((kBlocks - 1) * 5) % 60);
  script.push_back(timed(end + 1, 0x80, last, 0, float(((kBlocks - 1) % 3) * 25)));
  script.push_back(timed(end + 2, 0x91, uint8_t(last + 1), 0));
  return script;
}

// Runs the stream on a processing thread while change(step) runs on this one.
template <class Change>
void runWhileChanging(NoteToolBoard& board, Change&& change) {
  if (!board.feed->script.empty()) board.play(stream());
  std::atomic<bool> done{false};
  std::thread processing([&] {
    board.run(size_t(kBlocks) + 2);
    done.store(true);
  });
  // The number of steps depends on how the threads are scheduled, so change must work from any
  // step count.
  for (int step = 0; !done.load(); ++step) {
    change(step);
    std::this_thread::yield();
  }
  // The thread uses this function's locals by reference, so it has to finish before they go away.
  // After the join the caller reads the board with no other thread running.
  processing.join();
}

TEST(NoteToolsThreadedTest, TransposerEndsEveryNoteItSentWhileAmountsChange) {
  NoteToolBoard board(kBlock);
  MIDITranspose& m = board.make<MIDITranspose>();
  runWhileChanging(board, [&](int step) {
    // The cycle lengths 25, 101, 2 and 61 share no factor, so the four amounts keep meeting in new
    // combinations.
    setAsEditor(m, 0, double(step % 25 - 12));
    setAsEditor(m, 1, double(step % 101 - 50));
    setAsEditor(m, 2, double(step % 2));
    setAsEditor(m, 3, double(step % 61 - 30));
  });
  std::map<std::pair<int, float>, int> sounding;
  for (const Timed& t : board.midi()) {
    const int type = t.event.status & 0xF0;
    if (type != 0x80 && type != 0x90) continue;
    const bool on = type == 0x90 && t.event.data2 != 0;
    // Counts by the note and detune that were sent: a sum above 0 is a note left hanging, one
    // below 0 a note-off without its note-on.
    sounding[{t.event.data1, t.event.tag}] += on ? 1 : -1;
  }
  for (const auto& [key, count] : sounding)
    EXPECT_EQ(count, 0) << "note " << key.first << " detune " << key.second;
  EXPECT_EQ(m.soundingCount(), 0u);
  EXPECT_EQ(m.suppressedCount(), 0u);
}

TEST(NoteToolsThreadedTest, SplitterScalerAndCreatorKeepTheEventRuleWhileSettingsChange) {
  {
    NoteToolBoard board(kBlock);
    MIDISplitter& m = board.make<MIDISplitter>();
    runWhileChanging(board, [&](int step) {
      setAsEditor(m, 0, double(step % 3));
      setAsEditor(m, 1, double(step % 2));
      // Halving the step makes this switch change at half the rate of the one above, so four steps
      // pass through all four pairs of settings.
      setAsEditor(m, 2, double((step / 2) % 2));
    });
  }
  {
    NoteToolBoard board(kBlock);
    MIDIVelocityScaler& m = board.make<MIDIVelocityScaler>();
    runWhileChanging(board, [&](int step) {
      setAsEditor(m, 0, double(step % 128));
      // 7 and 128 share no factor, so this bound also visits every value from 0 to 127, in a
      // different order from the first.
      setAsEditor(m, 1, double((step * 7) % 128));
      setAsEditor(m, 2, double(step % 5) * 0.5);
    });
  }
  {
    NoteToolBoard board(kBlock);
    MIDIProgramChangeCreator& m = board.make<MIDIProgramChangeCreator>(0);
    // Two values outside 0 to 127 and one with a fraction, so limiting and truncation are both at
    // work while the switch changes.
    board.values->columns[0] = {300.0, -2.0, 64.5};
    runWhileChanging(board, [&](int step) { setAsEditor(m, 0, double(step % 2)); });
  }
}

}  // namespace
}  // namespace korvane::testing
