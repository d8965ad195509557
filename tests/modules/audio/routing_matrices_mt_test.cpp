// Cell and option changes of the routing matrices from one thread while another processes: no
// data race, and every block is consistent (a block sees one state of the grid).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "mixers_test_support.h"
#include "modules/audio/audio_matrix.h"
#include "modules/audio/midi_matrix.h"
#include "routing_matrices_test_support.h"
#include "runtime/processing_thread.h"

namespace korvane {
namespace {

using testing::AudioBoard;
using testing::MIDIMatrixBoard;

// Sets a parameter as a GUI or OSC thread does: value, then the module's reaction.
void setMatrixParameterFromOtherThread(Zimble& m, int32_t id, double v) {
  Parameter* p = m.getParameter(id);
  m.setParameterDouble(p, v);
  m.parameterChanged(id, p);
}

// Runs changes(i) for i = 0, 1, ... on a second thread while block() runs `blocks` times on
// this one, marked as a processing thread.
template <typename Block, typename Changes>
void whileMatrixChanges(int blocks, Block block, Changes changes) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    int i = 0;
    while (!stop.load(std::memory_order_relaxed)) changes(i++);
  });
  {
    ProcessingThreadScope processing;
    for (int b = 0; b < blocks && !::testing::Test::HasFatalFailure(); ++b) block();
  }
  stop.store(true);
  writer.join();
}

TEST(RoutingMatricesThreadsTest, AudioCellsChangedWhileProcessingGiveWholeBlockSums) {
  for (bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    AudioBoard board(44100, 64);
    auto& matrix = board.add<AudioMatrix2>(8, stereo);
    const uint32_t channels = stereo ? 2 : 1;
    // Input i plays 2^i: an output's value names the set of cells that fed it.
    board.feed(matrix, board.source(8 * channels, [channels](uint32_t port, int64_t) {
      return std::ldexp(1.0, int(port / channels));
    }));
    // Fades off: a block sums whole inputs of one grid state, the same on every sample.
    whileMatrixChanges(
        300,
        [&] {
          auto out = board.render(matrix, 1);
          for (uint32_t o = 0; o < out.size(); ++o) {
            const double v = out[o][0];
            ASSERT_TRUE(v >= 0.0 && v <= 255.0 && v == std::floor(v)) << o << ": " << v;
            for (double s : out[o]) ASSERT_EQ(s, v) << "output " << o << " changed mid-block";
            if (stereo && o % 2 == 1) {
              ASSERT_EQ(v, out[o - 1][0]) << "pair " << o / 2;
            }
          }
        },
        [&](int i) { setMatrixParameterFromOtherThread(matrix, (i * 37) % 64, (i / 64) % 2); });
    // Fade windows and the mode switched too: outputs stay within the sum of all inputs.
    whileMatrixChanges(
        300,
        [&] {
          for (const auto& o : board.render(matrix, 1))
            for (double s : o) ASSERT_TRUE(s >= -1e-9 && s <= 255.0 + 1e-9) << s;
        },
        [&](int i) {
          setMatrixParameterFromOtherThread(matrix, (i * 37) % 64, (i / 64) % 2);
          if (i % 50 == 0) setMatrixParameterFromOtherThread(matrix, 64, (i / 50) % 2);
          if (i % 333 == 0) matrix.setMode(i % 666 ? kModeProcessing : kModeMute, false);
        });
    // Settled: exactly the cells set last.
    matrix.setMode(kModeProcessing, false);
    setMatrixParameterFromOtherThread(matrix, 64, 0.0);
    for (int32_t c = 0; c < 64; ++c) setMatrixParameterFromOtherThread(matrix, c, c % 9 == 0);
    auto out = board.render(matrix, 12);
    for (uint32_t o = 0; o < 8; ++o) {
      double expected = 0.0;
      for (uint32_t i = 0; i < 8; ++i) expected += (i * 8 + o) % 9 == 0 ? std::ldexp(1.0, i) : 0;
      EXPECT_EQ(out[o * channels].back(), expected) << o;
    }
  }
}

TEST(RoutingMatricesThreadsTest, MidiCellsAndOptionsChangedWhileProcessingCloseWhatTheyForward) {
  MIDIMatrixBoard board(16);
  auto& m = board.matrix<MIDIMatrix2>(16);
  setMatrixParameterFromOtherThread(m, 256, 1.0);
  int note = 0;
  whileMatrixChanges(
      600,
      [&] {
        for (uint32_t i = 0; i < 4; ++i) {
          board.play(i, 0x90, uint8_t(note % 128), 100);
          board.play(i, 0xB0, 64, note % 3 ? 127 : 0);
          board.play(i, 0x80, uint8_t((note + 64) % 128), 0);
        }
        ++note;
        // Every event out is one of those played or a closing event.
        for (const auto& out : board.block(m)) {
          for (const MIDIEvent& e : out) {
            const bool played = e.offset == 5 && (e.status == 0x90 || e.status == 0xB0 ||
                                                  e.status == 0x80);
            const bool closing = e.offset == 0 && e.data2 == 0 &&
                                 (e.status == 0x90 || (e.status == 0xB0 && e.data1 == 64));
            ASSERT_TRUE(played || closing) << int(e.status) << " " << int(e.data1);
          }
        }
        m.onNonGuiIdle();
      },
      [&](int i) {
        setMatrixParameterFromOtherThread(m, m.cellId(i % 4, (i / 4) % 16), (i / 64) % 2);
        if (i % 97 == 0) setMatrixParameterFromOtherThread(m, 256, (i / 97) % 3 != 0);
        if (i % 89 == 0) setMatrixParameterFromOtherThread(m, 257, (i / 89) % 2);
      });
  // Closing on, every cell off: the next block closes every note still held.
  setMatrixParameterFromOtherThread(m, 256, 1.0);
  for (int32_t c = 0; c < 256; ++c) setMatrixParameterFromOtherThread(m, c, 0.0);
  board.block(m);
  for (uint32_t i = 0; i < 16; ++i)
    for (uint32_t k = 0; k < 16; ++k) EXPECT_TRUE(m.heldNotes(i, k).empty()) << i << " " << k;
  EXPECT_EQ(m.noteOwners()->untracked(), 0u);
}

}  // namespace
}  // namespace korvane
