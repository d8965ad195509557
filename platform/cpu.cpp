#include "platform/cpu.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
#define ZIMBLE_X86 1
#else
#define ZIMBLE_X86 0
#endif

namespace platform {

namespace {

// MXCSR bits the processor accepts (FXSAVE's MXCSR_MASK; 0 there means the
// original mask without DAZ).
uint32_t mxcsrMask() {
#if ZIMBLE_X86
  static const uint32_t mask = [] {
    alignas(16) unsigned char area[512] = {};
    asm volatile("fxsave %0" : "=m"(area));
    uint32_t m = 0;
    for (int i = 0; i < 4; ++i) m |= uint32_t(area[28 + i]) << (8 * i);
    return m == 0 ? 0xFFBFu : m;
  }();
  return mask;
#else
  return 0;
#endif
}

CpuFeatures detectFeatures() {
  CpuFeatures f;
  CpuidResult leaf0, leaf1, leaf7;
  if (!cpuid(0, 0, leaf0) || leaf0.eax < 1 || !cpuid(1, 0, leaf1)) return f;
  f.sse = leaf1.edx & (1u << 25);
  f.sse2 = leaf1.edx & (1u << 26);
  f.sse3 = leaf1.ecx & (1u << 0);
  f.ssse3 = leaf1.ecx & (1u << 9);
  f.sse41 = leaf1.ecx & (1u << 19);
  f.sse42 = leaf1.ecx & (1u << 20);
  const uint64_t xcr0 = extendedControlRegister0();
  f.avx = avxUsable(leaf1.ecx, xcr0);
  f.fma = f.avx && (leaf1.ecx & (1u << 12));
  if (leaf0.eax >= 7 && cpuid(7, 0, leaf7)) f.avx2 = f.avx && (leaf7.ebx & (1u << 5));
  f.flushToZero = f.sse;
  f.denormalsAreZero = f.sse && (mxcsrMask() & 0x40u);
  CpuidResult extended;
  f.prefetchWrite = cpuid(0x80000001u, 0, extended) && (extended.ecx & (1u << 8));
  return f;
}

bool readFirstLine(const std::string& path, std::string& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::getline(in, out);
  return true;
}

bool readNumber(const std::string& path, long& out) {
  std::string line;
  if (!readFirstLine(path, line) || line.empty()) return false;
  char* end = nullptr;
  out = std::strtol(line.c_str(), &end, 10);
  return end != line.c_str();
}

using CoreKey = std::tuple<long, long, long>;  // package, die, core

std::vector<uint32_t> coresOf(const std::map<CoreKey, uint32_t>& cores) {
  std::vector<uint32_t> out;
  out.reserve(cores.size());
  for (const auto& [key, logical] : cores) out.push_back(logical);
  return out;
}

std::vector<uint32_t> coresFromSysfs(const std::string& root) {
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return {};
  std::map<CoreKey, uint32_t> cores;
  bool complete = true;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
        name.find_first_not_of("0123456789", 3) != std::string::npos) {
      continue;
    }
    const std::string cpu = root + "/" + name;
    long online = 1;
    if (readNumber(cpu + "/online", online) && online == 0) continue;
    long package = 0, die = 0, core = 0;
    if (!readNumber(cpu + "/topology/physical_package_id", package) ||
        !readNumber(cpu + "/topology/core_id", core)) {
      complete = false;
      break;
    }
    readNumber(cpu + "/topology/die_id", die);
    ++cores[{package, die, core}];
  }
  ::closedir(dir);
  if (!complete) return {};
  return coresOf(cores);
}

}  // namespace

bool cpuid(uint32_t leaf, uint32_t subleaf, CpuidResult& out) {
  out = {};
#if ZIMBLE_X86
  unsigned a, b, c, d;
  if (!__get_cpuid_count(leaf, subleaf, &a, &b, &c, &d)) return false;
  out = {a, b, c, d};
  return true;
#else
  (void)leaf;
  (void)subleaf;
  return false;
#endif
}

uint16_t processorTag() {
  CpuidResult r;
  if (!cpuid(1, 0, r)) return 0;
  return uint16_t(r.ebx >> 16);
}

uint64_t extendedControlRegister0() {
#if ZIMBLE_X86
  CpuidResult r;
  if (!cpuid(1, 0, r) || !(r.ecx & (1u << 27))) return 0;
  uint32_t lo = 0, hi = 0;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (uint64_t(hi) << 32) | lo;
#else
  return 0;
#endif
}

const CpuFeatures& cpuFeatures() {
  static const CpuFeatures features = detectFeatures();
  return features;
}

std::vector<uint32_t> processorCoresFromCpuinfo(const std::string& text) {
  std::map<CoreKey, uint32_t> cores;
  std::istringstream in(text);
  std::string line;
  bool inBlock = false, havePackage = false, haveCore = false;
  long package = 0, core = 0;
  bool complete = true;
  const auto endBlock = [&] {
    if (!inBlock) return;
    if (havePackage && haveCore) {
      ++cores[{package, 0, core}];
    } else {
      complete = false;
    }
    inBlock = havePackage = haveCore = false;
  };
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) endBlock();
      continue;
    }
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    const char* value = line.c_str() + colon + 1;
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    const bool numeric = end != value;
    if (key == "processor") {
      endBlock();
      inBlock = true;
    } else if (key == "physical id" && numeric) {
      package = number;
      havePackage = true;
    } else if (key == "core id" && numeric) {
      core = number;
      haveCore = true;
    }
  }
  endBlock();
  if (!complete) return {};
  return coresOf(cores);
}

std::vector<uint32_t> processorCores(const std::string& sysCpuRoot,
                                     const std::string& cpuinfoPath) {
  std::vector<uint32_t> cores = coresFromSysfs(sysCpuRoot);
  if (!cores.empty()) return cores;
  std::ifstream in(cpuinfoPath);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return processorCoresFromCpuinfo(text.str());
}

uint32_t onlineProcessorCount() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? uint32_t(n) : 1u;
}

uint32_t usableProcessorCount() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return onlineProcessorCount();
  const int n = CPU_COUNT(&mask);
  return n > 0 ? uint32_t(n) : 1u;
}

uint32_t readFpControl() {
#if ZIMBLE_X86
  return _mm_getcsr();
#else
  return 0;
#endif
}

void writeFpControl(uint32_t word) {
#if ZIMBLE_X86
  _mm_setcsr(word & mxcsrMask());
#else
  (void)word;
#endif
}

uint32_t enableFlushDenormals() {
  const uint32_t previous = readFpControl();
#if ZIMBLE_X86
  writeFpControl(previous | kFlushDenormalsBits);
#endif
  return previous;
}

}  // namespace platform
