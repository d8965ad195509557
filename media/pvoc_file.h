#pragma once
// Phase-vocoder analysis files (CSound PVOC and SoundHack, either byte
// order), read whole into a magnitude table and a frequency table.

#include <cstdint>
#include <string>
#include <vector>

#include "media/media_file.h"

namespace korvane {

// The 56-byte file header, in the file's byte order until swapped.
struct PVOCHeader {
  int32_t magic;
  int32_t headerBytes;
  int32_t dataBytes;  // negative: the rest of the file
  int32_t dataFormat;
  float sampleRate;
  int32_t channels;
  int32_t frameSize;  // FFT size N
  int32_t frameIncrement;
  int32_t frameBytes;
  int32_t frameFormat;
  float minFrequency;
  float maxFrequency;
  int32_t frequencyFormat;
  uint8_t info[4];

  static constexpr int32_t kCsoundMagic = 517730;
  static constexpr int32_t kSoundHackMagic = 0x45726265;

  // Reverses every field but the information bytes.
  void byteSwap();
};
static_assert(sizeof(PVOCHeader) == 56);

class PVOCFile : public MediaFile {
 public:
  explicit PVOCFile(std::string path);
  ~PVOCFile() override;
  PVOCFile(const PVOCFile&) = delete;
  PVOCFile& operator=(const PVOCFile&) = delete;

  // Reads header and frames; false (tables left empty) with an error line
  // for anything it refuses.
  bool read();

  float sampleRate() const { return sampleRate_; }
  int frameCount() const { return frameCount_; }
  int fftSize() const { return fftSize_; }
  // frameCount rows of fftSize / 2 floats; null before reading.
  float* const* magnitudeFrames() const {
    return magnitudeRows_.empty() ? nullptr : magnitudeRows_.data();
  }
  float* const* frequencyFrames() const {
    return frequencyRows_.empty() ? nullptr : frequencyRows_.data();
  }
  const std::string& fileName() const { return path_; }

  bool getInfo(std::vector<MediaInfoRow>& rows) override;
  int kind() const override { return kMediaPVOC; }
  static void getColumnNames(std::vector<std::string>& names);

 private:
  void freeTables();

  std::string path_;
  float sampleRate_ = 0.0f;
  int frameCount_ = 0;
  int fftSize_ = 0;
  void* magnitudeBlock_ = nullptr;
  void* frequencyBlock_ = nullptr;
  std::vector<float*> magnitudeRows_;
  std::vector<float*> frequencyRows_;
};

}  // namespace korvane
