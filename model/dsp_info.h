#pragma once
// The engine configuration of one running board: sample rate, block size,
// FFT size and overlap, the values derived from them, and the read-only
// tables every module shares (analysis windows, bin tables, the fade ramp,
// silent input buffers).
//
// The constructor never rejects a value: each setting is checked against its
// list and replaced, clamped or rounded when it is not in it, so the object
// is always usable. After construction it is read-only, except for the
// offline flag. It is built and deleted on the GUI thread while audio is
// stopped and read without locks by every processing thread.

#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/sysinfo.h"

namespace korvane {

class FFTReal;
class Clock;

// How a configuration built with its own FFT and clock makes and deletes
// that clock (the board engine's pre- and post-clock hub). The board engine
// installs the pair at start-up; until then such a configuration has no
// clock.
struct ClockFactory {
  Clock* (*create)() = nullptr;
  void (*destroy)(Clock*) = nullptr;
};
void setClockFactory(const ClockFactory& factory);

// Index of DSPInfo::windowsFloat and windowsDouble.
enum WindowKind : int {
  kWindowRectangular = 0,
  kWindowBartlett = 1,
  kWindowHamming = 2,
  kWindowHanning = 3,
  kWindowBlackman = 4,
  kWindowKindCount = 5,
};
// "Rectangular", "Bartlett", "Hamming", "Hanning", "Blackman".
extern const char* const kWindowKindNames[kWindowKindCount];

class DSPInfo {
 public:
  // Validates, derives, builds the tables and logs the values in use. The
  // processor flags come from the start-up probe.
  DSPInfo(int32_t sampleRate, uint32_t bufferSize, int32_t fftSize, uint32_t fftOverlap,
          int32_t fftHigherPrecision, bool withFFTAndClock);
  // The same with the processor flags given.
  DSPInfo(int32_t sampleRate, uint32_t bufferSize, int32_t fftSize, uint32_t fftOverlap,
          int32_t fftHigherPrecision, bool withFFTAndClock, const CpuFeatureFlags& cpu);
  virtual ~DSPInfo();
  DSPInfo(const DSPInfo&) = delete;
  DSPInfo& operator=(const DSPInfo&) = delete;

  // The 32 accepted sample rates except 400, ascending, appended to out.
  static void listNativeSampleRates(std::vector<int>& out);
  // 1, 2, 4, ..., 65536, appended to out.
  static void listNativeBufferSizes(std::vector<int>& out);

  static bool isAcceptedSampleRate(int32_t rate);
  static bool isNativeBufferSize(int64_t size);

  double sampleRate = 0.0;
  double samplePeriod = 0.0;  // 1 / sampleRate
  double samplesPerMs = 0.0;
  uint32_t sampleRateInt = 0;
  uint32_t bufferSize = 0;      // block size in samples
  uint32_t bufferBytes = 0;     // bufferSize * 8
  double bufferDuration = 0.0;  // seconds
  double bufferSizeInverse = 0.0;
  double nyquist = 0.0;
  float nyquistFloat = 0.0f;
  uint32_t fadeLength = 0;  // samples of a fade: 0.006 s
  uint32_t fftSize = 0;     // the larger of the FFT size and the block size
  uint32_t binCount = 0;    // fftSize / 2
  uint32_t frameBytes = 0;  // binCount * 4
  uint32_t fftOverlap = 0;
  uint32_t framesPerBlock = 0;      // spectral frames per block, at least 1
  int32_t fftHigherPrecision = 0;   // carried along; the transforms are double precision
  std::atomic<int32_t> offline{0};  // 1 while rendering offline; written by the instance

  float* binFrequencies = nullptr;   // centre frequency of bin i, Hz
  float* binPhaseAdvance = nullptr;  // expected phase advance of bin i over one hop
  float* windowsFloat[kWindowKindCount] = {};
  double* windowsDouble[kWindowKindCount] = {};
  double* fadeTable = nullptr;       // fadeLength values of a quarter sine from 0
  float tableStep512Float = 0.0f;    // 512 / sampleRate
  float tableStep65536Float = 0.0f;  // 65536 / sampleRate
  double tableStep512 = 0.0;

  // Processor flags, all 0 for block sizes below 4.
  uint8_t hasSSE = 0;
  uint8_t hasSSE2 = 0;
  uint8_t cpuFlag3 = 0;
  uint8_t hasAVX = 0;
  uint8_t vectorAvailable = 0;  // 4-wide double loops may be used
  uint8_t hasSSECopy = 0;

  double* silentBuffer = nullptr;  // bufferSize zeros: input of unconnected audio ports
  float* silentFrame = nullptr;    // binCount zeros: input of unconnected spectral ports
  FFTReal* fft = nullptr;          // owned, only with the FFT-and-clock option
  Clock* clock = nullptr;          // owned, only with the FFT-and-clock option

 private:
  void construct(int32_t sampleRate, uint32_t bufferSize, int32_t fftSize, uint32_t fftOverlap,
                 int32_t fftHigherPrecision, bool withFFTAndClock, const CpuFeatureFlags& cpu);
  void buildWindowsAndFade();
  void buildBinTables();

  ClockFactory clockFactory_;  // the pair that made clock
};

// Whether two configurations run at the same settings (rate, block, FFT size, overlap and
// precision).
inline bool sameEngineSettings(const DSPInfo& a, const DSPInfo& b) {
  return a.sampleRateInt == b.sampleRateInt && a.bufferSize == b.bufferSize &&
         a.fftSize == b.fftSize && a.fftOverlap == b.fftOverlap &&
         a.fftHigherPrecision == b.fftHigherPrecision;
}

}  // namespace korvane
