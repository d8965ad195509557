/*
 * Implements IBStream on a byte vector with its own position and on a C file whose position the C
 * library keeps, over one shared reference count. Reads, writes and successful seeks move the
 * position that the next call starts from. Both streams reject a negative count, or a null buffer
 * with a positive count, before anything moves. An object deletes itself in the release that drops
 * its last reference.
 */
#include "hosts/vst3/abi/vst3_streams.h"

#include <algorithm>
#include <cstring>

namespace korvane::vst3 {

tresult CountedStream::queryInterface(const TUID iid, void** obj) {
  if (iid::FUnknown.matches(iid) || iid::IBStream.matches(iid)) {
    addRef();
    *obj = static_cast<IBStream*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 CountedStream::addRef() { return ++refs_; }

uint32 CountedStream::release() {
  // The decision uses the value this decrement returned, since another thread may change refs_
  // right after it.
  const uint32 left = --refs_;
  if (left == 0) delete this;
  return left;
}

// ---------------------------------------------------------------- MemoryStream

MemoryStream::MemoryStream(const void* data, size_t size)
    : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
  // A seek may have gone beyond the end, which counts as nothing left. At position 8 of 10 bytes,
  // a read of 4 yields 2 and still kResultOk.
  const int64 available = std::max<int64>(0, int64(bytes_.size()) - position_);
  const int32 n = int32(std::min<int64>(available, numBytes));
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, size_t(n));
  position_ += n;
  if (numBytesRead) *numBytesRead = n;
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
  const size_t end = size_t(position_) + size_t(numBytes);
  // Only grows, so a write inside the data overwrites in place. With 10 bytes and position 12,
  // writing 3 gives 15 bytes, with bytes 10 and 11 zero.
  if (end > bytes_.size()) bytes_.resize(end);
  if (numBytes > 0) std::memcpy(bytes_.data() + position_, buffer, size_t(numBytes));
  position_ = int64(end);
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  int64 target = 0;
  switch (mode) {
    case kIBSeekSet:
      target = pos;
      break;
    case kIBSeekCur:
      target = position_ + pos;
      break;
    case kIBSeekEnd:
      target = int64(bytes_.size()) + pos;
      break;
    default:
      return kInvalidArgument;
  }
  // A target beyond the end is accepted; a negative one leaves the position alone.
  if (target < 0) return kInvalidArgument;
  position_ = target;
  if (result) *result = position_;
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = position_;
  return kResultOk;
}

// ---------------------------------------------------------------- FileStream

FileStream* FileStream::open(const std::string& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  // The caller holds the first reference. A failed open makes no object, so the destructor has a
  // file to close.
  return file ? new FileStream(file) : nullptr;
}

FileStream::~FileStream() { std::fclose(file_); }

tresult FileStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
  const size_t n = std::fread(buffer, 1, size_t(numBytes), file_);
  if (numBytesRead) *numBytesRead = int32(n);
  // Fewer bytes than asked for count as success at the end of the file, and as kResultFalse
  // otherwise.
  return n == size_t(numBytes) || std::feof(file_) ? kResultOk : kResultFalse;
}

tresult FileStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
  const size_t n = std::fwrite(buffer, 1, size_t(numBytes), file_);
  if (numBytesWritten) *numBytesWritten = int32(n);
  return n == size_t(numBytes) ? kResultOk : kResultFalse;
}

tresult FileStream::seek(int64 pos, int32 mode, int64* result) {
  // An unknown mode becomes SEEK_END here, but the range check returns before it is used.
  const int whence = mode == kIBSeekSet ? SEEK_SET : mode == kIBSeekCur ? SEEK_CUR : SEEK_END;
  if (mode < kIBSeekSet || mode > kIBSeekEnd) return kInvalidArgument;
  if (::fseeko(file_, off_t(pos), whence) != 0) return kResultFalse;
  if (result) *result = int64(::ftello(file_));
  return kResultOk;
}

tresult FileStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = int64(::ftello(file_));
  return kResultOk;
}

}  // namespace korvane::vst3
