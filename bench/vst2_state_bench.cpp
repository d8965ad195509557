// The VST 2.x module's state in boards: preSave and postLoad of the test plug-in's 16 MB chunk
// (compress, encode, decode, uncompress, hand over), and reading a bank of 128 programs of 100
// parameters.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench/offline_module_run.h"
#include "hosts/vst2/vst2_fx_bank.h"
#include "hosts/vst2/zimble_vst.h"

namespace korvane::bench {
namespace {

const char* const kStateKeys[] = {"VSTChunkCompressed", "VSTChunk", "VSTChunkSum", "VSTChunkSize",
                                  "curProg"};

struct BigChunkModule {
  BigChunkModule()
      : dsp(48000, 64, 1024, 4, 0, false),
        vst(new ZimbleVST("1517119342_2_2", "big", "Zimble Fixtures",
                          std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/module/module_gain_big_chunk.so")) {
    vst->init(&context, &dsp);
  }
  DSPInfo dsp;
  OfflineModuleContext context;
  std::unique_ptr<ZimbleVST> vst;
};

void BM_VST2PreSave16MBChunk(benchmark::State& state) {
  BigChunkModule m;
  for (auto _ : state) m.vst->preSave();
  state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(16) << 20));
}

void BM_VST2PostLoad16MBChunk(benchmark::State& state) {
  BigChunkModule m;
  m.vst->preSave();
  std::map<std::string, std::string> saved;
  for (const char* key : kStateKeys)
    if (m.vst->hasAttribute(key)) saved[key] = m.vst->getAttribute(key);
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& [key, value] : saved) m.vst->setAttribute(key, value);
    state.ResumeTiming();
    m.vst->postLoad();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(16) << 20));
}

void BM_VST2LoadBank128x100(benchmark::State& state) {
  VSTFxBank made;
  made.createRegular(128, 100, false);
  for (int k = 0; k < 128; ++k)
    for (int j = 0; j < 100; ++j) made.program(k)->params()[j] = float(j) / 100.0f;
  std::vector<uint8_t> image;
  made.bankInFileOrder(image);
  for (auto _ : state) {
    VSTFxBank bank;
    benchmark::DoNotOptimize(bank.loadMemory(image.data(), image.size()));
  }
}

BENCHMARK(BM_VST2PreSave16MBChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VST2PostLoad16MBChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VST2LoadBank128x100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane::bench
BENCHMARK_MAIN();
