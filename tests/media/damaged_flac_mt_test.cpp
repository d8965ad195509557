// FLAC files with a damaged frame or a wrong seek table, and files that decode to nothing,
// through the media pool and the streamed reader: both keep the frames the decoder gives, agree
// on the length and on every sample, and tell the user where a damaged file was cut or why a
// file was refused.

#include <algorithm>
#include <cstring>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "media/streamed_read.h"
#include "support/media_test_support.h"
#include "tests/support/test_env.h"

using namespace korvane;
using media_test::quote;
using media_test::TempDir;

namespace damaged_flac {

namespace {

constexpr uint32_t kBlockMs = 1000;
constexpr uint32_t kOverlap = 64;
constexpr uint32_t kFlags = 2 | 4 | 0x20 | 0x40;
constexpr size_t kFrames = 441000;  // 10 s at 44.1 kHz

// A 10 s mono 16-bit FLAC of a sweep with a seek table of 100 points; empty when the tools fail.
std::string makeFlac(TempDir& dir, const std::string& name) {
  const std::string wav = dir.file(name + ".wav");
  const std::string flac = dir.file(name + ".flac");
  if (!media_test::sox("-D -n -r 44100 -c 1 -b 16 " + quote(wav) +
                       " synth 10 sine 100-8000 vol 0.5"))
    return std::string();
  if (media_test::run("flac -s -f -S 100x -o " + quote(flac) + " " + quote(wav)) != 0)
    return std::string();
  return flac;
}

// Where the first audio frame of a FLAC file starts: after its metadata blocks.
size_t audioStart(const std::vector<uint8_t>& b) {
  size_t p = 4;
  for (bool last = false; !last && p + 4 <= b.size();) {
    last = (b[p] & 0x80) != 0;
    p += 4 + ((size_t(b[p + 1]) << 16) | (size_t(b[p + 2]) << 8) | b[p + 3]);
  }
  return p;
}

struct Audio {
  int result = -1;
  std::string note;  // the reader's refusal or damage text
  std::vector<float> samples;
  double beats = 0.0;  // the pool's loop information: beats and loop end
  int32_t loopEnd = 0;
};

Audio poolRead(const std::string& path) {
  Audio a;
  MediaPool* pool = MediaPool::instance();
  a.result = pool->load(path);
  a.note = pool->lastRefusal();
  if (KxAudioFile* f = pool->getAudioFile(path)) {
    const double* d = f->channelData(0);
    a.samples.assign(d, d + f->frameCount());
    a.beats = f->loopInfo().beats;
    a.loopEnd = f->loopInfo().loopEnd;
    EXPECT_TRUE(pool->unload(path));
  }
  return a;
}

// Every block of the streamed reader, in order of the blocks (the last first, as the player
// opens it), or the refusal's text.
Audio streamRead(const std::string& path, bool fromTheMiddle = false) {
  Audio a;
  StreamedAudioFileRead* r = nullptr;
  try {
    r = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, kOverlap, kFlags);
  } catch (const AudioFileException& e) {
    a.note = e.what();
    return a;
  }
  a.result = 0;
  a.note = r->damage();
  a.samples.assign(r->frameCount(), 0.0f);
  const uint32_t B = r->framesPerBlock();
  const uint32_t n = r->blockCount();
  for (uint32_t j = 0; j < n; ++j) {
    // From the middle: a jump there first, then the rest in turn.
    const uint32_t i = fromTheMiddle ? (j + n / 2) % n : j;
    StreamBlock* b = r->readBuffer(uint64_t(i) * B, true, false);
    if (b == nullptr) {
      ADD_FAILURE() << path << ": no block " << i;
      break;
    }
    const uint8_t* plane = static_cast<const uint8_t*>(b->data) + size_t(r->overlap()) * 2;
    for (uint32_t k = 0; k < b->validFrames; ++k)
      a.samples[size_t(i) * B + k] =
          static_cast<float>(reinterpret_cast<const int16_t*>(plane)[k] / 32768.0);
    r->returnBuffer(b, true);
  }
  Streamer::instance()->closeFile(r, true);
  return a;
}

// Frames of a and b that differ (beyond the 16-bit step).
size_t differing(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to && i < a.size() && i < b.size(); ++i)
    if (std::abs(a[i] - b[i]) > 1e-6f) ++n;
  return n;
}

}  // namespace

// A clean 10 s FLAC file and its samples as the pool reads them.
class DamagedFlac : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("flac");
    clean = makeFlac(dir, "clean");
    ASSERT_FALSE(clean.empty());
    good = poolRead(clean);
    ASSERT_EQ(good.result, MediaPool::kLoaded);
    ASSERT_EQ(good.samples.size(), kFrames);
  }
  TempDir dir;
  std::string clean;
  Audio good;
};

// Single-bit flips across the audio of a FLAC file: the pool keeps what decodes (all of it where
// only one frame is lost, else what comes before the damage, with a note of where it was cut,
// and loop information of the frames kept); the streamed reader gives the same length, the same
// samples and the same note.
TEST_F(DamagedFlac, FlippedBitsKeepWhatDecodesAndBothReadersAgree) {
  std::vector<uint8_t> bytes = media_test::readBytes(clean);
  int whole = 0;
  for (int k = 1; k <= 12; ++k) {
    // Bits spread over the audio, past the metadata.
    const size_t start = audioStart(bytes);
    const size_t bit = (start + (bytes.size() - start) * size_t(k) / 13) * 8 + size_t(k % 8);
    SCOPED_TRACE("bit " + std::to_string(bit));
    std::vector<uint8_t> damaged = bytes;
    damaged[bit / 8] ^= uint8_t(1u << (bit % 8));
    const std::string path = dir.file("flip" + std::to_string(k) + ".flac");
    media_test::writeBytes(path, damaged);

    const Audio pool = poolRead(path);
    const Audio stream = streamRead(path);
    if (pool.result != MediaPool::kLoaded) {
      EXPECT_EQ(pool.result, MediaPool::kCannotOpenAudio);
      EXPECT_NE(pool.note.find(path), std::string::npos) << pool.note;
      EXPECT_EQ(stream.result, -1) << "the streamed reader opened what the pool refused";
      continue;
    }
    ASSERT_EQ(stream.result, 0) << stream.note;
    ASSERT_EQ(pool.samples.size(), stream.samples.size()) << "pool and stream lengths differ";
    EXPECT_EQ(differing(pool.samples, stream.samples, 0, pool.samples.size()), 0u)
        << "pool and stream samples differ";
    const size_t n = pool.samples.size();
    // The streamed player names the same cut, and the loop information describes what was
    // kept: 120 bpm (the file gives no loop) over its frames.
    EXPECT_EQ(stream.note, pool.note);
    EXPECT_DOUBLE_EQ(pool.beats, double(n) * 120.0 / (60.0 * 44100.0));
    EXPECT_EQ(pool.loopEnd, int32_t(n) - 1);
    if (n == kFrames) {
      ++whole;
      EXPECT_TRUE(pool.note.empty()) << pool.note;
      // Only the samples around the damage differ from the clean file: the damaged frame of
      // 4096 and the one whose start the decoder lost with it.
      EXPECT_LE(differing(pool.samples, good.samples, 0, n), 8192u);
    } else {
      EXPECT_EQ(pool.note, path + " is damaged: its audio ends at frame " + std::to_string(n) +
                               " of the " + std::to_string(kFrames) + " its header gives");
      // What was kept is the file's audio up to the damaged frames.
      EXPECT_LE(differing(pool.samples, good.samples, 0, n), 8192u);
    }
  }
  // Some single flips lose a frame only: the rest of the file is kept.
  EXPECT_GE(whole, 3);
}

// A seek table whose every offset is 4,096 bytes too large: the file decodes in order; both
// readers give all of it, and a jump to the middle of the stream finds the right frames.
TEST_F(DamagedFlac, WrongSeekTableReadsInOrder) {
  std::vector<uint8_t> b = media_test::readBytes(clean);
  ASSERT_EQ(std::memcmp(b.data(), "fLaC", 4), 0);
  size_t p = 4;
  bool table = false;
  for (bool last = false; !last && p + 4 <= b.size();) {
    last = (b[p] & 0x80) != 0;
    const int type = b[p] & 0x7F;
    const size_t len = (size_t(b[p + 1]) << 16) | (size_t(b[p + 2]) << 8) | b[p + 3];
    if (type == 3) {
      table = true;
      for (size_t q = p + 4; q + 18 <= p + 4 + len; q += 18) {
        uint64_t sample = 0, offset = 0;
        for (int i = 0; i < 8; ++i) sample = (sample << 8) | b[q + i];
        if (sample == ~uint64_t(0)) continue;  // a placeholder point
        for (int i = 0; i < 8; ++i) offset = (offset << 8) | b[q + 8 + i];
        offset += 4096;
        for (int i = 7; i >= 0; --i, offset >>= 8) b[q + 8 + i] = uint8_t(offset & 0xFF);
      }
    }
    p += 4 + len;
  }
  ASSERT_TRUE(table) << "flac wrote no seek table";
  const std::string path = dir.file("seektable.flac");
  media_test::writeBytes(path, b);
  ASSERT_EQ(media_test::run("flac -s -t " + quote(path)), 0) << "the file itself is sound";

  const Audio pool = poolRead(path);
  ASSERT_EQ(pool.result, MediaPool::kLoaded) << pool.note;
  ASSERT_EQ(pool.samples.size(), kFrames);
  EXPECT_EQ(differing(pool.samples, good.samples, 0, kFrames), 0u);
  for (bool middle : {false, true}) {
    SCOPED_TRACE(middle ? "from the middle" : "in order");
    const Audio stream = streamRead(path, middle);
    ASSERT_EQ(stream.result, 0) << stream.note;
    ASSERT_EQ(stream.samples.size(), kFrames);
    EXPECT_EQ(differing(stream.samples, good.samples, 0, kFrames), 0u);
  }
}

// A FLAC file whose audio is gone (its header promises 10 s) and a file no back end reads: both
// readers refuse them, naming the file and the reason.
TEST_F(DamagedFlac, FilesThatDecodeToNothingAreRefusedWithTheReason) {
  std::vector<uint8_t> b = media_test::readBytes(clean);
  b.resize(audioStart(b) + 100);  // the metadata and the first bytes of the first frame
  const std::string cut = dir.file("cut.flac");
  media_test::writeBytes(cut, b);
  const std::string junk = dir.file("junk.wav");
  media_test::writeBytes(junk, {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});

  const Audio pool = poolRead(cut);
  EXPECT_EQ(pool.result, MediaPool::kCannotOpenAudio);
  // The decoder's own words follow in brackets.
  const std::string why = " (Error : flac decoder lost sync.)";
  EXPECT_EQ(pool.note, "Cannot use " + cut + ": no audio could be decoded from it" + why);
  EXPECT_EQ(streamRead(cut).note, pool.note);

  const Audio refused = poolRead(junk);
  EXPECT_EQ(refused.result, MediaPool::kCannotOpenAudio);
  EXPECT_EQ(refused.note, "Cannot open " + junk + ": Format not recognised.");
  EXPECT_EQ(streamRead(junk).note,
            "Can not open file header: " + junk + ": Format not recognised.");
}

}  // namespace damaged_flac
