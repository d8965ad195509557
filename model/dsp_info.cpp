/*
 * Turns requested engine settings into a consistent configuration and fills the lookup tables that
 * depend on them. The order of construction matters: block size is settled first because it sets
 * the lower limit of the FFT size, then the scalar values are derived, and the table builders run
 * last because they read those members. A table that cannot be allocated is logged and left null,
 * and construction carries on, so the fill loops and the destructor accept null pointers. The
 * clock is made through a replaceable pair of functions guarded by a mutex.
 */
#include "model/dsp_info.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

#include "model/dsp_buffers.h"
#include "model/fft.h"
#include "runtime/log.h"

namespace korvane {

// The order must match WindowKind, as the same index selects the window tables. The names also
// label failed allocations in the log.
const char* const kWindowKindNames[kWindowKindCount] = {"Rectangular", "Bartlett", "Hamming",
                                                        "Hanning", "Blackman"};

namespace {

constexpr int32_t kAcceptedSampleRates[] = {
    400,   3000,  6000,  8000,  9600,   11025,  12000,  16000,  19200,  22050,  24000,
    32000, 38400, 42336, 44056, 44100,  44144,  45937,  46080,  47952,  48000,  48048,
    50000, 64000, 88200, 96000, 128000, 176400, 192000, 352800, 384000, 705600, 768000};

constexpr int32_t kDefaultSampleRate = 44100;
constexpr int32_t kDefaultFFTSize = 512;
constexpr uint32_t kDefaultOverlap = 2;
// 0.006 seconds taken in single precision, as the fade length has always
// been computed.
constexpr double kFadeSeconds = static_cast<double>(0.006f);

std::mutex gClockFactoryLock;
ClockFactory gClockFactory;

// Returns a copy so that the create function is called after the lock has been released.
ClockFactory currentClockFactory() {
  std::lock_guard<std::mutex> lock(gClockFactoryLock);
  return gClockFactory;
}

template <typename T>
T* allocTable(size_t count, const char* what) {
  T* p = alignedAllocArray<T>(count);
  if (!p) logErrorf("DSPInfo: no memory for the %s (%zu values)", what, count);
  return p;
}

// A power of two has a single bit set, which v - 1 clears: 64 & 63 is 0, but 48 & 47 is 32. Zero
// would pass that test, so it is excluded first.
bool isPowerOfTwo(int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

// A stream prints up to six significant digits without trailing zeros, giving 44100 where
// std::to_string would give 44100.000000.
std::string doubleText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

void setClockFactory(const ClockFactory& factory) {
  std::lock_guard<std::mutex> lock(gClockFactoryLock);
  gClockFactory = factory;
}

bool DSPInfo::isAcceptedSampleRate(int32_t rate) {
  for (int32_t r : kAcceptedSampleRates) {
    if (r == rate) return true;
  }
  return false;
}

// Native sizes reach below and above the 32 to 4096 range used for rounding, so requests such as
// 16 or 8192 are kept unchanged.
bool DSPInfo::isNativeBufferSize(int64_t size) { return isPowerOfTwo(size) && size <= 65536; }

void DSPInfo::listNativeSampleRates(std::vector<int>& out) {
  for (int32_t r : kAcceptedSampleRates) {
    if (r != 400) out.push_back(r);
  }
}

void DSPInfo::listNativeBufferSizes(std::vector<int>& out) {
  for (int s = 1; s <= 65536; s *= 2) out.push_back(s);
}

DSPInfo::DSPInfo(int32_t sampleRateIn, uint32_t bufferSizeIn, int32_t fftSizeIn,
                 uint32_t fftOverlapIn, int32_t precision, bool withFFTAndClock) {
  construct(sampleRateIn, bufferSizeIn, fftSizeIn, fftOverlapIn, precision, withFFTAndClock,
            cpuFeatureFlags());
}

DSPInfo::DSPInfo(int32_t sampleRateIn, uint32_t bufferSizeIn, int32_t fftSizeIn,
                 uint32_t fftOverlapIn, int32_t precision, bool withFFTAndClock,
                 const CpuFeatureFlags& cpu) {
  construct(sampleRateIn, bufferSizeIn, fftSizeIn, fftOverlapIn, precision, withFFTAndClock, cpu);
}

// Shared body of both constructors; they differ only in where the processor flags come from. Each
// step uses results of earlier ones, so the numbered order has to be kept.
void DSPInfo::construct(int32_t sampleRateIn, uint32_t bufferSizeIn, int32_t fftSizeIn,
                        uint32_t fftOverlapIn, int32_t precision, bool withFFTAndClock,
                        const CpuFeatureFlags& cpu) {
  // 1. Sample rate: from the list, else the default, silently.
  const int32_t rate = isAcceptedSampleRate(sampleRateIn) ? sampleRateIn : kDefaultSampleRate;

  // 2. Block size: native powers of two as they are; anything else is logged
  // and brought into 32 .. 4096. The value is judged as a signed number, so
  // a negative request counts as too small.
  const int64_t requested = static_cast<int32_t>(bufferSizeIn);
  uint32_t block;
  if (isNativeBufferSize(requested)) {
    block = static_cast<uint32_t>(requested);
  } else {
    logInfo("DSPInfo buffersize:" + std::to_string(requested) + " NOT a native size");
    // Too large a request is cut to 4096, not rounded up: 5000 gives 4096, although 8192 itself
    // would have been accepted as native.
    if (requested >= 4097) {
      block = 4096;
    } else if (requested < 32) {
      block = 32;
    } else {
      block = 32;
      while (block < requested) block *= 2;
    }
  }

  // 3. Processor flags.
  if (block >= 4) {
    // Blocks of 1 or 2 samples skip this branch and keep the flags at their initial 0, since they
    // cannot fill one group of four doubles.
    hasSSE = cpu.hasSSE;
    hasSSE2 = cpu.hasSSE2;
    cpuFlag3 = cpu.cpuFlag3;
    hasAVX = cpu.hasAVX;
    vectorAvailable = cpu.hasAVX;
    hasSSECopy = cpu.hasSSE;
  } else {
    logInfo("DSPInfo buffersize is less than 4, turning off vector availability");
  }

  // 4. FFT size: a power of two from 32 to 131072, at least the block size.
  const int32_t fftValid = (isPowerOfTwo(fftSizeIn) && fftSizeIn >= 32 && fftSizeIn <= 131072)
                               ? fftSizeIn
                               : kDefaultFFTSize;
  // Both values are powers of two, so the larger is one too. An FFT size of 512 with a block of
  // 1024 becomes 1024, and a block of 65536 raises it to 65536.
  const uint32_t fftEffective = std::max<uint32_t>(static_cast<uint32_t>(fftValid), block);

  // 5. The configuration's own FFT and clock.
  if (withFFTAndClock) {
    fft = new FFTReal(static_cast<int32_t>(fftEffective));
    // The pair is kept with the object, so the destructor uses the destroy function that belongs
    // to this clock even if setClockFactory has installed another since.
    clockFactory_ = currentClockFactory();
    if (clockFactory_.create) clock = clockFactory_.create();
  }

  // 6. Overlap.
  uint32_t overlap = kDefaultOverlap;
  // Only the powers of two from 1 to 128 can match. A request of 0 or 3 matches none and leaves
  // the default of 2.
  for (uint32_t o = 1; o <= 128; o *= 2) {
    if (o == fftOverlapIn) overlap = o;
  }

  // 7. Derived values.
  sampleRate = rate;
  samplePeriod = 1.0 / sampleRate;
  samplesPerMs = sampleRate * 0.001;
  sampleRateInt = static_cast<uint32_t>(rate);
  bufferSize = block;
  bufferBytes = block * 8;
  bufferDuration = bufferSize * samplePeriod;
  bufferSizeInverse = 1.0 / bufferSize;
  nyquist = sampleRate * 0.5;
  nyquistFloat = static_cast<float>(nyquist);
  // The fraction is dropped: 44100 gives 264 samples and 48000 gives 288. Even the lowest accepted
  // rate, 400, gives 2, so the fade step never divides by zero.
  fadeLength = static_cast<uint32_t>(sampleRate * kFadeSeconds);
  fftSize = fftEffective;
  binCount = fftSize / 2;
  frameBytes = binCount * 4;
  fftOverlap = overlap;
  fftHigherPrecision = precision;
  // Dividing as doubles keeps fractions until the limit is applied. A block of 512 with FFT size
  // 512 and overlap 2 gives 2 frames; a block of 64 gives 0.25, raised to 1.
  framesPerBlock =
      static_cast<uint32_t>(std::max(1.0, static_cast<double>(bufferSize) / fftSize * fftOverlap));

  // 8. What is in use.
  logInfo("Using SampleRate: " + doubleText(sampleRate));
  logInfo("Using BufferSize: " + std::to_string(bufferSize));
  logInfo("Using FFTSize: " + std::to_string(fftSize));
  logInfo("Using FFTOverlap: " + std::to_string(fftOverlap));

  // 9. Wave-table phase steps.
  tableStep512Float = static_cast<float>(512.0 / sampleRate);
  tableStep65536Float = static_cast<float>(65536.0 / sampleRate);
  tableStep512 = 512.0 / sampleRate;

  // 10 to 12. Tables.
  buildWindowsAndFade();
  buildBinTables();
  silentBuffer = allocTable<double>(bufferSize, "silent buffer");
  if (silentBuffer) std::fill(silentBuffer, silentBuffer + bufferSize, 0.0);
  silentFrame = allocTable<float>(binCount, "silent frame");
  if (silentFrame) std::fill(silentFrame, silentFrame + binCount, 0.0f);
}

DSPInfo::~DSPInfo() {
  alignedFreeIfSet(binFrequencies);
  alignedFreeIfSet(binPhaseAdvance);
  for (int w = 0; w < kWindowKindCount; ++w) {
    alignedFreeIfSet(windowsFloat[w]);
    alignedFreeIfSet(windowsDouble[w]);
  }
  alignedFreeIfSet(fadeTable);
  alignedFreeIfSet(silentBuffer);
  alignedFreeIfSet(silentFrame);
  // The clock is null when the option was off, no create function was installed or create returned
  // null. The destroy function may also be absent, so both are tested.
  if (clock && clockFactory_.destroy) clockFactory_.destroy(clock);
  delete fft;
}

void DSPInfo::buildWindowsAndFade() {
  const uint32_t n = fftSize;
  const int32_t a = static_cast<int32_t>(n / 2);
  const double pi = M_PI;
  for (int w = 0; w < kWindowKindCount; ++w) {
    windowsFloat[w] = allocTable<float>(n, kWindowKindNames[w]);
    windowsDouble[w] = allocTable<double>(n, kWindowKindNames[w]);
  }
  const float aInverse = 1.0f / static_cast<float>(a);
  for (uint32_t j = 0; j < n; ++j) {
    // Runs from -a to a - 1, which puts the centre value 1 at j = a. The matching right-hand end
    // point is left out, as suits a periodic analysis window.
    const int32_t k = static_cast<int32_t>(j) - a;
    const double ak = std::abs(k);
    // The entries follow the order of WindowKind. At j = 0 Bartlett and Blackman are 0 up to
    // rounding and Hamming is 0.08; Hanning divides by a + 1 and so stays slightly above 0.
    const double v[kWindowKindCount] = {
        1.0,
        1.0 - ak / a,
        0.54 + 0.46 * std::cos(k * pi / a),
        0.5 * (1.0 + std::cos(k * pi / (a + 1))),
        0.42 + 0.5 * std::cos(k * pi / a) + 0.08 * std::cos(2.0 * k * pi / a),
    };
    for (int w = 0; w < kWindowKindCount; ++w) {
      if (windowsDouble[w]) windowsDouble[w][j] = v[w];
      if (windowsFloat[w]) windowsFloat[w][j] = static_cast<float>(v[w]);
    }
    // The single-precision Bartlett window is computed in single precision.
    if (windowsFloat[kWindowBartlett]) {
      windowsFloat[kWindowBartlett][j] = 1.0f - static_cast<float>(std::abs(k)) * aInverse;
    }
  }

  fadeTable = allocTable<double>(fadeLength, "fade table");
  if (fadeTable) {
    const double step = 1.0 / fadeLength;
    // The ramp starts at 0 and stops one step short of 1. With 288 samples, entry 144 is sin(pi /
    // 4), about 0.707.
    for (uint32_t k = 0; k < fadeLength; ++k) fadeTable[k] = std::sin(k * step * pi / 2.0);
  }
}

void DSPInfo::buildBinTables() {
  const uint32_t hop = fftSize / fftOverlap;
  binFrequencies = allocTable<float>(binCount, "bin frequencies");
  binPhaseAdvance = allocTable<float>(binCount, "bin phase advances");
  // At 44100 with an FFT size of 512 a bin is about 86.13 Hz wide, so bin 10 lies near 861.3 Hz.
  // The tables end below the Nyquist bin.
  const double binWidth = sampleRate / fftSize;
  for (uint32_t i = 0; i < binCount; ++i) {
    if (binFrequencies) binFrequencies[i] = static_cast<float>(i * binWidth);
    if (binPhaseAdvance) {
      // The advance is not wrapped to one turn: with overlap 2 the hop is half the FFT size and
      // bin 3 gets 3 pi. The factor 2.0 comes early so that the whole product is computed in
      // double rather than in 32-bit integers.
      binPhaseAdvance[i] = static_cast<float>(i * 2.0 * M_PI * hop / fftSize);
    }
  }
}

}  // namespace korvane
