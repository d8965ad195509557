#pragma once
// The send side of the packet codec: one outgoing OSC 1.0 packet (a bundle of messages, or a bare
// message) written into a fixed record of kSendPacketBytes. Every write reports whether it fit;
// nothing is written past the record, and a write that does not fit leaves the packet as it was.
// No allocation: a record lives on the caller's stack or in a preallocated pool.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "osc/osc_wire.h"

namespace korvane::osc {

enum class WriteResult : int {
  kWritten = 0,
  kDoesNotFit = 1,  // the record has no room for it
  kWrongTag = 2,    // the message's next type tag names another kind (or there is none)
};

class PacketWriter {
 public:
  PacketWriter() { init(); }

  // An empty packet.
  void init();
  // "#bundle" and the 64-bit time tag.
  WriteResult openBundle(uint64_t timeTag);
  // The address and the type-tag string (starting with ','); inside a bundle after a 4-byte size
  // slot that closeMessage or closeBundle fills in.
  WriteResult startMessage(std::string_view address, std::string_view typeTags);
  WriteResult addFloat(float value);
  WriteResult addInt(int32_t value);
  WriteResult addString(std::string_view text);
  // Fills in the size slot of the open message; the packet is then a complete bundle.
  void closeBundle();

  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }
  bool inBundle() const { return bundle_; }

 private:
  WriteResult argumentRoom(char tag, size_t bytes);
  WriteResult addWord(char tag, uint32_t word);
  WriteResult appendString(std::string_view text);

  uint8_t bytes_[kSendPacketBytes];
  size_t size_ = 0;
  bool bundle_ = false;
  size_t sizeSlot_ = 0;   // offset of the open message's size slot inside a bundle; 0: none
  size_t nextTag_ = 0;    // offset of the next type tag of the open message; 0: none
};

}  // namespace korvane::osc
