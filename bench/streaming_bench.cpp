// 64 stereo files streamed from disk at 48 kHz in blocks of 64 frames, paced
// in real time as an audio callback would be: the time the processing thread
// spends per block and the blocks that were not ready (underflows).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/paced_blocks.h"
#include "media/audio_backend.h"
#include "media/kx_audio_file.h"
#include "media/streamed_read.h"

namespace {

using namespace korvane;

constexpr int kFiles = 64;
constexpr unsigned kRate = 48000;
constexpr uint32_t kBlock = 64;
constexpr double kSeconds = 6.0;  // each file; played looped for longer

struct Files {
  std::string dir;
  std::vector<std::string> paths;
  Files() {
    char tmpl[] = "/tmp/zimble_stream_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    KVAF::Factory::instance()->load("libzimble-no-kvaf.so", kDefaultSndfileLibrary);
    const unsigned frames = static_cast<unsigned>(kSeconds * kRate);
    std::vector<float> interleaved(frames * 2);
    for (int f = 0; f < kFiles; ++f) {
      for (unsigned i = 0; i < frames; ++i) {
        interleaved[2 * i] = static_cast<float>(0.5 * std::sin(0.01 * (f + 1) * i));
        interleaved[2 * i + 1] = static_cast<float>(0.5 * std::cos(0.013 * (f + 1) * i));
      }
      const std::string path = dir + "/f" + std::to_string(f) + ".wav";
      KxAudioFile out(path);
      out.openForWrite(kRate, 16, 2, 0);
      out.writeFloatFrames(interleaved.data(), frames);
      paths.push_back(path);
    }
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Files& files() {
  static Files f;
  return f;
}

void BM_Streaming64Files(benchmark::State& state) {
  Files& f = files();
  const bool pace = state.range(0) != 0;
  std::vector<StreamedAudioFileRead*> readers;
  std::vector<StreamCursor> cursors(kFiles);
  std::vector<std::vector<double>> out(kFiles * 2, std::vector<double>(kBlock));
  for (int i = 0; i < kFiles; ++i) {
    // The file player's settings: 1 s blocks, 16 processing blocks of overlap.
    readers.push_back(new StreamedAudioFileRead(f.paths[i], nullptr, nullptr, 1000, 1, 16 * kBlock,
                                                2 | 4 | 0x20 | 0x40));
    StreamCursor& c = cursors[i];
    c.loop = true;
    c.speed = i % 2 ? 1.0f : 1.0f + 0.01f * i;  // half copy, half interpolating
    readers[i]->startCursor(c);
    c.channelCount = 2;
    c.outputs[0] = out[2 * i].data();
    c.outputs[1] = out[2 * i + 1].data();
  }
  StreamedAudioFileRead::resetUnderflows();
  const auto period = std::chrono::nanoseconds(1000000000LL * kBlock / kRate);
  bench::timePacedBlocks(state, period, pace, [&] {
    for (int i = 0; i < kFiles; ++i) readers[i]->readCursor(cursors[i], kBlock);
  });
  state.counters["underflows"] = static_cast<double>(StreamedAudioFileRead::underflows());
  state.counters["budget_us"] = 1e6 * kBlock / kRate;
  state.counters["streamer_load"] = Streamer::instance()->getLoad();
  for (int i = 0; i < kFiles; ++i) {
    if (cursors[i].current) readers[i]->returnBuffer(cursors[i].current, true);
    Streamer::instance()->closeFile(readers[i], true);
  }
}

// Paced: 15,000 blocks = 20 s of audio in real time (three passes over each
// file's loop seam). Unpaced: as fast as the processing path goes.
BENCHMARK(BM_Streaming64Files)
    ->Arg(1)
    ->Iterations(15000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Streaming64Files)
    ->Arg(0)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
