/*
 * Loads a phase vocoder analysis file into two tables, magnitudes and frequencies, with one row
 * per frame. read() identifies the byte order from the magic number, swaps the header if needed,
 * and checks its sizes against the file before allocating. It then splits the interleaved pairs
 * into the tables, whose rows point into two aligned blocks owned by the object.
 */
#include "media/pvoc_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "media/media_pool.h"
#include "model/dsp_buffers.h"
#include "runtime/log.h"

namespace korvane {

namespace {

uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

void swapInt(int32_t& v) { v = static_cast<int32_t>(swap32(static_cast<uint32_t>(v))); }

// The bits are swapped as an integer through memcpy, since reading a float through an integer
// pointer is not allowed by the language.
void swapFloat(float& f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  bits = swap32(bits);
  std::memcpy(&f, &bits, 4);
}

// Lets unique_ptr close the file on every return of read(); it is not called when fopen gave null.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr int32_t kFrameFormatPvoc = 7;
constexpr int32_t kDataFormatFloat = 36;
constexpr int32_t kFrequencyFormatLinear = 1;

}  // namespace

// Swaps each field in place, so a second call would undo the first. read() calls it at most once,
// before any field but the magic is used.
void PVOCHeader::byteSwap() {
  swapInt(magic);
  swapInt(headerBytes);
  swapInt(dataBytes);
  swapInt(dataFormat);
  swapFloat(sampleRate);
  swapInt(channels);
  swapInt(frameSize);
  swapInt(frameIncrement);
  swapInt(frameBytes);
  swapInt(frameFormat);
  swapFloat(minFrequency);
  swapFloat(maxFrequency);
  swapInt(frequencyFormat);
}

PVOCFile::PVOCFile(std::string path) : path_(std::move(path)) {}

PVOCFile::~PVOCFile() { freeTables(); }

// Clears the row pointers along with the blocks they point into, so that none is left dangling. It
// serves both the destructor and a failed allocation in read().
void PVOCFile::freeTables() {
  alignedFreeIfSet(magnitudeBlock_);
  alignedFreeIfSet(frequencyBlock_);
  magnitudeBlock_ = frequencyBlock_ = nullptr;
  magnitudeRows_.clear();
  frequencyRows_.clear();
}

bool PVOCFile::read() {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path_.c_str(), "rb"));
  if (!file) {
    logError("Unable to load " + path_);
    return false;
  }
  if (fseeko(file.get(), 0, SEEK_END) != 0) {
    logError("Unable to load " + path_);
    return false;
  }
  const int64_t length = ftello(file.get());
  fseeko(file.get(), 0, SEEK_SET);

  PVOCHeader h;
  // A failed ftello gives -1, which this comparison refuses as well.
  if (length < static_cast<int64_t>(sizeof(h)) || std::fread(&h, sizeof(h), 1, file.get()) != 1) {
    logError("PVOC file too short for its header: " + path_);
    return false;
  }

  bool bigEndian = false;
  if (h.magic == PVOCHeader::kCsoundMagic) {
    logInfo("CSound file!");
  } else if (h.magic == PVOCHeader::kSoundHackMagic) {
    // Matching the magic unswapped means the file has this machine's byte order; the next test
    // tries the swapped form.
    logInfo("SoundHack file!");
  } else if (static_cast<uint32_t>(h.magic) == swap32(PVOCHeader::kCsoundMagic) ||
             static_cast<uint32_t>(h.magic) == swap32(PVOCHeader::kSoundHackMagic)) {
    bigEndian = true;
    h.byteSwap();
  } else {
    logError("This is neither a CSound PVOC or SoundHack file!");
    return false;
  }

  if (h.frameFormat != kFrameFormatPvoc) {
    logError("Zimble currently only Supports PVA_PVOC frame format");
    return false;
  }
  if (h.dataFormat != kDataFormatFloat) {
    logError("Zimble currently only Supports PVA_FLOAT data format");
    return false;
  }
  if (h.frequencyFormat != kFrequencyFormatLinear) {
    logError("Zimble currently only Supports PVA_LIN freq format");
    return false;
  }

  // The header's sizes come from the file: check them against each other and
  // against the file before anything is allocated from them.
  const int64_t available = length - static_cast<int64_t>(sizeof(h));
  // A negative size in the header stands for all the data up to the end of the file.
  int64_t dataBytes = h.dataBytes < 0 ? available : h.dataBytes;
  if (dataBytes > available) {
    logErrorf("PVOC data size %lld beyond the end of the file (%lld bytes of data): %s",
              static_cast<long long>(dataBytes), static_cast<long long>(available), path_.c_str());
    return false;
  }
  if (h.frameSize <= 0) {
    logErrorf("PVOC frame size %d is not positive: %s", h.frameSize, path_.c_str());
    return false;
  }
  const int64_t bins = h.frameSize / 2;
  // A frame holds frameSize / 2 + 1 pairs of floats: size 1024 gives 513 pairs, or 513 * 2 * 4 =
  // 4104 bytes. Computed in 64 bits, so a large frame size cannot overflow.
  const int64_t pairBytes = (bins + 1) * 2 * static_cast<int64_t>(sizeof(float));
  if (h.frameBytes <= 0) {
    logErrorf("PVOC frame size in bytes %d is not positive: %s", h.frameBytes, path_.c_str());
    return false;
  }
  // The copy loop steps through the data by the pair count, so the header's frame bytes must match
  // it exactly.
  if (h.frameBytes != pairBytes) {
    logErrorf("PVOC frames of %d bytes do not hold %lld bins of frame size %d: %s", h.frameBytes,
              static_cast<long long>(bins + 1), h.frameSize, path_.c_str());
    return false;
  }

  // An incomplete last frame is dropped: 10000 bytes at 4104 each give 2 frames and 8208 bytes
  // used. No data at all gives 0 frames and still succeeds.
  const int64_t frames = dataBytes / h.frameBytes;
  const size_t used = static_cast<size_t>(frames * h.frameBytes);
  std::vector<float> data(used / sizeof(float), 0.0f);
  if (used > 0 && std::fread(data.data(), 1, used, file.get()) != used) {
    logError("PVOC file could not be read to the end of its data: " + path_);
    return false;
  }

  sampleRate_ = h.sampleRate;
  fftSize_ = h.frameSize;
  frameCount_ = static_cast<int>(frames);

  // The tables keep one bin fewer than the file's frames, leaving out the last pair: 512 of 513
  // for size 1024.
  const size_t tableBytes = static_cast<size_t>(frames * bins) * sizeof(float);
  if (tableBytes > 0) {
    magnitudeBlock_ = alignedAlloc(tableBytes);
    frequencyBlock_ = alignedAlloc(tableBytes);
    if (!magnitudeBlock_ || !frequencyBlock_) {
      freeTables();
      logError("PVOC tables could not be allocated: " + path_);
      frameCount_ = 0;
      return false;
    }
  }
  magnitudeRows_.resize(static_cast<size_t>(frames));
  frequencyRows_.resize(static_cast<size_t>(frames));
  // Magnitudes are divided by the FFT size: at 1024, a stored 512 becomes 0.5. Frequencies are
  // kept as they are.
  const float scale = 1.0f / static_cast<float>(fftSize_);
  for (int64_t k = 0; k < frames; ++k) {
    float* mag = static_cast<float*>(magnitudeBlock_) + k * bins;
    float* freq = static_cast<float*>(frequencyBlock_) + k * bins;
    magnitudeRows_[k] = mag;
    frequencyRows_[k] = freq;
    // Source and tables have different strides: with 512 bins, frame 1 starts 1026 floats into the
    // data but 512 floats into each table.
    const float* pair = data.data() + 2 * k * (bins + 1);
    for (int64_t b = 0; b < bins; ++b) {
      float m = pair[2 * b];
      float f = pair[2 * b + 1];
      // Only the header was swapped earlier; samples are swapped here, before the scaling, which
      // needs a value in native order.
      if (bigEndian) {
        swapFloat(m);
        swapFloat(f);
      }
      mag[b] = m * scale;
      freq[b] = f;
    }
  }
  return true;
}

bool PVOCFile::getInfo(std::vector<MediaInfoRow>& rows) {
  rows.push_back(textInfoRow(0, "File", path_));
  rows.push_back(textInfoRow(1, "Filename", MediaPool::instance()->nameForPath(path_)));
  rows.push_back(realInfoRow(2, "Sample Rate", sampleRate_));
  rows.push_back(integerInfoRow(3, "FFT Size", fftSize_));
  rows.push_back(integerInfoRow(4, "Number of frames", frameCount_));
  return true;
}

void PVOCFile::getColumnNames(std::vector<std::string>& names) {
  for (const char* n : {"File", "Filename", "Sample Rate", "FFT Size", "Number of frames"})
    names.push_back(n);
}

}  // namespace korvane
