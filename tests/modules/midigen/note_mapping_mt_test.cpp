// Parameters of the note filters, remappers and shuffler changed from an editing thread while a
// processing thread runs blocks: every event that leaves keeps the event rule, whatever change
// lands between or inside blocks (the shuffler never pairs a new bottom note with an old span).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/modules/midigen/note_mapping_test_support.h"

namespace korvane {
namespace {

using testing::noteEvent;
using testing::NoteMappingRig;

constexpr int kConcurrentBlocks = 3000;

// Notes pressed and released across the range and channels, with a controller among them.
std::vector<MIDIEvent> concurrentStream(int block) {
  std::vector<MIDIEvent> in;
  for (int i = 0; i < 8; ++i) {
    const uint8_t note = uint8_t((block * 37 + i * 19) % 128);
    const uint8_t channel = uint8_t((block + i) % 16);
    const bool on = (block + i) % 3 != 0;
    in.push_back(noteEvent(uint8_t((on ? 0x90 : 0x80) | channel), note,
                           uint8_t(on ? 1 + (i * 31) % 127 : 0), i * 7));
  }
  in.push_back(noteEvent(0xB0, 123, 0, 60));
  return in;
}

struct ConcurrentCase {
  const char* typeId;
  // One edit, the n-th of the editing thread.
  std::function<void(NoteMappingRig&, int)> edit;
};

TEST(NoteMappingConcurrencyTest, EditsWhileProcessingKeepEveryEventValid) {
  const std::vector<ConcurrentCase> cases = {
      {"com.korvane.MidiNoteShuffler",
       [](NoteMappingRig& rig, int n) {
         // Wide and narrow ranges at the top: a torn pair would reach above 127.
         rig.set(0, n % 2 == 0 ? 0 : 120);
         rig.set(1, n % 2 == 0 ? 127 : 127 - n % 5);
       }},
      {"com.korvane.MIDINoteDynamicFilter", [](NoteMappingRig& rig, int n) { rig.set(0, n % 4); }},
      {"com.korvane.MIDINoteFilterRange",
       [](NoteMappingRig& rig, int n) {
         rig.set(0, (n * 13) % 128);
         rig.set(1, (n * 29) % 128);
         rig.set(2, n % 2);
       }},
      {"com.korvane.MIDINoteRemapperMulti",
       [](NoteMappingRig& rig, int n) {
         rig.set(128, 1);
         rig.set((n * 7) % 128, (n * 11) % 128);
       }},
      {"com.korvane.MIDINoteOffVelocityRemapper",
       [](NoteMappingRig& rig, int n) { rig.set(n % 128, (n * 5) % 128); }},
  };
  for (const ConcurrentCase& c : cases) {
    SCOPED_TRACE(c.typeId);
    NoteMappingRig rig(c.typeId);
    ASSERT_TRUE(rig.ready());
    std::atomic<bool> done{false};
    std::thread editor([&] {
      for (int n = 0; !done.load(std::memory_order_acquire); ++n) c.edit(rig, n);
    });
    size_t events = 0;
    for (int b = 0; b < kConcurrentBlocks; ++b) {
      // The rig checks every output event against the event rule.
      for (const std::vector<MIDIEvent>& out : rig.block(concurrentStream(b))) events += out.size();
    }
    done.store(true, std::memory_order_release);
    editor.join();
    EXPECT_GT(events, 0u);
  }
}

}  // namespace
}  // namespace korvane
