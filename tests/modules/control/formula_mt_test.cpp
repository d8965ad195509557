// Formulas compiled on one thread while another evaluates blocks: each block sees exactly one
// formula, never a released one.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/handoff.h"
#include "modules/control/formula.h"
#include "tests/modules/control/formula_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// Long blocks, so that a compilation often ends while a block is still being evaluated.
constexpr uint32_t kBlock = 2048;

TEST(FormulaSwap, CompilingWhileBlocksAreEvaluated) {
  testenv::CapturedLog log;  // the broken formulas' error lines
  for (int mode : {0, 1}) {
    FormulaBoard board(kBlock);
    FormulaSource& src = board.add<FormulaSource>([](int, int64_t) { return 0.0; });
    ZimbleFunction& f = board.add<ZimbleFunction>(mode);
    FormulaBoard::connectAll(src, f);
    board.context.idle();

    constexpr int kFormulas = 300;
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0}, unknown{0}, blocks{0};
    std::thread processing([&] {
      ProcessingThreadScope scope;
      while (!done.load(std::memory_order_acquire)) {
        const double* out = board.cycle(f);
        blocks.fetch_add(1, std::memory_order_relaxed);
        for (uint32_t i = 1; i < kBlock; ++i) {
          if (out[i] != out[0]) mixed.fetch_add(1, std::memory_order_relaxed);
        }
        // "x+k" with x = 0 gives k; 0 while compiling or after the failed text.
        if (out[0] < 0 || out[0] > kFormulas || out[0] != double(int(out[0])))
          unknown.fetch_add(1, std::memory_order_relaxed);
      }
    });
    // The GUI thread: a stream of new formulas, some broken, each compiled at once.
    for (int k = 1; k <= kFormulas; ++k) {
      // A longer formula keeps each block's evaluation busy for a while.
      setFormula(f, k % 7 == 0 ? std::string("x+(")
                               : "x+" + std::to_string(k) + "+0*sin(cos(sin(cos(y+z))))");
      board.context.idle();
      if (k % 50 == 0) {
        while (blocks.load(std::memory_order_relaxed) < k) std::this_thread::yield();
      }
    }
    setFormula(f, "x+" + std::to_string(kFormulas));
    board.context.idle();
    const int seen = blocks.load();
    while (blocks.load() < seen + 3) std::this_thread::yield();
    done.store(true, std::memory_order_release);
    processing.join();

    EXPECT_EQ(mixed.load(), 0) << mode;
    EXPECT_EQ(unknown.load(), 0) << mode;
    EXPECT_EQ(board.block(f)[0], double(kFormulas)) << mode;
  }
}

}  // namespace
}  // namespace korvane::testing
