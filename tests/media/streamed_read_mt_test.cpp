// Playing files from disk through the streamer: gapless loops, the end of a
// file, the block-request protocol, real-time try-locks and bad input.

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "media/kx_audio_file.h"
#include "media/streamed_read.h"
#include "media/streamed_write.h"
#include "support/media_test_support.h"
#include "tests/support/source_path.h"

using namespace korvane;
using media_test::LogCapture;
using media_test::TempDir;
using namespace std::chrono_literals;

namespace {

// A low rate keeps blocks small: 100 ms are 800 frames, so files of 2000 frames already span
// several blocks.
constexpr unsigned kRate = 8000;
constexpr uint32_t kBlockMs = 100;  // 800 frames per block
// Readers opened with these flags are expected to hold their first and last block from the start.
// The request test passes 0x20 | 0x40 alone and finds block 0 absent.
constexpr uint32_t kFlags = 2 | 4 | 0x20 | 0x40;

using Channels = std::vector<std::vector<float>>;

// Repeatable test signal that stays within 0.9. The channel number shifts the phase, so exchanged
// channels would show up as errors.
Channels content(unsigned channels, unsigned frames) {
  Channels d(channels, std::vector<float>(frames));
  for (unsigned c = 0; c < channels; ++c)
    for (unsigned i = 0; i < frames; ++i)
      d[c][i] = static_cast<float>(0.8 * std::sin(0.05 * i + c) + 0.1 * std::sin(0.31 * i));
  return d;
}

// Needs at least one channel, since the frame count comes from d[0]; that channel may be empty,
// which yields a file of 0 frames. The file object ends with this function, before a reader opens
// the path.
void writeFloatWav(const std::string& path, const Channels& d) {
  KxAudioFile f(path);
  ASSERT_TRUE(f.openForWrite(kRate, 32, static_cast<unsigned>(d.size()), 0));
  std::vector<float> frames;
  for (size_t i = 0; i < d[0].size(); ++i)
    for (const auto& ch : d) frames.push_back(ch[i]);
  ASSERT_EQ(f.writeFloatFrames(frames.data(), static_cast<int64_t>(d[0].size())),
            static_cast<int64_t>(d[0].size()));
}

// Reference for a looped 4-point read in double. Indexes wrap in both directions: with 2000
// samples, -1 becomes 1999, and position 1999.5 uses samples 1998, 1999, 0 and 1. The vector must
// not be empty, because its size is the divisor.
double cyclicAt(const std::vector<float>& d, double x) {
  const int64_t n = static_cast<int64_t>(d.size());
  auto at = [&](int64_t i) { return static_cast<double>(d[((i % n) + n) % n]); };
  const int64_t i = static_cast<int64_t>(std::floor(x));
  const double xm1 = at(i - 1), x0 = at(i), x1 = at(i + 1), x2 = at(i + 2), t = x - double(i);
  return x0 + t * (x1 - xm1) * 0.5 + t * t * (xm1 - 2.5 * x0 + 2.0 * x1 - x2 * 0.5) +
         t * t * t * (1.5 * (x0 - x1) + (x2 - xm1) * 0.5);
}

// One call of the cursor in real time: retried while its block is not ready.
bool step(StreamedAudioFileRead& r, StreamCursor& c, uint32_t n) {
  for (int tries = 0; tries < 2000; ++tries) {
    // readCursor also returns true when it underflows, so its result cannot tell whether the block
    // was there. The counter shared by the readers does; if it moved, the same call is repeated
    // after a pause.
    const uint64_t before = StreamedAudioFileRead::underflows();
    const bool more = r.readCursor(c, n);
    if (StreamedAudioFileRead::underflows() == before) return more;
    std::this_thread::sleep_for(1ms);
  }
  ADD_FAILURE() << "block never arrived";
  return false;
}

// Holds the streamer in a request until released.
class Stall : public AudioFile {
 public:
  Stall() : AudioFile("/stall", "stall") {
    // The request names this object as its file, so the streamer calls processRequest below. The
    // constructor returns once that call has begun; requests queued later then wait behind it.
    IORequest* r = IORequest::createBlockRequest(this, IORequest::kRead, 0);
    Streamer::instance()->addToRequestQueue(r);
    while (!running_) std::this_thread::sleep_for(1ms);
  }
  void release() {
    // Set before closing, so the held request can finish. The tests do not touch or delete the
    // stall after this.
    go_ = true;
    Streamer::instance()->closeFile(this, true);
  }
  void processRequest(IORequest*) override {
    running_ = true;
    while (!go_) std::this_thread::sleep_for(1ms);
  }
  void freeBuffers() override {}
  void flushPending() override {}

 private:
  // Atomic because the streamer's thread and the test's thread each set one flag and wait for the
  // other.
  std::atomic<bool> running_{false}, go_{false};
};

struct Output {
  // -9 lies outside the signal's range, so a sample still holding it was not written.
  explicit Output(unsigned channels, uint32_t n)
      : buffers(channels, std::vector<double>(n, -9.0)) {}
  void attach(StreamCursor& c) {
    c.channelCount = buffers.size();
    // The cursor gets raw pointers, so this object must live as long as the cursor is read and its
    // buffers must not be resized.
    for (size_t i = 0; i < buffers.size(); ++i) c.outputs[i] = buffers[i].data();
  }
  std::vector<std::vector<double>> buffers;
};

void close(StreamedAudioFileRead* r, StreamCursor* c = nullptr) {
  // A block still held by the cursor is given back before the reader is closed. The tests do not
  // use the reader after this call.
  if (c && c->current) r->returnBuffer(c->current, true);
  Streamer::instance()->closeFile(r, true);
}

}  // namespace

TEST(StreamedRead, LoopsAreGaplessAcrossTheSeam) {
  TempDir dir;
  // The lengths cover two and a half blocks, less than one block, and exactly two blocks, where
  // the seam falls on a block border. The speeds cover plain copying and interpolation below and
  // above normal pace.
  struct Case {
    unsigned frames, channels;
    float speed;
    bool offline;
  } cases[] = {{2000, 2, 1.0f, false}, {2000, 2, 1.5f, false}, {2000, 1, 0.73f, false},
               {2000, 2, 1.0f, true},  {2000, 2, 2.25f, true}, {500, 2, 1.0f, false},
               {500, 1, 1.3f, false},  {1600, 3, 1.0f, false}};
  int n = 0;
  for (const Case& k : cases) {
    const std::string what = std::to_string(k.frames) + " frames, " + std::to_string(k.channels) +
                             " ch, speed " + std::to_string(k.speed) +
                             (k.offline ? " offline" : "");
    const std::string path = dir.file("loop" + std::to_string(n++) + ".wav");
    const Channels d = content(k.channels, k.frames);
    writeFloatWav(path, d);
    // The overlap must cover what one call reaches back (64 x speed).
    auto* r = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, 256, kFlags);
    // The block count rounds up: 2000 frames need 3 blocks, 500 need 1 and 1600 need exactly 2.
    EXPECT_EQ(r->blockCount(), (k.frames + 799) / 800) << what;
    StreamCursor c;
    c.speed = k.speed;
    c.loop = true;
    c.offline = k.offline;
    r->startCursor(c);
    Output out(k.channels, 64);
    out.attach(c);
    const uint64_t underflowsBefore = StreamedAudioFileRead::underflows();
    double worst = 0;
    // At speed 1 this plays about three passes, so the seam is crossed more than once; 2000 frames
    // take 93 calls.
    for (int call = 0; call < 3 * static_cast<int>(k.frames) / 64; ++call) {
      // Taken before the call, which moves the position on.
      const double a = c.position;
      ASSERT_TRUE(step(*r, c, 64)) << what;
      for (unsigned ch = 0; ch < k.channels; ++ch)
        for (unsigned j = 0; j < 64; ++j) {
          const double x = a + j * static_cast<double>(k.speed);
          // At speed 1 the stored samples themselves are expected, at other speeds the
          // interpolated curve. Both wrap at the file's end, so the seam is held to the same
          // tolerance as the rest.
          const double expected =
              k.speed == 1.0f ? d[ch][static_cast<size_t>(x) % k.frames] : cyclicAt(d[ch], x);
          worst = std::max(worst, std::fabs(out.buffers[ch][j] - expected));
        }
    }
    EXPECT_LT(worst, 1e-5) << what;
    // An offline cursor has to get its blocks within the call, so the underflow count must not
    // move.
    if (k.offline) {
      EXPECT_EQ(StreamedAudioFileRead::underflows(), underflowsBefore) << what;
    }
    close(r, &c);
  }
}

TEST(StreamedRead, SixteenBitFileMatchesSox) {
  REQUIRE_TOOL("sox");
  TempDir dir;
  const std::string path = dir.file("s16.wav");
  // 0.3 seconds at 8000 Hz are 2400 frames, exactly three blocks. The channels carry different
  // tones, so an exchange would be noticed.
  ASSERT_TRUE(media_test::sox("-n -r 8000 -c 2 -b 16 " + path + " synth 0.3 sine 300 sine 500"));
  const std::vector<float> ref = media_test::soxSamples(path);
  auto* r = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, 64, kFlags);
  EXPECT_EQ(r->bytesPerSample, 2u);
  StreamCursor c;
  c.loop = true;
  r->startCursor(c);
  Output out(2, 64);
  out.attach(c);
  const size_t frames = ref.size() / 2;
  size_t played = 0;
  // 80 calls of 64 frames play 5120 frames, more than two passes of the file.
  for (int call = 0; call < 80; ++call) {
    ASSERT_TRUE(step(*r, c, 64));
    for (unsigned j = 0; j < 64; ++j, ++played)
      for (unsigned ch = 0; ch < 2; ++ch)
        ASSERT_NEAR(out.buffers[ch][j], ref[(played % frames) * 2 + ch], 1e-6) << played;
  }
  close(r, &c);
}

TEST(StreamedRead, EndOfAFileWithoutLoop) {
  TempDir dir;
  const std::string path = dir.file("end.wav");
  const Channels d = content(1, 2000);
  writeFloatWav(path, d);
  auto* r = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, 64, kFlags);
  StreamCursor c;
  r->startCursor(c);
  Output out(1, 64);
  out.attach(c);
  int calls = 0;
  while (step(*r, c, 64)) ++calls;
  // 31 full calls reach frame 1984; the next one cannot be filled and returns false, which ends
  // the loop.
  EXPECT_EQ(calls, 31);
  // Last call: 2000 - 1986 = 14 frames, down to a multiple of 4, then silence.
  for (unsigned j = 0; j < 12; ++j) EXPECT_FLOAT_EQ(out.buffers[0][j], d[0][1984 + j]);
  for (unsigned j = 12; j < 64; ++j) EXPECT_EQ(out.buffers[0][j], 0.0);
  EXPECT_EQ(c.position, 0.0);
  // At position 0 again the file plays from its start.
  EXPECT_TRUE(step(*r, c, 64));
  EXPECT_FLOAT_EQ(out.buffers[0][5], d[0][5]);
  close(r, &c);
}

TEST(StreamedRead, OneRequestPerMissingBlockAndReadAhead) {
  TempDir dir;
  const std::string path = dir.file("req.wav");
  writeFloatWav(path, content(2, 2000));
  // Without the other two flags, no block is loaded in advance, so the states can be followed from
  // absent onward.
  auto* r = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, 64, 0x20 | 0x40);
  EXPECT_EQ(r->slotState(0), BlockSlot::kAbsent);
  // With the streamer held, requests stay pending and can be counted.
  auto* stall = new Stall();
  EXPECT_EQ(r->readBuffer(0, false, false), nullptr);
  EXPECT_EQ(r->slotState(0), BlockSlot::kRequested);
  // Frame 10 lies in block 0 like frame 0, whose request is already waiting, so no second one may
  // be queued.
  EXPECT_EQ(r->readBuffer(10, false, false), nullptr);
  EXPECT_EQ(r->pendingRequests(), 1);
  stall->release();
  Streamer::instance()->waitForFile(r);
  // This call hands out block 0 and also sets off the read of block 1, which the wait further down
  // lets finish.
  StreamBlock* b = r->readBuffer(10, false, false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->blockIndex, 0u);
  EXPECT_EQ(b->validFrames, 800u);
  Streamer::instance()->waitForFile(r);
  EXPECT_EQ(r->slotState(1), BlockSlot::kInMemory);  // read ahead
  EXPECT_EQ(r->slotState(2), BlockSlot::kAbsent);
  // Returning the block queues its release, so the slot is checked after waiting for the streamer.
  r->returnBuffer(b, false);
  Streamer::instance()->waitForFile(r);
  EXPECT_FALSE(r->slotHasBlock(0));

  LogCapture log;
  // Blocks 0 to 2 cover frames 0 to 2399, so 2400 would be block 3. Both calls must be refused
  // without queuing a request.
  EXPECT_EQ(r->readBuffer(2400, false, false), nullptr);
  EXPECT_EQ(r->readBuffer(1u << 30, true, false), nullptr);
  EXPECT_TRUE(log.contains("StreamedAudioFileRead::readBuffer request out of bound!2400 id:3"));
  EXPECT_EQ(r->pendingRequests(), 0);
  close(r);
}

TEST(StreamedRead, BlockHandedOutAgainSurvivesItsWaitingFreeRequest) {
  TempDir dir;
  const std::string path = dir.file("again.wav");
  writeFloatWav(path, content(1, 2000));
  auto* r = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, 64, kFlags);
  // Frame 900 lies in block 1, the middle one, which is not kept permanently. The second argument
  // makes the call deliver the block itself instead of just requesting it.
  StreamBlock* b = r->readBuffer(900, true, false);
  ASSERT_NE(b, nullptr);
  auto* stall = new Stall();
  r->returnBuffer(b, false);                              // free request waits behind the stall
  StreamBlock* again = r->readBuffer(900, false, false);  // a cursor moved back into it
  EXPECT_EQ(again, b);
  stall->release();
  Streamer::instance()->waitForFile(r);
  // When the waiting free request finally ran, the block was in use again, so it had to be left
  // alone. Releasing it would leave the pointer in again dangling.
  ASSERT_TRUE(r->slotHasBlock(1));
  EXPECT_EQ(again->blockIndex, 1u);  // still valid memory
  // With no user left, this second return does free the block.
  r->returnBuffer(again, false);
  Streamer::instance()->waitForFile(r);
  EXPECT_FALSE(r->slotHasBlock(1));
  // Kept blocks (the preloaded first and last) are never freed.
  StreamBlock* first = r->readBuffer(0, false, false);
  ASSERT_NE(first, nullptr);
  r->returnBuffer(first, true);
  EXPECT_TRUE(r->slotHasBlock(0));
  close(r);
}

TEST(StreamedRead, RealTimeNeverWaitsForTheBlockTable) {
  TempDir dir;
  const std::string path = dir.file("rt.wav");
  writeFloatWav(path, content(1, 4000));
  auto* r = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, 64, kFlags);
  StreamCursor c;
  r->startCursor(c);
  Output out(1, 64);
  out.attach(c);
  c.position = 1000;  // block 1, not in memory yet
  std::atomic<bool> held{false}, done{false};
  // The thread keeps the block table locked until done is set, which happens after the reads
  // below. A read that waited for the lock would therefore hang the test instead of just being
  // slow.
  std::thread holder([&] {
    r->getMutex().lock();
    held = true;
    while (!done) std::this_thread::sleep_for(1ms);
    r->getMutex().unlock();
  });
  while (!held) std::this_thread::sleep_for(1ms);
  const uint64_t before = StreamedAudioFileRead::underflows();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(r->readCursor(c, 64));  // plays on through the underflow
  EXPECT_EQ(r->readBuffer(1000, false, false), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 50ms);
  // Two reads failed but the count rose by one: readCursor counts an underflow, while a direct
  // readBuffer call does not.
  EXPECT_EQ(StreamedAudioFileRead::underflows(), before + 1);
  EXPECT_EQ(out.buffers[0][0], -9.0);  // outputs untouched
  // The position stays put on an underflow, so the next try plays the same frames and nothing is
  // skipped.
  EXPECT_EQ(c.position, 1000.0);
  done = true;
  holder.join();
  EXPECT_TRUE(step(*r, c, 64));
  EXPECT_NE(out.buffers[0][0], -9.0);
  close(r, &c);
}

TEST(StreamedRead, TopSpeedAndOddPositionsStayInsideTheBlock) {
  TempDir dir;
  const std::string path = dir.file("fast.wav");
  const Channels d = content(2, 20000);
  writeFloatWav(path, d);
  // The player's blocks of one second and overlap of 16 processing blocks.
  auto* r = new StreamedAudioFileRead(path, nullptr, nullptr, 1000, 1, 16 * 64, kFlags);
  StreamCursor c;
  c.loop = true;
  // 64 outputs at speed 16 advance 1024 frames, exactly the overlap of 16 * 64 given to the
  // reader.
  c.speed = 16.0f;
  c.offline = true;
  r->startCursor(c);
  Output out(2, 64);
  out.attach(c);
  double worst = 0;
  // 40 calls cover 40960 frames, a little over two passes of the 20000, so the seam is included at
  // top speed.
  for (int call = 0; call < 40; ++call) {
    const double a = c.position;
    ASSERT_TRUE(r->readCursor(c, 64));
    for (unsigned j = 0; j < 64; ++j) {
      const double e = std::fabs(out.buffers[1][j] - cyclicAt(d[1], a + 16.0 * j));
      if (e > 1e-5) ADD_FAILURE() << "call " << call << " a " << a << " j " << j;
      worst = std::max(worst, e);
    }
  }
  EXPECT_LT(worst, 1e-5);
  // Positions and speeds no player makes: no read outside the planes.
  for (double pos : {-50.0, 19999.5, 21000.0, 1e7}) {
    // The results are not compared. The loop is there to run the index limits, where a read out of
    // range would show as a crash or a sanitizer report.
    for (float speed : {0.0f, 0.5f, 40.0f, -1.0f}) {
      c.position = pos;
      c.speed = speed;
      r->readCursor(c, 64);
    }
  }
  close(r, &c);
}

TEST(StreamedRead, RefusedFilesThrowTheirText) {
  TempDir dir;
  const std::string busy = dir.file("busy.wav");
  // This writer stays open through all the cases, as it is what makes the first path busy.
  auto* w = StreamedAudioFileWrite::create(busy, kFileWav, 0, kRate, 16, 1, false);
  const std::string empty = dir.file("empty.wav");
  // One channel without samples gives a valid header with 0 frames, a different refusal from the
  // unreadable junk file.
  writeFloatWav(empty, Channels(1));
  const std::string junk = dir.file("junk.wav");
  media_test::writeBytes(junk, {'j', 'u', 'n', 'k'});
  struct {
    std::string path, text;
  } cases[] = {
      {busy, "File: " + busy + " is already opened for writing"},
      {dir.file("missing.wav"), "File not found: " + dir.file("missing.wav")},
      {junk, "Can not open file header: " + junk + ": Format not recognised."},
      {empty, "Cannot use " + empty + ": its header gives 0 audio frames: there is nothing to play"}};
  for (const auto& k : cases) {
    LogCapture log;
    try {
      // The constructor is expected to throw, in which case close() is never reached and no reader
      // exists to be closed.
      close(new StreamedAudioFileRead(k.path, nullptr, nullptr, kBlockMs, 1, 64, kFlags));
      ADD_FAILURE() << k.path << " opened";
    } catch (const AudioFileException& e) {
      EXPECT_EQ(std::string(e.what()), k.text);
    }
    // A refused open must not leave its path registered as being read.
    EXPECT_FALSE(Streamer::instance()->isFileOpenedInRead(k.path)) << k.path;
  }
  Streamer::instance()->closeFile(w, true);
}

TEST(StreamedRead, TwoReadersOfOnePathAndTheUnderflowReport) {
  TempDir dir;
  const std::string path = dir.file("two.wav");
  writeFloatWav(path, content(1, 3000));
  auto* a = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, 64, kFlags);
  auto* b = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, 64, kFlags);
  EXPECT_TRUE(Streamer::instance()->isFileOpenedInRead(path));
  // Closing one reader must not clear the path's mark while the other still uses it, so the mark
  // has to account for both.
  close(a);
  EXPECT_TRUE(Streamer::instance()->isFileOpenedInRead(path));  // b still reads it

  // An underflow is reported by the next reader that closes.
  b->getMutex().lock();
  StreamCursor c;
  b->startCursor(c);
  Output out(1, 64);
  out.attach(c);
  c.position = 1000;  // block 1: neither preloaded nor requested yet
  // The read runs in a second thread because the lock is held by this one, and a thread must not
  // try a plain mutex it already owns. Joining before the unlock makes sure the read met the lock.
  std::thread other([&] { b->readCursor(c, 64); });
  other.join();
  b->getMutex().unlock();
  // Started after the underflow and before the close, so the report it finds was written by the
  // close.
  LogCapture log;
  close(b, &c);
  EXPECT_TRUE(log.contains("StrmUnderFlow: "));
  EXPECT_FALSE(Streamer::instance()->isFileOpenedInRead(path));
}

// Files whose header gives far more frames than their data holds (as the fuzzer found them):
// libsndfile's reader of MIDI sample dumps gives every frame the header claims. A looping cursor
// faster than the blocks are long skips blocks; reading in order, each block must take the
// overlap frames it shares with the last one read from there instead of opening the file again
// and decoding it up to the block (minutes per pass before).
TEST(StreamedRead, CursorSkippingShortBlocksOfALongInOrderFile) {
  // The sample files are found relative to this source file, so the working directory does not
  // matter.
  const std::string folder = testenv::sourceFile(__FILE__);
  const std::string here = folder.substr(0, folder.rfind('/')) + "/fuzz_crashes/audio/";
  for (const char* name : {"sds-length-beyond-data.sds", "sds-one-block-length-beyond-data.sds"}) {
    const std::string path = here + name;
    unsigned channels = 0;
    // A direct decode of the whole file serves as the reference for both the length and the
    // samples.
    const std::vector<float> decoded = media_test::sndfileSamples(path, channels);
    ASSERT_EQ(channels, 1u) << name;
    // The log and libsndfile's own notes on this stream go to the standard output: kept out of
    // the report until the checks.
    std::optional<LogCapture> log(std::in_place);
    // 20 ms blocks of 32 frames; one call at 1.5 reaches 96 frames on, which the overlap covers.
    auto* r = new StreamedAudioFileRead(path, nullptr, nullptr, 20, 1, 128, kFlags);
    StreamCursor c;
    // At 1.5, a call of 64 outputs moves 96 frames, three blocks of 32, so whole blocks are passed
    // over.
    c.speed = 1.5f;
    c.loop = true;
    c.offline = true;
    r->startCursor(c);
    Output out(1, 64);
    out.attach(c);
    const uint64_t underflowsBefore = StreamedAudioFileRead::underflows();
    double worst = 0;
    size_t played = 0;
    // Runs 200 frames beyond the end to include a wrap. A skipped comparison still adds its 96
    // frames, so the total counts played calls and not compared ones.
    for (; played < decoded.size() + 200; played += 96) {
      const double a = c.position;
      if (!r->readCursor(c, 64)) break;
      // A call that crosses the seam reads block 0 alone, shorter than the call's reach.
      if (a + 2 + 96 >= static_cast<double>(decoded.size())) continue;
      for (unsigned j = 0; j < 64; ++j)
        worst = std::max(worst, std::fabs(out.buffers[0][j] - cyclicAt(decoded, a + j * 1.5)));
    }
    // The difference is taken before the capture ends and before the reader is closed, so just
    // this cursor's reads are counted.
    const uint64_t underflows = StreamedAudioFileRead::underflows() - underflowsBefore;
    // Ends the capture here, so that failures of the checks below reach the normal output.
    log.reset();
    EXPECT_EQ(r->frameCount(), decoded.size()) << name;
    // The situation under test: blocks of 32 frames are shorter than the overlap of 128. If this
    // stopped holding, the test would no longer cover the skipping.
    EXPECT_LT(r->framesPerBlock(), r->overlap()) << name;
    // Fails if readCursor returned false and left the loop early, which the error limit alone
    // would not show.
    EXPECT_GE(played, decoded.size() + 200) << name;
    EXPECT_LT(worst, 1e-5) << name;
    EXPECT_EQ(underflows, 0u) << name;
    close(r, &c);
  }
}
