#pragma once
// One VST 2.x bank (".fxb") or program (".fxp") image in memory. Files keep every integer and
// parameter value big-endian; in memory they are in host order, converted when an image is read
// and when it is written or handed out in file order. Every count read from a file is checked
// in 64 bits against the image length before anything is converted, so a damaged or hostile file
// is refused instead of read past its end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

inline constexpr int32_t fxFourCC(char a, char b, char c, char d) {
  return static_cast<int32_t>((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
                              (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}
inline constexpr int32_t kFxChunkMagic = fxFourCC('C', 'c', 'n', 'K');
inline constexpr int32_t kFxRegularBank = fxFourCC('F', 'x', 'B', 'k');
inline constexpr int32_t kFxChunkBank = fxFourCC('F', 'B', 'C', 'h');
inline constexpr int32_t kFxRegularProgram = fxFourCC('F', 'x', 'C', 'k');
inline constexpr int32_t kFxChunkProgram = fxFourCC('F', 'P', 'C', 'h');
inline constexpr int32_t kFxWrapperMagic = fxFourCC('V', 's', 't', 'W');

inline constexpr size_t kFxHeaderSize = 28;
inline constexpr size_t kFxProgramHeaderSize = 56;
inline constexpr size_t kFxBankHeaderSize = 156;
inline constexpr size_t kFxWrapperSize = 16;

// The common header, and the program record that follows it in ".fxp" files and repeats in
// regular banks (its parameters follow the record).
struct FxHeader {
  int32_t chunkMagic;
  int32_t byteSize;
  int32_t fxMagic;
  int32_t version;
  int32_t fxID;
  int32_t fxVersion;
  int32_t count;  // numPrograms of a bank, numParams of a program
};
struct FxProgram {
  FxHeader header;
  char prgName[28];
  int32_t numParams() const { return header.count; }
  float* params() { return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + sizeof(FxProgram)); }
  const float* params() const {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(this) + sizeof(FxProgram));
  }
};
static_assert(sizeof(FxHeader) == kFxHeaderSize && sizeof(FxProgram) == kFxProgramHeaderSize);

class VSTFxBank {
 public:
  VSTFxBank();
  explicit VSTFxBank(const std::string& path);
  virtual ~VSTFxBank();
  VSTFxBank(const VSTFxBank&) = delete;
  VSTFxBank& operator=(const VSTFxBank&) = delete;

  bool loadFile(const std::string& path);
  bool loadMemory(const uint8_t* bytes, size_t length);

  bool createRegular(int32_t count, int32_t n, bool isProgram);
  bool createChunk(int32_t size, bool isProgram);
  bool createWrappedChunkBank(int32_t size);

  // Program record i of a regular bank, or the record of a regular program (i = 0); null for an
  // empty image, a chunk image or an index out of range.
  FxProgram* program(int32_t i);
  void setFxID(int32_t id);
  void setFxVersion(int32_t version);

  bool bankInFileOrder(std::vector<uint8_t>& out) const;
  bool saveBank(const std::string& path) const;
  bool saveProgram(const std::string& path) const;
  void wrappedHeaderToFileOrder();
  void clear();

  bool empty() const { return image.empty(); }
  int32_t size() const { return static_cast<int32_t>(image.size()); }
  const uint8_t* data() const { return image.data(); }
  bool isChunk() const { return chunk; }
  bool isWrapped() const { return wrapped; }
  bool isBank() const;
  int32_t fxMagic() const { return header() ? header()->fxMagic : 0; }
  int32_t fxID() const { return header() ? header()->fxID : 0; }
  int32_t fxVersion() const { return header() ? header()->fxVersion : 0; }
  // numPrograms of a bank, numParams of a regular program.
  int32_t count() const { return header() ? header()->count : 0; }
  // The program name of a program image (regular or chunk).
  const char* programName() const;
  char* programName();
  // Chunk bytes of a chunk image (or of the wrapped chunk bank).
  int32_t chunkSize() const;
  uint8_t* chunkData();
  const uint8_t* chunkData() const;

  const bool swapBytes;

 private:
  const FxHeader* header() const;
  FxHeader* header();
  size_t chunkSizeOffset() const;
  bool adopt(std::vector<uint8_t>& block);
  bool convertedCopy(std::vector<uint8_t>& out) const;
  bool writeFile(const std::string& path) const;

  std::vector<uint8_t> image;
  std::vector<size_t> programOffsets;  // record offsets of a regular bank
  bool chunk = false;
  bool wrapped = false;
};

}  // namespace korvane
