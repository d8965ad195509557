// HID Data Extractor (MIDI) at 48 kHz, block 64: range(0) HID records per block (a mix of
// relative and absolute axes, pitch bend and buttons of one device).
//
// BM_HIDToMIDI_Record: the whole path of a record: the device thread's element update (mirrored
// parameter set and fired, record queued) and the block's processing, per record.
// BM_HIDToMIDI_Process: processing alone (manual time around the block; the records are queued
// outside it).
// Counters: ns_per_record, allocs (heap allocations per block on the processing side; must stay
// 0 in the processing-only run).
//
// The ns_ counters are nanoseconds (Google Benchmark prints the inverted rate with an "s").

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "devices/hid_layer.h"
#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/midigen/khid_to_midi.h"
#include "runtime/processing_thread.h"

namespace {

using namespace korvane;

constexpr uint32_t kHIDBenchBlock = 64;
constexpr int32_t kHIDBenchRate = 48000;

class BenchHIDManager : public KHIDManager {
 public:
  BenchHIDManager() {
    auto d = std::make_shared<KHIDDevice>("Bench pad", KHIDDevice::kJoystick);
    auto element = [](int32_t kind, int32_t number, bool absolute, int32_t maximum) {
      KHIDElement e;
      e.kind = kind;
      e.number = number;
      e.name = "E";
      e.absolute = absolute;
      e.maximum = maximum;
      return e;
    };
    d->elements()[0] = element(KHIDElement::kAxis, 0, true, 65535);   // pitch bend
    d->elements()[4] = element(KHIDElement::kAxis, 1, true, 65535);   // controller 1
    d->elements()[8] = element(KHIDElement::kAxis, 2, false, 0);      // relative controller 2
    d->elements()[12] = element(KHIDElement::kButton, 0, true, 128);  // note 0
    devices_.push_back(d);
  }
  bool init() override { return true; }
  void start() override {}
  bool isInitialized() const override { return true; }
  KHIDDeviceList getDevices() const override { return devices_; }

 private:
  KHIDDeviceList devices_;
};

struct HIDBenchRig {
  HIDBenchRig() : dsp(kHIDBenchRate, kHIDBenchBlock, 1024, 4, 0, false, CpuFeatureFlags{}) {
    bench::usePrivateSettings();
    KHIDManager::install(&manager);
    module = std::make_unique<KHIDToMIDI>();
    module->init(&context, &dsp);
    Parameter* p = module->getParameter(KHIDToMIDI::kDeviceId);
    module->setParameterInt(p, 1);
    module->fireParameterUpdate(p, true);
    module->start();
    device = manager.getDevices()[0];
  }
  ~HIDBenchRig() {
    module.reset();
    KHIDManager::install(nullptr);
  }
  // Record i of a stream that cycles through the four elements with changing values.
  void push(int i) {
    static constexpr uint32_t offsets[4] = {0, 4, 8, 12};
    const int32_t values[4] = {(i * 977) % 65536, (i * 331) % 65536, (i % 5) - 2,
                               (i / 4) % 2 == 0 ? 128 : 0};
    device->dispatch(offsets[i % 4], uint32_t(i), values[i % 4]);
  }
  void block() {
    ProcessingThreadScope scope;
    module->midiOutput(0).clear();
    module->process();
    benchmark::DoNotOptimize(module->midiOutput(0).data());
  }

  BenchHIDManager manager;
  DSPInfo dsp;
  NullZimbleContext context;
  std::unique_ptr<KHIDToMIDI> module;
  std::shared_ptr<KHIDDevice> device;
};

void reportPerRecord(benchmark::State& state, uint64_t allocations, int records) {
  state.counters["allocs"] =
      benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
  state.counters["ns_per_record"] =
      benchmark::Counter(double(state.iterations()) * double(records) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ProcessOnly: manual time around the block alone.
template <bool ProcessOnly>
void BM_HIDToMIDI(benchmark::State& state) {
  const int records = int(state.range(0));
  HIDBenchRig rig;
  uint64_t allocations = 0;
  int i = 0;
  for (auto _ : state) {
    for (int k = 0; k < records; ++k) rig.push(i++);
    const uint64_t before = bench::countedAllocations();
    const auto start = std::chrono::steady_clock::now();
    rig.block();
    if (ProcessOnly) {
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    allocations += bench::countedAllocations() - before;
  }
  reportPerRecord(state, allocations, records);
}

void BM_HIDToMIDI_Record(benchmark::State& state) { BM_HIDToMIDI<false>(state); }
void BM_HIDToMIDI_Process(benchmark::State& state) { BM_HIDToMIDI<true>(state); }

BENCHMARK(BM_HIDToMIDI_Record)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_HIDToMIDI_Process)->UseManualTime()->Arg(4)->Arg(16)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
