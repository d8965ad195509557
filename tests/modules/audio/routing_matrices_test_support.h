#pragma once
// The MIDI matrices' test board, shared by the matrix tests and their threaded test.

#include <utility>
#include <vector>

#include "mixers_test_support.h"
#include "modules/audio/routing_matrix.h"

namespace korvane::testing {

// A board with a MIDI source of N outputs whose script plays events per block, and the
// matrix's outputs read after each block.
class MIDIMatrixBoard {
 public:
  explicit MIDIMatrixBoard(uint32_t inputs) : board_(44100, 64) {
    TestModule::Ports ports;
    ports.midiOut = inputs;
    source_ = &board_.add<TestModule>(ports);
    source_->body = [this](TestModule& m) {
      for (const auto& [input, event] : pending_) m.midiOutput(input).push_back(event);
      pending_.clear();
    };
  }
  template <class M, class... Args>
  M& matrix(Args&&... args) {
    M& m = board_.add<M>(std::forward<Args>(args)...);
    const uint32_t n = m.matrixSize();
    for (uint32_t i = 0; i < n; ++i) AudioBoard::connect(*source_, int(i), m, i);
    return m;
  }
  void play(uint32_t input, uint8_t status, uint8_t d1, uint8_t d2, int32_t offset = 5) {
    pending_.push_back({input, MIDIEvent::make(status, d1, d2, offset)});
  }
  // One block; the events of every output.
  std::vector<std::vector<MIDIEvent>> block(Matrix2& m) {
    std::vector<std::vector<MIDIEvent>> out(m.matrixSize());
    for (uint32_t k = 0; k < m.matrixSize(); ++k) {
      m.pull(&m.getPorts(kSideOutput)[k], stamp_, nullptr, &out[k], nullptr, nullptr);
    }
    stamp_ += 64;
    return out;
  }
  AudioBoard& board() { return board_; }

 private:
  AudioBoard board_;
  TestModule* source_ = nullptr;
  std::vector<std::pair<uint32_t, MIDIEvent>> pending_;
  int64_t stamp_ = 0;
};

inline bool isEvent(const MIDIEvent& e, uint8_t status, uint8_t d1, uint8_t d2, int32_t offset) {
  return e.status == status && e.data1 == d1 && e.data2 == d2 && e.offset == offset;
}

}  // namespace korvane::testing
