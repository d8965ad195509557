// The MIDI converters on the processing thread, 48 kHz, block 64: range(0) events per block of
// a stream of note-ons, note-offs, controllers and program changes on channels 1 to 4 (every
// note-on, release or program change of it sets and fires a parameter where the kind converts
// it). Counters ns_per_event and allocs (heap allocations per block; must stay 0). The particle
// arpeggiator is measured per note message it sends, range(0) table entries changing per block.
//
// The ns_ counters are nanoseconds (Google Benchmark prints the inverted rate with an "s").

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_context.h"
#include "modules/midigen/midi_note_converters.h"
#include "modules/midigen/midi_particle_arpeggiator.h"
#include "modules/midigen/midi_to_value.h"
#include "runtime/processing_thread.h"

namespace {

using namespace korvane;

constexpr uint32_t kConverterBlock = 64;
constexpr int32_t kConverterRate = 48000;

std::vector<MIDIEvent> converterStream(int n) {
  std::vector<MIDIEvent> in;
  in.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const uint8_t channel = uint8_t(i % 4);
    const uint8_t a = uint8_t((i * 7) % 128);
    const int32_t offset = int32_t(int64_t(i) * kConverterBlock / n);
    switch (i % 4) {
      case 0:
        in.push_back(MIDIEvent::make(uint8_t(0x90 | channel), a, 100, offset));
        break;
      case 1:
        in.push_back(MIDIEvent::make(uint8_t(0xB0), 74, a, offset));
        break;
      case 2:
        in.push_back(MIDIEvent::make(uint8_t(0x80 | channel), a, 0, offset));
        break;
      default:
        in.push_back(MIDIEvent::make(uint8_t(0xC0 | channel), a, 0, offset));
        break;
    }
  }
  return in;
}

struct ConverterRig {
  ConverterRig() : dsp(kConverterRate, kConverterBlock, 1024, 4, 0, false, CpuFeatureFlags{}) {
    bench::usePrivateSettings();
  }
  template <class M, class... Args>
  M& make(Args... args) {
    auto m = std::make_unique<M>(args...);
    M& ref = *m;
    ref.init(&context, &dsp);
    module = std::move(m);
    return ref;
  }
  void setText(int32_t id, const std::string& text) {
    Parameter* p = module->getParameter(id);
    module->setParameterText(p, text);
    module->parameterChanged(id, p);
  }
  void setDouble(int32_t id, double v) {
    Parameter* p = module->getParameter(id);
    module->setParameterDouble(p, v);
    module->parameterChanged(id, p);
  }
  // One block straight through process, as the pull runs it once the input is gathered.
  void block() {
    ProcessingThreadScope processing;
    for (uint32_t o = 0; o < module->portCount(kSideOutput, PortKind::MIDI); ++o)
      module->midiOutput(o).clear();
    module->process();
    if (module->portCount(kSideOutput, PortKind::Sample) > 0)
      benchmark::DoNotOptimize(module->sampleOutput(0)[0]);
  }
  DSPInfo dsp;
  NullZimbleContext context;
  std::unique_ptr<Zimble> module;
};

void reportConverter(benchmark::State& state, uint64_t allocationsBefore, double events) {
  state.counters["allocs"] = benchmark::Counter(
      double(bench::countedAllocations() - allocationsBefore), benchmark::Counter::kAvgIterations);
  state.counters["ns_per_event"] =
      benchmark::Counter(double(state.iterations()) * events * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void measure(benchmark::State& state, ConverterRig& rig, int events) {
  rig.module->midiInput(0) = converterStream(events);
  for (int settle = 0; settle < 64; ++settle) rig.block();
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) rig.block();
  reportConverter(state, before, double(events));
}

// The passthrough forms: conversion and the copy to the output.
template <class M>
void BM_ConverterPerEvent(benchmark::State& state) {
  ConverterRig rig;
  rig.make<M>(true);
  measure(state, rig, int(state.range(0)));
}

void BM_NoteOnToValueListPerEvent(benchmark::State& state) {
  ConverterRig rig;
  rig.make<MIDINoteOnToValueList>(true);
  rig.setText(MIDINoteOnToValueList::kValuesId, "0.1;0.2;0.3;0.4;0.5;0.6;0.7;0.8");
  measure(state, rig, int(state.range(0)));
}

void BM_MIDIToValuePerEvent(benchmark::State& state) {
  ConverterRig rig;
  rig.make<MIDIToValue>();
  rig.setDouble(MIDIToValue::kController, 74);
  rig.setDouble(MIDIToValue::kSmoothing, 10);
  measure(state, rig, int(state.range(0)));
}

// range(0) entries change every block (each sends one note message).
void BM_ParticleArpeggiatorPerEvent(benchmark::State& state) {
  const int changes = int(state.range(0));
  ConverterRig rig;
  auto& m = rig.make<MIDIParticleArpegiator>();
  int round = 0;
  auto panel = [&] {
    for (int k = 0; k < changes; ++k) m.setNoteVelocity((k * 5) % 128, round % 2 == 0 ? 127 : 0);
    ++round;
  };
  for (int settle = 0; settle < 64; ++settle) {
    panel();
    rig.block();
  }
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) {
    panel();
    rig.block();
  }
  reportConverter(state, before, double(changes));
}

#define CONVERTER_PER_EVENT(M) BENCHMARK_TEMPLATE(BM_ConverterPerEvent, M)->Arg(4)->Arg(16)->Arg(64)
CONVERTER_PER_EVENT(MIDINoteNumberToParam);
CONVERTER_PER_EVENT(MIDINoteVelocityToParams);
CONVERTER_PER_EVENT(MIDIPCToParam);
BENCHMARK(BM_NoteOnToValueListPerEvent)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_MIDIToValuePerEvent)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_ParticleArpeggiatorPerEvent)->Arg(4)->Arg(16)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
