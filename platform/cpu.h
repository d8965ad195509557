#pragma once
// Processor identification, features, core topology and the floating-point
// control word of processing threads.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct CpuidResult {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// CPUID leaf/subleaf; false (all zero) where the instruction is missing.
bool cpuid(uint32_t leaf, uint32_t subleaf, CpuidResult& out);

// Bits 16..31 of EBX of CPUID leaf 1 on the processor running the caller:
// initial APIC id (high byte) and the package's logical-processor count
// (low byte). 0 where CPUID is missing.
uint16_t processorTag();

// Extended control register 0 (XGETBV); 0 when the system has not enabled
// XSAVE (reading it then would fault).
uint64_t extendedControlRegister0();

// True when leaf 1 ECX reports AVX (bit 28) and OS-enabled XSAVE (bit 27)
// and XCR0 has the SSE and AVX state bits (1 and 2) set.
constexpr bool avxUsable(uint32_t leaf1Ecx, uint64_t xcr0) {
  return (leaf1Ecx & (1u << 28)) && (leaf1Ecx & (1u << 27)) && (xcr0 & 0x6u) == 0x6u;
}

struct CpuFeatures {
  bool sse = false, sse2 = false, sse3 = false, ssse3 = false, sse41 = false, sse42 = false;
  bool avx = false;               // usable: processor and system state both
  bool avx2 = false;              // usable (implies avx)
  bool fma = false;               // usable (implies avx)
  bool flushToZero = false;       // MXCSR FZ (bit 15), with SSE
  bool denormalsAreZero = false;  // MXCSR DAZ (bit 6), when the MXCSR mask has it
  bool prefetchWrite = false;     // PREFETCHW (extended leaf 0x80000001, ECX bit 8)
};

// The features of the processor running the program (read once, cached).
const CpuFeatures& cpuFeatures();

// The core topology of the machine: one entry per physical core, holding the
// number of its online logical processors. Read from sysfs topology
// (sysCpuRoot/cpuN/topology), else from the "physical id"/"core id" fields of
// cpuinfoPath; empty when neither describes the cores.
std::vector<uint32_t> processorCores(const std::string& sysCpuRoot = "/sys/devices/system/cpu",
                                     const std::string& cpuinfoPath = "/proc/cpuinfo");
// The cores described by cpuinfo text (blocks of "key : value" lines).
std::vector<uint32_t> processorCoresFromCpuinfo(const std::string& text);

// Logical processors online (the system's processor count); at least 1.
uint32_t onlineProcessorCount();
// Logical processors this process may run on (its affinity: taskset, a container's cpuset);
// the online count when the mask cannot be read; at least 1.
uint32_t usableProcessorCount();

// ---- floating-point control word -----------------------------------------------

// MXCSR bits for flush-to-zero (0x8000) and denormals-are-zero (0x0040).
inline constexpr uint32_t kFlushDenormalsBits = 0x8040;

// The control word of the calling thread (0 where there is none).
uint32_t readFpControl();
void writeFpControl(uint32_t word);

// Sets flush-to-zero and denormals-are-zero (the bits the processor supports)
// on the calling thread and gives the previous control word to restore.
uint32_t enableFlushDenormals();

// Flush-to-zero and denormals-are-zero for the lifetime of the guard, then the
// previous mode again. Costs two control-word accesses; no system call.
class ScopedFlushDenormals {
 public:
  explicit ScopedFlushDenormals(bool enable = true) : active_(enable) {
    if (active_) saved_ = enableFlushDenormals();
  }
  ~ScopedFlushDenormals() {
    if (active_) writeFpControl(saved_);
  }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

 private:
  bool active_;
  uint32_t saved_ = 0;
};

}  // namespace platform
