#pragma once
// The order in which one gathering (or one round of a DSP worker) evaluated the modules it
// reached, kept so that the next cycles can evaluate them one after another instead of by nested
// pulls.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

class Zimble;

// What one cycle of a module in a batch kernel's run reads and writes, at the start of a line of
// its own: the blocks it reads in place and writes, then the part of the kind's state that every
// block reads and writes. A plan's records lie in its order of evaluation, so that a cycle walks
// them forward; the module's state lives in the record of the latest plan that recorded it.
struct alignas(64) CycleRecord {
  static constexpr uint32_t kInputs = 4;  // the first sample inputs
  static constexpr uint32_t kHeaderBytes = 56;
  double* out = nullptr;  // sample output 0 this cycle: a block of the plan's pool, or its own
  const double* in[kInputs] = {};
  // Input 0's upstream mark of a block holding one value (Zimble::inputHoldsOneValue), or null.
  const std::atomic<uint8_t>* firstInputMark = nullptr;
  bool firstInputHoldsOneValue() const {
    return firstInputMark != nullptr && firstInputMark->load(std::memory_order_relaxed) != 0;
  }
  // The module's state is here (a later recording that took it elsewhere clears it; the plan
  // then evaluates the module by its own entry points).
  bool owned = false;
  uint8_t lines = 1;  // the record's length in lines
  void* state() { return reinterpret_cast<unsigned char*>(this) + kHeaderBytes; }
};
static_assert(sizeof(CycleRecord) == 64, "a record's header is at most one line");
static_assert(offsetof(CycleRecord, lines) < CycleRecord::kHeaderBytes, "the header's fields");

// One recording's records, shared by the plan and by the modules whose state they hold: a module
// that no later recording reached keeps its state where it was.
struct CycleRecords {
  struct alignas(64) Line {
    unsigned char bytes[64];
  };
  std::vector<Line> lines;
  CycleRecord* at(uint32_t line) { return reinterpret_cast<CycleRecord*>(lines.data() + line); }
};

struct EvaluationPlan {
  // A fan-in sample input of a direct step: its mix buffer and how many of the step's blocks
  // (in cable order) it sums.
  struct Sum {
    double* mix = nullptr;
    uint32_t count = 0;
  };
  struct alignas(64) Step {
    Zimble* module = nullptr;
    int64_t claimed = 0;  // this cycle: the module's pending stamp before the plan's claim
    // The module kind's evaluation of several modules at once (Zimble::batchKernel), and at the
    // first step of a run of such steps with one kernel, the run's length (1 for a step alone,
    // 0 inside a run).
    void (*kernel)(Zimble* const* modules, CycleRecord* const* records, uint32_t count) = nullptr;
    uint32_t batch = 1;
    // A direct step's fan-in inputs: sumCount entries of the plan's sums from sumsAt, summing
    // blockCount entries of its sumBlocks from blocksAt.
    uint32_t sumsAt = 0, sumCount = 0, blocksAt = 0, blockCount = 0;
    // At the first step of a run: the plan's blocks lent to the run's modules before it runs
    // (lendCount entries of lends from lendsAt), and the modules whose lent blocks the run is
    // the last to read, given their own blocks back after it (returnCount entries of returns).
    // A module with a record is lent through it, not here.
    uint32_t lendsAt = 0, returnsAt = 0;
    uint16_t lendCount = 0, returnCount = 0;
    // The step's first line of the plan's records, or kNoRecord.
    uint32_t record = UINT32_MAX;
    bool fromPull : 1 = false;    // evaluated by a pull (true) or by an output getter
    bool direct : 1 = false;      // its inputs are read in place from earlier steps: no gathering
    bool plainEntry : 1 = false;  // direct, and its entry points are the module base's own
    // No other thread reaches the module: every cable leaving it ends at the plan's own gathering
    // or at another such step, so it is evaluated without the claim's read-modify-write.
    bool exclusive : 1 = false;
    bool skipped : 1 = false;     // this cycle: done or claimed before the plan ran
    // A piece of a later exclusive step's fan-in sum (its one Sum, onto the mix buffer), run
    // where the pieces' blocks are written; the module is that step's and is not evaluated here.
    bool partialSum : 1 = false;
    // The run is the kind's chainKernel's: its steps in order, later ones reading earlier ones.
    bool chained : 1 = false;
    // The module's sample output 0 is one of the plan's blocks while the plan runs.
    bool lent : 1 = false;
  };
  static_assert(sizeof(Step) == 64, "a step is one cache line");
  static constexpr uint32_t kNoRecord = UINT32_MAX;
  // A block of the plan's pool lent to a module's sample output 0 for the cycle.
  struct Lend {
    Zimble* module = nullptr;
    double* block = nullptr;
  };
  std::vector<Step> steps;
  // The direct steps' fan-in inputs, in step order: the plan's steps are read one after
  // another, and so are these.
  std::vector<Sum> sums;
  std::vector<const double*> sumBlocks;
  const Sum* sumsOf(const Step& step) const { return sums.data() + step.sumsAt; }
  const double* const* blocksOf(const Step& step) const { return sumBlocks.data() + step.blocksAt; }
  // Blocks whose only readers are later steps of this plan, lent from a small pool that stays in
  // the nearer caches, in place of modules' own blocks spread over the heap; in run order.
  std::vector<Lend> lends;
  std::vector<Zimble*> returns;
  std::vector<double> blockPool;
  // The records of the steps of batch kernels' runs whose kind keeps a per-cycle state.
  std::shared_ptr<CycleRecords> records;
  CycleRecord* recordOf(const Step& step) const {
    return step.record == kNoRecord ? nullptr : records->at(step.record);
  }
  // Room for the longest run's modules and steps, made when the plan is recorded.
  std::vector<Zimble*> batchModules;
  std::vector<uint32_t> batchSteps;
  std::vector<CycleRecord*> batchRecords;
  // A worker's round: its own modules that no step of the round reads (their readers are on
  // other threads), whose output blocks the round asks for with intent to write as it starts.
  std::vector<Zimble*> handedOut;
  // A worker's round: by position in its list, 1 where the task there is a step (the round
  // gives the other tasks their processCycle after the steps).
  std::vector<uint8_t> listSteps;
  uint64_t generation = 0;  // the graph generation it was recorded at; 0 never recorded
  uint64_t listVersion = 0;  // a worker's round: the version of the module list it was recorded at
  int32_t fetch = -1;       // how the recording gathering fetched its inputs
  bool usable = false;
  bool claimsFirst = false;  // a cable loop among the steps: all are claimed before the first runs
  bool asksAhead = false;    // its steps and records outgrow the nearer caches
};

}  // namespace korvane
