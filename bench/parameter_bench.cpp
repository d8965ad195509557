// Cost of one parameter change: set a value and fire it through 0, 1 or 8
// links, on an ordinary thread and on a processing thread, plus the hand-off
// queue on its own. The counter "allocs" is the number of heap allocations
// per change in steady state (it must stay 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "model/handoff.h"
#include "model/parameter.h"
#include "model/parameter_lock.h"
#include "model/parameter_source.h"

namespace korvane {
namespace {

class BenchSource : public ParameterSource {
 public:
  explicit BenchSource(std::string uid) : uid_(std::move(uid)) { storeName(uid_); }
  const std::string& getUID() const override { return uid_; }
  void parameterChanged(int32_t id, Parameter*) override { benchmark::DoNotOptimize(id); }
  Parameter* addReal(int32_t id) {
    return insertParameter(
        new Parameter(this, id, "p", 0.0, 0, true, "", 2, 0.0, 1.0, 0.01, kScalingLinear, ""));
  }

 private:
  std::string uid_;
};

class NullOSCClient : public OSCClientBinding {
 public:
  void sendParameterValue(Parameter* p) override { benchmark::DoNotOptimize(p); }
  static OSCClientBinding* access() {
    static NullOSCClient client;
    return &client;
  }
};

void setAndFire(benchmark::State& state, bool processing) {
  Parameter::setRoundBehaviourEnabled(true);
  setOSCClientAccessor(&NullOSCClient::access);
  const int links = static_cast<int>(state.range(0));
  BenchSource start("UID_start");
  Parameter* p = start.addReal(0);
  std::vector<std::unique_ptr<BenchSource>> followers;
  for (int i = 0; i < links; ++i) {
    followers.push_back(std::make_unique<BenchSource>("UID_f" + std::to_string(i)));
    start.addLink(0, followers.back()->addReal(0));
  }
  std::unique_ptr<ProcessingThreadScope> scope;
  if (processing) scope = std::make_unique<ProcessingThreadScope>();

  double value = 0.0;
  // Warm up once, then count only the timed loop.
  start.setParameterDouble(p, 0.5);
  start.fireParameterUpdate(p, true);
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) {
    value = value < 0.99 ? value + 0.001 : 0.0;
    start.setParameterDouble(p, value);
    start.fireParameterUpdate(p, true);
  }
  const uint64_t allocated = bench::countedAllocations() - before;
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
  state.counters["links"] = links;
  scope.reset();
  drainParameterChanges();
  setOSCClientAccessor(nullptr);
}

void BM_SetAndFire(benchmark::State& state) { setAndFire(state, false); }
void BM_SetAndFireOnProcessingThread(benchmark::State& state) { setAndFire(state, true); }

BENCHMARK(BM_SetAndFire)->Arg(0)->Arg(1)->Arg(8);
BENCHMARK(BM_SetAndFireOnProcessingThread)->Arg(0)->Arg(1)->Arg(8);

// A fire handed off (the lock was busy) and replayed by the drain.
void BM_HandOffPushPop(benchmark::State& state) {
  static HandOffQueue<ParameterChange, kParameterHandOffCapacity> queue;
  ParameterChange change;
  const uint64_t before = bench::countedAllocations();
  for (auto _ : state) {
    queue.push(change);
    queue.pop(change);
    benchmark::DoNotOptimize(change);
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(bench::countedAllocations() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HandOffPushPop);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
