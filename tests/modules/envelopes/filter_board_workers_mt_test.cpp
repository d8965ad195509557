// Boards of the built-in kinds opened from their board files, their modules on DSP workers as the
// files store it, rendered by the offline driver's own thread: 8 chains of 100 Basic Filter
// stages, and 64 voices whose cables all end on one mixer input. Every render gives the samples
// of the one-thread render, bit for bit, with 1, 3 and 7 workers: a whole chain or voice per
// thread, or (3 and 7) each module of one on the next thread.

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
#include "tests/engine/group_test_support.h"
#include "tests/modules/support/worker_boards.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

using namespace workerboards;

constexpr size_t kWorkerBoardBlocks = 6;
constexpr uint32_t kRecordedUnits = 8;  // the ends of the first units, beside the mix

// [block][input][sample]: inputs 0 and 1 the mixer's outputs, then the recorded unit ends.
using WorkerBoardRender = std::vector<std::vector<std::vector<double>>>;

class FilterBoardWorkersTest : public GroupFixture {
 protected:
  void SetUp() override {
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

  // Opens the board file, renders kWorkerBoardBlocks blocks offline and closes the board again.
  WorkerBoardRender render(const WorkerBoardShape& shape, uint32_t workers, WorkerSpread spread) {
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    ZimbleGroup* board =
        openWorkerBoard(*instance, dir / "workers.zimble", workerBoardText(shape, workers, spread));
    EXPECT_NE(board, nullptr);
    if (board == nullptr) return {};
    // The file's assignments reached the workers.
    size_t assigned = 0;
    for (uint32_t w = 0; w < pool->getWorkerCount(); ++w)
      assigned += pool->getWorker(w)->moduleCount();
    size_t expected = 0;
    for (uint32_t u = 0; u < shape.units; ++u)
      for (uint32_t k = 0; k < shape.stages + 2; ++k)
        expected += workerBoardThread(spread, workers, u, k) != 0 ? 1 : 0;
    EXPECT_EQ(assigned, expected);

    const uint32_t units = std::min(kRecordedUnits, shape.units);
    auto& rec = member<Recorder>(*board, 2 + units);
    EXPECT_TRUE(board->linkZimbles(ZimbleLink(kMixerId, 0, rec.getUID(), 0), true));
    EXPECT_TRUE(board->linkZimbles(ZimbleLink(kMixerId, 1, rec.getUID(), 1), true));
    for (uint32_t u = 0; u < units; ++u)
      EXPECT_TRUE(
          board->linkZimbles(ZimbleLink(unitEndId(shape, u), 0, rec.getUID(), 2 + u), true));
    const WorkerBoardRender got = renderOffline(rec, kWorkerBoardBlocks);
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
  void expectSameRenderOnAnyWorkers(const WorkerBoardShape& shape) {
    const WorkerBoardRender reference = render(shape, 0, WorkerSpread::Units);
    ASSERT_EQ(reference.size(), kWorkerBoardBlocks);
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
      const WorkerBoardRender got = render(shape, c.workers, c.spread);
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

TEST_F(FilterBoardWorkersTest, EightChainsOfHundredFiltersRenderTheSameSamplesOnAnyWorkers) {
  expectSameRenderOnAnyWorkers(kFilterChains);
}

TEST_F(FilterBoardWorkersTest, SixtyFourVoicesIntoOneMixerInputRenderTheSameSamplesOnAnyWorkers) {
  expectSameRenderOnAnyWorkers(kFanInVoices);
}

}  // namespace
}  // namespace korvane::testing
