// The Vandrio Sampler's file hand-over under threads: the keys' files are chosen from another
// thread (which also unloads and reloads a file whenever no key holds it) while the render plays
// every key in every block and the idle tick tries to commit the same choices. No voice reads a
// file it no longer holds, and every use is given back exactly once (the counts end at 0).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "runtime/processing_thread.h"
#include "tests/modules/envelopes/vandrio_sampler_test_support.h"

namespace korvane::testing {
namespace {

// Note-ons for all twelve keys at the start of every 16th block (of every block once `always` is
// set), so that voices play on across blocks while their choices change; half of the notes end
// at sample 32 of their block.
class KeysEverySixteenBlocks : public Zimble {
 public:
  KeysEverySixteenBlocks() {
    setPortCounts(PortKind::Sample, 0, 1);
    setPortCounts(PortKind::MIDI, 0, 1);
  }
  void process() override {
    if (blocks_++ % 16 != 0 && !always) return;
    std::vector<MIDIEvent>& out = midiOutput(0);
    for (uint8_t k = 0; k < 12; ++k) out.push_back(MIDIEvent::make(0x90, uint8_t(48 + k), 127, 0));
    for (uint8_t k = 0; k < 12; k += 2)
      out.push_back(MIDIEvent::make(0x80, uint8_t(48 + k), 0, 32));
  }
  bool always = false;

 private:
  int64_t blocks_ = 0;
};

class SamplerThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    useTemporarySettings();
    REQUIRE_TOOL("sox");
  }
  // The path of a file of `frames` frames, every one `value`.
  std::string makeFile(const std::string& name, size_t frames, float value) {
    return files.make(name, 44100, monoFrames(frames, [=](size_t) { return value; }),
                      "-e floating-point -b 32");
  }
  static int useCount(const std::string& path) { return MediaPool::instance()->useCount(path); }
  SoxPoolFiles files;
};

TEST_F(SamplerThreads, ChoicesFromAnotherThreadWhileRenderingAndIdling) {
  // Constant files of different lengths: a voice that read a file it no longer holds would read
  // past the shorter one, or freed memory once a (the longer) left the pool (a fault under
  // AddressSanitizer).
  const std::string pathA = makeFile("a.wav", 5000, 0.25f), pathB = makeFile("b.wav", 50, 0.5f);
  MediaPool* pool = MediaPool::instance();
  const std::string b = files.load(pathB);
  ASSERT_EQ(pool->load(pathA), MediaPool::kLoaded);
  {
    SamplerRig rig;
    ASSERT_NE(rig.sampler, nullptr);
    CheapoSampler& s = *rig.sampler;
    KeysEverySixteenBlocks& notes = rig.board.add<KeysEverySixteenBlocks>();
    Board::connect(notes, 1, s, 0);
    std::atomic<bool> stop{false};
    std::atomic<bool> wrong{false};
    std::thread audio([&] {
      ProcessingThreadScope processing;
      while (!stop.load()) {
        rig.board.cycle(s);
        for (uint32_t k = 0; k < 12; ++k)
          for (uint32_t n = 0; n < 64; ++n) {
            const double v = s.sampleOutput(k)[n];
            if (v != 0.0 && v != 0.25 && v != 0.5) wrong = true;
          }
      }
    });
    std::thread idle([&] {
      while (!stop.load()) rig.board.context.tickIdle();
    });
    int reloads = 0;
    for (int i = 0; i < 6000; ++i) {
      const std::string a = pool->nameForPath(pathA);  // empty while a is unloaded
      const std::string names[] = {a.empty() ? b : a, b, "        None"};
      rig.choose(i % 12, names[(i / 12) % 3]);
      // While the keys are being given "None", a leaves the pool once no key holds it, and
      // comes back.
      if ((i / 12) % 3 == 2) {
        bool unloaded = pool->unload(pathA);
        // Until a first leaves, the phase's last key waits a little for it: on a loaded
        // machine the audio and idle threads may not have run at all during the phase.
        for (int w = 0; !unloaded && reloads == 0 && i % 12 == 11 && w < 100; ++w) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          unloaded = pool->unload(pathA);
        }
        if (unloaded) {
          ASSERT_EQ(pool->load(pathA), MediaPool::kLoaded);
          ++reloads;
        }
      }
    }
    for (int32_t k = 0; k < 12; ++k) rig.choose(k, b);
    stop = true;
    audio.join();
    idle.join();
    EXPECT_FALSE(wrong.load());
    notes.always = true;
    rig.board.cycle(s);
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(s.sampleOutput(k)[10], 0.5) << "key " << k;
    EXPECT_EQ(useCount(pathA), 0);
    EXPECT_EQ(useCount(pathB), 12);
    EXPECT_GT(reloads, 0) << "a was never free to leave the pool";
  }
  EXPECT_EQ(useCount(pathB), 0);
  pool->unload(pathA);
}

// A note-on of key 0 at the start of each block that follows a call of arm().
class KeyZeroWhenArmed : public Zimble {
 public:
  KeyZeroWhenArmed() {
    setPortCounts(PortKind::Sample, 0, 1);
    setPortCounts(PortKind::MIDI, 0, 1);
  }
  void arm() { armed_ = true; }
  void process() override {
    if (armed_) midiOutput(0).push_back(MIDIEvent::make(0x90, 48, 127, 0));
    armed_ = false;
  }

 private:
  bool armed_ = false;
};

// Key 0's file is chosen anew for every note while the idle tick and the blocks race to commit
// it. A note-on whose block starts while the idle tick holds the key is kept for a later block:
// it sounds at the latest in the first block after the idle tick has let go (two whole ticks
// later). Before, such a note was dropped and never sounded.
TEST_F(SamplerThreads, NoteOnsAreKeptWhileTheIdleTickCommitsTheirKeysFile) {
  const std::string pathA = makeFile("short_a.wav", 100, 0.25f);
  const std::string pathB = makeFile("short_b.wav", 100, 0.25f);
  const std::string a = files.load(pathA), b = files.load(pathB);
  SamplerRig rig;
  ASSERT_NE(rig.sampler, nullptr);
  CheapoSampler& s = *rig.sampler;
  KeyZeroWhenArmed& notes = rig.board.add<KeyZeroWhenArmed>();
  Board::connect(notes, 1, s, 0);
  rig.choose(0, a);
  rig.board.context.tickIdle();
  std::atomic<bool> stop{false};
  std::atomic<int> lost{0}, kept{0}, notesPlayed{0};
  std::atomic<uint64_t> ticks{0};
  auto sounded = [&] {
    for (uint32_t n = 0; n < 64; ++n)
      if (s.sampleOutput(0)[n] != 0.0) return true;
    return false;
  };
  std::thread audio([&] {
    ProcessingThreadScope processing;
    for (int note = 0; note < 20000; ++note) {
      rig.board.cycle(s);  // the last note's tail ends (the file is under two blocks)
      rig.board.cycle(s);
      notes.arm();
      rig.board.cycle(s);
      bool heard = sounded();
      if (!heard) {
        kept.fetch_add(1);
        const uint64_t since = ticks.load();
        while (!heard && ticks.load() < since + 2) {
          rig.board.cycle(s);
          heard = sounded();
        }
        if (!heard) {
          rig.board.cycle(s);
          heard = sounded();
        }
      }
      if (!heard) lost.fetch_add(1);
      notesPlayed.fetch_add(1);
    }
    stop = true;
  });
  std::thread idle([&] {
    while (!stop.load()) {
      rig.board.context.tickIdle();
      ticks.fetch_add(1);
    }
  });
  for (int i = 0; !stop.load(); ++i) {
    rig.choose(0, i % 2 == 0 ? b : a);
    const int seen = notesPlayed.load();
    while (!stop.load() && notesPlayed.load() == seen) std::this_thread::yield();
  }
  audio.join();
  idle.join();
  EXPECT_EQ(lost.load(), 0) << "notes lost while the idle tick held their key (" << kept.load()
                            << " notes found it held)";
}

}  // namespace
}  // namespace korvane::testing
