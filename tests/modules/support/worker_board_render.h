#pragma once
// A fixture for boards of the built-in kinds opened from their board files, their modules on
// DSP workers as the files store it (seven workers started), rendered by the offline driver's
// own thread and recorded whole: the mixer's outputs and the first outputs of chosen modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/board_io.h"
#include "files/board_file_services.h"
#include "files/board_io_binding.h"
#include "model/worker_pool.h"
#include "runtime/sysinfo.h"
#include "tests/engine/group_test_support.h"
#include "tests/modules/support/worker_boards.h"
#include "tests/support/test_env.h"

namespace korvane::testing {

using namespace workerboards;

inline constexpr size_t kWorkerBoardBlocks = 6;
inline constexpr uint32_t kRecordedUnits = 8;  // the ends of the first units, beside the mix

// [block][input][sample]: inputs 0 and 1 the mixer's outputs, then the recorded unit ends.
using WorkerBoardRender = std::vector<std::vector<std::vector<double>>>;

class WorkerBoardRenderTest : public GroupFixture {
 protected:
  void SetUp() override {
    // The processor's features, detected as the program's start does: the mixer and the other
    // modules then take the vector paths they take in the program.
    initSystemOnce(0);
    GroupFixture::SetUp();
    bindWorkerBoardKinds();
    previousSerializer_ = setBoardSerializer(installBoardFileSerializer());
    ASSERT_TRUE(DSPWorkerThreadPool::instance()->start(7));
    DSPWorkerThreadPool::instance()->setTiming(44100, kGroupBlock, 1);
  }
  void TearDown() override {
    setBoardSerializer(previousSerializer_);
    setAdapterFactory(nullptr);  // installed with the board file serializer
    GroupFixture::TearDown();
    DSPWorkerThreadPool::destroy();
  }

  // The engine at `rate` (the fixture starts it at 44.1 kHz), set as a change of the device's
  // rate sets it: the boards opened after it run at that rate.
  void useRate(int rate) {
    if (dsp()->sampleRateInt == uint32_t(rate)) return;
    instance->resetStaticDSP(rate, 0, 0, 0, -1, false);
    ASSERT_EQ(dsp()->sampleRateInt, uint32_t(rate));
    DSPWorkerThreadPool::instance()->setTiming(rate, kGroupBlock, 1);
  }

  // Opens the board file, renders kWorkerBoardBlocks blocks offline and closes the board again.
  WorkerBoardRender render(const WorkerBoardShape& shape, uint32_t workers, WorkerSpread spread,
                           size_t blocks = kWorkerBoardBlocks) {
    size_t expected = 0;
    for (uint32_t u = 0; u < shape.units; ++u)
      for (uint32_t k = 0; k < unitModuleCount(shape); ++k)
        expected += workerBoardThread(spread, workers, u, k) != 0 ? 1 : 0;
    std::vector<std::string> recorded;
    for (uint32_t u = 0; u < std::min(kRecordedUnits, shape.units); ++u)
      recorded.push_back(unitEndId(shape, u));
    return render(workerBoardText(shape, workers, spread), expected, recorded, blocks);
  }

  // The same for any board text with a mixer: `assigned` modules on workers, the mixer's outputs
  // and the `recorded` modules' first outputs recorded.
  WorkerBoardRender render(const std::string& text, size_t expected,
                           const std::vector<std::string>& recorded,
                           size_t blocks = kWorkerBoardBlocks) {
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    ZimbleGroup* board = openWorkerBoard(*instance, dir / "workers.zimble", text);
    EXPECT_NE(board, nullptr);
    if (board == nullptr) return {};
    // The file's assignments reached the workers.
    size_t assigned = 0;
    for (uint32_t w = 0; w < pool->getWorkerCount(); ++w)
      assigned += pool->getWorker(w)->moduleCount();
    EXPECT_EQ(assigned, expected);

    auto& rec = member<Recorder>(*board, uint32_t(2 + recorded.size()));
    EXPECT_TRUE(board->linkZimbles(ZimbleLink(kMixerId, 0, rec.getUID(), 0), true));
    EXPECT_TRUE(board->linkZimbles(ZimbleLink(kMixerId, 1, rec.getUID(), 1), true));
    for (uint32_t i = 0; i < recorded.size(); ++i)
      EXPECT_TRUE(board->linkZimbles(ZimbleLink(recorded[i], 0, rec.getUID(), 2 + i), true));
    const WorkerBoardRender got = renderOffline(rec, blocks);
    uint64_t underruns = 0;
    for (const auto& [uid, module] : board->getChildren())
      underruns += module->outputWaitUnderruns();
    EXPECT_EQ(underruns, 0u);
    // An empty board in its place; the workers let go of every module.
    EXPECT_FALSE(instance->getDocument()->open(dir / "none.zimble", nullptr));
    for (uint32_t w = 0; w < pool->getWorkerCount(); ++w)
      EXPECT_EQ(pool->getWorker(w)->moduleCount(), 0u);
    return got;
  }

  // The renders of one thread (the reference) and of the driving thread with 1, 3 and 7
  // workers, a unit per thread or every module of a unit on the next thread.
  void expectSameRenderOnAnyWorkers(const WorkerBoardShape& shape,
                                    size_t blocks = kWorkerBoardBlocks) {
    const WorkerBoardRender reference = render(shape, 0, WorkerSpread::Units, blocks);
    ASSERT_EQ(reference.size(), blocks);
    // Not silent: the mix and every recorded unit carry their tones to the end.
    for (size_t i = 0; i < reference.back().size(); ++i)
      EXPECT_NE(reference.back()[i][kGroupBlock / 2], 0.0) << "input " << i;
    const struct {
      WorkerSpread spread;
      uint32_t workers;
    } cases[] = {{WorkerSpread::Units, 1},
                 {WorkerSpread::Units, 3},
                 {WorkerSpread::Units, 7},
                 {WorkerSpread::Modules, 3},
                 {WorkerSpread::Modules, 7}};
    for (const auto& c : cases) {
      const WorkerBoardRender got = render(shape, c.workers, c.spread, blocks);
      EXPECT_EQ(firstDifference(got, reference), "")
          << shape.name << ", " << c.workers << " workers, "
          << (c.spread == WorkerSpread::Units ? "one thread per unit" : "one per module");
    }
  }

  // Where a render first differs from the reference, bit for bit; empty where it does not.
  static std::string firstDifference(const WorkerBoardRender& got,
                                     const WorkerBoardRender& reference) {
    if (got.size() != reference.size()) return "rendered " + std::to_string(got.size()) + " blocks";
    for (size_t b = 0; b < got.size(); ++b)
      for (size_t i = 0; i < got[b].size(); ++i) {
        if (std::memcmp(got[b][i].data(), reference[b][i].data(), kGroupBlock * sizeof(double)) ==
            0)
          continue;
        size_t k = 0;
        while (k + 1 < kGroupBlock &&
               std::memcmp(&got[b][i][k], &reference[b][i][k], sizeof(double)) == 0)
          ++k;
        std::ostringstream text;
        text.precision(17);
        text << "block " << b << " input " << i << " sample " << k << ": " << got[b][i][k]
             << " against " << reference[b][i][k];
        return text.str();
      }
    return "";
  }

  testenv::TempDir dir;

 private:
  BoardSerializer* previousSerializer_ = nullptr;
};

}  // namespace korvane::testing
