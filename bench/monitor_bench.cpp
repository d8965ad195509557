// The MIDI and discrete monitors and value displays at 48 kHz, block 64, each made through its
// catalogue binding and fed by a source module on a board.
//
// Per kind: one block of range(0) events (notes, controllers, pitch bend and clock), taken as
// the program takes it: the terminal forms in their post-clock tick (gathering the input from
// the source, then the formatting pass), the pass-through forms through process once the input
// is there. The idle tick that takes the composed text comes every 75 blocks (100 ms) outside
// the timing, so the text is composed again after each one, as in the program. Counters
// ns_per_event and allocs (heap allocations of the processing side per block; must stay 0).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/zimble.h"
#include "modules/utility/bind_utility.h"
#include "modules/utility/monitors.h"
#include "registry/builtin/binding.h"

namespace {

using namespace korvane;

constexpr int kMonitorBenchRate = 48000;
constexpr int kMonitorBenchBlock = 64;
constexpr int kIdleEvery = 75;  // blocks in 100 ms

// Sends the same block of MIDI or discrete events every cycle.
class MonitorBenchSource : public Zimble {
 public:
  MonitorBenchSource() {
    setPortCounts(PortKind::MIDI, 0, 1);
    setPortCounts(PortKind::Discrete, 0, 1);
  }
  void process() override {
    midiOutput(0) = midi;
    discreteOutput(0) = discrete;
  }
  std::vector<MIDIEvent> midi;
  std::vector<DiscreteEvent> discrete;
};

// n events in groups of four: a note-on, a controller, a pitch bend, a clock.
void monitorBenchStream(MonitorBenchSource& source, int n) {
  for (int i = 0; i < n; ++i) {
    const int32_t offset = int32_t(int64_t(i) * kMonitorBenchBlock / n);
    const uint8_t v = uint8_t((i * 37) % 128);
    const uint8_t status[4] = {0x90, 0xB3, 0xE0, 0xF8};
    source.midi.push_back(MIDIEvent::make(status[i % 4], v, uint8_t(127 - v), offset));
    source.discrete.push_back(DiscreteEvent::makeReal(offset, double(i) * 0.37));
  }
}

void BM_MonitorPerEvent(benchmark::State& state, const char* typeId) {
  bench::usePrivateSettings();
  static const int bound = bindMonitorDisplayKinds();
  (void)bound;
  ZimbleInstance instance;
  ZimbleGroupPtr root = bench::startMainGroup(instance, kMonitorBenchRate, kMonitorBenchBlock);
  auto* source = new MonitorBenchSource();
  source->init(&instance, instance.getDSPInfo());
  root->addZimble(source);
  Zimble* m = BuiltinBindings::instance().makeGenerator(typeId)->create();
  m->init(&instance, instance.getDSPInfo());
  root->addZimble(m);
  const bool discrete = std::string(typeId).find("discrete") != std::string::npos;
  root->linkZimbles(ZimbleLink(source->getUID(), discrete ? 1 : 0, m->getUID(), 0), true);
  const int events = int(state.range(0));
  monitorBenchStream(*source, events);
  if (std::string(typeId).find("MIDI.Value") != std::string::npos) {
    Parameter* readable = m->getParameter(0);  // "User-friendly display": the longer texts
    m->setParameterBool(readable, true);
    m->parameterChanged(0, readable);
  }

  auto* ticked = dynamic_cast<ClockListener*>(m);
  const bool terminal = m->getPorts(kSideOutput).empty();
  auto* logIdle = dynamic_cast<NonGuiIdleListener*>(m);
  auto* nameIdle = dynamic_cast<GuiIdleListener*>(m);
  int64_t stamp = 0;
  auto oneBlock = [&] {
    if (terminal) {
      ticked->tick(uint64_t(stamp), false);
    } else {
      source->process();
      if (discrete) {
        m->discreteInput(0) = source->discrete;
      } else {
        m->midiInput(0) = source->midi;
      }
      m->process();
    }
    stamp += kMonitorBenchBlock;
  };
  auto idle = [&] {
    if (logIdle != nullptr) logIdle->onNonGuiIdle();
    if (nameIdle != nullptr) nameIdle->onGuiIdle(100.0);
    instance.OnIdle(0.0);  // the renames
  };
  for (int settle = 0; settle < 2 * kIdleEvery; ++settle) {
    oneBlock();
    if (settle % kIdleEvery == 0) idle();
  }
  uint64_t processingAllocations = 0;
  int blocks = 0;
  for (auto _ : state) {
    const uint64_t before = bench::countedThreadAllocations();
    oneBlock();
    processingAllocations += bench::countedThreadAllocations() - before;
    if (++blocks % kIdleEvery == 0) {
      state.PauseTiming();
      idle();
      state.ResumeTiming();
    }
  }
  state.counters["allocs"] =
      benchmark::Counter(double(processingAllocations), benchmark::Counter::kAvgIterations);
  state.counters["ns_per_event"] =
      benchmark::Counter(double(state.iterations()) * double(events) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  bench::closeMainGroup(instance, root);
}

#define MONITOR_KIND(name, id) \
  BENCHMARK_CAPTURE(BM_MonitorPerEvent, name, id)->Arg(4)->Arg(64)->Arg(1000)
MONITOR_KIND(MIDIMonitor, "com.korvane.MIDIMonitor");
MONITOR_KIND(MIDIMonitorPassthrough, "com.korvane.MIDIMonitor.Passthrough");
MONITOR_KIND(MIDIMonitor2, "com.korvane.MIDIMonitor2");
MONITOR_KIND(MIDIMonitor2Passthrough, "com.korvane.MIDIMonitor2.Passthrough");
MONITOR_KIND(MIDIValueDisplayReadable, "com.korvane.MIDI.ValueDisplay.Terminal");
MONITOR_KIND(DiscreteMonitor, "com.korvane.discrete.Monitor");
MONITOR_KIND(DiscreteValueDisplay, "com.korvane.discrete.ValueDisplay");

}  // namespace

BENCHMARK_MAIN();
