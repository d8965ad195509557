#pragma once
// Two note tools with one MIDI input and one MIDI output.
//
// MIDINoteLatch turns every key press into a toggle: the first press of a note starts it, the
// next press of that note stops it (a note-on with velocity 0 on the pressing channel). Key
// releases and every other message are dropped; an All Notes Off controller (control change 123,
// any channel) releases every latched note in ascending order and is not passed on.
//
// MIDINoteShuffler gives every note-on a random note from the bottom limit up to one below the
// top limit, and sends the release of that key to the same note. A release of a key that was
// never shuffled leaves with its own note number. The draws come from the module's own 15-bit
// generator (runtime/random.h): processing takes no lock for them, and a seed makes them
// repeatable.
//
// Threads: the tables belong to processing. The shuffler's limits are written by
// parameterChanged on the thread of the change as one atomic word, so a draw never pairs a new
// bottom with an old span.

#include <array>
#include <atomic>
#include <cstdint>

#include "model/zimble.h"
#include "runtime/random.h"

namespace korvane {

class MIDINoteLatch : public Zimble {
 public:
  MIDINoteLatch();
  void initialize() override;
  void process() override;

  bool isLatched(int32_t note) const { return latched_[size_t(note & 0x7F)] != 0; }

 private:
  std::array<int32_t, 128> latched_{};
  std::array<int32_t, 128> channel_{};
};

class MIDINoteShuffler : public Zimble {
 public:
  static constexpr int32_t kLowestId = 0;
  static constexpr int32_t kHighestId = 1;
  // The assignment of a key for which nothing has been sent yet.
  static constexpr uint8_t kUnassigned = 255;

  MIDINoteShuffler();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;

  // Restarts the draws from a seed (before processing, or from the processing thread).
  void seedShuffle(uint32_t seed) { random_.seed(seed); }
  int32_t bottomNote() const { return int32_t(limits_.load(std::memory_order_relaxed) >> 8); }
  int32_t span() const { return int32_t(limits_.load(std::memory_order_relaxed) & 0xFF); }

 private:
  // Bottom note in bits 8..15, span in bits 0..7.
  std::atomic<uint32_t> limits_{127};
  Random15 random_;
  std::array<uint8_t, 128> assignment_;
};

}  // namespace korvane
