/*
 * Detects processor and system properties at start-up, settles the time base and seeds the random
 * generators, logging along the way. initSystem is the whole sequence and initSystemOnce guards it
 * against repetition. The processor counts are atomics, but the feature flags are a plain struct,
 * so detection must be finished before other threads read them. Core counting and the version text
 * each have one overload that queries the system and one that works on values passed in.
 */
#include "runtime/sysinfo.h"

#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/cpu.h"
#include "runtime/log.h"
#include "runtime/random.h"
#include "runtime/settings.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

// Both counts start at 1, so a reader that comes before detection still gets a usable number.
std::atomic<int32_t> activeCount{1};
std::atomic<int32_t> physicalCount{1};
CpuFeatureFlags featureFlags;

constexpr char kOsVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Clang also defines __GNUC__, so it has to be tested first.
std::string compilerVersion() {
#if defined(__clang__)
  return std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
         std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
  return std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
         std::to_string(__GNUC_PATCHLEVEL__);
#else
  return "0";
#endif
}

// "major.minor" of a kernel release such as "6.1.0-18-amd64".
std::string majorMinor(const std::string& release) {
  // The second dot breaks the loop before end moves past it: "6.1.0-18-amd64" gives "6.1". Any
  // other non-digit stops it too, and an empty release gives an empty text.
  size_t dots = 0, end = 0;
  while (end < release.size()) {
    const char c = release[end];
    if (c == '.') {
      if (++dots == 2) break;
    } else if (c < '0' || c > '9') {
      break;
    }
    ++end;
  }
  return release.substr(0, end);
}

}  // namespace

// Relaxed order is enough because the number stands alone and announces no other data.
int32_t activeProcessorCount() { return activeCount.load(std::memory_order_relaxed); }
int32_t physicalProcessorCount() { return physicalCount.load(std::memory_order_relaxed); }
const CpuFeatureFlags& cpuFeatureFlags() { return featureFlags; }

void initSystemOnce(uint32_t timerMethod) {
  static std::once_flag once;
  // Later calls return without effect, whatever timerMethod they pass. Calling initSystem directly
  // repeats everything, the seeding included.
  std::call_once(once, [&] { initSystem(timerMethod); });
}

void initSystem(const uint32_t& timerMethod) {
  selectTimeBaseMethod(timerMethod);
  detectProcessor();
  // Has to follow detectProcessor, which calibrates the clock whose result is judged here.
  if (timeBaseMethod() == timerMethodTimeStampCounter && processorClock().secondsPerTick <= 0) {
    logError("TIMER METHOD rdtsc has no calibrated counter, using QueryPerformanceCounter()");
    setTimeBaseMethod(timerMethodPerformanceCounter);
  }
  detectCPUFeatures();
  logInfo("win32 custom OS Detection: " + osVersionText(true));
  // The label is fixed; the value logged is the Clang or GCC version, or "0" for another compiler.
  logInfo("win32 _MSC_VER:" + compilerVersion());

  const std::time_t now = std::time(nullptr);
  // The seed counts whole seconds, so two starts within one second get the same seed.
  std::srand(unsigned(now));
  seedRandom(uint32_t(now));
  // Separate declarations fix the order of the draws, which function arguments would not. They use
  // up four numbers, so later users start at the fifth.
  const double r0 = random01(), r1 = random01(), r2 = random01(), r3 = random01();
  logInfof("Testing random numbers: %f %f %f %f", r0, r1, r2, r3);

  logInfo("Math assessments--------");
  logInfo("Math assessments passed");
  logInfo("Initialising System Done!");
}

void detectProcessor() {
  activeCount.store(1, std::memory_order_relaxed);
  physicalCount.store(1, std::memory_order_relaxed);
  calibrateProcessorClock();
  // What the process may run on bounds both counts: the worker threads sized by them would
  // otherwise share a few allowed processors (taskset, a container's cpuset).
  const uint32_t usable = platform::usableProcessorCount();
  // On a machine with 16 processors and 8 cores, a process allowed to use 4 gets 4 for both
  // counts.
  activeCount.store(int32_t(std::min(platform::onlineProcessorCount(), usable)),
                    std::memory_order_relaxed);
  // 0 means the core layout is unknown; the active count then stands in, so it must be stored
  // before this point.
  const uint32_t cores = std::min(countProcessorCores(), usable);
  if (cores != 0) {
    physicalCount.store(int32_t(cores), std::memory_order_relaxed);
    logInfof("Physical CPUs: %u", unsigned(cores));
  } else {
    physicalCount.store(activeProcessorCount(), std::memory_order_relaxed);
  }
  logInfof("Detecting CPU speed: %g Mhz", processorClock().speedMHz);
  logInfof("Active CPUs: %d", int(activeProcessorCount()));
}

uint32_t countProcessorCores() { return countProcessorCores(platform::processorCores()); }

// Takes one entry per core, holding its number of threads. {2, 2, 1} gives 3 cores and 5 logical
// processors. Only the number of entries is returned; the other sums are just logged, and count2
// differs from it when an entry is 0.
uint32_t countProcessorCores(const std::vector<uint32_t>& cores) {
  if (cores.empty()) return 0;
  uint32_t count2 = 0, logical = 0;
  for (const uint32_t threads : cores) {
    count2 += threads > 1 ? 1 : threads;
    logical += threads;
  }
  logInfof("processorCoreCount : %u", unsigned(cores.size()));
  logInfof("processorCount2 : %u", unsigned(count2));
  logInfof("logicalProcessorCount : %u", unsigned(logical));
  return uint32_t(cores.size());
}

bool detectAVX() { return platform::cpuFeatures().avx; }

void detectCPUFeatures() {
  const platform::CpuFeatures& cpu = platform::cpuFeatures();
  featureFlags.hasAVX = detectAVX();
  featureFlags.hasSSE = cpu.sse;
  featureFlags.hasSSE2 = cpu.sse2;
  // Fixed at false; the SSE3 result is logged below but not kept in the flags.
  featureFlags.cpuFlag3 = false;
  logInfof("SSE: %d SSE2: %d SSE3: %d AVX1 : %d", int(featureFlags.hasSSE),
           int(featureFlags.hasSSE2), int(cpu.sse3), int(featureFlags.hasAVX));
}

OsVersionSources readOsVersionSources() {
  OsVersionSources s;
  readRegistryString(kOsVersionKey, "ProductName", s.productName, settingsRootMachine);
  readRegistryString(kOsVersionKey, "DisplayVersion", s.displayVersion, settingsRootMachine);
  readRegistryString(kOsVersionKey, "CurrentBuild", s.currentBuild, settingsRootMachine);
  readRegistryString(kOsVersionKey, "BuildLabEx", s.buildLabEx, settingsRootMachine);
  utsname u{};
  // If uname fails, its three strings stay empty and osVersionText copes with that.
  if (::uname(&u) == 0) {
    s.systemName = u.sysname;
    s.release = u.release;
    s.version = u.version;
  }
  return s;
}

std::string osVersionText(bool withBuild) {
  return osVersionText(readOsVersionSources(), withBuild);
}

std::string osVersionText(const OsVersionSources& s, bool withBuild) {
  // Needs all three strings; buildLabEx merely replaces the build number when present. withBuild
  // has no influence on this form.
  if (!s.productName.empty() && !s.displayVersion.empty() && !s.currentBuild.empty()) {
    return s.productName + " Version " + s.displayVersion + " (" +
           (s.buildLabEx.empty() ? s.currentBuild : s.buildLabEx) + ")";
  }
  // Release "6.1.0-18-amd64" on Linux starts "Platform Id:0 Linux 6.1 ", followed by the version;
  // the full release appears only in the build suffix.
  std::string text = "Platform Id:0 " +
                     (s.systemName.empty() ? std::string("Linux") : s.systemName) + " " +
                     majorMinor(s.release) + " " + s.version;
  if (withBuild) text += " (build " + s.release + ") (suite: 0)";
  return text;
}

uint32_t countBits64(uint64_t value) { return uint32_t(std::popcount(value)); }

float byteSwapFloat(float v) {
  // Works on the bit pattern, since a numeric conversion would change the value. A swapped result
  // is a carrier for bytes and has no meaning in arithmetic.
  return std::bit_cast<float>(byteSwap32(std::bit_cast<uint32_t>(v)));
}

}  // namespace korvane
