#include "platform/cpu.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(PlatformCpu, AvxNeedsProcessorSystemFlagAndBothStateBits) {
  constexpr uint32_t avx = 1u << 28, osxsave = 1u << 27;
  struct Case {
    uint32_t ecx;
    uint64_t xcr0;
    bool usable;
  } cases[] = {
      {avx | osxsave, 0x7, true},  {avx | osxsave, 0x6, true},  {avx, 0x7, false},
      {osxsave, 0x7, false},       {avx | osxsave, 0x3, false}, {avx | osxsave, 0x5, false},
      {avx | osxsave, 0x0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::avxUsable(c.ecx, c.xcr0), c.usable) << std::hex << c.ecx << " " << c.xcr0;
  }
}

TEST(PlatformCpu, FeaturesAreConsistent) {
  const platform::CpuFeatures& f = platform::cpuFeatures();
#if defined(__x86_64__)
  EXPECT_TRUE(f.sse);
  EXPECT_TRUE(f.sse2);
  EXPECT_TRUE(f.flushToZero);
#endif
  if (f.avx2 || f.fma) {
    EXPECT_TRUE(f.avx);
  }
  if (f.avx) {
    EXPECT_EQ(platform::extendedControlRegister0() & 0x6u, 0x6u);
  }
#if defined(__x86_64__)
  // The kernel names the write prefetch "3dnowprefetch" among the processor's flags.
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
  }
  if (!line.empty()) {
    const bool listed = (line + " ").find(" 3dnowprefetch ") != std::string::npos;
    EXPECT_EQ(f.prefetchWrite, listed) << line;
  }
#endif
}

TEST(PlatformCpu, CpuinfoCoresGroupLogicalProcessorsByPackageAndCore) {
  // Two packages with the same core ids; core 0 of package 0 runs two threads.
  const std::string text =
      "processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\n"
      "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 1\n\n"
      "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 0\n\n"
      "processor\t: 3\nphysical id\t: 1\ncore id\t\t: 0\n\n";
  EXPECT_EQ(platform::processorCoresFromCpuinfo(text), (std::vector<uint32_t>{2, 1, 1}));
  // Without core ids the cores cannot be told apart.
  EXPECT_TRUE(platform::processorCoresFromCpuinfo("processor\t: 0\nmodel name\t: x\n\n").empty());
  EXPECT_TRUE(platform::processorCoresFromCpuinfo("").empty());
}

TEST(PlatformCpu, SysfsTopologySkipsOfflineProcessorsAndFallsBackToCpuinfo) {
  char tmpl[] = "/tmp/zimble-cpu-XXXXXX";
  const fs::path root = mkdtemp(tmpl);
  const auto write = [](const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
  };
  // cpu0 and cpu1 share core 0, cpu2 is core 1, cpu3 is offline.
  const int core[] = {0, 0, 1, 2};
  for (int i = 0; i < 4; ++i) {
    const fs::path cpu = root / ("cpu" + std::to_string(i));
    write(cpu / "topology/physical_package_id", "0");
    write(cpu / "topology/core_id", std::to_string(core[i]));
  }
  write(root / "cpu3/online", "0");
  write(root / "cpu1/online", "1");
  fs::create_directories(root / "cpufreq");
  EXPECT_EQ(platform::processorCores(root.string(), "/nonexistent"), (std::vector<uint32_t>{2, 1}));

  // A processor without topology: the cpuinfo file decides.
  fs::remove_all(root / "cpu2/topology");
  write(root / "cpuinfo", "processor : 0\nphysical id : 0\ncore id : 3\n");
  EXPECT_EQ(platform::processorCores(root.string(), (root / "cpuinfo").string()),
            (std::vector<uint32_t>{1}));
  EXPECT_TRUE(platform::processorCores(root.string(), "/nonexistent").empty());
  fs::remove_all(root);
}

TEST(PlatformCpu, MachineTopologyMatchesTheOnlineCount) {
  const std::vector<uint32_t> cores = platform::processorCores();
  if (cores.empty()) GTEST_SKIP() << "no topology on this machine";
  uint32_t logical = 0;
  for (uint32_t n : cores) logical += n;
  EXPECT_EQ(logical, platform::onlineProcessorCount());
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
// Keeps the compiler from folding the arithmetic at compile time.
volatile double tinyInput = 1e-310;  // a denormal double
}  // namespace

TEST(PlatformCpu, FlushDenormalsGuardFlushesAndRestores) {
  const uint32_t before = platform::readFpControl();
  ASSERT_EQ(before & platform::kFlushDenormalsBits, 0u) << "test thread already flushes";
  EXPECT_NE(tinyInput * 1.0, 0.0);
  {
    platform::ScopedFlushDenormals guard;
    EXPECT_EQ(platform::readFpControl() & 0x8000u, 0x8000u);
    const double product = tinyInput * 1.0;  // denormal operand read as zero / flushed result
    EXPECT_EQ(product, 0.0);
    {
      platform::ScopedFlushDenormals inactive(false);
      EXPECT_EQ(platform::readFpControl() & 0x8000u, 0x8000u);
    }
  }
  // The mode bits come back; the exception status bits (0x3f) are sticky.
  EXPECT_EQ(platform::readFpControl() & ~0x3Fu, before & ~0x3Fu);
  EXPECT_NE(tinyInput * 1.0, 0.0);
}
#endif
