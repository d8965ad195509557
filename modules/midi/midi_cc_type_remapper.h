#pragma once
// The CC Type Remapper: converts control changes between absolute 7-bit values and three
// relative encodings of endless encoders. One absolute position, "Current Value", follows every
// incoming control change (all controllers and channels share it); setting that parameter sends
// the move in the output encoding on the channel and controller of the last control change.
//
// A relative output carries steps of 1 to 63; a larger step goes out as several messages at the
// same offset (63 at a time), and a step of 0 as the encoding's "no move" value, so every byte
// out is a valid data byte that reads back as the move it stands for. Only control changes pass.
//
// Threads: the encodings are relaxed atomics set by parameter reactions; a new "Current Value"
// is a request that processing takes at its next block start, so the position and the value it
// moved from belong to the processing thread alone.

#include <atomic>
#include <cstdint>

#include "modules/midi/midi_remappers.h"

namespace korvane {

enum CCEncoding : int32_t {
  kCCEncodingAbsolute = 0,
  kCCEncodingTwosComplement = 1,
  kCCEncodingBinaryOffset = 2,
  kCCEncodingMSB = 3,
};

// A move read from one incoming value in an encoding: up or down by step.
struct CCMove {
  bool up = false;
  int32_t step = 0;
};

// The move a relative value stands for (encodings 1 to 3).
CCMove decodeRelativeCC(int32_t encoding, uint8_t value);
// The byte of one relative step of 0 to 63 (encodings 1 to 3); 0 gives the "no move" value.
uint8_t encodeRelativeCC(int32_t encoding, bool up, int32_t step);

class MIDICCTypeRemapper : public MIDIRemapZimble {
 public:
  static constexpr int32_t kFromId = 0;
  static constexpr int32_t kToId = 1;
  static constexpr int32_t kCurrentValueId = 2;

  MIDICCTypeRemapper();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  // The position (processing thread; tests read it between blocks).
  int32_t currentValue() const { return current_; }

 private:
  void takeRequest();
  // Appends copies of model with byte 2 carrying the move in the output encoding: one message,
  // or several at the same offset for a step above 63.
  void emitMove(const MIDIEvent& model, bool up, int32_t step);
  void publishCurrentValue();

  std::atomic<int32_t> from_{0};
  std::atomic<int32_t> to_{0};
  // A "Current Value" set by a parameter change: requested_ holds it, the bits of request_ say
  // that it is to be taken (kLoad) and whether it is to be sent (kResend).
  enum : uint8_t { kNoRequest = 0, kLoad = 1, kResend = 2 };
  std::atomic<int32_t> requested_{0};
  std::atomic<uint8_t> request_{kNoRequest};
  int32_t current_ = 0;
  int32_t previous_ = 0;
  bool hasTemplate_ = false;
  MIDIEvent template_{};
  Parameter* currentParameter_ = nullptr;
};

}  // namespace korvane
