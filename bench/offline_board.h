#pragma once
// A board file opened by the document of an instance set offline, with a sink cabled to the
// mixer that gathers its outputs at the end of every cycle: a user's board rendered by the
// offline driver. The board is opened and closed on a thread of its own, which the instance
// takes as its GUI thread; the benchmark thread then renders as the offline thread does.

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "engine/timers.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/clock_listener.h"
#include "runtime/sysinfo.h"
#include "tests/modules/support/worker_boards.h"

namespace korvane::bench {

// Gathers its inputs after every cycle; keeps the sum of the last block's samples and of all.
class OfflineBoardSink : public Zimble, public ClockListener {
 public:
  explicit OfflineBoardSink(uint32_t inputs) { setPortCounts(PortKind::Sample, inputs, 0); }
  void process() override {}
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    const uint32_t n = getDSPInfo()->bufferSize;
    double sum = 0.0;
    for (uint32_t i = 0; i < portCount(kSideInput, PortKind::Sample); ++i)
      for (uint32_t k = 0; k < n; ++k) sum += sampleInput(i)[k];
    lastBlockSum = sum;
    total += sum;
  }
  double lastBlockSum = 0.0;
  double total = 0.0;
};

class OfflineBoard {
 public:
  // `check` runs on the board's thread once it is open: empty when the board is as meant,
  // else what is wrong. The sink takes the mixer's first `mixerOutputs` outputs.
  OfflineBoard(const std::string& name, const std::string& text, int rate, int blockSize,
               uint32_t mixerOutputs,
               const std::function<std::string(ZimbleGroup&)>& check = nullptr) {
    std::thread([&] { open(name, text, rate, blockSize, mixerOutputs, check); }).join();
  }
  ~OfflineBoard() {
    std::thread([&] {
      QuietLog quiet;
      if (sink_ != nullptr) instance_->removePostClockListener(sink_);
      instance_.reset();
    }).join();
    unlink(path_.c_str());
  }
  OfflineBoard(const OfflineBoard&) = delete;
  OfflineBoard& operator=(const OfflineBoard&) = delete;

  // Empty when the board opened as meant; else what went wrong.
  const std::string& fault() const { return fault_; }
  ZimbleGroup* board() const { return board_; }
  const OfflineBoardSink& sink() const { return *sink_; }
  void renderBlock() { OfflineTimer::runCycle(instance_.get()); }

 private:
  void open(const std::string& name, const std::string& text, int rate, int blockSize,
            uint32_t mixerOutputs, const std::function<std::string(ZimbleGroup&)>& check) {
    QuietLog quiet;
    // The processor's features, detected as the program's start detects them before its engine
    // runs: without them the instance's DSP settings offer the modules no vector paths.
    initSystemOnce(0);
    path_ = programFolder() / (name + ".zimble");
    instance_ = std::make_unique<ZimbleInstance>();
    instance_->init(rate, blockSize);
    board_ = workerboards::openWorkerBoard(*instance_, path_, text);
    if (board_ == nullptr) {
      fault_ = "the board file did not open";
      return;
    }
    if (check) fault_ = check(*board_);
    if (!fault_.empty()) return;
    auto* sink = new OfflineBoardSink(mixerOutputs);
    sink->init(instance_.get(), instance_->getDSPInfo());
    board_->addZimble(sink);
    for (uint32_t out = 0; out < mixerOutputs; ++out)
      if (!board_->linkZimbles(ZimbleLink(workerboards::kMixerId, out, sink->getUID(), out),
                               true)) {
        fault_ = "the sink was not cabled to the mixer";
        return;
      }
    instance_->addPostClockListener(sink);
    instance_->setOffline(true);
    sink_ = sink;
  }

  std::unique_ptr<ZimbleInstance> instance_;
  ZimbleGroup* board_ = nullptr;
  OfflineBoardSink* sink_ = nullptr;
  std::string path_, fault_;
};

}  // namespace korvane::bench
