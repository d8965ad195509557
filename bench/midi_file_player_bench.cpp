// The MIDI file player (32 separate outputs) on a file of 50000 events in 32 tracks, 48 kHz,
// block 64, looping: the sync-source tick renders the block, then all 32 outputs are pulled.
//
// The file is written here as a type 1 SMF (480 ticks per quarter note, a note-on or note-off
// every 15 ticks per track, 120 bpm) and loaded through the media pool as the program loads it.
// Counter block_period_pct: the cost of one block as a share of its 1.33 ms period.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "media/media_pool.h"
#include "model/dsp_info.h"
#include "model/sync.h"
#include "model/zimble_context.h"
#include "modules/midi/midi_file_player.h"

namespace {

using namespace korvane;

// Builds a multi-track MIDI file in memory, saves it to a temporary directory, loads it into a
// player and times the player block by block. The context owns the sync sources, and each block
// ticks them once before pulling the output ports in turn, all with the same sample stamp.
// Loading, parameter setup and warm-up blocks come before the timed loop.
constexpr uint32_t kPlayerBenchBlock = 64;
constexpr int kPlayerBenchTracks = 32;
constexpr int kPlayerBenchEvents = 50000;

// Splits v into 7-bit groups, lowest first, then emits them in reverse with the top bit set on all
// but the last byte: 480 becomes 0x83 0x60. Five bytes cover any 32-bit value, and zero still
// yields one byte.
void putVarLength(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = uint8_t(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n-- > 0) out.push_back(uint8_t(bytes[n] | (n > 0 ? 0x80 : 0)));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

std::string writePlayerBenchFile() {
  std::vector<uint8_t> smf = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kPlayerBenchTracks, 0x01,
                              0xE0};
  for (int t = 0; t < kPlayerBenchTracks; ++t) {
    std::vector<uint8_t> track;
    if (t == 0) track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    // 50000 / 32 leaves a remainder of 16, so tracks 0 to 15 get 1563 events and the others 1562.
    const int events = kPlayerBenchEvents / kPlayerBenchTracks + (t < kPlayerBenchEvents % kPlayerBenchTracks);
    for (int e = 0; e < events; ++e) {
      // 15 ticks last 15.625 ms, or 750 samples. The tracks share these times, so events come in
      // bursts, with most blocks between them empty.
      putVarLength(track, 15);
      // e / 2 gives a note-on and the following note-off the same key, within 36 to 95.
      const uint8_t note = uint8_t(36 + (e / 2 + t) % 60);
      track.insert(track.end(), {uint8_t(0x90 | (t % 16)), note, uint8_t(e % 2 ? 0 : 100)});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    smf.insert(smf.end(), {'M', 'T', 'r', 'k'});
    // The chunk length precedes the data, hence the separate buffer for each track.
    put32(smf, uint32_t(track.size()));
    smf.insert(smf.end(), track.begin(), track.end());
  }
  // mkdtemp overwrites the X characters in place, so this must be a writable array.
  char dir[] = "/tmp/zimble-player-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return std::string();
  const std::string path = std::string(dir) + "/bench32.mid";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return std::string();
  std::fwrite(smf.data(), 1, smf.size(), f);
  std::fclose(f);
  return path;
}

class PlayerBenchContext : public NullZimbleContext {
 public:
  SyncSourceManager* getSyncSourceManager() override { return &sources; }
  SyncSourceManager sources;
};

void BM_MIDIFilePlayer32Tracks(benchmark::State& state) {
  bench::usePrivateSettings();
  const std::string path = writePlayerBenchFile();
  DSPInfo dsp(48000, kPlayerBenchBlock, 1024, 4, 0, false, CpuFeatureFlags{});
  PlayerBenchContext context;
  MIDIFilePlayer player(32);
  {
    bench::QuietLog quiet;
    MediaPool::instance()->load(path);
    player.init(&context, &dsp);
    if (!player.setMIDIFile(path)) {
      state.SkipWithError("the bench file did not load");
      return;
    }
  }
  for (int32_t id : {int32_t(MIDIFilePlayer::kLoopMode), int32_t(MIDIFilePlayer::kPlay)}) {
    Parameter* p = player.getParameter(id);
    player.setParameterBool(p, true);
    player.parameterChanged(id, p);
  }
  int64_t stamp = 0;
  std::vector<MIDIEvent> out;
  out.reserve(1024);
  size_t events = 0;
  std::vector<PortDescriptor>& ports = player.getPorts(kSideOutput);
  auto block = [&] {
    context.sources.tick();
    for (PortDescriptor& port : ports) {
      out.clear();
      player.pull(&port, stamp, nullptr, &out, nullptr, nullptr);
      events += out.size();
    }
    stamp += kPlayerBenchBlock;
  };
  for (int i = 0; i < 100; ++i) block();
  // Drops the warm-up count so that events_per_block covers only timed blocks.
  events = 0;
  for (auto _ : state) {
    block();
    benchmark::DoNotOptimize(out.data());
  }
  const double period = double(kPlayerBenchBlock) / 48000.0;
  // Rate and invert together give time * 100 / (iterations * period): 1000 blocks in 13.33 ms read
  // as 1.
  state.counters["block_period_pct"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * period / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["events_per_block"] =
      double(events) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["file_events"] = double(player.file()->merged.events.size());
}
BENCHMARK(BM_MIDIFilePlayer32Tracks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
