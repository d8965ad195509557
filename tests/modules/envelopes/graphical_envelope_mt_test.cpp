// Drawn envelopes under threads: the editor's lock held while the board plays (processing only
// tries it: the triggered kind stops and holds, the basic kind holds one block), and points
// drawn and presets recalled on another thread while the envelope plays.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "modules/envelopes/graphical_envelope.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

// Holds a lock on a thread of its own (the lock is re-entrant, so the playing thread could not
// be kept out by holding it itself) until release().
class HeldOnAnotherThread {
 public:
  explicit HeldOnAnotherThread(Mutex& lock)
      : thread_([this, &lock] {
          lock.lock();
          std::unique_lock<std::mutex> guard(m_);
          held_ = true;
          changed_.notify_all();
          changed_.wait(guard, [this] { return released_; });
          lock.unlock();
        }) {
    std::unique_lock<std::mutex> guard(m_);
    changed_.wait(guard, [this] { return held_; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> guard(m_);
      released_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  ~HeldOnAnotherThread() { release(); }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
  std::thread thread_;
};

// Pulls both outputs of one cycle.
void playBlock(Board& board, Zimble& m, std::vector<double>& out, std::vector<double>& gate) {
  const double* level = board.cycle(m, 0);
  out.assign(level, level + board.dsp.bufferSize);
  double* g = nullptr;
  m.pull(&m.getPorts(kSideOutput)[1], board.stamp - board.dsp.bufferSize, &g, nullptr, nullptr,
         nullptr);
  gate.assign(g, g + board.dsp.bufferSize);
}

TEST(GraphicalEnvelopeLock, HeldLockStopsTheTriggeredKindUntilTheNextTrigger) {
  Board board(44100, 64);
  std::atomic<bool> fire{true};
  SignalSource& trigger = board.source([&fire](int64_t) { return fire.exchange(false) ? 1.0 : 0.0; });
  Envelope& env = board.add<Envelope>();
  Board::connect(trigger, 0, env, 0);
  env.addPoint(0.0, 0.0);
  env.addPoint(1.0, 1.0);
  std::vector<double> out, gate;
  playBlock(board, env, out, gate);
  EXPECT_EQ(gate[63], 1.0);
  const double reached = out[63] + 1.0 / 44100.0;
  {
    HeldOnAnotherThread editor(env.pointsLock());
    // Processing never waits: every block completes while the editor holds the points.
    for (int b = 0; b < 3; ++b) {
      playBlock(board, env, out, gate);
      for (int i = 0; i < 64; ++i) {
        ASSERT_NEAR(out[i], reached, 1e-12) << i;
        ASSERT_EQ(gate[i], 0.0) << i;
      }
    }
    EXPECT_FALSE(env.isRunning());
  }
  // Released: it still holds until a trigger restarts it.
  playBlock(board, env, out, gate);
  EXPECT_NEAR(out[10], reached, 1e-12);
  EXPECT_EQ(gate[10], 0.0);
  fire = true;
  playBlock(board, env, out, gate);
  EXPECT_EQ(gate[0], 1.0);
  EXPECT_TRUE(env.isRunning());
}

TEST(GraphicalEnvelopeLock, HeldLockGivesTheBasicKindItsHeldValuesForTheBlock) {
  Board board(44100, 8);
  std::atomic<double> where{22050.0};
  Envelope& env = board.add<Envelope>(1);
  setBool(env, 0, false);
  for (int k = 0; k < 4; ++k)
    Board::connect(board.source([&where](int64_t) { return where.load(); }), 0, env, k);
  env.addPoint(0.0, 0.5);
  env.addPoint(1.0, 1.0);
  EXPECT_EQ(board.cycle(env, 0)[7], 0.75);
  where = 0.0;
  {
    HeldOnAnotherThread editor(env.pointsLock());
    const double* block = board.cycle(env, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0.75) << i;
  }
  EXPECT_EQ(board.cycle(env, 0)[0], 0.5);
}

// The levels any consistent point list of the editing thread below can give: every list holds
// the points at 0 (level 0) and 1 (level 1) and otherwise levels in [0, 1].
TEST(GraphicalEnvelopeThreads, PointsAndPresetsChangeWhileItPlays) {
  for (bool basic : {false, true}) {
    SCOPED_TRACE(basic ? "basic" : "triggered");
    Board board(44100, 32);
    SignalSource& driver = board.source([basic](int64_t i) {
      if (basic) return double((i * 37) % 50000);  // positions over the points and past them
      return i % 2048 == 0 ? 1.0 : 0.0;            // a trigger every 2048 samples
    });
    Envelope& env = basic ? board.add<Envelope>(1) : board.add<Envelope>();
    for (int k = 0; k < (basic ? 4 : 1); ++k) Board::connect(driver, 0, env, k);
    if (!basic) setReal(env, 0, 4.0);  // 11025 samples per x unit
    env.addPoint(0.0, 0.0);
    env.addPoint(1.0, 1.0);
    env.executeCommand("ZIM_preset_slot_add", "");
    env.addPoint(0.5, 0.75);
    env.executeCommand("ZIM_preset_slot_add", "");

    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<bool> bad{false};
    std::thread player([&] {
      std::vector<double> out, gate;
      while (!done.load()) {
        if (basic) {
          const double* b = board.cycle(env, 0);
          for (uint32_t i = 0; i < board.dsp.bufferSize; ++i)
            if (!(b[i] >= 0.0 && b[i] <= 1.0)) bad = true;
        } else {
          playBlock(board, env, out, gate);
          for (double v : out)
            if (!(v >= -1e-9 && v <= 1.0 + 1e-9)) bad = true;
        }
        blocks.fetch_add(1);
      }
    });
    // The editing thread: points drawn and deleted, presets recalled and stored.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int round = 0;
    while (std::chrono::steady_clock::now() < until || blocks.load() < 200) {
      const double x = 0.1 + 0.8 * double(round % 97) / 97.0;
      env.addPoint(x, double(round % 11) / 10.0);
      if (round % 3 == 0) env.deletePoint(x);
      if (round % 5 == 0) env.recallPreset(round % 2);
      if (round % 17 == 0) env.updateCurrentPreset();
      if (round % 7 == 0) board.context.tickIdle();
      ++round;
    }
    done = true;
    player.join();
    EXPECT_FALSE(bad.load());
    EXPECT_GE(blocks.load(), 200);
    const auto points = env.pointsCopy();
    EXPECT_EQ(points.begin()->first, 0.0);
    EXPECT_EQ(points.rbegin()->first, 1.0);
  }
}

}  // namespace
}  // namespace korvane::testing
