// 64 Audio File Players of stereo files at 48 kHz, blocks of 64 frames, paced in real time as the
// audio callback would be: each cycle ticks the pre-clock list (where the players render from
// the streamer's blocks) on a processing thread. Reports the time per block and the blocks the
// streamer had not read in time (underflows; the target is none with the default read-ahead).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/paced_blocks.h"
#include "bench/bench_support.h"
#include "engine/device_manager.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "media/audio_backend.h"
#include "media/kx_audio_file.h"
#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/audiofile/audio_file_streamer.h"
#include "runtime/processing_thread.h"

namespace {

using namespace korvane;

constexpr int kStreamerBenchPlayers = 64;
constexpr unsigned kStreamerBenchRate = 48000;
constexpr uint32_t kStreamerBenchBlock = 64;
constexpr double kStreamerBenchSeconds = 6.0;

struct StreamerBenchFiles {
  std::string dir;
  std::vector<std::string> paths;
  StreamerBenchFiles() {
    char tmpl[] = "/tmp/zimble_afs_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    KVAF::Factory::instance()->load("libzimble-no-kvaf.so", kDefaultSndfileLibrary);
    const unsigned frames = unsigned(kStreamerBenchSeconds * kStreamerBenchRate);
    std::vector<float> interleaved(frames * 2);
    for (int f = 0; f < kStreamerBenchPlayers; ++f) {
      for (unsigned i = 0; i < frames; ++i) {
        interleaved[2 * i] = float(0.5 * std::sin(0.01 * (f + 1) * i));
        interleaved[2 * i + 1] = float(0.5 * std::cos(0.013 * (f + 1) * i));
      }
      const std::string path = dir + "/p" + std::to_string(f) + ".wav";
      KxAudioFile out(path);
      out.openForWrite(kStreamerBenchRate, 16, 2, 0);
      out.writeFloatFrames(interleaved.data(), frames);
      out.close();
      paths.push_back(path);
    }
  }
  ~StreamerBenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The instance's pre-clock list, as far as the players need it.
class StreamerBenchContext : public NullZimbleContext {
 public:
  void addPreClockListener(ClockListener* l) override { pre.push_back(l); }
  void removePreClockListener(ClockListener* l) override {
    pre.erase(std::remove(pre.begin(), pre.end(), l), pre.end());
  }
  std::vector<ClockListener*> pre;
};

class StreamerBenchSink : public Zimble {
 public:
  StreamerBenchSink() { setPortCounts(PortKind::Sample, 2, 0); }
  void process() override {}
};

void connectStreamerBench(Zimble& from, uint32_t out, Zimble& to, uint32_t in) {
  ConnectionInfo info(from.getUID(), int(out), to.getUID(), int(in));
  to.addInputConnection(&from, info);
  to.channelConnectionOperation(kSideInput, in, 0);
  from.channelConnectionOperation(kSideOutput, out, 0);
}

// Loads the file and plays it looping; half the players at speed 1 (copies), half
// interpolating.
void startStreamerBenchPlayer(AudioFileStreamer& p, const std::string& path, int i) {
  p.setAudioFile(path);
  Parameter* speed = p.getParameter(AudioFileStreamer::kSpeed);
  p.setParameterDouble(speed, i % 2 ? 1.0 : 1.0 + 0.01 * i);
  p.fireParameterUpdate(speed, true);
  Parameter* loop = p.getParameter(AudioFileStreamer::kLoopMode);
  p.setParameterBool(loop, true);
  p.fireParameterUpdate(loop, true);
  Parameter* play = p.getParameter(AudioFileStreamer::kPlay);
  p.setParameterBool(play, true);
  p.fireParameterUpdate(play, true);
}

void BM_AudioFileStreamers64(benchmark::State& state) {
  bench::usePrivateSettings();
  static StreamerBenchFiles files;
  const bool pace = state.range(0) != 0;
  DSPInfo dsp(int32_t(kStreamerBenchRate), kStreamerBenchBlock, 1024, 4, 0, false);
  StreamerBenchContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
  std::vector<AudioFileStreamer*> players;
  {
    bench::QuietLog quiet;
    for (int i = 0; i < kStreamerBenchPlayers; ++i) {
      auto p = std::make_unique<AudioFileStreamer>(2);
      p->init(&context, &dsp);
      auto sink = std::make_unique<StreamerBenchSink>();
      sink->init(&context, &dsp);
      connectStreamerBench(*p, 0, *sink, 0);
      connectStreamerBench(*p, 1, *sink, 1);
      startStreamerBenchPlayer(*p, files.paths[size_t(i)], i);
      players.push_back(p.get());
      modules.push_back(std::move(p));
      modules.push_back(std::move(sink));
    }
  }
  StreamedAudioFileRead::resetUnderflows();
  const auto period = std::chrono::nanoseconds(1000000000LL * kStreamerBenchBlock /
                                               kStreamerBenchRate);
  uint64_t stamp = 0;
  {
    ProcessingThreadScope processing;
    bench::timePacedBlocks(state, period, pace, [&] {
      for (ClockListener* l : context.pre) l->tick(stamp, true);
      stamp += kStreamerBenchBlock;
    });
  }
  state.counters["underflows"] = double(StreamedAudioFileRead::underflows());
  state.counters["budget_us"] = 1e6 * kStreamerBenchBlock / kStreamerBenchRate;
  for (AudioFileStreamer* p : players) {
    if (!p->state()) state.SkipWithError("a player stopped");
  }
  bench::QuietLog quiet;
  modules.clear();
}

// Paced: 15,000 blocks = 20 s in real time (past each file's loop seam three times).
// Unpaced: as fast as the processing path goes.
BENCHMARK(BM_AudioFileStreamers64)
    ->Arg(1)
    ->Iterations(15000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioFileStreamers64)
    ->Arg(0)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same 64 players on a board of an instance driven by the timer driver, as the program
// plays it: each iteration is one second of playing; the counters give the blocks the driver
// skipped, the reader's underflows and the process's CPU time per block (streamer thread
// included).
void BM_AudioFileStreamers64OnTimerDriver(benchmark::State& state) {
  bench::usePrivateSettings();
  static StreamerBenchFiles files;
  ZimbleInstance instance;
  ZimbleGroupPtr root =
      bench::startMainGroup(instance, int(kStreamerBenchRate), int(kStreamerBenchBlock));
  {
    bench::QuietLog quiet;
    for (int i = 0; i < kStreamerBenchPlayers; ++i) {
      auto* p = new AudioFileStreamer(2);
      p->init(&instance, instance.getDSPInfo());
      root->addZimble(p);
      auto* sink = new StreamerBenchSink();
      sink->init(&instance, instance.getDSPInfo());
      root->addZimble(sink);
      root->linkZimbles(ZimbleLink(p->getUID(), 0, sink->getUID(), 0), true);
      root->linkZimbles(ZimbleLink(p->getUID(), 1, sink->getUID(), 1), true);
      startStreamerBenchPlayer(*p, files.paths[size_t(i)], i);
    }
  }
  DeviceManager& dm = *DeviceManager::instance();
  StreamedAudioFileRead::resetUnderflows();
  const uint64_t skippedBefore = bench::playOnTimerDriver(instance);
  timespec cpu0{}, cpu1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
  int64_t seconds = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ++seconds;
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
  const uint64_t skipped = dm.getSkippedBlocks(&instance) - skippedBefore;
  dm.playStopRequest(&instance, false);
  const double blocks = double(seconds) * kStreamerBenchRate / kStreamerBenchBlock;
  const double cpu = double(cpu1.tv_sec - cpu0.tv_sec) + 1e-9 * double(cpu1.tv_nsec - cpu0.tv_nsec);
  state.counters["underflows"] = double(StreamedAudioFileRead::underflows());
  state.counters["skipped_blocks"] = double(skipped);
  state.counters["cpu_us_per_block"] = blocks > 0 ? cpu / blocks * 1e6 : 0.0;
  bench::closeMainGroup(instance, root);
}
BENCHMARK(BM_AudioFileStreamers64OnTimerDriver)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
