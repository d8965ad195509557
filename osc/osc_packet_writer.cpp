#include "osc/osc_packet_writer.h"

#include <cstring>

namespace korvane::osc {

void PacketWriter::init() {
  size_ = 0;
  bundle_ = false;
  sizeSlot_ = 0;
  nextTag_ = 0;
}

WriteResult PacketWriter::appendString(std::string_view text) {
  const size_t bytes = paddedStringBytes(text.size());
  if (bytes > kSendPacketBytes - size_) return WriteResult::kDoesNotFit;
  std::memcpy(bytes_ + size_, text.data(), text.size());
  std::memset(bytes_ + size_ + text.size(), 0, bytes - text.size());
  size_ += bytes;
  return WriteResult::kWritten;
}

WriteResult PacketWriter::openBundle(uint64_t timeTag) {
  if (size_ != 0) return WriteResult::kDoesNotFit;
  std::memcpy(bytes_, kBundleTag, sizeof kBundleTag);
  writeU64(bytes_ + 8, timeTag);
  size_ = 16;
  bundle_ = true;
  return WriteResult::kWritten;
}

WriteResult PacketWriter::startMessage(std::string_view address, std::string_view typeTags) {
  if (!bundle_ && size_ != 0) return WriteResult::kDoesNotFit;  // a bare packet holds one message
  if (bundle_) closeBundle();
  const size_t need = (bundle_ ? 4 : 0) + paddedStringBytes(address.size()) +
                      paddedStringBytes(typeTags.size());
  if (need > kSendPacketBytes - size_) return WriteResult::kDoesNotFit;
  const size_t slot = size_;
  if (bundle_) {
    writeU32(bytes_ + size_, 0);
    size_ += 4;
  }
  appendString(address);
  const size_t tags = size_;
  appendString(typeTags);
  sizeSlot_ = bundle_ ? slot : 0;
  nextTag_ = !typeTags.empty() && typeTags[0] == ',' ? tags + 1 : 0;
  return WriteResult::kWritten;
}

WriteResult PacketWriter::argumentRoom(char tag, size_t bytes) {
  if (nextTag_ == 0 || bytes_[nextTag_] != static_cast<uint8_t>(tag)) return WriteResult::kWrongTag;
  if (bytes > kSendPacketBytes - size_) return WriteResult::kDoesNotFit;
  return WriteResult::kWritten;
}

WriteResult PacketWriter::addWord(char tag, uint32_t word) {
  const WriteResult room = argumentRoom(tag, 4);
  if (room != WriteResult::kWritten) return room;
  writeU32(bytes_ + size_, word);
  size_ += 4;
  ++nextTag_;
  return WriteResult::kWritten;
}

WriteResult PacketWriter::addFloat(float value) { return addWord('f', std::bit_cast<uint32_t>(value)); }

WriteResult PacketWriter::addInt(int32_t value) { return addWord('i', static_cast<uint32_t>(value)); }

WriteResult PacketWriter::addString(std::string_view text) {
  const WriteResult room = argumentRoom('s', paddedStringBytes(text.size()));
  if (room != WriteResult::kWritten) return room;
  appendString(text);
  ++nextTag_;
  return WriteResult::kWritten;
}

void PacketWriter::closeBundle() {
  if (!bundle_ || sizeSlot_ == 0) return;
  writeU32(bytes_ + sizeSlot_, static_cast<uint32_t>(size_ - sizeSlot_ - 4));
  sizeSlot_ = 0;
}

}  // namespace korvane::osc
