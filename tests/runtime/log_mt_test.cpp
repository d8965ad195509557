// Log lines written from processing threads: queued without waiting, written
// whole and in order with the stamp of the moment they were queued, by the
// next ordinary line or by the log file's writer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/thread.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"
#include "tests/support/eventually.h"
#include "tests/support/log_lines.h"
#include "tests/support/test_env.h"

namespace {

using namespace std::chrono_literals;
using korvane::kQueuedLogLines;
using testenv::eventually;
using testenv::parseLogLines;

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs fn on a new thread marked as a processing thread and waits for it.
template <class Fn>
void onProcessingThread(Fn fn) {
  std::thread([&] {
    korvane::ProcessingThreadScope processing;
    fn();
  }).join();
}

TEST(QueuedLog, ProcessingThreadLinesComeOutWholeInOrderWithTheirQueueStamps) {
  korvane::writeQueuedLogLines();
  testenv::CapturedLog log;
  constexpr int kThreads = 4, kLines = 100;
  const std::string payload(150, 'p');
  uint32_t ids[kThreads] = {};
  uint32_t firstBefore = 0, firstAfter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      korvane::ProcessingThreadScope processing;
      ids[t] = platform::currentThreadId();
      for (int i = 0; i < kLines; ++i) {
        if (t == 0 && i == 0) firstBefore = platform::millisecondClock();
        korvane::logErrorf("cycle %d line %03d %s", t, i, payload.c_str());
        if (t == 0 && i == 0) firstAfter = platform::millisecondClock();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::this_thread::sleep_for(40ms);
  // An ordinary line writes the queue first, then itself.
  korvane::logInfo("ordinary line");
  const uint32_t ownId = platform::currentThreadId();

  const auto lines = parseLogLines(log.text());
  ASSERT_EQ(lines.size(), size_t(kThreads * kLines + 1));
  int next[kThreads] = {};
  uint32_t lastClock[kThreads] = {};
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    const auto& line = lines[k];
    ASSERT_EQ(line.kind, 'E') << line.text;
    int t = -1, i = -1;
    char rest[200] = {};
    ASSERT_EQ(std::sscanf(line.text.c_str(), "cycle %d line %d %199s", &t, &i, rest), 3)
        << line.text;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line.text;
    EXPECT_EQ(i, next[t]++) << "thread " << t << " out of order";
    EXPECT_EQ(rest, payload) << "line cut or torn";
    EXPECT_EQ(line.threadId, ids[t]) << "the queuing thread's id";
    EXPECT_GE(line.clockMs, lastClock[t]);
    lastClock[t] = line.clockMs;
    if (t == 0 && i == 0) {
      EXPECT_GE(line.clockMs, firstBefore);
      EXPECT_LE(line.clockMs, firstAfter) << "stamped when written, not when queued";
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
  EXPECT_EQ(lines.back().text, "ordinary line");
  EXPECT_EQ(lines.back().threadId, ownId);
  EXPECT_GE(lines.back().clockMs, firstAfter + 40);
}

// A stream whose first write waits until released, as a stalled disk would,
// while the writing thread holds the log's lock.
class StallingBuffer : public std::streambuf {
 public:
  bool waitEntered() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, 10s, [this] { return entered_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_);
    released_ = true;
    cv_.notify_all();
  }
  const std::string& text() const { return text_; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    stall();
    text_.append(s, size_t(n));
    return n;
  }
  int_type overflow(int_type c) override {
    stall();
    if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(char(c));
    return traits_type::not_eof(c);
  }

 private:
  void stall() {
    std::unique_lock<std::mutex> lock(m_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return released_; });
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false, released_ = false;
  std::string text_;
};

TEST(QueuedLog, ProcessingThreadNeverWaitsWhileAnotherThreadHoldsTheLog) {
  korvane::writeQueuedLogLines();
  StallingBuffer stalled;
  std::streambuf* old = std::cout.rdbuf(&stalled);
  std::thread ordinary([] { korvane::logInfo("ordinary line stuck in its write"); });
  ASSERT_TRUE(stalled.waitEntered());

  // More than the queue holds, while the lock is held: every call returns.
  std::atomic<bool> done{false};
  std::thread cycle([&] {
    korvane::ProcessingThreadScope processing;
    for (size_t i = 0; i < kQueuedLogLines + 100; ++i) {
      korvane::logErrorf("cycle %zu GraphTryLock() FAILED!! BIG graph operation taking place", i);
    }
    done.store(true);
  });
  EXPECT_TRUE(eventually([&] { return done.load(); }, 10s)) << "a queued line waited";
  stalled.release();
  cycle.join();
  ordinary.join();
  korvane::writeQueuedLogLines();
  std::cout.rdbuf(old);

  const auto lines = parseLogLines(stalled.text());
  ASSERT_EQ(lines.size(), kQueuedLogLines + 2);
  EXPECT_EQ(lines[0].text, "ordinary line stuck in its write");
  for (size_t i = 0; i < kQueuedLogLines; ++i) {
    ASSERT_EQ(lines[i + 1].text,
              "cycle " + std::to_string(i) +
                  " GraphTryLock() FAILED!! BIG graph operation taking place");
  }
  EXPECT_EQ(lines.back().text, "log queue full: 100 lines of processing threads dropped");
}

TEST(QueuedLog, LogFileWriterWritesQueuedLinesAndTheCloseComesLast) {
  testenv::TempDir dir;
  const auto path = dir.path / "zimble.log";
  {
    korvane::LogFile file(path.string());
    onProcessingThread([] { korvane::logError("queued with nothing written after it"); });
    // No ordinary line follows: the log file's writer writes it.
    EXPECT_TRUE(eventually([&] {
      return readFile(path).find("queued with nothing written after it") != std::string::npos;
    }));
    onProcessingThread([] { korvane::logInfo("queued before the exit line"); });
    korvane::logInfo("Zimble successful exit");
    onProcessingThread([] { korvane::logInfo("queued as the log closes"); });
  }
  const auto lines = parseLogLines(readFile(path));
  std::vector<std::string> texts;
  for (const auto& line : lines) {
    EXPECT_NE(line.kind, '?') << line.text;
    texts.push_back(line.text);
  }
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[2], "queued with nothing written after it");
  EXPECT_EQ(texts[3], "queued before the exit line");
  EXPECT_EQ(texts[4], "Zimble successful exit");
  EXPECT_EQ(texts[5], "queued as the log closes");
  EXPECT_EQ(texts[6], std::string(78, '-'));
  EXPECT_EQ(texts[7].rfind(path.string() + " closed on: ", 0), 0u) << texts[7];
}

}  // namespace
