#pragma once
// The start-up system information pass: time base selection, processor
// speed, processor and core counts, feature flags, a block of diagnostic
// lines in the log, and seeding of the random generators. Also the operating
// system description and the byte-order helpers of the file readers.
//
// The values are written once by initSystem on the GUI thread before any
// processing or worker thread exists, and only read afterwards.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// The operating system's processor count; 1 before detection.
int32_t activeProcessorCount();
// Processor cores, or the active count when cores cannot be counted; 1
// before detection.
int32_t physicalProcessorCount();

struct CpuFeatureFlags {
  bool hasSSE = false;
  bool hasSSE2 = false;
  bool cpuFlag3 = false;  // always false
  bool hasAVX = false;
};
// Copied by the DSP configuration; processing threads switch flush-to-zero
// and denormals-are-zero on around their work when hasSSE2 is set.
const CpuFeatureFlags& cpuFeatureFlags();

// Runs initSystem once per process; later calls do nothing.
void initSystemOnce(uint32_t timerMethod);
// The whole pass (see the log block it writes).
void initSystem(const uint32_t& timerMethod);

// Processor clock calibration, the counts and their log lines.
void detectProcessor();
// Cores of the machine's topology; 0 when unknown. Writes the lines
// "processorCoreCount : ", "processorCount2 : ", "logicalProcessorCount : "
// when known. The second form counts a given topology (logical processors per
// core).
uint32_t countProcessorCores();
uint32_t countProcessorCores(const std::vector<uint32_t>& cores);

// Sets the feature flags and writes their line.
void detectCPUFeatures();
// AVX reported by the processor and enabled by the operating system.
bool detectAVX();

// What the operating system description is made from.
struct OsVersionSources {
  // The machine's version values (settings store, machine root).
  std::string productName, displayVersion, currentBuild, buildLabEx;
  // The kernel's own description (uname).
  std::string systemName, release, version;
};
OsVersionSources readOsVersionSources();
std::string osVersionText(bool withBuild);
std::string osVersionText(const OsVersionSources& sources, bool withBuild);

uint32_t countBits64(uint64_t value);

constexpr uint16_t byteSwap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
constexpr uint32_t byteSwap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
float byteSwapFloat(float v);

}  // namespace korvane
