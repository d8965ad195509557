#pragma once

// The one rule for events that modules emit: every event has a sample offset inside the block,
// [0, blockSize - 1], and MIDI events carry valid bytes (a status byte has its top bit set, data
// bytes are 0..127). Producers enforce it where they make events (clampOffset, dataByte,
// makeMIDI); readers that index buffers or tables by an offset or a byte check it again
// (eventOffsetIndex, isValidMIDI) so a stray event can never reach outside a buffer.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/records.h"

namespace korvane {

// Clamps a sample offset into [0, blockSize - 1]; a block size of 0 or less gives 0.
constexpr int32_t clampOffset(int64_t offset, int64_t blockSize) {
  if (offset <= 0 || blockSize <= 1) return 0;
  return offset >= blockSize ? static_cast<int32_t>(blockSize - 1) : static_cast<int32_t>(offset);
}

// True when the offset lies inside a block of blockSize samples.
constexpr bool isValidOffset(int64_t offset, int64_t blockSize) {
  return offset >= 0 && offset < blockSize;
}

// A data byte from any integer: clamped into 0..127 (not wrapped, so 200 stays at the top).
constexpr uint8_t dataByte(int64_t value) {
  return value <= 0 ? uint8_t{0} : value >= 127 ? uint8_t{127} : static_cast<uint8_t>(value);
}

// A data byte from a double value, rounded to the nearest integer then clamped into 0..127.
// NaN gives 0.
constexpr uint8_t dataByteRounded(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 127.0) return 127;
  return static_cast<uint8_t>(static_cast<int>(value + 0.5));
}

// The low seven bits of a byte: the index to use for 128-entry tables indexed by a data byte.
constexpr uint8_t dataIndex(uint8_t byte) { return static_cast<uint8_t>(byte & 0x7F); }

// True for a data byte (top bit clear).
constexpr bool isDataByte(uint8_t byte) { return (byte & 0x80) == 0; }

// True for a status byte (top bit set).
constexpr bool isStatusByte(uint8_t byte) { return (byte & 0x80) != 0; }

// True for channel messages (0x80..0xEF); system messages (0xF0..0xFF) carry no channel and are
// never rewritten by channel remapping.
constexpr bool isChannelStatus(uint8_t status) { return status >= 0x80 && status < 0xF0; }

// A channel message status from a type nibble (0x8..0xE, or a full status byte whose low nibble
// is ignored) and a channel 0..15 (masked).
constexpr uint8_t channelStatus(uint8_t type, int channel) {
  const uint8_t high =
      type >= 0x80 ? static_cast<uint8_t>(type & 0xF0) : static_cast<uint8_t>((type & 0x0F) << 4);
  return static_cast<uint8_t>(high | (static_cast<uint8_t>(channel) & 0x0F));
}

// The number of data bytes a status byte takes: 2 for note off/on, poly aftertouch, control
// change, pitch bend and song position; 1 for program change, channel pressure, time code and
// song select; 0 otherwise (system exclusive is variable and handled apart).
constexpr int dataByteCount(uint8_t status) {
  switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
      return 2;
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      break;
  }
  switch (status) {
    case 0xF2:
      return 2;
    case 0xF1:
    case 0xF3:
      return 1;
    default:
      return 0;
  }
}

// True when the event's status byte has its top bit set and its first two data bytes are data
// bytes. data3 is left to the message kinds that use it.
constexpr bool isValidMIDI(const MIDIEvent& e) {
  return isStatusByte(e.status) && isDataByte(e.data1) && isDataByte(e.data2);
}

// True when the event keeps the whole rule inside a block of blockSize samples.
constexpr bool keepsEventRule(const MIDIEvent& e, int64_t blockSize) {
  return isValidMIDI(e) && isValidOffset(e.offset, blockSize);
}
constexpr bool keepsEventRule(const DiscreteEvent& e, int64_t blockSize) {
  return isValidOffset(e.offset, blockSize);
}

// Makes a MIDI event that keeps the rule: the status gets its top bit, the data bytes are
// clamped into 0..127 and the offset into the block.
inline MIDIEvent makeMIDI(uint8_t status, int64_t data1, int64_t data2, int64_t offset,
                          int64_t blockSize) {
  return MIDIEvent::make(static_cast<uint8_t>(status | 0x80), dataByte(data1), dataByte(data2),
                         clampOffset(offset, blockSize));
}

// Makes a real-valued discrete event with its offset clamped into the block.
inline DiscreteEvent makeDiscrete(int64_t offset, double value, int64_t blockSize) {
  return DiscreteEvent::makeReal(clampOffset(offset, blockSize), value);
}

// The offset of an event as an index into a buffer of blockSize samples (clamped).
constexpr int32_t eventOffsetIndex(int32_t offset, int64_t blockSize) {
  return clampOffset(offset, blockSize);
}

// Brings one MIDI event back under the rule in place: offset clamped, data bytes masked to seven
// bits. Returns false when the status byte is not a status byte (the caller drops the event).
inline bool repairMIDI(MIDIEvent& e, int64_t blockSize) {
  e.offset = clampOffset(e.offset, blockSize);
  e.data1 = dataIndex(e.data1);
  e.data2 = dataIndex(e.data2);
  return isStatusByte(e.status);
}

namespace detail {

// Merges the sorted ranges [first, middle) and [middle, last) in place, stably, by rotations:
// no buffer, so nothing is allocated (O(n log n) moves; used only for large blocks).
template <class T, class Less>
void mergeWithoutBuffer(T* first, T* middle, T* last, Less& less) {
  if (first == middle || middle == last) return;
  if (last - first == 2) {
    if (less(*middle, *first)) std::iter_swap(first, middle);
    return;
  }
  T* cut1;
  T* cut2;
  if (middle - first > last - middle) {
    cut1 = first + (middle - first) / 2;
    cut2 = std::lower_bound(middle, last, *cut1, less);
  } else {
    cut2 = middle + (last - middle) / 2;
    cut1 = std::upper_bound(first, middle, *cut2, less);
  }
  T* newMiddle = std::rotate(cut1, middle, cut2);
  mergeWithoutBuffer(first, cut1, newMiddle, less);
  mergeWithoutBuffer(newMiddle, cut2, last, less);
}

}  // namespace detail

// Stable sort that never allocates (processing threads sort events every block): insertion sort
// of runs of 32, then the runs merged in place. A sorted vector costs one pass.
template <class T, class Less>
void stableSortInPlace(std::vector<T>& v, Less less) {
  const size_t n = v.size();
  if (n < 2) return;
  T* base = v.data();
  bool sorted = true;
  for (size_t i = 1; i < n && sorted; ++i) sorted = !less(base[i], base[i - 1]);
  if (sorted) return;
  constexpr size_t kRun = 32;
  for (size_t start = 0; start < n; start += kRun) {
    const size_t end = std::min(n, start + kRun);
    for (size_t i = start + 1; i < end; ++i) {
      if (!less(base[i], base[i - 1])) continue;
      T item = base[i];
      size_t j = i;
      while (j > start && less(item, base[j - 1])) {
        base[j] = base[j - 1];
        --j;
      }
      base[j] = item;
    }
  }
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t start = 0; start + width < n; start += 2 * width) {
      const size_t end = std::min(n, start + 2 * width);
      detail::mergeWithoutBuffer(base + start, base + start + width, base + end, less);
    }
  }
}

// Stable sort of events by sample offset, without allocation.
template <class T>
void sortEventsByOffset(std::vector<T>& v) {
  stableSortInPlace(v, [](const T& a, const T& b) { return a.offset < b.offset; });
}

// Brings a vector of MIDI events back under the rule: offsets clamped, data bytes masked, events
// without a status byte removed (in place, keeping order, no allocation). Returns how many events
// were removed or changed.
int enforceEventRule(std::vector<MIDIEvent>& events, int64_t blockSize);
// Clamps the offsets of discrete events; returns how many were changed.
int enforceEventRule(std::vector<DiscreteEvent>& events, int64_t blockSize);

}  // namespace korvane
