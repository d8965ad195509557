// The group factory's full scan of 500 group files (no caches yet): every file is parsed for its
// header, both caches are written and the kinds are built. Target: under 2 s.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

#include "registry/group_factory.h"

namespace {

namespace fs = std::filesystem;

class Discard : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// A group file of about 10 KB: the header the scan reads and modules it skips over.
std::string groupFileText(int i) {
  std::string text =
      "<?xml version=\"1.0\"?>\n<BoardLayout>\n  <ZimbleGroup id=\"1\" displayName=\"Group " +
      std::to_string(i) + "\" type=\"com.bench.group" + std::to_string(i) +
      "\" author=\"Bench\" displayPath=\"Bench\\tGroup " + std::to_string(i) +
      "\" version=\"1.2\">\n";
  for (int m = 0; m < 40; ++m) {
    text += "    <Zimble id=\"" + std::to_string(m + 2) +
            "\" type=\"com.korvane.gain\" displayName=\"Gain_" + std::to_string(m) +
            "\" x=\"10\" y=\"20\"><Parameter id=\"0\" value=\"0.5\"/><Parameter id=\"1\" "
            "value=\"0.25\"/></Zimble>\n";
  }
  return text + "  </ZimbleGroup>\n</BoardLayout>\n";
}

void BM_GroupFactoryFullScan500(benchmark::State& state) {
  const fs::path root =
      fs::temp_directory_path() / ("zimble_group_bench_" + std::to_string(::getpid()));
  fs::create_directories(root / "user/groups/more");
  fs::create_directories(root / "cache");
  for (int i = 0; i < 500; ++i) {
    const fs::path folder = i % 2 ? root / "user/groups" : root / "user/groups/more";
    std::ofstream(folder / ("g" + std::to_string(i) + ".zgrp")) << groupFileText(i);
  }
  korvane::GroupFactoryEnvironment env;
  env.userFolder = (root / "user").string();
  env.cacheFolder = (root / "cache").string();
  env.showProgressDialogs = [] { return false; };
  korvane::GroupFactory::setEnvironment(env);
  Discard discard;
  std::streambuf* old = std::cout.rdbuf(&discard);
  size_t kinds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    korvane::GroupFactory::destroy();
    fs::remove(root / "cache/groups.cache");
    fs::remove(root / "cache/groupsfilelist.cache");
    state.ResumeTiming();
    kinds = korvane::GroupFactory::instance()->getCatalogEntries().size();
  }
  std::cout.rdbuf(old);
  korvane::GroupFactory::destroy();
  korvane::GroupFactory::setEnvironment({});
  fs::remove_all(root);
  if (kinds != 500) state.SkipWithError("not every group file was listed");
  state.counters["groups"] = double(kinds);
}
BENCHMARK(BM_GroupFactoryFullScan500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
