#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

bool cpuid(uint32_t leaf, uint32_t subleaf, CpuidResult& out) {
  out = {};
#if defined(__x86_64__) || defined(__i386__)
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

}  // namespace platform
