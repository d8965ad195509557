#include <algorithm>
#include <cstring>
#include <mutex>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/event_rules.h"
#include "model/handoff.h"
#include "model/vector_kernels.h"
#include "model/zimble.h"
#include "runtime/threads.h"

namespace korvane {

// ---- evaluation plans ----
//
// A gathering at the top of a cycle (a sink's, a group output's, a pulled module's) reaches its
// upstream modules by nested pulls, each module evaluated the first time a cable reaches it. The
// first such gathering after a graph change records the order in which the modules finished;
// later cycles evaluate them in that order, one after another. Where a cable loop joins the
// steps, all are claimed by this thread before the first runs, so a reader still finds the
// module it found in progress and reads its previous block. A step with only sample ports
// whose cables all come from steps reads its inputs in place (the same buffers every cycle)
// and sums its fan-in inputs in cable order without gathering; one whose entry points are the
// module base's own is evaluated without them. Every module sees the same inputs in the same
// order as by the nested pulls, at the cost of a plain pass instead of a deep stack.
// Modules on worker threads are never steps, nor is what this thread reaches through a cable it
// defers to its second pass (from a worker's module, or from a module that waits for one), nor
// a module that itself waits for a worker or reads from such a one: those stay with the nested
// pulls after the plan, so this thread still does everything it can before it waits.

namespace {

std::atomic<uint64_t> graphGeneration{1};

// The gathering in progress on this thread above the current evaluation: null at the top of
// a cycle and inside a module's own processing (a group's inner board starts its own).
struct PlanContext {
  EvaluationPlan* recording = nullptr;  // the plan being recorded, null while one runs
  // While recording: the modules whose gathering deferred a cable to its second pass.
  std::vector<const Zimble*> waiting;
  // A worker's round being recorded: a deferred cable waits only when its upstream is not an
  // earlier step of the same round, so the recording keeps each one (reader, upstream).
  bool round = false;
  std::vector<std::pair<const Zimble*, const Zimble*>> deferredFrom;
  // While recording: the modules found done whose inputs were recorded ahead of them.
  std::unordered_set<const Zimble*> walked;
};
thread_local PlanContext* planContext = nullptr;

// Sets the thread's plan context for a scope; an exception out of a module leaves none behind.
class PlanContextSwap {
 public:
  explicit PlanContextSwap(PlanContext* next) : saved_(planContext) { planContext = next; }
  ~PlanContextSwap() { planContext = saved_; }
  PlanContextSwap(const PlanContextSwap&) = delete;
  PlanContextSwap& operator=(const PlanContextSwap&) = delete;

 private:
  PlanContext* saved_;
};
// The module a running plan evaluates next: it is claimed already.
thread_local const Zimble* planStep = nullptr;
// The same when its inputs need no gathering, and the plan it belongs to.
thread_local const EvaluationPlan::Step* planDirectStep = nullptr;
thread_local const EvaluationPlan* planDirectPlan = nullptr;

// A module reached by several readers (or found done before it was evaluated) is one step, where
// it was first reached.
void uniqueSteps(EvaluationPlan& plan) {
  std::unordered_set<const Zimble*> seen;
  std::vector<EvaluationPlan::Step> unique;
  unique.reserve(plan.steps.size());
  for (EvaluationPlan::Step& step : plan.steps)
    if (seen.insert(step.module).second) unique.push_back(std::move(step));
  plan.steps.swap(unique);
}

// A worker's recordings of its round plan since the graph or its list last changed (each worker
// thread records only its own plan). A recording in which another thread evaluated some of the
// list's modules (an offline reader that found them not started: usual in the first round after
// a change, while the worker is still recording) and the round cannot take them as its own steps
// is made again, a few times at most.
thread_local uint32_t roundRecordings = 0;
constexpr uint32_t kRoundRecordings = 16;

// While a worker's round plan is finished: its steps that another thread evaluated, or that
// another thread may evaluate while the round still records (what the round reached on the
// driving thread). They are never direct: they gather their inputs, and the recording does not
// read their input pointers.
thread_local const std::unordered_set<const Zimble*>* foreignSteps = nullptr;
bool isForeign(const Zimble* m) { return foreignSteps != nullptr && foreignSteps->count(m) != 0; }
class ForeignSteps {
 public:
  explicit ForeignSteps(const std::unordered_set<const Zimble*>* steps) { foreignSteps = steps; }
  ~ForeignSteps() { foreignSteps = nullptr; }
  ForeignSteps(const ForeignSteps&) = delete;
  ForeignSteps& operator=(const ForeignSteps&) = delete;
};

// One more evaluation in the calling worker's round, for readers waiting for one of its modules
// (WorkerTask::roundProgress): while it moves the worker is getting on.
inline void countEvaluation(std::atomic<uint64_t>& progress) {
  progress.store(progress.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Port handed to a plan step's entry point: a sample port, with nowhere to hand the output.
PortDescriptor planStepPort;

}  // namespace

// The module's pull and sample getter are the base's own (GCC extracts the function a virtual
// call would reach; in the base's constructor that is the base's). Another compiler never skips
// the entry points.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
namespace {
struct BaseEntryPoints {
  void* pull = nullptr;
  void* getSample = nullptr;
  std::once_flag noted;
};
BaseEntryPoints& baseEntryPoints() {
  static BaseEntryPoints entries;
  return entries;
}
}  // namespace

// Modules are made on several threads; the first one made notes the base's functions.
void Zimble::noteBaseEntryPoints() {
  BaseEntryPoints& base = baseEntryPoints();
  std::call_once(base.noted, [&] {
    base.getSample = reinterpret_cast<void*>(this->*(&Zimble::getSampleOutput));
    base.pull = reinterpret_cast<void*>(this->*(&Zimble::pull));
  });
}

bool Zimble::hasBaseEntryPoints() {
  const BaseEntryPoints& base = baseEntryPoints();
  return base.pull != nullptr && reinterpret_cast<void*>(this->*(&Zimble::pull)) == base.pull &&
         reinterpret_cast<void*>(this->*(&Zimble::getSampleOutput)) == base.getSample;
}
#pragma GCC diagnostic pop
#else
void Zimble::noteBaseEntryPoints() {}
bool Zimble::hasBaseEntryPoints() { return false; }
#endif

void Zimble::graphChanged() { graphGeneration.fetch_add(1, std::memory_order_acq_rel); }

[[gnu::always_inline]] inline void Zimble::takeExclusive(int64_t stamp, uint32_t self) {
  pendingStamp_.store(stamp, std::memory_order_relaxed);
  evaluatingThread_.store(self, std::memory_order_relaxed);
  busy_.store(1, std::memory_order_relaxed);
}

[[gnu::always_inline]] inline bool Zimble::claim(const EvaluationPlan::Step& step, int64_t stamp,
                                                 uint32_t self) {
  if (!step.exclusive) return tryClaim(stamp);
  takeExclusive(stamp, self);
  return true;
}

// A prefetch of a null pointer (a source's empty input and cable lists, a module without
// outputs) walks the page tables every time for an address that is never mapped, and holds up
// the steps around it: such a pointer asks for the fallback line instead, one being fetched
// anyway.
[[gnu::always_inline]] inline void prefetchOr(const void* p, const void* fallback) {
  __builtin_prefetch(p != nullptr ? p : fallback);
}

// Every line of a block of n samples.
[[gnu::always_inline]] inline void prefetchBlock(const double* block, uint32_t n) {
  for (uint32_t offset = 0; offset < n; offset += 8) __builtin_prefetch(block + offset);
}

// A step's block pointer arrays, and its cable and port lists only where the step gathers
// through them: a direct step's inputs are in place, and lines it never reads would crowd out
// those it does.
[[gnu::always_inline]] inline void Zimble::prefetchStepLists(const EvaluationPlan::Step& step) {
  if (step.record != EvaluationPlan::kNoRecord) return;  // its record names its blocks
  const Zimble* m = step.module;
  const void* own = &m->lastStamp_;
  prefetchOr(m->m_sampleOut, own);
  prefetchOr(m->sampleInPtr_, own);
  if (!step.direct) {
    prefetchOr(m->connections_.data(), own);
    prefetchOr(m->inputPorts_.data(), own);
    prefetchOr(m->outputPorts_.data(), own);
  }
}

// A plan that sums fan-in inputs reads blocks from far back (the other side of a tree) and
// streams more state and blocks every cycle than a chain (a tree of 1000 modules some 1.2 MB):
// its steps fetch what the coming ones read in stages the processor overlaps, where each
// evaluation would wait for its loads in turn. The module's own lines (vtable pointer, output
// pointers, evaluation state, input pointers and ports) far ahead; then what those point at
// (pointer arrays, port and cable lists); then the first output line and input line and the
// blocks a fan-in step sums. A plan without sums (a chain) reads little besides each module's
// state and keeps the light prefetch, which costs less than it would save.
[[gnu::always_inline]] inline void Zimble::prefetchDeep(const EvaluationPlan& plan, size_t i) {
  const std::vector<EvaluationPlan::Step>& steps = plan.steps;
  const size_t count = steps.size();
  if (i + 8 < count) {
    const EvaluationPlan::Step& step = steps[i + 8];
    const Zimble* far = step.module;
    __builtin_prefetch(&far->lastStamp_);  // the output pointers' line too
    if (const CycleRecord* record = plan.recordOf(step)) {
      // A kernel's module with a record: its evaluation state, then the record's lines.
      __builtin_prefetch(record);
      __builtin_prefetch(reinterpret_cast<const char*>(record) + 64);
    } else {
      __builtin_prefetch(reinterpret_cast<const char*>(far));
      __builtin_prefetch(&far->sampleInPtr_);
    }
  }
  if (i + 4 < count) {
    const EvaluationPlan::Step& next = steps[i + 4];
    if (!next.direct) __builtin_prefetch(&next.module->connections_);
    prefetchStepLists(next);
  }
  if (i + 2 < count) {
    const EvaluationPlan::Step& next = steps[i + 2];
    const Zimble* ahead = next.module;
    if (const CycleRecord* record = plan.recordOf(next)) {
      if (!next.lent && record->out != nullptr) __builtin_prefetch(record->out, 1);
      if (record->in[0] != nullptr) __builtin_prefetch(record->in[0]);
    } else {
      // (A lent output's own block is not written this cycle: its pool block is near already.)
      if (!next.lent && ahead->m_sampleOut != nullptr && ahead->built_[0][1] != 0)
        __builtin_prefetch(ahead->m_sampleOut[0]);
      // Input pointers only of a step no other thread reaches: another may be gathering them.
      if (next.exclusive && ahead->sampleInPtr_ != nullptr && ahead->built_[0][0] != 0)
        __builtin_prefetch(ahead->sampleInPtr_[0]);
    }
    if (next.blockCount != 0) {
      const uint32_t n = ahead->dsp_->bufferSize;
      const double* const* blocks = plan.blocksOf(next);
      for (uint32_t k = 0; k < next.blockCount; ++k)
        prefetchBlock(blocks[k], n);
    }
  }
}

// Evaluates the plan's modules in order. Each is claimed as by a pull (another thread may pull
// the same modules: then one evaluates and the other waits for it); where a loop joins the
// steps, all are claimed before the first runs. A module done already or claimed elsewhere is
// left to its entry point, which hands out or waits; one claimed here that did not evaluate
// (disabled since) gets its claim back.
void Zimble::runPlan(EvaluationPlan& plan, int64_t stamp) {
  if (plan.claimsFirst) {
    for (EvaluationPlan::Step& step : plan.steps) {
      Zimble* m = step.module;
      step.claimed = m->pendingStamp_.load(std::memory_order_relaxed);
      step.skipped = m->lastStamp_.load(std::memory_order_acquire) == stamp || !m->channelsReady_ ||
                     !m->tryClaim(stamp);
    }
  }
  // A worker's round counts its steps for readers waiting for one of its modules; a plan with
  // sums prefetches deep. One loop for each, without a test per step.
  std::atomic<uint64_t>* const progress = roundProgress();
  const bool deep = !plan.sumBlocks.empty();
  if (progress != nullptr)
    deep ? runSteps<true, true>(plan, stamp, progress) : runSteps<false, true>(plan, stamp, progress);
  else
    deep ? runSteps<true, false>(plan, stamp, nullptr) : runSteps<false, false>(plan, stamp, nullptr);
}

// A step that throws (a plug-in host's, say) ends the cycle inside the plan's run: the outputs
// lent so far get their own blocks back, as the runs' ends would have given them.
void Zimble::returnAllLends(const EvaluationPlan& plan) {
  for (const EvaluationPlan::Lend& lend : plan.lends) {
    Zimble* m = lend.module;
    if (m->lentOwn_ == nullptr) continue;
    m->m_sampleOut[0] = m->lentOwn_;
    m->lentOwn_ = nullptr;
  }
}

template <bool kDeep, bool kProgress>
void Zimble::runSteps(EvaluationPlan& plan, int64_t stamp, std::atomic<uint64_t>* progress) {
  std::vector<EvaluationPlan::Step>& steps = plan.steps;
  const size_t count = steps.size();
  const bool claimsFirst = plan.claimsFirst;
  try {
    for (size_t i = 0; i < count;) {
      if constexpr (kProgress) countEvaluation(*progress);
      if constexpr (kDeep) {
        prefetchDeep(plan, i);
      } else {
        // What the coming evaluations read first: independent loads the processor overlaps.
        if (i + 4 < count) __builtin_prefetch(&steps[i + 4].module->lastStamp_);
        if (i + 2 < count) {
          const EvaluationPlan::Step& next = steps[i + 2];
          const Zimble* ahead = next.module;
          const double* const* blocks = plan.blocksOf(next);
          for (uint32_t k = 0; k < next.blockCount; ++k)
            prefetchBlock(blocks[k], ahead->dsp_->bufferSize);
          prefetchStepLists(next);
        }
      }
      EvaluationPlan::Step& step = steps[i];
      if (step.lendCount != 0) lendOutputs(plan, step);
      size_t next = i + 1;
      if (step.partialSum) {
        const EvaluationPlan::Sum& sum = *plan.sumsOf(step);
        sumDoubleVectors(sum.mix, plan.blocksOf(step), sum.count, step.module->dsp_->bufferSize);
      } else if (step.batch > 1) {
        runBatch(plan, i, stamp);
        next = i + step.batch;
      } else {
        runStep(plan, step, stamp, claimsFirst);
      }
      if (step.returnCount != 0) returnOutputs(plan, step);
      i = next;
    }
  } catch (...) {
    returnAllLends(plan);
    throw;
  }
}

// The run's modules write their sample output 0 into the plan's blocks, which their readers'
// input pointers and the plan's sums point at; the own blocks are given back once the last
// reader has run, so that outside the plan's run every output is the module's own.
void Zimble::lendOutputs(const EvaluationPlan& plan, const EvaluationPlan::Step& run) {
  const EvaluationPlan::Lend* lend = plan.lends.data() + run.lendsAt;
  for (uint32_t k = 0; k < run.lendCount; ++k) {
    Zimble* m = lend[k].module;
    m->lentOwn_ = m->m_sampleOut[0];
    m->m_sampleOut[0] = lend[k].block;
  }
}

void Zimble::returnOutputs(const EvaluationPlan& plan, const EvaluationPlan::Step& run) {
  Zimble* const* modules = plan.returns.data() + run.returnsAt;
  for (uint32_t k = 0; k < run.returnCount; ++k) {
    Zimble* m = modules[k];
    m->m_sampleOut[0] = m->lentOwn_;
    m->lentOwn_ = nullptr;
  }
}

// A lent step that its kind's kernel did not take (disabled, fading, muted, in another mode):
// it is evaluated, or not, through its own block as if nothing were lent, and its readers get
// what that block then holds, never what another module left in the lent one.
void Zimble::runUnlent(const EvaluationPlan& plan, EvaluationPlan::Step& step, int64_t stamp) {
  Zimble* m = step.module;
  if (const CycleRecord* record = plan.recordOf(step)) {  // lent through its record
    runStep(plan, step, stamp, false);
    std::memcpy(record->out, m->m_sampleOut[0], m->dsp_->bufferBytes);
    return;
  }
  double* const block = m->m_sampleOut[0];
  double* const own = m->lentOwn_;
  m->m_sampleOut[0] = own;
  m->lentOwn_ = nullptr;
  runStep(plan, step, stamp, false);
  std::memcpy(block, own, m->dsp_->bufferBytes);
  m->lentOwn_ = own;
  m->m_sampleOut[0] = block;
}

void Zimble::keepSampleOutputs() {
  if (lentOwn_ != nullptr) std::memcpy(m_sampleOut[0], lentOwn_, dsp_->bufferBytes);
}

// Sample output 0 is the record's block for the call, as lent outputs are while a plan runs.
class Zimble::RecordOutput {
 public:
  RecordOutput(Zimble* m, const CycleRecord* record)
      : m_(record != nullptr && record->out != m->m_sampleOut[0] ? m : nullptr) {
    if (m_ == nullptr) return;
    m_->lentOwn_ = m_->m_sampleOut[0];
    m_->m_sampleOut[0] = record->out;
  }
  ~RecordOutput() {
    if (m_ == nullptr) return;
    m_->m_sampleOut[0] = m_->lentOwn_;
    m_->lentOwn_ = nullptr;
  }
  RecordOutput(const RecordOutput&) = delete;
  RecordOutput& operator=(const RecordOutput&) = delete;

 private:
  Zimble* m_;
};

void Zimble::processInto(const CycleRecord* record) {
  RecordOutput output(this, record);
  process();
}

[[gnu::always_inline]] inline void Zimble::runStep(const EvaluationPlan& plan,
                                                   EvaluationPlan::Step& step, int64_t stamp,
                                                   bool claimsFirst) {
  Zimble* m = step.module;
  if (m->lastStamp_.load(std::memory_order_acquire) == stamp) return;
  if (claimsFirst && step.skipped) return;  // its readers reach it by its entry point
  if (step.plainEntry) {
    // What the base entry points do, without handing anything out.
    if (!m->isEnabled()) {
      if (claimsFirst) m->releaseClaim(step.claimed);
      return;
    }
    if (claimsFirst || (m->channelsReady_ && m->claim(step, stamp, currentThreadId()))) {
      m->evaluateInPlace(stamp, step.fromPull, plan, step);
      return;
    }
  }
  planStep = claimsFirst ? m : nullptr;
  planDirectStep = step.direct ? &step : nullptr;
  planDirectPlan = &plan;
  if (step.fromPull)
    m->pull(&planStepPort, stamp, nullptr, nullptr, nullptr, nullptr);
  else
    m->getSampleOutput(&planStepPort, stamp, nullptr);
  planStep = nullptr;
  planDirectStep = nullptr;
  if (claimsFirst && m->lastStamp_.load(std::memory_order_relaxed) != stamp)
    m->releaseClaim(step.claimed);
}

// How many of the next run's modules a run asks for while it runs.
constexpr uint32_t kPrefetchedRun = 16;

// A run of steps of one kernel (never in a plan with a loop): those in steady processing that
// this thread claims go to the kernel together, after their fan-in sums; the others (done,
// disabled, fading, claimed elsewhere) are taken one by one as any step is.
void Zimble::runBatch(EvaluationPlan& plan, size_t first, int64_t stamp) {
  EvaluationPlan::Step* const steps = plan.steps.data() + first;
  const uint32_t length = steps[0].batch;
  Zimble** const taken = plan.batchModules.data();
  uint32_t* const others = plan.batchSteps.data();
  // A kind that keeps a cycle state has a record at every step of its runs.
  CycleRecord** const records = steps[0].record != EvaluationPlan::kNoRecord
                                    ? plan.batchRecords.data()
                                    : nullptr;
  uint32_t takenCount = 0, otherCount = 0, takenSums = 0;
  // A chain's steps read earlier ones: from the first that is not taken, all are taken one by one
  // after the kernel, in their order.
  const bool chained = steps[0].chained;
  uint32_t rest = length;
  // The modules' stamp lines, all at once: the lines arrive together rather than one claim after
  // another. On a worker a claim writes the line, which a reader on the driving thread may hold
  // (it looked for the stamp): asked for with intent to write.
  if (roundProgress() != nullptr)
    for (uint32_t j = 0; j < length; ++j) prefetchForWrite(&steps[j].module->lastStamp_);
  else
    for (uint32_t j = 0; j < length; ++j) __builtin_prefetch(&steps[j].module->lastStamp_);
  if (plan.asksAhead && records != nullptr) {
    for (uint32_t j = 0; j < length; ++j) {
      const CycleRecord* record = plan.recordOf(steps[j]);
      for (uint32_t line = 0; line < record->lines; ++line)
        prefetchForWrite(reinterpret_cast<const char*>(record) + 64 * line);
    }
  }
  // The next run's modules and records while this one runs: the kernel's work here covers the
  // time their lines take to come.
  const size_t next = first + length;
  if (plan.asksAhead && next < plan.steps.size() && plan.steps[next].batch > 1) {
    const EvaluationPlan::Step* ahead = plan.steps.data() + next;
    const uint32_t count = std::min<uint32_t>(ahead[0].batch, kPrefetchedRun);
    for (uint32_t j = 0; j < count; ++j) {
      __builtin_prefetch(&ahead[j].module->lastStamp_);
      if (const CycleRecord* record = plan.recordOf(ahead[j])) __builtin_prefetch(record);
    }
  }
  const uint32_t self = currentThreadId();
  for (uint32_t j = 0; j < length; ++j) {
    Zimble* m = steps[j].module;
    if (m->lastStamp_.load(std::memory_order_acquire) == stamp) {
      if (steps[j].lent) others[otherCount++] = j;  // its readers get its own block
      continue;
    }
    // The flag itself: a kind with a batch kernel keeps the base's isEnabled, and the virtual
    // call would read the module's first line for its table alone.
    // A record whose state a later recording took elsewhere: the module's own entry points.
    CycleRecord* const record = records != nullptr ? plan.recordOf(steps[j]) : nullptr;
    if (m->enabled_.load(std::memory_order_acquire) && m->channelsReady_ && m->steadyProcessing() &&
        (record == nullptr || record->owned) && m->claim(steps[j], stamp, self)) {
      if (records != nullptr) records[takenCount] = record;
      taken[takenCount++] = m;
      takenSums += steps[j].sumCount;
    } else if (chained) {
      rest = j;
      break;
    } else
      others[otherCount++] = j;
  }
  if (takenCount != 0) {
    ProcessingThreadScope processing;
    // The fan-in sums of the taken steps, in their order; most batches have none.
    for (uint32_t j = 0, k = 0; takenSums != 0 && j < length && k < takenCount; ++j) {
      if (steps[j].module != taken[k]) continue;
      const Zimble* m = taken[k++];
      if (steps[j].sumCount == 0) continue;
      const uint32_t n = m->dsp_->bufferSize;
      const double* const* blocks = plan.blocksOf(steps[j]);
      const EvaluationPlan::Sum* sums = plan.sumsOf(steps[j]);
      for (uint32_t s = 0; s < steps[j].sumCount; ++s) {
        sumDoubleVectors(sums[s].mix, blocks, sums[s].count, n);
        blocks += sums[s].count;
      }
    }
    {
      PlanContextSwap top(nullptr);
      steps[0].kernel(taken, records, takenCount);
    }
    for (uint32_t k = 0; k < takenCount; ++k) {
      Zimble* m = taken[k];
      if (m->getMetering()) {
        RecordOutput output(m, records != nullptr ? records[k] : nullptr);
        m->updateMeters(true);
      }
      m->finish(stamp);
    }
  }
  for (uint32_t k = 0; k < otherCount; ++k) {
    EvaluationPlan::Step& step = steps[others[k]];
    step.lent ? runUnlent(plan, step, stamp) : runStep(plan, step, stamp, false);
  }
  for (uint32_t j = rest; j < length; ++j)
    steps[j].lent ? runUnlent(plan, steps[j], stamp) : runStep(plan, steps[j], stamp, false);
}

// Steps of a kind with a batch kernel are moved next to others of their kind as far as their
// cables allow, within windows of consecutive steps (the blocks one window writes and reads stay
// in the processor's nearer caches; the windows keep their order, so a step's upstream steps in
// earlier windows still run before it). Each step gets a level above those of the steps it reads; a
// batched kind's step is free to move past steps it has no cable with (its processing touches
// nothing else), while every other step keeps its order among the others (its level is at least
// theirs). Sorted by level, and within a level the others first in their order, then the batched
// steps by kind, every step still runs after everything it reads. A plan without such steps
// keeps its recorded order.
// The levels are taken twice. A window's edge may cut a chain of batched steps (a voice whose
// oscillator falls in one window and whose filter in the next), leaving its steps a level below
// the others of their kind; the second pass lifts a batched step to the level most steps of its
// kind in its window had (never lower than the steps it reads allow), so that it joins them.
// 48 steps: sixteen voices of a Constant, an oscillator and a filter, whose blocks (24 KB at 64
// samples) stay in the first-level cache from the step that writes them to the one that reads
// them, while each kind's batch still fills two groups of eight lanes.
constexpr size_t kBatchWindow = 48;

void Zimble::groupBatches(EvaluationPlan& plan,
                          const std::unordered_map<const Zimble*, uint32_t>& index) {
  std::vector<EvaluationPlan::Step>& steps = plan.steps;
  bool any = false;
  for (EvaluationPlan::Step& step : steps) {
    step.kernel = step.plainEntry ? step.module->batchKernel() : nullptr;
    step.batch = 1;
    step.chained = false;
    any = any || step.kernel != nullptr;
  }
  plan.batchModules.clear();
  plan.batchSteps.clear();
  plan.batchRecords.clear();
  if (!any) return;
  struct Key {
    uint32_t window, level, kind, position;
  };
  std::vector<Key> keys(steps.size());
  std::vector<BatchKernel> kinds;
  for (size_t i = 0; i < steps.size(); ++i) {
    uint32_t kind = 0;
    if (steps[i].kernel != nullptr) {
      const auto known = std::find(kinds.begin(), kinds.end(), steps[i].kernel);
      kind = uint32_t(known - kinds.begin()) + 1;
      if (known == kinds.end()) kinds.push_back(steps[i].kernel);
    }
    keys[i] = {uint32_t(i / kBatchWindow), 0, kind, uint32_t(i)};
  }
  // Each pass: the level of every step from those of the steps it reads in its window; a batched
  // step at least at its kind's level in `lift` (window by window), the others in their order.
  const size_t kindCount = kinds.size() + 1;
  std::vector<uint32_t> lift;
  auto takeLevels = [&] {
    uint32_t othersLevel = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      const uint32_t window = keys[i].window;
      if (i % kBatchWindow == 0) othersLevel = 0;
      uint32_t level = 0;
      for (const InputConnection* c : steps[i].module->connections_)
        if (const auto found = index.find(c->upstream);
            found != index.end() && found->second < i && keys[found->second].window == window)
          level = std::max(level, keys[found->second].level + 1);
      if (keys[i].kind == 0) {
        level = std::max(level, othersLevel);
        othersLevel = level;
      } else if (!lift.empty()) {
        level = std::max(level, lift[window * kindCount + keys[i].kind]);
      }
      keys[i].level = level;
    }
  };
  takeLevels();
  // The level most steps of each batched kind took, window by window (the lowest of equals).
  const size_t windows = (steps.size() + kBatchWindow - 1) / kBatchWindow;
  lift.assign(windows * kindCount, 0);
  std::vector<uint32_t> counted;  // steps of one window and kind at each level
  for (size_t w = 0; w < windows; ++w) {
    const size_t begin = w * kBatchWindow, end = std::min(steps.size(), begin + kBatchWindow);
    for (uint32_t kind = 1; kind < kindCount; ++kind) {
      counted.assign(kBatchWindow, 0);
      for (size_t i = begin; i < end; ++i)
        if (keys[i].kind == kind) ++counted[keys[i].level];
      lift[w * kindCount + kind] =
          uint32_t(std::max_element(counted.begin(), counted.end()) - counted.begin());
    }
  }
  takeLevels();
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.window != b.window) return a.window < b.window;
    if (a.level != b.level) return a.level < b.level;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.position < b.position;
  });
  std::vector<EvaluationPlan::Step> sorted;
  sorted.reserve(steps.size());
  for (const Key& key : keys) sorted.push_back(std::move(steps[key.position]));
  steps.swap(sorted);
  size_t longest = 0;
  for (size_t i = 0; i < steps.size();) {
    size_t end = i + 1;
    if (steps[i].kernel != nullptr)
      while (end < steps.size() && keys[end].window == keys[i].window &&
             keys[end].level == keys[i].level && steps[end].kernel == steps[i].kernel)
        ++end;
    steps[i].batch = uint32_t(end - i);
    for (size_t j = i + 1; j < end; ++j) steps[j].batch = 0;
    longest = std::max(longest, end - i);
    i = end;
  }
  // Chains of stages that the levels take one, two or three at a time (one to three chains side
  // by side, each stage reading the one before) go to their kind's chain kernel together, which
  // runs each chain's stages side by side instead. A run joins the one before where each of its
  // steps reads a step of that run and sums no cables (sums are taken before the kernel, ahead of
  // the steps they read); four levels at least, else the levels' batches stay.
  constexpr uint32_t kChainWidth = 3, kChainLevels = 4;
  auto chainOf = [&steps](size_t i) {
    return steps[i].kernel != nullptr && steps[i].batch <= kChainWidth
               ? steps[i].module->chainKernel()
               : nullptr;
  };
  auto follows = [&steps](size_t before, size_t run) {
    for (size_t k = run; k < run + steps[run].batch; ++k) {
      if (steps[k].sumCount != 0) return false;
      bool reads = false;
      for (const InputConnection* c : steps[k].module->connections_)
        for (size_t b = before; b < before + steps[before].batch; ++b)
          reads = reads || c->upstream == steps[b].module;
      if (!reads) return false;
    }
    return true;
  };
  for (size_t i = 0; i < steps.size();) {
    const auto kernel = chainOf(i);
    size_t end = i + steps[i].batch, last = i;
    uint32_t levels = 1;
    if (kernel != nullptr)
      for (; end < steps.size() && chainOf(end) == kernel && follows(last, end); ++levels) {
        last = end;
        end += steps[end].batch;
      }
    if (levels >= kChainLevels) {
      steps[i].kernel = kernel;
      steps[i].batch = uint32_t(end - i);
      steps[i].chained = true;
      for (size_t j = i + 1; j < end; ++j) steps[j].batch = 0;
      longest = std::max(longest, end - i);
    }
    i = end;
  }
  plan.batchModules.resize(longest);
  plan.batchSteps.resize(longest);
  plan.batchRecords.resize(longest);
}

// A step is exclusive when nothing but this plan's gathering can reach it: the gathering's module
// is pulled only by the thread's cycle (no cable reads it), the step is on no worker, its entry
// points are the base's own and every cable leaving it ends at the gathering or at an exclusive
// step. Whoever holds the gathering's claim then is the only thread that evaluates it, and the
// compare-exchange of the claim can go. Readers follow their upstream steps in a plan without a
// loop, so one pass from the end decides each step after all of its readers.
void Zimble::markExclusiveSteps(EvaluationPlan& plan) const {
  for (EvaluationPlan::Step& step : plan.steps) step.exclusive = false;
  if (plan.claimsFirst || readers_.load(std::memory_order_relaxed) != 0 || isProcessedOffThread())
    return;
  std::unordered_map<const Zimble*, uint32_t> reached;  // cables from the gathering and such steps
  for (const InputConnection* c : connections_) ++reached[c->upstream];
  for (size_t i = plan.steps.size(); i-- > 0;) {
    EvaluationPlan::Step& step = plan.steps[i];
    const Zimble* m = step.module;
    const auto found = reached.find(m);
    step.exclusive = step.plainEntry && !m->isProcessedOffThread() && found != reached.end() &&
                     found->second == m->readers_.load(std::memory_order_relaxed);
    if (step.exclusive)
      for (const InputConnection* c : m->connections_) ++reached[c->upstream];
  }
}

// A fan-in sum of many cables read at its step reads blocks written long before, which have
// left the nearer caches by then (a mixer of 1000 voices: 512 KB of blocks). An exclusive step's
// sum whose blocks all come from exclusive steps before it is taken in pieces instead: each piece
// adds the next cables, in cable order, onto the mix buffer right after the run of steps that
// wrote the last of its blocks, and the step itself adds the rest. The sum is the same left fold
// in the same order, so the same bits. Nothing but this plan evaluates those steps, so each block
// is final once its step has run, and the mix buffer is only read by the step's own evaluation.
constexpr uint32_t kSplitSumCables = 2 * kBatchWindow;  // fewer stay in the nearer caches
constexpr uint32_t kSumPieceCables = 8;                 // fewer are left to the next piece

void Zimble::splitLongSums(EvaluationPlan& plan) {
  if (plan.claimsFirst || plan.steps.empty()) return;
  std::vector<EvaluationPlan::Step>& steps = plan.steps;
  auto splittable = [&plan](const EvaluationPlan::Step& step) {
    return step.exclusive && step.direct && step.sumCount == 1 &&
           plan.sums[step.sumsAt].count >= kSplitSumCables;
  };
  if (std::none_of(steps.begin(), steps.end(), splittable)) return;
  std::unordered_map<const Zimble*, uint32_t> at;
  for (size_t i = 0; i < steps.size(); ++i) at.emplace(steps[i].module, uint32_t(i));
  // The end of the run (a batch, or a step alone) that holds each step.
  std::vector<uint32_t> runEnd(steps.size());
  for (size_t i = 0; i < steps.size();) {
    const size_t end = i + std::max<uint32_t>(steps[i].batch, 1);
    for (size_t j = i; j < end; ++j) runEnd[j] = uint32_t(end);
    i = end;
  }
  struct Piece {
    uint32_t before;    // inserted before this step of the old order
    uint32_t step;      // the summing step
    uint32_t from, to;  // its cables
  };
  std::vector<Piece> pieces;
  std::vector<uint32_t> restFrom(steps.size(), 0);  // the cables each summing step keeps
  for (size_t i = 0; i < steps.size(); ++i) {
    const EvaluationPlan::Step& step = steps[i];
    if (!splittable(step)) continue;
    const EvaluationPlan::Sum& sum = plan.sums[step.sumsAt];
    // The summed port's cables in order, as the plan was made from them; any doubt keeps the
    // sum whole.
    std::vector<const Zimble*> upstreams;
    const PortDescriptor* port = nullptr;
    for (const PortDescriptor& p : step.module->inputPorts_)
      if (p.kind == PortKind::Sample && p.connectionCount > 1 &&
          step.module->m_sampleIn != nullptr && step.module->m_sampleIn[p.kindIndex] == sum.mix)
        port = &p;
    if (port == nullptr) continue;
    const double* const* blocks = plan.blocksOf(step);
    for (const InputConnection* c : step.module->connections_)
      if (c->inputPort == port) upstreams.push_back(c->upstream);
    if (upstreams.size() != sum.count) continue;
    uint32_t ready = 0, from = 0, cable = 0;
    for (; cable < sum.count; ++cable) {
      const Zimble* u = upstreams[cable];
      const auto found = at.find(u);
      if (found == at.end() || found->second >= i || !steps[found->second].exclusive ||
          u->built_[0][1] != 1 || blocks[cable] != u->m_sampleOut[0])
        break;
      const uint32_t end = runEnd[found->second];
      if (end > ready && cable - from >= kSumPieceCables && ready <= i) {
        pieces.push_back({ready, uint32_t(i), from, cable});
        from = cable;
      }
      ready = std::max(ready, end);
    }
    restFrom[i] = from;
  }
  if (pieces.empty()) return;
  // The pieces go before the steps they precede; their sums and the summing steps' rests are
  // added to the plan's (a piece after the first starts from the mix itself), and packSums lays
  // them all out in the new order.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.before < b.before; });
  auto sumPiece = [&plan](EvaluationPlan::Step& step, const EvaluationPlan::Step& owner,
                          uint32_t from, uint32_t to) {
    double* const mix = plan.sums[owner.sumsAt].mix;
    std::vector<const double*> blocks;
    if (from != 0) blocks.push_back(mix);
    for (uint32_t k = from; k < to; ++k) blocks.push_back(plan.blocksOf(owner)[k]);
    step.sumsAt = uint32_t(plan.sums.size());
    step.blocksAt = uint32_t(plan.sumBlocks.size());
    step.sumCount = 1;
    step.blockCount = uint32_t(blocks.size());
    plan.sums.push_back({mix, step.blockCount});
    plan.sumBlocks.insert(plan.sumBlocks.end(), blocks.begin(), blocks.end());
  };
  std::vector<EvaluationPlan::Step> laid;
  laid.reserve(steps.size() + pieces.size());
  size_t next = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    for (; next < pieces.size() && pieces[next].before == i; ++next) {
      const Piece& piece = pieces[next];
      EvaluationPlan::Step& step = laid.emplace_back();
      step.module = steps[piece.step].module;
      step.partialSum = true;
      step.exclusive = true;
      sumPiece(step, steps[piece.step], piece.from, piece.to);
    }
    EvaluationPlan::Step& step = laid.emplace_back(steps[i]);
    if (restFrom[i] != 0)
      sumPiece(step, steps[i], restFrom[i], plan.sums[steps[i].sumsAt].count);
  }
  steps.swap(laid);
  packSums(plan);
}

// A module's sample output 0 whose every cable ends at later runs of this plan (a voice's
// oscillator read by its filter, the filter summed by the mixer) need not have a block of its own
// in the cycle: blocks of a pool small enough to stay in the nearer caches are lent to such
// outputs from the run that writes them to the last run that reads them, and reused after. The
// own blocks, spread over a heap the size of the board, are then neither fetched nor written each
// cycle. Only exclusive steps of batched runs of kinds whose steady processing writes the whole
// output are lent (their kernels take them; any other evaluation goes through the own block,
// which a lent module's readers are then given), and only where every cable was found: a
// reader reading in place through its input pointer (a kind that lends too, whose pointers no
// other thread reads, which nothing but this plan evaluates), or a sum of the plan. The readers' input pointers and the plan's sums
// point at the lent block from now on; a recording gathers them again. The own block is cleared:
// while lent it is what the module hands out when it writes nothing.
constexpr size_t kLendPoolBytes = 128 * 1024;

void Zimble::lendBlocks(EvaluationPlan& plan) {
  plan.lends.clear();
  plan.returns.clear();
  std::vector<EvaluationPlan::Step>& steps = plan.steps;
  for (EvaluationPlan::Step& step : steps) {
    step.lent = false;
    step.lendsAt = step.returnsAt = 0;
    step.lendCount = step.returnCount = 0;
  }
  if (plan.claimsFirst || steps.empty()) return;
  const size_t count = steps.size();
  std::vector<uint32_t> runOf(count);
  for (size_t i = 0; i < count;) {
    const size_t end = i + std::max<uint32_t>(steps[i].batch, 1);
    for (size_t j = i; j < end && j < count; ++j) runOf[j] = uint32_t(i);
    i = end;
  }
  struct Candidate {
    uint32_t step = 0;
    uint32_t lastRun = 0;
    uint32_t cables = 0, summed = 0, inSums = 0;
    bool ok = true;
    std::vector<double**> inputs;    // readers' input pointers
    std::vector<uint32_t> sumSlots;  // entries of the plan's sum blocks
  };
  std::unordered_map<const Zimble*, Candidate> candidates;
  std::unordered_map<const double*, Candidate*> byBlock;
  for (size_t i = 0; i < count; ++i) {
    const EvaluationPlan::Step& step = steps[i];
    const EvaluationPlan::Step& run = steps[runOf[i]];
    const Zimble* m = step.module;
    if (step.partialSum || !step.exclusive || !step.direct || run.batch < 2 || run.chained ||
        !m->channelsReady_ || m->built_[0][1] != 1 || m->m_sampleOut == nullptr ||
        m->lentOwn_ != nullptr || !m->writesWholeSampleOutput())
      continue;
    Candidate& c = candidates[m];
    c.step = uint32_t(i);
    c.lastRun = runOf[i];
    byBlock.emplace(m->m_sampleOut[0], &c);
  }
  if (candidates.empty()) return;
  for (size_t j = 0; j < count; ++j) {
    EvaluationPlan::Step& reader = steps[j];
    const double* const* blocks = plan.blocksOf(reader);
    for (uint32_t k = 0; k < reader.blockCount; ++k) {
      const auto found = byBlock.find(blocks[k]);
      if (found == byBlock.end()) continue;
      Candidate& c = *found->second;
      c.ok = c.ok && runOf[j] > runOf[c.step];
      c.lastRun = std::max(c.lastRun, runOf[j]);
      ++c.inSums;
      c.sumSlots.push_back(reader.blocksAt + k);
    }
    if (reader.partialSum) continue;
    Zimble* r = reader.module;
    for (const InputConnection* cable : r->connections_) {
      const auto found = candidates.find(cable->upstream);
      if (found == candidates.end()) continue;
      Candidate& c = found->second;
      const PortDescriptor* in = cable->inputPort;
      ++c.cables;
      c.ok = c.ok && reader.direct && in->kind == PortKind::Sample &&
             cable->upstreamPort->kind == PortKind::Sample && cable->upstreamPort->kindIndex == 0;
      if (!c.ok) continue;
      if (in->connectionCount > 1) {
        ++c.summed;
        continue;
      }
      c.ok = runOf[j] > runOf[c.step] && reader.exclusive && r->writesWholeSampleOutput() &&
             r->sampleInPtr_[in->kindIndex] == cable->upstream->m_sampleOut[0];
      c.lastRun = std::max(c.lastRun, runOf[j]);
      c.inputs.push_back(&r->sampleInPtr_[in->kindIndex]);
    }
  }
  // Blocks in the order of the runs that write them; a block is free again for runs after the
  // last run that reads it.
  std::vector<Candidate*> order;
  uint32_t samples = 0;
  for (auto& [m, c] : candidates) {
    if (!c.ok || c.cables == 0 || c.cables != m->readers_.load(std::memory_order_relaxed) ||
        c.summed != c.inSums)
      continue;
    order.push_back(&c);
    samples = std::max(samples, m->dsp_->bufferSize);
  }
  if (order.empty()) return;
  std::sort(order.begin(), order.end(),
            [](const Candidate* a, const Candidate* b) { return a->step < b->step; });
  const size_t stride = (size_t(samples) + 7) & ~size_t(7);  // whole lines
  const size_t capacity = std::max<size_t>(1, kLendPoolBytes / (stride * sizeof(double)));
  std::vector<uint32_t> blockOf(order.size(), UINT32_MAX);
  std::vector<uint32_t> free;
  using Busy = std::pair<uint32_t, uint32_t>;  // last run, block
  std::priority_queue<Busy, std::vector<Busy>, std::greater<Busy>> busy;
  uint32_t made = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const uint32_t run = runOf[order[k]->step];
    while (!busy.empty() && busy.top().first < run) {
      free.push_back(busy.top().second);
      busy.pop();
    }
    uint32_t block;
    if (!free.empty()) {
      block = free.back();
      free.pop_back();
    } else if (made < capacity) {
      block = made++;
    } else {
      continue;
    }
    blockOf[k] = block;
    busy.push({order[k]->lastRun, block});
  }
  if (made == 0) return;
  plan.blockPool.assign(made * stride + 8, 0.0);
  double* pool = plan.blockPool.data();
  pool += (8 - (reinterpret_cast<uintptr_t>(pool) / sizeof(double)) % 8) % 8;  // line-aligned
  std::vector<std::pair<uint32_t, Zimble*>> returns;  // by the run that reads last
  for (size_t k = 0; k < order.size(); ++k) {
    if (blockOf[k] == UINT32_MAX) continue;
    Candidate& c = *order[k];
    EvaluationPlan::Step& step = steps[c.step];
    EvaluationPlan::Step& run = steps[runOf[c.step]];
    Zimble* m = step.module;
    double* const block = pool + size_t(blockOf[k]) * stride;
    for (double** input : c.inputs) *input = block;
    for (uint32_t slot : c.sumSlots) plan.sumBlocks[slot] = block;
    std::memset(m->m_sampleOut[0], 0, m->dsp_->bufferBytes);
    step.lent = true;
    if (run.lendCount == 0) run.lendsAt = uint32_t(plan.lends.size());
    plan.lends.push_back({m, block});
    ++run.lendCount;
    returns.emplace_back(c.lastRun, m);
  }
  std::stable_sort(returns.begin(), returns.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [run, m] : returns) {
    EvaluationPlan::Step& last = steps[run];
    if (last.returnCount == 0) last.returnsAt = uint32_t(plan.returns.size());
    plan.returns.push_back(m);
    ++last.returnCount;
  }
}

// Steps and records beyond this many bytes outgrow the nearer caches: the plan's runs then ask
// for their records and the next run's lines ahead, which a smaller plan would only pay for.
constexpr size_t kNearCacheBytes = 256 * 1024;

// Each step of a kernel's run whose kind keeps a cycle state gets a record, on lines of its own,
// in step order: the blocks it reads in place and writes (a lent block is lent through it, not
// through the output pointer) and the state, moved from wherever it was (the module's own, or an
// earlier recording's record, which is no longer the module's: a plan still holding it leaves
// that module to its own entry points).
void Zimble::makeRecords(EvaluationPlan& plan) {
  plan.records.reset();
  plan.asksAhead = false;
  std::vector<EvaluationPlan::Step>& steps = plan.steps;
  for (EvaluationPlan::Step& step : steps) step.record = EvaluationPlan::kNoRecord;
  if (plan.claimsFirst) return;
  uint32_t lines = 0;
  for (size_t i = 0; i < steps.size();) {
    const size_t end = std::min(steps.size(), i + std::max<uint32_t>(steps[i].batch, 1));
    if (end - i > 1 && steps[i].kernel != nullptr && steps[i].module->cycleStateBytes_ != 0) {
      for (size_t j = i; j < end; ++j) {
        steps[j].record = lines;
        lines += (CycleRecord::kHeaderBytes + steps[j].module->cycleStateBytes_ + 63) / 64;
      }
    }
    i = end;
  }
  if (lines == 0) return;
  plan.asksAhead = (steps.size() + lines) * 64 > kNearCacheBytes;
  auto records = std::make_shared<CycleRecords>();
  records->lines.resize(lines);
  std::unordered_map<const Zimble*, double*> lent;
  for (const EvaluationPlan::Lend& lend : plan.lends) lent.emplace(lend.module, lend.block);
  for (EvaluationPlan::Step& step : steps) {
    if (step.record == EvaluationPlan::kNoRecord) continue;
    Zimble* m = step.module;
    CycleRecord* record = new (records->at(step.record)) CycleRecord;
    record->lines = uint8_t((CycleRecord::kHeaderBytes + m->cycleStateBytes_ + 63) / 64);
    if (m->channelsReady_ && m->m_sampleOut != nullptr && m->built_[0][1] != 0) {
      const auto found = lent.find(m);
      record->out = found != lent.end() ? found->second : m->m_sampleOut[0];
      for (uint32_t k = 0; k < std::min(CycleRecord::kInputs, m->built_[0][0]); ++k)
        record->in[k] = m->sampleInPtr_[k];
      if (m->built_[0][0] != 0) record->firstInputMark = m->sampleInMarks_[0];
    }
    std::memcpy(record->state(), m->cycleState(), m->cycleStateBytes_);
    if (m->cycleRecord_ != nullptr) m->cycleRecord_->owned = false;
    record->owned = true;
    m->cycleRecord_ = record;
    m->cycleRecords_ = records;
  }
  plan.records = std::move(records);
  if (plan.lends.empty()) return;
  // The runs' lend and return lists keep the lent modules without records.
  std::vector<EvaluationPlan::Lend> lends;
  std::vector<Zimble*> returns;
  for (EvaluationPlan::Step& step : steps) {
    const uint32_t lendsAt = uint32_t(lends.size()), returnsAt = uint32_t(returns.size());
    for (uint32_t k = 0; k < step.lendCount; ++k) {
      const EvaluationPlan::Lend& lend = plan.lends[step.lendsAt + k];
      if (lend.module->cycleRecords_ != plan.records) lends.push_back(lend);
    }
    for (uint32_t k = 0; k < step.returnCount; ++k) {
      Zimble* m = plan.returns[step.returnsAt + k];
      if (m->cycleRecords_ != plan.records) returns.push_back(m);
    }
    step.lendsAt = lendsAt;
    step.lendCount = uint16_t(lends.size() - lendsAt);
    step.returnsAt = returnsAt;
    step.returnCount = uint16_t(returns.size() - returnsAt);
  }
  plan.lends.swap(lends);
  plan.returns.swap(returns);
}

// Gives back a claim of the running plan that did not lead to an evaluation.
void Zimble::releaseClaim(int64_t previous) {
  evaluatingThread_.store(0, std::memory_order_relaxed);
  busy_.store(0, std::memory_order_release);
  pendingStamp_.store(previous, std::memory_order_release);
}

// ---- claim and wait ----

// Exactly one thread wins the claim of a stamp: the compare-exchange on the pending stamp.
bool Zimble::tryClaim(int64_t stamp) {
  int64_t pending = pendingStamp_.load(std::memory_order_acquire);
  while (pending != stamp) {
    if (pendingStamp_.compare_exchange_weak(pending, stamp, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
      evaluatingThread_.store(currentThreadId(), std::memory_order_release);
      busy_.store(1, std::memory_order_release);
      return true;
    }
  }
  return false;
}

// The outputs of `stamp` are not done yet. On the evaluating thread itself (a cable loop) they
// are handed out as they stand. A module another thread claimed (or a worker's module not yet
// started) is waited for up to half a block; past that the reader gets silence and an
// underrun is counted, so a stalled thread never hangs its readers.
// Under a CompleteWaitScope (offline) nothing is late: a module no thread has started yet is
// claimed here (Evaluate: the caller evaluates it as its worker would), and one another thread
// evaluates is waited for until it is done, so every render gives the same samples. A worker's
// module that its worker's running round is still to reach is first left to that worker while
// the worker gets on (awaitOwner): taking it would race the worker through its own list (and
// move the module's state and buffers into this thread's cache) where each thread has its share
// of the board. A reader on a worker takes it at once (the module may be waiting for one of
// that worker's own).
Zimble::Gate Zimble::awaitClaimed(int64_t stamp, bool waitUnclaimed) {
  auto done = [this, stamp] { return lastStamp_.load(std::memory_order_acquire) == stamp; };
  if (done()) return Gate::Ready;
  bool claimed = pendingStamp_.load(std::memory_order_acquire) == stamp;
  if (claimed && evaluatingThread_.load(std::memory_order_acquire) == currentThreadId())
    return Gate::Reentry;
  if (CompleteWaitScope::active()) {
    if (!channelsReady_) return Gate::TimedOut;
    if (!claimed && isProcessedOffThread() && !onWorkerRound()) {
      if (const DSPWorkerThread* owner = ownerInRound()) {
        awaitOwner(*owner, stamp);
        if (done()) return Gate::Ready;
        claimed = pendingStamp_.load(std::memory_order_acquire) == stamp;
      }
    }
    if (!claimed && tryClaim(stamp)) return Gate::Evaluate;
    if (waitWhileComputing(done)) return Gate::Ready;
    underruns_.record();
    return Gate::TimedOut;
  }
  if (!claimed && !waitUnclaimed) return Gate::Reentry;
  const double block = dsp_ != nullptr ? dsp_->bufferDuration : 0.001;
  if (waitBounded(done, cycleWaitDeadline(WaitClock::now(), block))) return Gate::Ready;
  underruns_.record();
  return Gate::TimedOut;
}

// Waits until this module is claimed or done for the stamp, as long as its worker's round runs
// and that worker keeps evaluating; a worker that stands still for kOwnerStall (descheduled,
// or waiting for something this thread holds) leaves the module to the caller.
constexpr std::chrono::microseconds kOwnerStall{20};

void Zimble::awaitOwner(const DSPWorkerThread& owner, int64_t stamp) {
  auto started = [this, stamp] {
    return lastStamp_.load(std::memory_order_acquire) == stamp ||
           pendingStamp_.load(std::memory_order_acquire) == stamp;
  };
  const auto limit = WaitClock::now() + CompleteWaitScope::kLimit;
  uint64_t seen = owner.progress();
  auto moved = WaitClock::now();
  while (!started()) {
    for (int i = 0; i < 64 && !started(); ++i) detail::cpuRelax();
    if (!owner.roundUnderway()) return;
    const auto now = WaitClock::now();
    if (const uint64_t progress = owner.progress(); progress != seen) {
      seen = progress;
      moved = now;
    } else if (now - moved > kOwnerStall || now > limit) {
      return;
    }
  }
}

[[gnu::always_inline]] inline Zimble::Gate Zimble::enter(int64_t stamp) {
  if (lastStamp_.load(std::memory_order_acquire) == stamp) return Gate::Ready;
  if (!channelsReady_) return Gate::TimedOut;
  if (planStep == this) {  // the running plan claimed it already
    planStep = nullptr;
    return Gate::Evaluate;
  }
  if (tryClaim(stamp)) return Gate::Evaluate;
  return awaitClaimed(stamp, true);
}

[[gnu::always_inline]] inline void Zimble::finish(int64_t stamp) {
  evaluatingThread_.store(0, std::memory_order_relaxed);
  lastStamp_.store(stamp, std::memory_order_release);
  busy_.store(0, std::memory_order_release);
  // Readers find the outputs by the stamp stored above, not through the done condition: while
  // it stands signalled with nobody waiting, a broadcast (a locked instruction, which waits for
  // the block's stores to leave the core) would change nothing they rely on.
  if (offThread_.load(std::memory_order_acquire) && doneCondition_ != nullptr &&
      !doneCondition_->standsSignalled())
    doneCondition_->broadcast();
}

// ---- handing out ----

[[gnu::always_inline]] inline void Zimble::handOut(PortDescriptor* port, double** sampleOut,
                                                   std::vector<MIDIEvent>* midiOut,
                                                   float** magnitudeOut, float** frequencyOut,
                                                   std::vector<DiscreteEvent>* discreteOut) {
  if (!channelsReady_) {
    handOutSilence(port, sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  const uint32_t ki = static_cast<uint32_t>(port->kindIndex);
  switch (port->kind) {
    case PortKind::Sample:
      if (sampleOut != nullptr) *sampleOut = m_sampleOut[ki];
      break;
    case PortKind::MIDI:
      if (midiOut != nullptr)
        midiOut->insert(midiOut->end(), midiOut_[ki].begin(), midiOut_[ki].end());
      break;
    case PortKind::Magnitude:
      if (magnitudeOut != nullptr)
        for (uint32_t f = 0; f < builtFrames_; ++f) magnitudeOut[f] = m_magnitudeOut[ki][f];
      break;
    case PortKind::Frequency:
      if (frequencyOut != nullptr)
        for (uint32_t f = 0; f < builtFrames_; ++f) frequencyOut[f] = m_frequencyOut[ki][f];
      break;
    case PortKind::Discrete:
      if (discreteOut != nullptr)
        discreteOut->insert(discreteOut->end(), discreteOut_[ki].begin(), discreteOut_[ki].end());
      break;
    default:
      break;
  }
}

void Zimble::handOutSilence(PortDescriptor* port, double** sampleOut, float** magnitudeOut,
                            float** frequencyOut) {
  if (dsp_ == nullptr) return;
  if (port->kind == PortKind::Sample && sampleOut != nullptr) *sampleOut = dsp_->silentBuffer;
  float** frames = port->kind == PortKind::Magnitude   ? magnitudeOut
                   : port->kind == PortKind::Frequency ? frequencyOut
                                                       : nullptr;
  if (frames != nullptr)
    for (uint32_t f = 0; f < dsp_->framesPerBlock; ++f) frames[f] = dsp_->silentFrame;
}

void Zimble::handOutDisabled(double** sampleOut, float** magnitudeOut, float** frequencyOut) {
  if (!channelsReady_) return;
  if (sampleOut != nullptr && m_sampleOut != nullptr) *sampleOut = m_sampleOut[0];
  if (magnitudeOut != nullptr && m_magnitudeOut != nullptr)
    for (uint32_t f = 0; f < builtFrames_; ++f) magnitudeOut[f] = m_magnitudeOut[0][f];
  if (frequencyOut != nullptr && m_frequencyOut != nullptr)
    for (uint32_t f = 0; f < builtFrames_; ++f) frequencyOut[f] = m_frequencyOut[0][f];
}

// ---- gathering inputs ----

// PortDescriptor::mixStarted of a fan-in sample input: 0 nothing yet this cycle, kMixStarted
// summed, kMixGathered cables waiting for the sum, kMixGatheredOnto cables waiting to be added to
// the earlier sum.
constexpr int32_t kMixStarted = 1;
constexpr int32_t kMixGathered = 2;
constexpr int32_t kMixGatheredOnto = 3;

void Zimble::resetFanIn() {
  for (PortDescriptor& p : inputPorts_)
    if (p.connectionCount > 1) p.mixStarted = 0;
}

// The sample inputs fed by several cables: each is the sum of its cables' blocks in cable-list
// order, whichever pass fetched them, so a render gives the same sums whatever runs on workers.
// A port whose mix was started before this gathering (no reset) adds onto what it holds.
void Zimble::sumFanIn() {
  const uint32_t n = dsp_->bufferSize;
  for (PortDescriptor& p : inputPorts_) {
    if (p.kind != PortKind::Sample || p.mixStarted < kMixGathered) continue;
    double* mix = m_sampleIn[p.kindIndex];
    uint32_t count = 0;
    if (p.mixStarted == kMixGatheredOnto) sumScratch_[count++] = mix;
    for (InputConnection* c : connections_)
      if (c->inputPort == &p && c->gathered != nullptr) {
        sumScratch_[count++] = c->gathered;
        c->gathered = nullptr;
      }
    sumDoubleVectors(mix, sumScratch_.data(), count, n);
    p.mixStarted = kMixStarted;
  }
}

void Zimble::mixFrames(PortDescriptor* in, float** target, float** own, float** scratch) {
  for (uint32_t f = 0; f < builtFrames_; ++f) {
    target[f] = own[f];
    const float* src = scratch[f] != nullptr ? scratch[f] : dsp_->silentFrame;
    if (!in->mixStarted) {
      std::memcpy(own[f], src, size_t{builtBins_} * sizeof(float));
    } else {
      for (uint32_t b = 0; b < builtBins_; ++b) own[f][b] += src[b];
    }
    scratch[f] = nullptr;
  }
  in->mixStarted = 1;
}

void Zimble::gatherInput(InputConnection* c, int64_t stamp, Fetch how, bool discrete) {
  Zimble* u = c->upstream;
  PortDescriptor* in = c->inputPort;
  PortDescriptor* up = c->upstreamPort;
  const uint32_t ki = static_cast<uint32_t>(in->kindIndex);
  auto fetch = [&](double** so, std::vector<MIDIEvent>* mo, float** mag, float** fr,
                   std::vector<DiscreteEvent>* dO) {
    switch (how) {
      case Fetch::Pull:
        u->pull(up, stamp, so, mo, mag, fr);
        return;
      case Fetch::Fetch:
        u->fetchOutput(up, stamp, so, mo, mag, fr);
        return;
      case Fetch::Getter:
      case Fetch::Wait: {
        const bool w = how == Fetch::Wait;
        switch (up->kind) {
          case PortKind::Sample:
            w ? u->waitSampleOutput(up, stamp, so) : u->getSampleOutput(up, stamp, so);
            return;
          case PortKind::MIDI:
            w ? u->waitMIDIOutput(up, stamp, *mo) : u->getMIDIOutput(up, stamp, *mo);
            return;
          case PortKind::Magnitude:
            w ? u->waitMagnitudeOutput(up, stamp, mag) : u->getMagnitudeOutput(up, stamp, mag);
            return;
          case PortKind::Frequency:
            w ? u->waitFrequencyOutput(up, stamp, fr) : u->getFrequencyOutput(up, stamp, fr);
            return;
          case PortKind::Discrete:
            w ? u->waitDiscreteOutput(up, stamp, *dO) : u->getDiscreteOutput(up, stamp, *dO);
            return;
          default:
            return;
        }
      }
    }
  };
  switch (in->kind) {
    case PortKind::Sample: {
      double* block = nullptr;
      // A module another thread evaluated first (one read by several threads) is a step all
      // the same, ahead of this reader: in later cycles whichever thread comes first evaluates
      // it, and the steps reading it still read it in place. That holds whether it was found
      // done or found in progress and waited for; left out in the second case, the next reader
      // that finds it done would place it after this one, a loop the plan does not have. Where
      // this thread evaluated it, its own step came first, and the plan keeps the first.
      PlanContext* const context = planContext;
      EvaluationPlan* const recording =
          context != nullptr && !u->isProcessedOffThread() ? context->recording : nullptr;
      auto recordUpstream = [&] {
        EvaluationPlan::Step& step = recording->steps.emplace_back();
        step.module = u;
        step.fromPull = how == Fetch::Pull;
      };
      // One found done by another thread comes with the modules of this thread's side that it
      // read, ahead of it in the order of its cables: a later gathering that reached one of
      // those first would record it after the done module, a loop the board does not have, and
      // the plan would run the done module before its inputs from then on. Depth first without
      // recursion (a chain of a thousand modules); each module is walked once a recording.
      auto recordDoneUpstream = [&] {
        std::vector<std::pair<Zimble*, size_t>> stack;
        if (context->walked.insert(u).second) stack.emplace_back(u, 0);
        while (!stack.empty()) {
          auto& [m, next] = stack.back();
          if (next < m->connections_.size()) {
            const InputConnection* cable = m->connections_[next++];
            Zimble* v = cable->upstream;
            if (cable->inputPort->kind == PortKind::Sample && !v->isProcessedOffThread() &&
                v->readyFor(stamp) && context->walked.insert(v).second)
              stack.emplace_back(v, 0);
            continue;
          }
          EvaluationPlan::Step& step = recording->steps.emplace_back();
          step.module = m;
          step.fromPull = how == Fetch::Pull;
          stack.pop_back();
        }
        recordUpstream();
      };
      if (u->readyFor(stamp)) {
        block = u->m_sampleOut[up->kindIndex];  // what any of its entry points would hand out
        if (recording != nullptr) recordDoneUpstream();
      } else {
        if (how == Fetch::Pull)
          u->pull(up, stamp, &block, &midiScratch_, magnitudeScratch_, frequencyScratch_);
        else
          fetch(&block, &midiScratch_, magnitudeScratch_, frequencyScratch_, &discreteScratch_);
        if (recording != nullptr && u->readyFor(stamp)) recordDoneUpstream();
      }
      if (block == nullptr) block = dsp_->silentBuffer;
      if (in->connectionCount <= 1) {
        sampleInPtr_[ki] = block;  // one cable: read the upstream buffer in place
        sampleInMarks_[ki] = up->kindIndex == 0 && u->m_sampleOut != nullptr &&
                                     block == u->m_sampleOut[0]
                                 ? &u->outputHoldsOneValue_
                                 : nullptr;
      } else {
        sampleInPtr_[ki] = m_sampleIn[ki];
        sampleInMarks_[ki] = nullptr;
        c->gathered = block;  // summed once every cable is in
        // Another thread wrote it: its lines come over while the next cables are gathered rather
        // than one after another in the sum.
        if (how == Fetch::Fetch || how == Fetch::Wait) prefetchBlock(block, dsp_->bufferSize);
        if (in->mixStarted == 0) in->mixStarted = kMixGathered;
        if (in->mixStarted == kMixStarted) in->mixStarted = kMixGatheredOnto;
        sumsPending_ = true;
      }
      break;
    }
    case PortKind::MIDI:
      fetch(nullptr, &midiScratch_, magnitudeScratch_, frequencyScratch_, &discreteScratch_);
      midiIn_[ki].insert(midiIn_[ki].end(), midiScratch_.begin(), midiScratch_.end());
      midiScratch_.clear();
      break;
    case PortKind::Magnitude:
    case PortKind::Frequency: {
      const bool mag = in->kind == PortKind::Magnitude;
      float** target = mag ? magnitudeInPtr_[ki] : frequencyInPtr_[ki];
      float** scratch = mag ? magnitudeScratch_ : frequencyScratch_;
      if (in->connectionCount <= 1) {
        fetch(nullptr, &midiScratch_, mag ? target : magnitudeScratch_,
              mag ? frequencyScratch_ : target, &discreteScratch_);
      } else {
        fetch(nullptr, &midiScratch_, magnitudeScratch_, frequencyScratch_, &discreteScratch_);
        mixFrames(in, target, mag ? m_magnitudeIn[ki] : m_frequencyIn[ki], scratch);
      }
      break;
    }
    case PortKind::Discrete:
      if (!discrete) break;
      fetch(nullptr, &midiScratch_, magnitudeScratch_, frequencyScratch_, &discreteScratch_);
      discreteIn_[ki].insert(discreteIn_[ki].end(), discreteScratch_.begin(),
                             discreteScratch_.end());
      discreteScratch_.clear();
      break;
    default:
      break;
  }
}

// At the top of a cycle the gathering runs its plan first, or records one.
void Zimble::gatherAll(int64_t stamp, Fetch first, bool discrete, bool markDeferred) {
  if (planContext != nullptr || connections_.empty()) {
    gatherCables(stamp, first, discrete, markDeferred);
    return;
  }
  const uint64_t generation = graphGeneration.load(std::memory_order_acquire);
  PlanContext context;
  PlanContextSwap scope(&context);
  if (plan_.usable && plan_.generation == generation && plan_.fetch == int32_t(first)) {
    runPlan(plan_, stamp);
    gatherCables(stamp, first, discrete, markDeferred);
    return;
  }
  plan_.usable = false;  // until this recording is complete
  plan_.steps.clear();
  context.recording = &plan_;
  gatherCables(stamp, first, discrete, markDeferred);
  finishRecording(plan_, generation, int32_t(first), context.waiting);
  markExclusiveSteps(plan_);
  splitLongSums(plan_);
  lendBlocks(plan_);
  makeRecords(plan_);
}

// A step needs no gathering when it has only sample ports and every cable comes from a step of
// the same plan, whose output buffer it was handed: its input pointers then stay as this
// recording left them until the graph changes, and a fan-in input sums the same buffers in
// cable order each cycle (kept in the step). Only the plan is written: another thread may be
// recording a plan through the same modules.
bool Zimble::readsInPlaceFrom(const std::unordered_map<const Zimble*, uint32_t>& steps,
                              EvaluationPlan& plan, EvaluationPlan::Step& step) const {
  step.sumsAt = uint32_t(plan.sums.size());
  step.blocksAt = uint32_t(plan.sumBlocks.size());
  step.sumCount = step.blockCount = 0;
  // What a step that is not direct after all added is taken back.
  auto notDirect = [&] {
    plan.sums.resize(step.sumsAt);
    plan.sumBlocks.resize(step.blocksAt);
    step.sumCount = step.blockCount = 0;
    return false;
  };
  if (!channelsReady_) return false;
  for (int kind = 1; kind < kPortKindCount; ++kind)
    if (built_[kind][0] != 0 || built_[kind][1] != 0) return false;
  for (const InputConnection* c : connections_) {
    const PortDescriptor* in = c->inputPort;
    if (in->kind != PortKind::Sample || c->upstreamPort->kind != PortKind::Sample ||
        !c->upstream->channelsReady_ || steps.count(c->upstream) == 0)
      return false;
    if (in->connectionCount == 1 &&
        sampleInPtr_[in->kindIndex] != c->upstream->m_sampleOut[c->upstreamPort->kindIndex])
      return false;
  }
  for (const PortDescriptor& p : inputPorts_) {
    if (p.kind != PortKind::Sample || p.connectionCount <= 1) continue;
    const size_t first = plan.sumBlocks.size();
    for (const InputConnection* c : connections_)
      if (c->inputPort == &p)
        plan.sumBlocks.push_back(c->upstream->m_sampleOut[c->upstreamPort->kindIndex]);
    if (plan.sumBlocks.size() == first) continue;
    if (sampleInPtr_[p.kindIndex] != m_sampleIn[p.kindIndex]) return notDirect();
    plan.sums.push_back({m_sampleIn[p.kindIndex], uint32_t(plan.sumBlocks.size() - first)});
  }
  step.sumCount = uint32_t(plan.sums.size()) - step.sumsAt;
  step.blockCount = uint32_t(plan.sumBlocks.size()) - step.blocksAt;
  return true;
}

// Lays the direct steps' fan-in inputs out in the order of the steps (grouping batches moved
// the steps after they were recorded).
void Zimble::packSums(EvaluationPlan& plan) {
  std::vector<EvaluationPlan::Sum> sums;
  std::vector<const double*> blocks;
  sums.reserve(plan.sums.size());
  blocks.reserve(plan.sumBlocks.size());
  for (EvaluationPlan::Step& step : plan.steps) {
    const uint32_t sumsAt = uint32_t(sums.size()), blocksAt = uint32_t(blocks.size());
    sums.insert(sums.end(), plan.sums.begin() + step.sumsAt,
                plan.sums.begin() + step.sumsAt + step.sumCount);
    blocks.insert(blocks.end(), plan.sumBlocks.begin() + step.blocksAt,
                  plan.sumBlocks.begin() + step.blocksAt + step.blockCount);
    step.sumsAt = sumsAt;
    step.blocksAt = blocksAt;
  }
  plan.sums.swap(sums);
  plan.sumBlocks.swap(blocks);
}

void Zimble::finishRecording(EvaluationPlan& plan, uint64_t generation, int32_t fetch,
                             const std::vector<const Zimble*>& waiting) {
  uniqueSteps(plan);
  // Steps that wait for a worker's module, directly or through another step, are left to the
  // nested pulls after the plan (in cable order, their cables deferred as before).
  if (!waiting.empty()) {
    std::unordered_set<const Zimble*> dropped(waiting.begin(), waiting.end());
    std::vector<EvaluationPlan::Step> kept;
    for (EvaluationPlan::Step& step : plan.steps) {
      bool waits = dropped.count(step.module) != 0;
      for (const InputConnection* c : step.module->connections_)
        waits = waits || dropped.count(c->upstream) != 0;
      if (waits)
        dropped.insert(step.module);
      else
        kept.push_back(step);
    }
    plan.steps.swap(kept);
  }
  std::unordered_map<const Zimble*, uint32_t> index;
  for (size_t i = 0; i < plan.steps.size(); ++i) index.emplace(plan.steps[i].module, uint32_t(i));
  plan.sums.clear();
  plan.sumBlocks.clear();
  // A cable from a step at or after its reader is a loop: the reader found that step in
  // progress and read its previous block, so each run claims every step before it starts.
  plan.claimsFirst = false;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    EvaluationPlan::Step& step = plan.steps[i];
    for (const InputConnection* c : step.module->connections_) {
      const auto found = index.find(c->upstream);
      if (found != index.end() && found->second >= i) plan.claimsFirst = true;
    }
    step.sumCount = step.blockCount = 0;
    step.direct = !isForeign(step.module) && step.module->readsInPlaceFrom(index, plan, step);
    step.plainEntry = step.direct && step.module->hasBaseEntryPoints();
  }
  if (!plan.claimsFirst) groupBatches(plan, index);
  packSums(plan);
  plan.generation = generation;
  plan.fetch = fetch;
  plan.usable = true;
}

// First pass over the cables in list order; cables from worker-evaluated modules (or from
// modules that themselves wait for one) go to a second pass, so this thread does everything
// it can itself first.
constexpr size_t kDeferredAhead = 6;

void Zimble::gatherCables(int64_t stamp, Fetch first, bool discrete, bool markDeferred) {
  deferred_.clear();
  hasDeferredInputs_.store(false, std::memory_order_relaxed);
  for (InputConnection* c : connections_) {
    Zimble* u = c->upstream;
    if (u->isProcessedOffThread() || u->hasDeferredInputs_.load(std::memory_order_relaxed)) {
      if (markDeferred) hasDeferredInputs_.store(true, std::memory_order_relaxed);
      deferred_.push_back(c);
      continue;
    }
    gatherInput(c, stamp, first, discrete);
  }
  // What the deferred cables reach is no step of a plan being recorded.
  PlanContext* const context = planContext;
  PlanContext outsidePlan;
  const bool recording = context != nullptr && context->recording != nullptr && !deferred_.empty();
  if (recording && context->round) {
    for (const InputConnection* c : deferred_) context->deferredFrom.emplace_back(this, c->upstream);
  } else if (recording) {
    context->waiting.push_back(this);
  }
  PlanContextSwap second(recording ? &outsidePlan : context);
  // A worker's modules end their round with their lines in that worker's cache: read one after
  // another, each costs a trip between cores. The stamp line and the first (the virtual table
  // pointer the entry point's calls read), asked for kDeferredAhead cables ahead, overlap.
  const size_t deferredCount = deferred_.size();
  auto askFor = [this](size_t k) {
    __builtin_prefetch(&deferred_[k]->upstream->lastStamp_);
    __builtin_prefetch(deferred_[k]->upstream);
  };
  for (size_t k = 0; k < deferredCount && k < kDeferredAhead; ++k) askFor(k);
  for (size_t k = 0; k < deferredCount; ++k) {
    InputConnection* c = deferred_[k];
    if (k + kDeferredAhead < deferredCount) askFor(k + kDeferredAhead);
    const bool offThread = c->upstream->isProcessedOffThread();
    Fetch how = first == Fetch::Pull ? (offThread ? Fetch::Fetch : Fetch::Pull)
                                     : (offThread ? Fetch::Wait : Fetch::Getter);
    gatherInput(c, stamp, how, discrete);
  }
  if (sumsPending_) {
    sumsPending_ = false;
    sumFanIn();
  }
}

// Inputs are brought under the event rule before they are sorted, so a stray event from any
// producer (offset outside the block, a data byte with its top bit set, no status byte) can
// never make a module read outside its buffers or tables. A block that keeps the rule costs one
// compare pass.
void Zimble::sortInputs(bool discrete) {
  const int64_t block = dsp_->bufferSize;
  for (uint32_t i = 0; i < built_[toInt(PortKind::MIDI)][0]; ++i) {
    enforceEventRule(midiIn_[i], block);
    sortEventsByOffset(midiIn_[i]);
  }
  if (!discrete) return;
  for (uint32_t i = 0; i < built_[toInt(PortKind::Discrete)][0]; ++i) {
    enforceEventRule(discreteIn_[i], block);
    sortEventsByOffset(discreteIn_[i]);
  }
}

void Zimble::updateMeters(bool outputs) {
  const uint32_t n = dsp_->bufferSize;
  for (uint32_t i = 0; i < built_[0][0]; ++i)
    sampleInMeters_[i].update(sampleInPtr_[i], n, dsp_->sampleRate, dsp_->bufferDuration);
  for (uint32_t i = 0; i < built_[toInt(PortKind::MIDI)][0]; ++i)
    midiInActivity_[i].update(midiIn_[i]);
  if (!outputs) return;
  for (uint32_t i = 0; i < built_[0][1]; ++i)
    sampleOutMeters_[i].update(m_sampleOut[i], n, dsp_->sampleRate, dsp_->bufferDuration);
  for (uint32_t i = 0; i < built_[toInt(PortKind::MIDI)][1]; ++i)
    midiOutActivity_[i].update(midiOut_[i]);
}

// The evaluation of a direct plan step: its fan-in sums, then its processing.
void Zimble::evaluateInPlace(int64_t stamp, bool fromPull, const EvaluationPlan& plan,
                             const EvaluationPlan::Step& step) {
  ProcessingThreadScope processing;
  const double* const* blocks = plan.blocksOf(step);
  const EvaluationPlan::Sum* sums = plan.sumsOf(step);
  for (uint32_t s = 0; s < step.sumCount; ++s) {
    sumDoubleVectors(sums[s].mix, blocks, sums[s].count, dsp_->bufferSize);
    blocks += sums[s].count;
  }
  {
    PlanContextSwap top(nullptr);
    modeStep(fromPull);
  }
  if (getMetering()) updateMeters(true);
  finish(stamp);
}

// One evaluation for a claimed stamp: through upstream pulls (fromPull) or through the
// per-kind getters, which also gather discrete inputs.
void Zimble::evaluate(int64_t stamp, bool fromPull) {
  if (planDirectStep != nullptr && planDirectStep->module == this) {  // inputs in place already
    const EvaluationPlan::Step& step = *planDirectStep;
    planDirectStep = nullptr;
    evaluateInPlace(stamp, fromPull, *planDirectPlan, step);
    return;
  }
  ProcessingThreadScope processing;  // parameter changes made while processing are handed off
  // Event ports are cleared and sorted only where the module has them: most
  // modules carry samples alone, and this runs for every module every block.
  const uint32_t(&midi)[2] = built_[toInt(PortKind::MIDI)];
  const uint32_t(&discrete)[2] = built_[toInt(PortKind::Discrete)];
  const bool discreteInputs = !fromPull && discrete[0] != 0;
  resetFanIn();
  if (midi[0] != 0) clearPorts(kSideInput, PortKind::MIDI);
  if (discreteInputs) clearPorts(kSideInput, PortKind::Discrete);
  gatherAll(stamp, fromPull ? Fetch::Pull : Fetch::Getter, !fromPull, fromPull);
  if (midi[1] != 0) clearPorts(kSideOutput, PortKind::MIDI);
  if (!fromPull && discrete[1] != 0) clearPorts(kSideOutput, PortKind::Discrete);
  if (midi[0] != 0 || discreteInputs) sortInputs(!fromPull);
  // The module's own processing starts from the top: a group's inner board gathers as a
  // cycle's top does.
  {
    PlanContextSwap top(nullptr);
    modeStep(fromPull);
  }
  if (PlanContext* context = planContext; context != nullptr && context->recording != nullptr) {
    // A worker's round records its own modules too: nothing but this round evaluates them.
    if (!isProcessedOffThread() || context->round) {
      EvaluationPlan::Step& step = context->recording->steps.emplace_back();
      step.module = this;
      step.fromPull = fromPull;
    }
  }
  if (getMetering()) updateMeters(true);
  finish(stamp);
}

// ---- entry points ----

void Zimble::pull(PortDescriptor* port, int64_t stamp, double** sampleOut,
                  std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut) {
  if (!isEnabled()) {
    handOutDisabled(sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  Gate gate = enter(stamp);
  if (gate == Gate::Evaluate) evaluate(stamp, true);
  if (gate == Gate::TimedOut) {
    handOutSilence(port, sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  handOut(port, sampleOut, midiOut, magnitudeOut, frequencyOut, nullptr);
}

void Zimble::fetchOutput(PortDescriptor* port, int64_t stamp, double** sampleOut,
                         std::vector<MIDIEvent>* midiOut, float** magnitudeOut,
                         float** frequencyOut) {
  if (!isEnabled()) {
    handOutDisabled(sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  const Gate gate = awaitClaimed(stamp, isProcessedOffThread());
  if (gate == Gate::Evaluate) evaluate(stamp, false);  // as its worker's round would
  if (gate == Gate::TimedOut) {
    handOutSilence(port, sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  handOut(port, sampleOut, midiOut, magnitudeOut, frequencyOut, nullptr);
}

void Zimble::processRound(std::vector<WorkerTask*>& tasks, int64_t stamp, EvaluationPlan& plan,
                          const uint64_t& listVersion) {
  const uint64_t generation = graphGeneration.load(std::memory_order_acquire);
  const uint64_t startVersion = listVersion;
  const bool current = plan.generation == generation && plan.listVersion == startVersion;
  // Counted task by task as the plan's steps are: a recording round is slower than the plan's,
  // and a reader that saw no count move for a while would take the list's modules from a worker
  // getting on through its list, so that round would be recorded again, and taken again.
  std::atomic<uint64_t>* const progress = roundProgress();
  if (plan.usable && current) {
    // A reader on another thread took last cycle's lines of these blocks: asked for now, they
    // come back while the first steps run, where the stores would wait for them in turn.
    for (const Zimble* m : plan.handedOut) m->prefetchOutputsForWrite();
    {
      PlanContext context;
      PlanContextSwap scope(&context);
      runPlan(plan, stamp);
    }
    // A step's processCycle would find it done. Once an evaluation changed the list (a task
    // that left it from inside its round), the positions no longer match the plan's.
    const std::vector<uint8_t>& steps = plan.listSteps;
    for (size_t i = 0; i < tasks.size();) {
      if (plan.listVersion == listVersion && i < steps.size() && steps[i] != 0) {
        ++i;
        continue;
      }
      WorkerTask* const task = tasks[i];
      const uint64_t before = listVersion;
      if (progress != nullptr) countEvaluation(*progress);
      task->processCycle(stamp);
      if (listVersion == before) {
        ++i;
        continue;
      }
      // The list changed under the loop: on after this task where it stands now, or at its
      // place when it left the list.
      const auto at = std::find(tasks.begin(), tasks.end(), task);
      i = at != tasks.end() ? size_t(at - tasks.begin()) + 1 : i;
    }
    return;
  }
  if (!current) roundRecordings = 0;
  plan.usable = false;  // until this recording is complete
  plan.steps.clear();
  PlanContext context;
  context.recording = &plan;
  context.round = true;
  std::vector<Zimble*> taken;  // modules of the list that another thread evaluated
  std::unordered_set<const Zimble*> foreign;
  {
    PlanContextSwap scope(&context);
    for (size_t i = 0; i < tasks.size(); ++i) {
      const size_t before = plan.steps.size();
      if (progress != nullptr) countEvaluation(*progress);
      tasks[i]->processCycle(stamp);
      Zimble* m = dynamic_cast<Zimble*>(tasks[i]);
      if (m == nullptr || !m->channelsReady_) continue;
      // What this evaluation reached besides the module itself belongs to the driving thread,
      // which may evaluate it in its next cycle while this round still records: those steps
      // gather their inputs. The module's own evaluation finished last.
      const bool here = plan.steps.size() > before && plan.steps.back().module == m;
      for (size_t k = before; k < plan.steps.size(); ++k)
        if (plan.steps[k].module != m) foreign.insert(plan.steps[k].module);
      // A module of the list that another thread evaluated first (an offline reader that
      // found it not started) is a step where the list has it: later rounds evaluate it there.
      // The driving thread's modules it reads are steps ahead of it, as its own gathering here
      // would have recorded them; else the next reader of one would place it after this step,
      // a loop the board does not have.
      if (!here) {
        for (const InputConnection* c : m->connections_) {
          Zimble* u = c->upstream;
          if (c->inputPort->kind != PortKind::Sample || u->isProcessedOffThread() ||
              !u->readyFor(stamp))
            continue;
          plan.steps.emplace_back().module = u;
          foreign.insert(u);
        }
        plan.steps.emplace_back().module = m;
        taken.push_back(m);
      }
    }
  }
  // A taken module its taker finished is a step as one evaluated here where the driving thread
  // waits for the round before its next cycle (offline): its input pointers, read after its
  // finished stamp, are not written again until the round is over. Kept out of the direct steps it
  // would stay out of its kind's batches for good once the recordings ran out. One still in
  // progress, or any where the driving thread goes on, gathers its inputs, and the round records
  // again.
  bool retake = false;
  const bool waited = CompleteWaitScope::active();
  for (Zimble* m : taken) {
    if (waited && m->readyFor(stamp)) continue;
    foreign.insert(m);
    retake = true;
  }
  uniqueSteps(plan);
  std::unordered_map<const Zimble*, size_t> at;
  for (size_t i = 0; i < plan.steps.size(); ++i) at.emplace(plan.steps[i].module, i);
  // A deferred cable from an earlier step of the round is read in place as any other; one from
  // anything else (another worker's module, a module of this list not yet done) waits.
  std::vector<const Zimble*> waiting;
  for (const auto& [reader, upstream] : context.deferredFrom) {
    const auto r = at.find(reader);
    const auto u = at.find(upstream);
    if (r == at.end() || u == at.end() || u->second >= r->second) waiting.push_back(reader);
  }
  {
    ForeignSteps scope(&foreign);
    finishRecording(plan, generation, int32_t(Fetch::Getter), waiting);
  }
  makeRecords(plan);
  std::unordered_set<const Zimble*> readInRound;
  for (const EvaluationPlan::Step& step : plan.steps)
    for (const InputConnection* c : step.module->connections_) readInRound.insert(c->upstream);
  plan.handedOut.clear();
  for (const EvaluationPlan::Step& step : plan.steps)
    if (foreign.count(step.module) == 0 && readInRound.count(step.module) == 0)
      plan.handedOut.push_back(step.module);
  plan.listVersion = startVersion;
  if (retake && ++roundRecordings < kRoundRecordings) plan.usable = false;
  // Where a loop joins the steps the round keeps its module by module evaluation: claiming
  // them all first would hold modules of the driving thread through the whole round.
  if (plan.claimsFirst) {
    plan.steps.clear();
    plan.claimsFirst = false;
  }
  std::unordered_set<const Zimble*> stepped;
  for (const EvaluationPlan::Step& step : plan.steps) stepped.insert(step.module);
  plan.listSteps.assign(tasks.size(), 0);
  for (size_t i = 0; i < tasks.size(); ++i) {
    const Zimble* m = dynamic_cast<const Zimble*>(tasks[i]);
    plan.listSteps[i] = m != nullptr && stepped.count(m) != 0 ? 1 : 0;
  }
}

void Zimble::prefetchOutputsForWrite() const {
  if (m_sampleOut == nullptr || dsp_ == nullptr) return;
  const uint32_t n = dsp_->bufferSize;
  for (uint32_t i = 0; i < built_[0][1]; ++i)
    for (uint32_t offset = 0; offset < n; offset += 8) prefetchForWrite(m_sampleOut[i] + offset);
}

void Zimble::processCycle(int64_t stamp) {
  // Done first: a round gives every module of its list this call after its plan evaluated them.
  if (lastStamp_.load(std::memory_order_acquire) == stamp) return;
  if (!isEnabled() || !channelsReady_) return;
  if (tryClaim(stamp)) evaluate(stamp, false);
}

void Zimble::getOutput(PortDescriptor* port, int64_t stamp, double** sampleOut,
                       std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut,
                       std::vector<DiscreteEvent>* discreteOut, bool waitOnly) {
  if (!isEnabled()) {
    if (port->kind == PortKind::Sample) handOutDisabled(sampleOut, nullptr, nullptr);
    return;
  }
  Gate gate = waitOnly ? awaitClaimed(stamp, isProcessedOffThread()) : enter(stamp);
  if (gate == Gate::Evaluate) evaluate(stamp, false);
  if (gate == Gate::TimedOut) {
    handOutSilence(port, sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  handOut(port, sampleOut, midiOut, magnitudeOut, frequencyOut, discreteOut);
}

void Zimble::getSampleOutput(PortDescriptor* port, int64_t stamp, double** out) {
  getOutput(port, stamp, out, nullptr, nullptr, nullptr, nullptr, false);
}
void Zimble::getMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) {
  getOutput(port, stamp, nullptr, &out, nullptr, nullptr, nullptr, false);
}
void Zimble::getMagnitudeOutput(PortDescriptor* port, int64_t stamp, float** out) {
  getOutput(port, stamp, nullptr, nullptr, out, nullptr, nullptr, false);
}
void Zimble::getFrequencyOutput(PortDescriptor* port, int64_t stamp, float** out) {
  getOutput(port, stamp, nullptr, nullptr, nullptr, out, nullptr, false);
}
void Zimble::getDiscreteOutput(PortDescriptor* port, int64_t stamp,
                               std::vector<DiscreteEvent>& out) {
  getOutput(port, stamp, nullptr, nullptr, nullptr, nullptr, &out, false);
}
void Zimble::waitSampleOutput(PortDescriptor* port, int64_t stamp, double** out) {
  getOutput(port, stamp, out, nullptr, nullptr, nullptr, nullptr, true);
}
void Zimble::waitMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) {
  getOutput(port, stamp, nullptr, &out, nullptr, nullptr, nullptr, true);
}
void Zimble::waitDiscreteOutput(PortDescriptor* port, int64_t stamp,
                                std::vector<DiscreteEvent>& out) {
  getOutput(port, stamp, nullptr, nullptr, nullptr, nullptr, &out, true);
}
void Zimble::waitMagnitudeOutput(PortDescriptor* port, int64_t stamp, float** out) {
  getOutput(port, stamp, nullptr, nullptr, out, nullptr, nullptr, true);
}
void Zimble::waitFrequencyOutput(PortDescriptor* port, int64_t stamp, float** out) {
  getOutput(port, stamp, nullptr, nullptr, nullptr, out, nullptr, true);
}

// Gathers inputs for a module that processes them itself (recorders, monitors, displays).
void Zimble::runCycle(int64_t stamp, bool reset) {
  if (!isEnabled() || !channelsReady_) return;
  if (lastStamp_.load(std::memory_order_acquire) == stamp || !tryClaim(stamp)) return;
  if (reset) {
    resetFanIn();
    clearPorts(kSideInput, PortKind::MIDI);
    clearPorts(kSideInput, PortKind::Discrete);
  }
  gatherAll(stamp, Fetch::Getter, true, true);
  if (getMetering()) updateMeters(false);
  clearPorts(kSideOutput, PortKind::MIDI);
  clearPorts(kSideOutput, PortKind::Discrete);
  sortInputs(true);
  finish(stamp);
}

void Zimble::runCycleDirect(int64_t stamp, bool reset) {
  if (!isEnabled() || !channelsReady_) return;
  if (lastStamp_.load(std::memory_order_acquire) == stamp || !tryClaim(stamp)) return;
  if (reset) {
    resetFanIn();
    clearPorts(kSideInput, PortKind::MIDI);
  }
  gatherAll(stamp, Fetch::Pull, false, true);
  if (getMetering()) updateMeters(false);
  clearPorts(kSideOutput, PortKind::MIDI);
  sortInputs(false);
  finish(stamp);
}

void Zimble::pullEvents(PortDescriptor* port, int64_t stamp, double* valueOut,
                        std::vector<MIDIEvent>* midiOut, std::vector<DiscreteEvent>* discreteOut) {
  if (!isEnabled()) {
    if (valueOut != nullptr && built_[0][1] != 0) *valueOut = 0.0;
    return;
  }
  Gate gate = enter(stamp);
  if (gate == Gate::Evaluate) {
    // Each sample step sees only its own events: the lists of the previous step go first.
    const uint32_t(&midi)[2] = built_[toInt(PortKind::MIDI)];
    const uint32_t(&discrete)[2] = built_[toInt(PortKind::Discrete)];
    if (midi[0] != 0) clearPorts(kSideInput, PortKind::MIDI);
    if (discrete[0] != 0) clearPorts(kSideInput, PortKind::Discrete);
    for (PortDescriptor& p : inputPorts_)
      if (p.kind == PortKind::Sample && p.connectionCount > 1) inputValues_[p.kindIndex] = 0.0;
    for (InputConnection* c : connections_) {
      PortDescriptor* in = c->inputPort;
      const uint32_t ki = static_cast<uint32_t>(in->kindIndex);
      double local = 0.0;
      switch (in->kind) {
        case PortKind::MIDI:
        case PortKind::Discrete:
          c->upstream->pullEvents(c->upstreamPort, stamp, &local, &midiScratch_, &discreteScratch_);
          if (in->kind == PortKind::MIDI)
            midiIn_[ki].insert(midiIn_[ki].end(), midiScratch_.begin(), midiScratch_.end());
          else
            discreteIn_[ki].insert(discreteIn_[ki].end(), discreteScratch_.begin(),
                                   discreteScratch_.end());
          midiScratch_.clear();
          discreteScratch_.clear();
          break;
        case PortKind::Sample:
          if (in->connectionCount <= 1) {
            c->upstream->pullEvents(c->upstreamPort, stamp, &inputValues_[ki], &midiScratch_,
                                    &discreteScratch_);
          } else {
            c->upstream->pullEvents(c->upstreamPort, stamp, &local, &midiScratch_,
                                    &discreteScratch_);
            inputValues_[ki] += local;
          }
          midiScratch_.clear();
          discreteScratch_.clear();
          break;
        default:
          break;
      }
    }
    const int64_t block = dsp_ != nullptr ? dsp_->bufferSize : 1;
    for (uint32_t i = 0; i < midi[0]; ++i) enforceEventRule(midiIn_[i], block);
    for (uint32_t i = 0; i < discrete[0]; ++i) enforceEventRule(discreteIn_[i], block);
    ProcessingThreadScope processing;
    applyRequestedMode();  // the control-rate path follows the mode without fades
    if (midi[1] != 0) clearPorts(kSideOutput, PortKind::MIDI);
    if (discrete[1] != 0) clearPorts(kSideOutput, PortKind::Discrete);
    if (mode_ == kModeProcessing) {
      processOneValue();
    } else if (mode_ == kModeMute || mode_ == kModeBypass) {
      for (uint32_t i = 0; i < built_[0][1]; ++i) outputValues_[i] = 0.0;
      if (mode_ == kModeBypass) {
        passThrough(PortKind::MIDI);
        passThrough(PortKind::Discrete);
        for (uint32_t i = 0; i < counts_[0][2]; ++i) outputValues_[i] = inputValues_[i];
      }
    }
    finish(stamp);
  } else if (gate == Gate::TimedOut) {
    if (valueOut != nullptr && port->kind == PortKind::Sample) *valueOut = 0.0;
    return;
  }
  if (!channelsReady_) return;
  const uint32_t ki = static_cast<uint32_t>(port->kindIndex);
  if (port->kind == PortKind::Sample && valueOut != nullptr) *valueOut = outputValues_[ki];
  if (port->kind == PortKind::MIDI && midiOut != nullptr)
    midiOut->insert(midiOut->end(), midiOut_[ki].begin(), midiOut_[ki].end());
  if (port->kind == PortKind::Discrete && discreteOut != nullptr)
    discreteOut->insert(discreteOut->end(), discreteOut_[ki].begin(), discreteOut_[ki].end());
}

}  // namespace korvane
