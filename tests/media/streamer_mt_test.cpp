// The disk streamer thread: order of requests, closing, dying, path use
// counts and request pools.

#include <chrono>
#include <mutex>
#include <thread>

#include "media/streamer.h"
#include "support/media_test_support.h"

using namespace korvane;
using media_test::LogCapture;
using namespace std::chrono_literals;

namespace {

// Holds what a ProbeFile did. The streamer deletes the file itself, so results are kept here, and
// a Trace must outlive its file. The mutex guards only the list; the flags are atomic because
// tests poll them from another thread.
struct Trace {
  std::mutex mutex;
  std::vector<uint32_t> ran;
  std::atomic<bool> deleted{false};
  std::atomic<bool> freed{false};
  // With a held file: request 0 has begun, and it may end.
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::vector<uint32_t> snapshot() {
    std::lock_guard<std::mutex> l(mutex);
    return ran;
  }
};

// A streamed file that records the requests it runs; request 0 is slow, or, with a negative
// time, held until the trace releases it.
class ProbeFile : public AudioFile {
 public:
  ProbeFile(Trace* trace, int slowMs)
      : AudioFile("/probe", "probe"), trace_(trace), slowMs_(slowMs) {}
  ~ProbeFile() override { trace_->deleted = true; }
  void processRequest(IORequest* r) override {
    if (r->blockIndex == 0 && slowMs_ < 0) {
      trace_->started = true;
      // Gives up after about 10 s, so a test that never releases the file fails instead of
      // hanging.
      for (int i = 0; i < 1000 && !trace_->release; ++i) std::this_thread::sleep_for(10ms);
    } else if (r->blockIndex == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(slowMs_));
    }
    // Locked only after the delay, so a snapshot never waits for a slow request. The index is
    // added at the end, which makes the list an order of completion.
    std::lock_guard<std::mutex> l(trace_->mutex);
    trace_->ran.push_back(r->blockIndex);
  }
  void freeBuffers() override { trace_->freed = true; }
  void flushPending() override {}

 private:
  Trace* trace_;
  int slowMs_;
};

// Creating a request yields null once the file is closing, so this may be used only before
// closeFile. The assertion leaves just this helper, not the calling test.
void handIn(AudioFile* f, uint32_t index) {
  IORequest* r = IORequest::createBlockRequest(f, IORequest::kRead, index);
  ASSERT_NE(r, nullptr);
  Streamer::instance()->addToRequestQueue(r);
}

// Polls for up to 5 s and returns the flag's last state, so callers must check the result.
bool waitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 500 && !flag; ++i) std::this_thread::sleep_for(10ms);
  return flag;
}

class StreamerTest : public ::testing::Test {
 protected:
  // Replaces the streamer left by an earlier test, so each test starts with a new one.
  void SetUp() override {
    Streamer::shutdown();
    Streamer::instance();
  }
};

}  // namespace

TEST_F(StreamerTest, RequestsRunInArrivalOrder) {
  Trace trace;
  auto* f = new ProbeFile(&trace, 50);
  handIn(f, 0);
  std::this_thread::sleep_for(10ms);  // request 0 is running now
  // These 20 pile up behind the slow request 0, so the order checked below is that of a real
  // queue.
  for (uint32_t i = 1; i <= 20; ++i) handIn(f, i);
  Streamer::instance()->waitForFile(f);
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i <= 20; ++i) expected.push_back(i);
  EXPECT_EQ(trace.snapshot(), expected);
  EXPECT_EQ(f->pendingRequests(), 0);
  Streamer::instance()->closeFile(f, true);
  EXPECT_TRUE(trace.deleted);
}

TEST_F(StreamerTest, CloseRunsAfterEarlierRequestsAndDropsLaterOnes) {
  Trace trace;
  auto* f = new ProbeFile(&trace, 80);
  handIn(f, 0);
  handIn(f, 1);
  // Must be created before the close, which makes further creation return null. It is handed in
  // only afterwards, to land behind the close in the queue.
  IORequest* late = IORequest::createBlockRequest(f, IORequest::kRead, 2);
  LogCapture log;
  Streamer::instance()->closeFile(f, false);
  EXPECT_EQ(IORequest::createBlockRequest(f, IORequest::kRead, 3), nullptr);  // closing
  Streamer::instance()->addToRequestQueue(late);                              // behind the close
  ASSERT_TRUE(waitFor(trace.deleted));
  EXPECT_TRUE(trace.freed);
  // Request 2 is missing: it was queued behind the close and dropped without being run.
  EXPECT_EQ(trace.snapshot(), (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(log.contains("Streamer::doCloseFile:/probe"));
}

TEST_F(StreamerTest, CloseAtOnceWaitsForQueuedRequests) {
  Trace trace;
  auto* f = new ProbeFile(&trace, 60);
  for (uint32_t i = 0; i < 4; ++i) handIn(f, i);
  // With true the call returns only after the four requests have run and the file is deleted, so
  // the checks need no polling.
  Streamer::instance()->closeFile(f, true);
  EXPECT_TRUE(trace.deleted);
  EXPECT_EQ(trace.snapshot(), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST_F(StreamerTest, DieRunsEveryWaitingRequestFirst) {
  // Request 0 runs until the streamer has been told to die, so requests 1 to 3 wait for it.
  Trace trace;
  auto* f = new ProbeFile(&trace, -1);
  handIn(f, 0);
  ASSERT_TRUE(waitFor(trace.started));
  for (uint32_t i = 1; i <= 3; ++i) handIn(f, i);
  // Fetched before the shutdown, because calling instance() in the releaser could create a new
  // streamer once the old one is gone.
  Streamer* streamer = Streamer::instance();
  // Needs its own thread, since shutdown() blocks this one until request 0 ends, and request 0
  // ends only when released.
  std::thread releaser([&] {
    for (int i = 0; i < 10000 && !streamer->isDying(); ++i) std::this_thread::sleep_for(1ms);
    trace.release = true;
  });
  std::string text;
  {
    LogCapture log;
    Streamer::shutdown();
    text = log.text();
  }
  releaser.join();
  EXPECT_EQ(trace.snapshot(), (std::vector<uint32_t>{0, 1, 2, 3}));
  size_t announced = 0;
  // Counts the matches; stepping one character past each hit keeps find from returning the same
  // one again.
  for (size_t p = 0; (p = text.find("Streamer::Entry die set, finishing all requests NOW", p)) !=
                     std::string::npos;
       ++p)
    ++announced;
  // One line for each of requests 1 to 3. Request 0 had begun before the streamer was told to die,
  // so it is not announced.
  EXPECT_EQ(announced, 3u);
  EXPECT_NE(text.find("Streamer::die() out"), std::string::npos);
  EXPECT_NE(text.find("Streamer::Entry() out"), std::string::npos);
  EXPECT_FALSE(Streamer::exists());
  Streamer::instance()->closeFile(f, true);  // a new streamer; nothing of f is queued
  EXPECT_TRUE(trace.deleted);
}

TEST_F(StreamerTest, PathSetsCountEveryUser) {
  Streamer* s = Streamer::instance();
  s->addFileToOpenReadList("/a.wav");
  s->addFileToOpenReadList("/a.wav");
  s->removeFileFromOpenReadList("/a.wav");
  EXPECT_TRUE(s->isFileOpenedInRead("/a.wav"));  // the second reader still has it
  s->removeFileFromOpenReadList("/a.wav");
  EXPECT_FALSE(s->isFileOpenedInRead("/a.wav"));
  // If this took the count to -1, the next add would only bring it back to 0 and the path would
  // not show as open.
  s->removeFileFromOpenReadList("/a.wav");  // no count below zero
  s->addFileToOpenReadList("/a.wav");
  EXPECT_TRUE(s->isFileOpenedInRead("/a.wav"));
  s->removeFileFromOpenReadList("/a.wav");

  // Reading and writing are tracked apart, and paths are compared with case.
  s->addFileToOpenWriteList("/b.wav");
  EXPECT_TRUE(s->isFileOpenedInWrite("/b.wav"));
  EXPECT_FALSE(s->isFileOpenedInWrite("/B.wav"));
  EXPECT_FALSE(s->isFileOpenedInRead("/b.wav"));
  s->removeFileFromOpenWriteList("/b.wav");
  EXPECT_FALSE(s->isFileOpenedInWrite("/b.wav"));
}

TEST_F(StreamerTest, PoolsKeepAtMost21IdleRequests) {
  Streamer* s = Streamer::instance();
  for (uint32_t kind : {IORequest::kRead, IORequest::kWrite, IORequest::kClose}) {
    std::vector<IORequest*> taken;
    // All 22 are held at once, one more than a pool keeps, so the last release has to be turned
    // away.
    for (int i = 0; i < 22; ++i) {
      taken.push_back(s->takeFromPool(kind));
      // Release picks the pool by this field.
      taken.back()->kind = kind;
    }
    for (int i = 0; i < 21; ++i) EXPECT_TRUE(IORequest::release(taken[i])) << kind;
    EXPECT_FALSE(IORequest::release(taken[21])) << kind;
    // A refused release leaves the request with the caller, who must destroy it.
    IORequest::destroy(taken[21]);
    // A pooled request comes back, oldest first.
    IORequest* again = s->takeFromPool(kind);
    EXPECT_EQ(again, taken[0]);
    EXPECT_TRUE(IORequest::release(again));
  }
  // Lives on the stack, so it must neither be kept nor freed. Release still returns true for an
  // unknown kind, so true does not by itself mean pooled.
  IORequest other;
  other.kind = 9;
  EXPECT_TRUE(IORequest::release(&other));  // not pooled
}
