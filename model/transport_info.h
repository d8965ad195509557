#pragma once
// The transport record that sync sources hand to the modules following them.
//
// Self-contained (its log lines go through runtime/log.h's functions only), so the device
// library builds the same file and both sides of the bridge share one layout and one check.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korvane {

// The 128-byte transport record. Its layout is part of the protocol of the
// bridge to the device library, which carries it byte for byte: little
// endian, IEEE 754 doubles, no padding. Fields 0..80 follow the usual plug-in
// time-information order.
struct TransportInfo {
  double samplePos;            // 0: sample position of the block start
  double sampleRate;           // 8
  double systemTimeNs;         // 16: system time in nanoseconds
  double ppqPos;               // 24: position in quarter notes
  double tempo;                // 32: beats per minute
  double barStartPpq;          // 40: ppq of the current bar start
  double loopStartPpq;         // 48
  double loopEndPpq;           // 56
  int32_t timeSigNumerator;    // 64
  int32_t timeSigDenominator;  // 68
  int32_t samplesToNextClock;  // 72: samples to the next MIDI clock
  int32_t smpteOffset;         // 76
  int32_t smpteFrameRate;      // 80
  uint8_t playing;             // 84
  uint8_t reserved85;          // 85
  uint8_t looping;             // 86
  uint8_t transportChanged;    // 87
  uint8_t barInBlock;          // 88: a bar starts inside this block
  uint8_t loopWrapInBlock;     // 89: the loop wraps inside this block
  uint16_t blockSize;          // 90
  int32_t samplesToNextBar;    // 92
  double barLength;            // 96: bar length in quarter notes
  double ppqPerBlock;          // 104
  double lastLoggedPpq;        // 112: ppq of the last logged record
  uint8_t reserved120[8];      // 120

  // Reason codes of validate (2 and 4 are not used).
  enum Reason : int {
    kValid = 0,
    kBadSampleRate = 1,
    kBadTempo = 3,
    kBadNumerator = 5,
    kBadDenominator = 6,
    kBarStartAfterPosition = 7,
    kPositionAfterBarEnd = 8,
    kBadLoopEnd = 9,
    kBadLoopStart = 10,
  };

  static constexpr int32_t kNoBarAhead = 9999999;

  TransportInfo() { reset(); }

  // Defaults: 120 bpm, 4/4, stopped, no bar ahead, nothing logged yet.
  void reset();

  // Stores the sample rate, the block size and the bar length and derives
  // samples-to-next-bar, ppq-per-block and the in-block flags. A playing
  // record with an impossible field is logged (error line with its reason
  // code, prefixed by the source's name) and reset; gives the reason code.
  // Runs on the cycle's thread; it writes a log line only on such a failure.
  int validate(uint32_t blockSize, double sampleRate, const char* prefix);

  // One log line describing the record: an error line for a non-zero code,
  // else an information line. Remembers the position for the next " D:".
  void log(int code, const char* prefix);
};

static_assert(sizeof(TransportInfo) == 128);
static_assert(std::is_standard_layout_v<TransportInfo>);
static_assert(std::is_trivially_copyable_v<TransportInfo>);
static_assert(offsetof(TransportInfo, samplePos) == 0);
static_assert(offsetof(TransportInfo, sampleRate) == 8);
static_assert(offsetof(TransportInfo, systemTimeNs) == 16);
static_assert(offsetof(TransportInfo, ppqPos) == 24);
static_assert(offsetof(TransportInfo, tempo) == 32);
static_assert(offsetof(TransportInfo, barStartPpq) == 40);
static_assert(offsetof(TransportInfo, loopStartPpq) == 48);
static_assert(offsetof(TransportInfo, loopEndPpq) == 56);
static_assert(offsetof(TransportInfo, timeSigNumerator) == 64);
static_assert(offsetof(TransportInfo, timeSigDenominator) == 68);
static_assert(offsetof(TransportInfo, samplesToNextClock) == 72);
static_assert(offsetof(TransportInfo, smpteOffset) == 76);
static_assert(offsetof(TransportInfo, smpteFrameRate) == 80);
static_assert(offsetof(TransportInfo, playing) == 84);
static_assert(offsetof(TransportInfo, reserved85) == 85);
static_assert(offsetof(TransportInfo, looping) == 86);
static_assert(offsetof(TransportInfo, transportChanged) == 87);
static_assert(offsetof(TransportInfo, barInBlock) == 88);
static_assert(offsetof(TransportInfo, loopWrapInBlock) == 89);
static_assert(offsetof(TransportInfo, blockSize) == 90);
static_assert(offsetof(TransportInfo, samplesToNextBar) == 92);
static_assert(offsetof(TransportInfo, barLength) == 96);
static_assert(offsetof(TransportInfo, ppqPerBlock) == 104);
static_assert(offsetof(TransportInfo, lastLoggedPpq) == 112);
static_assert(offsetof(TransportInfo, reserved120) == 120);

}  // namespace korvane
