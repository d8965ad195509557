// Bank and program images: reading with checks, building and writing in file byte order.

#include "hosts/vst2/vst2_fx_bank.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace korvane {

namespace {

constexpr uint64_t kFxLargestImage = uint64_t(std::numeric_limits<int32_t>::max());

// The big-endian word at p becomes a host-order word in place, and back.
void fxWordToHost(uint8_t* p) {
  const uint32_t v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                     uint32_t(p[3]);
  std::memcpy(p, &v, 4);
}
void fxWordToFile(uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
void fxWordsToHost(uint8_t* p, uint64_t words) {
  for (uint64_t i = 0; i < words; ++i) fxWordToHost(p + 4 * i);
}
void fxWordsToFile(uint8_t* p, uint64_t words) {
  for (uint64_t i = 0; i < words; ++i) fxWordToFile(p + 4 * i);
}
int32_t fxWordAt(const uint8_t* p) {
  int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}
void fxSetWordAt(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

void fxFillHeader(uint8_t* p, uint64_t byteSize, int32_t magic, int32_t count) {
  auto* h = reinterpret_cast<FxHeader*>(p);
  h->chunkMagic = kFxChunkMagic;
  h->byteSize = static_cast<int32_t>(byteSize - 8);
  h->fxMagic = magic;
  h->version = 1;
  h->fxID = 0;
  h->fxVersion = 0;
  h->count = count;
}

// A zeroed block of size bytes; false when the size does not fit a 32-bit length or memory is
// short.
bool fxAllocate(uint64_t size, std::vector<uint8_t>& out) {
  if (size > kFxLargestImage) return false;
  try {
    out.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

VSTFxBank::VSTFxBank() : swapBytes(std::endian::native == std::endian::little) {}

VSTFxBank::VSTFxBank(const std::string& path) : VSTFxBank() { loadFile(path); }

VSTFxBank::~VSTFxBank() = default;

void VSTFxBank::clear() {
  image.clear();
  image.shrink_to_fit();
  programOffsets.clear();
  chunk = false;
  wrapped = false;
}

bool VSTFxBank::loadFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long length = ok ? std::ftell(f) : -1;
  ok = ok && length >= 0 && uint64_t(length) <= kFxLargestImage && std::fseek(f, 0, SEEK_SET) == 0;
  std::vector<uint8_t> block;
  if (ok) ok = fxAllocate(uint64_t(length), block);
  if (ok && length > 0) ok = std::fread(block.data(), 1, block.size(), f) == block.size();
  std::fclose(f);
  return ok && adopt(block);
}

bool VSTFxBank::loadMemory(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length > kFxLargestImage) return false;
  std::vector<uint8_t> block;
  try {
    block.assign(bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return adopt(block);
}

// Checks and converts block (file order) in place; on success it becomes the image.
bool VSTFxBank::adopt(std::vector<uint8_t>& block) {
  const uint64_t length = block.size();
  if (length < kFxHeaderSize) return false;
  uint8_t* b = block.data();
  fxWordsToHost(b, 7);
  const FxHeader h = *reinterpret_cast<const FxHeader*>(b);
  if (h.chunkMagic != kFxChunkMagic || h.version > 1) return false;
  std::vector<size_t> offsets;
  switch (h.fxMagic) {
    case kFxRegularBank: {
      if (h.count < 0) return false;
      uint64_t at = kFxBankHeaderSize;
      for (int32_t k = 0; k < h.count; ++k) {
        if (at + kFxProgramHeaderSize > length) return false;
        fxWordsToHost(b + at, 7);
        const auto* record = reinterpret_cast<const FxHeader*>(b + at);
        if (record->chunkMagic != kFxChunkMagic || record->fxMagic != kFxRegularProgram)
          return false;
        if (record->count < 0) return false;
        const uint64_t values = uint64_t(record->count);
        if (at + kFxProgramHeaderSize + 4 * values > length) return false;
        fxWordsToHost(b + at + kFxProgramHeaderSize, values);
        offsets.push_back(static_cast<size_t>(at));
        at += kFxProgramHeaderSize + 4 * values;
      }
      break;
    }
    case kFxChunkBank:
    case kFxChunkProgram: {
      const uint64_t sizeAt = h.fxMagic == kFxChunkBank ? kFxBankHeaderSize : kFxProgramHeaderSize;
      if (length < sizeAt + 4) return false;
      fxWordToHost(b + sizeAt);
      const int32_t size = fxWordAt(b + sizeAt);
      if (size < 0 || sizeAt + 4 + uint64_t(size) > length) return false;
      break;
    }
    case kFxRegularProgram:
      if (h.count < 0 || kFxProgramHeaderSize + 4 * uint64_t(h.count) > length) return false;
      fxWordsToHost(b + kFxProgramHeaderSize, uint64_t(h.count));
      break;
    default:
      return false;
  }
  image.swap(block);
  programOffsets.swap(offsets);
  chunk = h.fxMagic == kFxChunkBank || h.fxMagic == kFxChunkProgram;
  wrapped = false;
  return true;
}

bool VSTFxBank::createRegular(int32_t count, int32_t n, bool isProgram) {
  if (n < 0 || (!isProgram && count < 0)) return false;
  const uint64_t record = kFxProgramHeaderSize + 4 * uint64_t(n);
  const uint64_t total = isProgram ? record : kFxBankHeaderSize + uint64_t(count) * record;
  std::vector<uint8_t> block;
  if (!fxAllocate(total, block)) return false;
  std::vector<size_t> offsets;
  if (isProgram) {
    fxFillHeader(block.data(), total, kFxRegularProgram, n);
  } else {
    fxFillHeader(block.data(), total, kFxRegularBank, count);
    for (int32_t i = 0; i < count; ++i) {
      const size_t at = static_cast<size_t>(kFxBankHeaderSize + uint64_t(i) * record);
      fxFillHeader(block.data() + at, record, kFxRegularProgram, n);
      offsets.push_back(at);
    }
  }
  image.swap(block);
  programOffsets.swap(offsets);
  chunk = false;
  wrapped = false;
  return true;
}

bool VSTFxBank::createChunk(int32_t size, bool isProgram) {
  if (size < 0) return false;
  const uint64_t sizeAt = isProgram ? kFxProgramHeaderSize : kFxBankHeaderSize;
  const uint64_t total = sizeAt + 4 + uint64_t(size);
  std::vector<uint8_t> block;
  if (!fxAllocate(total, block)) return false;
  fxFillHeader(block.data(), total, isProgram ? kFxChunkProgram : kFxChunkBank, 1);
  fxSetWordAt(block.data() + sizeAt, size);
  image.swap(block);
  programOffsets.clear();
  chunk = true;
  wrapped = false;
  return true;
}

bool VSTFxBank::createWrappedChunkBank(int32_t size) {
  if (size < 0) return false;
  const uint64_t bank = kFxBankHeaderSize + 4 + uint64_t(size);
  std::vector<uint8_t> block;
  if (!fxAllocate(kFxWrapperSize + bank, block)) return false;
  uint8_t* b = block.data();
  fxSetWordAt(b, kFxWrapperMagic);
  fxSetWordAt(b + 4, 1);
  fxSetWordAt(b + 8, 1);
  fxSetWordAt(b + 12, 0);
  fxFillHeader(b + kFxWrapperSize, bank, kFxChunkBank, 1);
  fxSetWordAt(b + kFxWrapperSize + kFxBankHeaderSize, size);
  image.swap(block);
  programOffsets.clear();
  chunk = false;
  wrapped = true;
  return true;
}

const FxHeader* VSTFxBank::header() const {
  if (image.empty()) return nullptr;
  return reinterpret_cast<const FxHeader*>(image.data() + (wrapped ? kFxWrapperSize : 0));
}
FxHeader* VSTFxBank::header() {
  return const_cast<FxHeader*>(static_cast<const VSTFxBank*>(this)->header());
}

bool VSTFxBank::isBank() const {
  const int32_t m = fxMagic();
  return m == kFxRegularBank || m == kFxChunkBank;
}

FxProgram* VSTFxBank::program(int32_t i) {
  if (image.empty() || chunk || wrapped || i < 0) return nullptr;
  if (fxMagic() == kFxRegularProgram) return i == 0 ? reinterpret_cast<FxProgram*>(image.data()) : nullptr;
  if (size_t(i) >= programOffsets.size()) return nullptr;
  return reinterpret_cast<FxProgram*>(image.data() + programOffsets[size_t(i)]);
}

const char* VSTFxBank::programName() const {
  const int32_t m = fxMagic();
  if (m != kFxRegularProgram && m != kFxChunkProgram) return nullptr;
  return reinterpret_cast<const char*>(image.data() + kFxHeaderSize);
}
char* VSTFxBank::programName() {
  return const_cast<char*>(static_cast<const VSTFxBank*>(this)->programName());
}

size_t VSTFxBank::chunkSizeOffset() const {
  const size_t base = wrapped ? kFxWrapperSize : 0;
  const int32_t m = fxMagic();
  if (m == kFxChunkBank) return base + kFxBankHeaderSize;
  if (m == kFxChunkProgram) return base + kFxProgramHeaderSize;
  return 0;
}

int32_t VSTFxBank::chunkSize() const {
  const size_t at = chunkSizeOffset();
  return at != 0 ? fxWordAt(image.data() + at) : 0;
}
const uint8_t* VSTFxBank::chunkData() const {
  const size_t at = chunkSizeOffset();
  return at != 0 ? image.data() + at + 4 : nullptr;
}
uint8_t* VSTFxBank::chunkData() {
  return const_cast<uint8_t*>(static_cast<const VSTFxBank*>(this)->chunkData());
}

void VSTFxBank::setFxID(int32_t id) {
  if (FxHeader* h = header()) h->fxID = id;
  if (fxMagic() == kFxRegularBank)
    for (size_t at : programOffsets) reinterpret_cast<FxHeader*>(image.data() + at)->fxID = id;
}

void VSTFxBank::setFxVersion(int32_t version) {
  if (FxHeader* h = header()) h->fxVersion = version;
  if (fxMagic() == kFxRegularBank)
    for (size_t at : programOffsets)
      reinterpret_cast<FxHeader*>(image.data() + at)->fxVersion = version;
}

// A copy of the image with every integer and parameter value in file order.
bool VSTFxBank::convertedCopy(std::vector<uint8_t>& out) const {
  if (image.empty()) return false;
  try {
    out = image;
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint8_t* b = out.data();
  const size_t base = wrapped ? kFxWrapperSize : 0;
  const int32_t magic = fxMagic();
  const int32_t count = this->count();
  if (wrapped) fxWordsToFile(b, 4);
  fxWordsToFile(b + base, 7);
  if (magic == kFxRegularBank) {
    for (size_t at : programOffsets) {
      const int32_t n = fxWordAt(image.data() + at + 24);
      fxWordsToFile(b + at, 7);
      fxWordsToFile(b + at + kFxProgramHeaderSize, uint64_t(n));
    }
  } else if (magic == kFxRegularProgram) {
    fxWordsToFile(b + kFxProgramHeaderSize, uint64_t(count));
  } else if (const size_t at = chunkSizeOffset(); at != 0) {
    fxWordToFile(b + at);
  }
  return true;
}

bool VSTFxBank::bankInFileOrder(std::vector<uint8_t>& out) const {
  return isBank() && convertedCopy(out);
}

bool VSTFxBank::writeFile(const std::string& path) const {
  std::vector<uint8_t> copy;
  if (!convertedCopy(copy)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(copy.data(), 1, copy.size(), f) == copy.size();
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

bool VSTFxBank::saveBank(const std::string& path) const { return writeFile(path); }
bool VSTFxBank::saveProgram(const std::string& path) const { return writeFile(path); }

void VSTFxBank::wrappedHeaderToFileOrder() {
  if (!wrapped || image.empty()) return;
  header()->fxVersion = 1;
  uint8_t* b = image.data();
  const size_t at = chunkSizeOffset();
  fxWordsToFile(b, 4);
  fxWordsToFile(b + kFxWrapperSize, 7);
  if (at != 0) fxWordToFile(b + at);
}

}  // namespace korvane
