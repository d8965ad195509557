#pragma once
// The two byte streams the host hands to plug-ins: a growing block of memory and a file. Both
// are reference counted (1 at creation) and answer FUnknown and IBStream.

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/vst3/abi/vst3_interfaces.h"

namespace korvane::vst3 {

// FUnknown and IBStream answers and an atomic count for both streams. The virtual destructor
// comes after IBStream's functions in the vtable, so plug-ins see IBStream's layout.
class CountedStream : public IBStream {
 public:
  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

 protected:
  virtual ~CountedStream() = default;

 private:
  std::atomic<uint32> refs_{1};
};

class MemoryStream final : public CountedStream {
 public:
  MemoryStream() = default;
  // A stream that starts with a copy of the bytes, positioned at their start.
  MemoryStream(const void* data, size_t size);

  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  int64 position() const { return position_; }

 private:
  ~MemoryStream() override = default;
  std::vector<uint8_t> bytes_;
  int64 position_ = 0;
};

class FileStream final : public CountedStream {
 public:
  // Opens path with the fopen mode ("rb", "wb"); null when it cannot be opened.
  static FileStream* open(const std::string& path, const char* mode);

  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;

 private:
  explicit FileStream(std::FILE* file) : file_(file) {}
  ~FileStream() override;
  std::FILE* file_;
};

}  // namespace korvane::vst3
