#pragma once
#include <cstdint>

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

}  // namespace platform
