// Every audio file a user may bring, through the media pool and the streamed reader: real files
// of the system's sound themes and generated files of every container, encoding, channel count,
// rate and short length libsndfile reads, compared sample by sample with a decode made by
// another program; damaged copies give a clear refusal or the frames that are there.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "media/audio_read_checks.h"
#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "media/streamed_read.h"
#include "support/media_test_support.h"
#include "tests/support/test_env.h"

using namespace korvane;
using media_test::quote;
using media_test::TempDir;

// Named, so that a unity batch holds these beside the other media tests.
namespace audio_corpus {

namespace {

constexpr uint32_t kBlockMs = 100;  // 100 frames at 1 kHz: a block holds a cursor call
constexpr uint32_t kOverlap = 64;
constexpr uint32_t kFlags = 2 | 4 | 0x20 | 0x40;
constexpr double kTolerance = 1e-6;

struct Decoded {
  bool ok = false;
  unsigned channels = 0;
  std::vector<float> samples;
  size_t frames() const { return channels ? samples.size() / channels : 0; }
  float at(size_t frame, unsigned channel) const { return samples[frame * channels + channel]; }
};

std::vector<float> floatsOf(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  std::vector<float> out(count / 4);
  if (!out.empty() && from + out.size() * 4 <= bytes.size())
    std::memcpy(out.data(), bytes.data() + from, out.size() * 4);
  return out;
}

// sox's own reading. inputType names a headerless input's form ("-t ul -r 8000 -c 1").
Decoded soxDecode(const std::string& path, const std::string& inputType = "",
                  unsigned channels = 0) {
  Decoded d;
  const media_test::TempDir scratch;  // the file may lie in a system folder
  const std::string raw = scratch.file("ref.raw");
  d.channels = channels
                   ? channels
                   : static_cast<unsigned>(std::atoi(
                         media_test::output("sox --i -c " + quote(path) + " 2>/dev/null").c_str()));
  if (d.channels == 0) return d;
  if (media_test::run("sox " + inputType + " " + quote(path) +
                      " -t raw -e floating-point -b 32 -L " + quote(raw) + " 2>/dev/null") != 0)
    return d;
  const std::vector<uint8_t> bytes = media_test::readBytes(raw);
  d.samples = floatsOf(bytes, 0, bytes.size());
  d.ok = true;
  return d;
}

// libsndfile's straight decode: the reference for lossy streams, whose decoders round
// differently between programs, and for containers sox does not read itself.
Decoded sndfileDecode(const std::string& path) {
  Decoded d;
  d.samples = media_test::sndfileSamples(path, d.channels);
  d.ok = d.channels > 0;
  return d;
}

float planeSample(const StreamBlock* b, uint32_t planeBytes, uint32_t channel, uint32_t index) {
  const uint8_t* plane = static_cast<const uint8_t*>(b->data) + size_t(channel) * planeBytes;
  if (b->bytesPerSample == 2)
    return static_cast<float>(reinterpret_cast<const int16_t*>(plane)[index] / 32768.0);
  return reinterpret_cast<const float*>(plane)[index];
}

// Whether the file's header says it holds no frame, and says it exactly (fixed-size samples).
bool isEmptyByHeader(const std::string& path) {
  AudioFileHeader h;
  h.clear();
  AudioFileHandle* handle = OpenHeader(path, &h, kOpenRead);
  if (handle == nullptr) return false;
  KVAF::Factory::instance()->close(handle);
  return h.frames == 0 && frameCountExact(h, fileSizeOnDisk(path));
}

// The pool's samples equal the reference; count frames = the reference's unless a prefix is
// enough (a damaged stream gives the frames that are there). A compressed stream that decodes
// to nothing is refused, naming the file and why.
void expectPool(const std::string& path, const Decoded& ref, bool prefixOnly, size_t& loaded) {
  MediaPool* pool = MediaPool::instance();
  loaded = 0;
  const int result = pool->load(path);
  if (result == MediaPool::kCannotOpenAudio && (prefixOnly || ref.frames() == 0)) {
    // An empty file says so; one that decodes to nothing says that.
    const std::string refusal = pool->lastRefusal();
    EXPECT_NE(refusal.find(path), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(ref.frames() == 0 && !prefixOnly && isEmptyByHeader(path)
                               ? "its header gives 0 audio frames"
                               : "no audio could be decoded"),
              std::string::npos)
        << refusal;
    return;
  }
  ASSERT_EQ(result, MediaPool::kLoaded) << pool->lastRefusal();
  KxAudioFile* f = pool->getAudioFile(path);
  ASSERT_NE(f, nullptr);
  if (prefixOnly)
    ASSERT_LE(f->frameCount(), ref.frames());
  else
    ASSERT_EQ(f->frameCount(), ref.frames());
  ASSERT_EQ(f->channelCount(), std::min(ref.channels, 64u));
  for (unsigned c = 0; c < f->channelCount(); ++c)
    for (size_t i = 0; i < f->frameCount(); ++i)
      ASSERT_NEAR(f->channelData(c)[i], ref.at(i, c), kTolerance)
          << "pool frame " << i << " ch " << c;
  loaded = f->frameCount();
  EXPECT_TRUE(pool->unload(path));
}

void closeReader(StreamedAudioFileRead* r, StreamCursor* c) {
  if (c && c->current) r->returnBuffer(c->current, true);
  Streamer::instance()->closeFile(r, true);
}

// Every block of the streamed reader (its own frames and the overlap before them, which for
// block 0 is the end of the file) and the player's looping cursor across the seam equal the
// reference.
void expectStreamed(const std::string& path, const Decoded& ref, bool prefixOnly) {
  StreamedAudioFileRead* r = nullptr;
  try {
    r = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, kOverlap, kFlags);
  } catch (const AudioFileException& e) {
    FAIL() << e.what();
  }
  const size_t F = r->frameCount();
  if (prefixOnly)
    ASSERT_LE(F, ref.frames());
  else
    ASSERT_EQ(F, ref.frames());
  ASSERT_EQ(r->channelCount(), ref.channels);
  const uint32_t B = r->framesPerBlock();
  ASSERT_LE(B, F);
  const uint32_t planeBytes = r->planeFrames() * (r->bytesPerSample);
  for (uint32_t i = 0; i < r->blockCount(); ++i) {
    StreamBlock* b = r->readBuffer(uint64_t(i) * B, true, false);
    ASSERT_NE(b, nullptr) << "block " << i;
    ASSERT_EQ(b->validFrames, std::min<size_t>(B, F - size_t(i) * B)) << "block " << i;
    for (uint32_t c = 0; c < ref.channels; ++c) {
      for (uint32_t k = 0; k < r->overlap() + b->validFrames; ++k) {
        const int64_t frame = (int64_t(i) * B - r->overlap() + k) % int64_t(F);
        ASSERT_NEAR(planeSample(b, planeBytes, c, k),
                    ref.at(size_t(frame < 0 ? frame + F : frame), c), kTolerance)
            << "block " << i << " ch " << c << " plane index " << k;
      }
    }
    r->returnBuffer(b, true);
  }
  if (F >= 256) {
    StreamCursor cursor;
    cursor.offline = true;
    cursor.loop = true;
    cursor.speed = 1.0f;
    r->startCursor(cursor);
    const unsigned outs = std::min(ref.channels, 64u);
    std::vector<std::vector<double>> out(outs, std::vector<double>(64));
    cursor.channelCount = outs;
    for (unsigned c = 0; c < outs; ++c) cursor.outputs[c] = out[c].data();
    size_t played = 0;
    while (played < F + 256) {
      ASSERT_TRUE(r->readCursor(cursor, 64));
      for (unsigned j = 0; j < 64; ++j, ++played)
        for (unsigned c = 0; c < outs; ++c)
          ASSERT_NEAR(out[c][j], ref.at(played % F, c), kTolerance)
              << "played " << played << " ch " << c;
    }
    closeReader(r, &cursor);
  } else {
    closeReader(r, nullptr);
  }
}

// Both readers give the reference's frames; with prefixOnly (a damaged stream) the first frames
// of the reference, the same number through both, and a refusal by the streamed reader when
// nothing decodes.
void expectBoth(const std::string& path, const Decoded& ref, bool prefixOnly = false) {
  ASSERT_TRUE(ref.ok) << "no reference decode of " << path;
  size_t loaded = 0;
  {
    SCOPED_TRACE("media pool");
    expectPool(path, ref, prefixOnly, loaded);
  }
  if (loaded == 0) {
    // Refused by the streamed player too, in the same words.
    const std::string refusal = MediaPool::instance()->lastRefusal();
    try {
      closeReader(new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, kOverlap, kFlags),
                  nullptr);
      ADD_FAILURE() << "the streamed reader opened " << path;
    } catch (const AudioFileException& e) {
      EXPECT_EQ(std::string(e.what()), refusal);
    }
    return;
  }
  SCOPED_TRACE("streamed");
  Decoded prefix = ref;
  prefix.samples.resize(loaded * ref.channels);
  expectStreamed(path, prefix, false);
}

// A damaged file: the pool loads it or refuses it, naming it when the refusal is its own; the
// streamed reader opens it or throws; whatever opens reads to its end.
void expectSurvives(const std::string& path) {
  MediaPool* pool = MediaPool::instance();
  const int result = pool->load(path);
  ASSERT_TRUE(result == MediaPool::kLoaded || result == MediaPool::kCannotOpenAudio) << result;
  if (result == MediaPool::kLoaded) {
    KxAudioFile* f = pool->getAudioFile(path);
    double sum = 0;
    for (unsigned c = 0; c < f->channelCount(); ++c)
      for (unsigned i = 0; i < f->frameCount(); ++i) sum += f->channelData(c)[i];
    EXPECT_FALSE(std::isinf(sum));
    pool->unload(path);
  } else if (!pool->lastRefusal().empty()) {
    EXPECT_NE(pool->lastRefusal().find(path), std::string::npos);
  }
  StreamedAudioFileRead* r = nullptr;
  try {
    r = new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMs, 1, kOverlap, kFlags);
  } catch (const AudioFileException& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    return;
  }
  EXPECT_LE(r->framesPerBlock(), r->frameCount());
  for (uint32_t i = 0; i < r->blockCount(); ++i) {
    StreamBlock* b = r->readBuffer(uint64_t(i) * r->framesPerBlock(), true, false);
    if (b) r->returnBuffer(b, true);
  }
  closeReader(r, nullptr);
}

// A float WAV of distinct channels, the source the converter turns into every other form.
void writeSource(const std::string& path, unsigned rate, unsigned channels, unsigned frames) {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  const uint32_t data = frames * channels * 4;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(3, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * 4, 4);
  put(channels * 4, 2);
  put(32, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (unsigned i = 0; i < frames; ++i)
    for (unsigned c = 0; c < channels; ++c) {
      // Never all zero: the converter refuses a silent source.
      const float v =
          float(0.6 * std::sin(0.013 * (c + 1) * i + c) + 0.2 * std::sin(0.37 * i) + 0.1);
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      put(bits, 4);
    }
  media_test::writeBytes(path, b);
}

enum class Ref { Sox, Sndfile };

struct Generated {
  const char* ext;
  const char* encoding;  // sndfile-convert's option
  unsigned rate, channels, frames;
  Ref ref;
};

const Generated kGenerated[] = {
    {"wav", "-pcmu8", 44100, 1, 3000, Ref::Sox},
    {"wav", "-pcm16", 44100, 2, 7000, Ref::Sox},
    {"wav", "-pcm24", 96000, 3, 5000, Ref::Sox},
    {"wav", "-pcm32", 48000, 2, 4000, Ref::Sox},
    {"wav", "-float32", 384000, 2, 20000, Ref::Sox},
    {"wav", "-float64", 1000, 1, 900, Ref::Sox},
    {"wav", "-ulaw", 8000, 1, 3000, Ref::Sox},
    {"wav", "-alaw", 8000, 2, 3000, Ref::Sox},
    {"wav", "-ima-adpcm", 22050, 2, 6000, Ref::Sox},
    {"wav", "-ms-adpcm", 22050, 1, 6000, Ref::Sox},
    {"wav", "-gsm610", 8000, 1, 6000, Ref::Sndfile},
    {"wavex", "-float32", 48000, 65, 700, Ref::Sndfile},
    {"wavex", "-pcm24", 192000, 8, 12000, Ref::Sox},
    {"aif", "-pcms8", 11025, 1, 2000, Ref::Sox},
    {"aif", "-pcm16", 44100, 2, 5000, Ref::Sox},
    {"aif", "-pcm24", 48000, 2, 5000, Ref::Sox},
    {"aif", "-pcm32", 44100, 1, 3000, Ref::Sox},
    {"aif", "-float32", 44100, 2, 3000, Ref::Sndfile},
    {"aif", "-ulaw", 8000, 1, 2000, Ref::Sndfile},
    {"aif", "-dwvw12", 16000, 1, 3000, Ref::Sndfile},
    {"aif", "-dwvw16", 16000, 1, 3000, Ref::Sndfile},
    {"aif", "-dwvw24", 16000, 1, 3000, Ref::Sndfile},
    {"au", "-pcms8", 8000, 1, 2000, Ref::Sox},
    {"au", "-pcm16", 44100, 2, 4000, Ref::Sox},
    {"au", "-pcm24", 48000, 1, 4000, Ref::Sox},
    {"au", "-pcm32", 48000, 2, 3000, Ref::Sox},
    {"au", "-float32", 44100, 1, 3000, Ref::Sox},
    {"au", "-float64", 44100, 2, 3000, Ref::Sox},
    {"au", "-ulaw", 8000, 1, 3000, Ref::Sox},
    {"au", "-alaw", 8000, 1, 3000, Ref::Sox},
    {"flac", "-pcms8", 44100, 1, 5000, Ref::Sox},
    {"flac", "-pcm16", 44100, 2, 20000, Ref::Sox},
    {"flac", "-pcm24", 96000, 6, 9000, Ref::Sox},
    {"ogg", "-vorbis", 44100, 2, 30000, Ref::Sndfile},
    {"ogg", "-vorbis", 22050, 1, 5000, Ref::Sndfile},
    {"opus", "-opus", 48000, 2, 30000, Ref::Sndfile},
    {"caf", "-pcm16", 44100, 2, 3000, Ref::Sndfile},
    {"caf", "-float32", 48000, 1, 3000, Ref::Sndfile},
    {"caf", "-alac16", 44100, 2, 9000, Ref::Sndfile},
    {"caf", "-alac24", 48000, 1, 9000, Ref::Sndfile},
    {"caf", "-ulaw", 8000, 1, 2000, Ref::Sndfile},
    {"w64", "-pcm16", 44100, 2, 3000, Ref::Sndfile},
    {"w64", "-float64", 44100, 1, 3000, Ref::Sndfile},
    {"rf64", "-pcm24", 44100, 2, 3000, Ref::Sndfile},
    {"paf", "-pcm16", 44100, 2, 3000, Ref::Sndfile},
    {"paf", "-pcm24", 44100, 1, 3000, Ref::Sndfile},
    {"svx", "-pcms8", 8000, 1, 3000, Ref::Sndfile},
    {"svx", "-pcm16", 8000, 1, 3000, Ref::Sndfile},
    {"nist", "-pcm16", 16000, 1, 3000, Ref::Sndfile},
    {"voc", "-pcmu8", 8000, 1, 3000, Ref::Sndfile},
    {"voc", "-pcm16", 22050, 2, 3000, Ref::Sndfile},
    {"ircam", "-float32", 44100, 2, 3000, Ref::Sndfile},
    {"mat4", "-float64", 8000, 2, 3000, Ref::Sndfile},
    {"mat5", "-pcm16", 8000, 1, 3000, Ref::Sndfile},
    {"pvf", "-pcm16", 8000, 1, 3000, Ref::Sndfile},
    {"xi", "-pcm16", 44100, 1, 6000, Ref::Sndfile},
    {"htk", "-pcm16", 16000, 1, 3000, Ref::Sndfile},
    {"sds", "-pcm16", 22050, 1, 3000, Ref::Sndfile},
    {"avr", "-pcm16", 44100, 2, 3000, Ref::Sndfile},
    {"sd2", "-pcm16", 44100, 2, 3000, Ref::Sndfile},
    {"wve", "-alaw", 8000, 1, 3000, Ref::Sndfile},
    {"mpc", "-pcm16", 44100, 1, 3000, Ref::Sndfile},
    {"mp3", "", 44100, 2, 30000, Ref::Sndfile},
};

std::string makeGenerated(const TempDir& dir, const Generated& g, const std::string& stem) {
  const std::string src = dir.file(stem + ".src.wav");
  writeSource(src, g.rate, g.channels, g.frames);
  const std::string out = dir.file(stem + "." + g.ext);
  const int rc = media_test::run("sndfile-convert " + std::string(g.encoding) + " " + quote(src) +
                                 " " + quote(out) + " >/dev/null 2>&1");
  std::remove(src.c_str());
  return rc == 0 ? out : std::string();
}

Decoded reference(const std::string& path, Ref ref) {
  return ref == Ref::Sox ? soxDecode(path) : sndfileDecode(path);
}

// The theme's Vorbis sounds and ALSA's spoken channel names (package alsa-utils).
std::vector<std::string> realSounds() {
  std::vector<std::string> found = media_test::themeSounds();
  std::set<std::string> alsa;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/share/sounds/alsa", ec))
    alsa.insert(e.path().string());
  found.insert(found.end(), alsa.begin(), alsa.end());
  return found;
}

void cutCopy(const std::string& from, const std::string& to, size_t keep) {
  std::vector<uint8_t> b = media_test::readBytes(from);
  b.resize(std::min(keep, b.size()));
  media_test::writeBytes(to, b);
}

}  // namespace

TEST(AudioCorpus, GeneratedFilesOfEveryFormReadExactly) {
  REQUIRE_TOOL("sox");
  REQUIRE_TOOL("sndfile-convert");
  TempDir dir;
  int n = 0;
  for (const Generated& g : kGenerated) {
    SCOPED_TRACE(std::string(g.ext) + " " + g.encoding + " " + std::to_string(g.channels) + " ch " +
                 std::to_string(g.rate) + " Hz");
    const std::string path = makeGenerated(dir, g, "g" + std::to_string(n++));
    ASSERT_FALSE(path.empty()) << "the converter could not make it";
    expectBoth(path, reference(path, g.ref));
  }
}

TEST(AudioCorpus, ShortFilesFromNoFrameToNine) {
  REQUIRE_TOOL("sox");
  REQUIRE_TOOL("sndfile-convert");
  TempDir dir;
  struct Form {
    Generated g;
    const char* soxEncoding;  // sox makes the empty ones (the converter refuses an empty source)
  };
  const Form forms[] = {{{"wav", "-pcm16", 44100, 2, 0, Ref::Sox}, "-b 16"},
                        {{"aif", "-pcm24", 48000, 1, 0, Ref::Sndfile}, "-b 24"},
                        {{"flac", "-pcm16", 44100, 1, 0, Ref::Sox}, "-b 16"},
                        {{"au", "-float32", 8000, 3, 0, Ref::Sox}, "-e floating-point -b 32"},
                        {{"caf", "-alac16", 44100, 2, 0, Ref::Sndfile}, nullptr},
                        {{"ogg", "-vorbis", 44100, 1, 0, Ref::Sndfile}, "-C 3"}};
  int n = 0;
  for (Form form : forms) {
    Generated& g = form.g;
    for (unsigned frames = form.soxEncoding ? 0 : 1; frames <= 9; ++frames) {
      g.frames = frames;
      SCOPED_TRACE(std::string(g.ext) + " " + g.encoding + " frames " + std::to_string(frames));
      std::string path;
      if (frames == 0 && form.soxEncoding) {
        path = dir.file("s" + std::to_string(n++) + "." + g.ext);
        ASSERT_TRUE(media_test::sox("-n -r " + std::to_string(g.rate) + " -c " +
                                    std::to_string(g.channels) + " " + form.soxEncoding + " " +
                                    quote(path) + " trim 0 0"));
      } else {
        path = makeGenerated(dir, g, "s" + std::to_string(n++));
      }
      ASSERT_FALSE(path.empty());
      const Decoded ref = reference(path, g.ref);
      expectBoth(path, ref);
    }
  }
}

// Real files of the sound themes: Vorbis streams a seek does not land in exactly, and WAVs.
TEST(AudioCorpus, ThemeSoundsReadExactly) {
  REQUIRE_TOOL("sndfile-convert");
  const std::vector<std::string> sounds = realSounds();
  if (sounds.empty()) SKIP_OR_FAIL_WITHOUT_PEER("sound-theme-freedesktop") << "no theme sounds";
  for (const std::string& path : sounds) {
    SCOPED_TRACE(path);
    expectBoth(path, sndfileDecode(path));
  }
}

// A compressed stream cut anywhere after its header pages has no length libsndfile can give:
// it loads and streams the frames that are there.
TEST(AudioCorpus, CutCompressedStreamsGiveTheFramesThatAreThere) {
  REQUIRE_TOOL("sndfile-convert");
  TempDir dir;
  std::vector<std::string> sources;
  const std::string bell = "/usr/share/sounds/freedesktop/stereo/bell.oga";
  if (std::filesystem::exists(bell))
    sources.push_back(bell);
  else if (testenv::peersRequired())
    ADD_FAILURE() << "no " << bell;
  for (const Generated& g : {Generated{"ogg", "-vorbis", 44100, 2, 300000, Ref::Sndfile},
                             Generated{"opus", "-opus", 48000, 1, 300000, Ref::Sndfile},
                             Generated{"flac", "-pcm16", 44100, 2, 40000, Ref::Sox}}) {
    sources.push_back(makeGenerated(dir, g, std::string("cut-src-") + g.ext));
    ASSERT_FALSE(sources.back().empty());
  }
  int n = 0;
  for (const std::string& source : sources) {
    const Decoded whole = sndfileDecode(source);
    const size_t size = std::filesystem::file_size(source);
    for (size_t keep : {size - 1, size * 7 / 8, size * 3 / 4}) {
      SCOPED_TRACE(source + " cut to " + std::to_string(keep));
      const std::string ext = source.substr(source.rfind('.'));
      const std::string cut = dir.file("cut" + std::to_string(n++) + ext);
      cutCopy(source, cut, keep);
      expectBoth(cut, whole, true);
      if (keep == size - 1) {
        // One byte short still holds all but the last page.
        ASSERT_EQ(MediaPool::instance()->load(cut), MediaPool::kLoaded);
        EXPECT_GT(MediaPool::instance()->getAudioFile(cut)->frameCount(), whole.frames() / 2);
        MediaPool::instance()->unload(cut);
      }
    }
  }
}

// Headerless u-law: every frame from the file's first byte.
TEST(AudioCorpus, HeaderlessMuLawReadsFromItsFirstFrame) {
  REQUIRE_TOOL("sox");
  TempDir dir;
  const std::string path = dir.file("voice.au");
  std::vector<uint8_t> bytes(4000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 37 + i / 7) ^ 0x55);
  media_test::writeBytes(path, bytes);
  const Decoded ref = soxDecode(path, "-t ul -r 8000 -c 1", 1);
  ASSERT_EQ(ref.frames(), bytes.size());
  expectBoth(path, ref);
}

// Files libsndfile cannot seek in are streamed strictly in order.
TEST(AudioCorpus, FilesWithoutSeekingStreamInOrder) {
  REQUIRE_TOOL("sox");
  REQUIRE_TOOL("sndfile-convert");
  TempDir dir;
  const Generated forms[] = {{"wav", "-gsm610", 8000, 1, 30000, Ref::Sndfile},
                             {"xi", "-pcm16", 44100, 1, 30000, Ref::Sndfile},
                             {"xi", "-pcms8", 22050, 1, 20000, Ref::Sndfile}};
  int n = 0;
  for (const Generated& g : forms) {
    SCOPED_TRACE(std::string(g.ext) + " " + g.encoding);
    const std::string path = makeGenerated(dir, g, "ns" + std::to_string(n++));
    ASSERT_FALSE(path.empty());
    testenv::CapturedLog quiet;
    expectStreamed(path, reference(path, g.ref), false);
  }
}

namespace {

void putBE80(uint8_t* at, double value) {
  int exponent = 0;
  const double m = std::frexp(value, &exponent);  // value = m * 2^exponent, 0.5 <= m < 1
  const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
  const int biased = exponent - 1 + 16383;
  at[0] = uint8_t(biased >> 8);
  at[1] = uint8_t(biased);
  for (int i = 0; i < 8; ++i) at[2 + i] = uint8_t(mantissa >> (56 - 8 * i));
}

size_t find(const std::vector<uint8_t>& b, const char* tag) {
  for (size_t i = 0; i + 4 <= b.size(); ++i)
    if (std::memcmp(&b[i], tag, 4) == 0) return i;
  return std::string::npos;
}

}  // namespace

// Rates and channel counts the engine cannot use are refused by name, through the pool (which
// the media pool window shows) and the streamed reader (whose text the player shows).
TEST(AudioCorpus, ImpossibleHeaderFieldsAreRefusedByName) {
  REQUIRE_TOOL("sndfile-convert");
  TempDir dir;
  const std::string wav = makeGenerated(dir, {"wav", "-pcm16", 44100, 1, 10000, Ref::Sox}, "rate");
  const std::string aif = makeGenerated(dir, {"aif", "-pcm16", 44100, 1, 10000, Ref::Sox}, "rate");
  ASSERT_FALSE(wav.empty());
  ASSERT_FALSE(aif.empty());
  struct Case {
    std::string path;
    const char* field;
  };
  std::vector<Case> cases;
  for (uint32_t rate : {2147483647u, 800000u}) {
    std::vector<uint8_t> b = media_test::readBytes(wav);
    for (int i = 0; i < 4; ++i) b[24 + i] = uint8_t(rate >> (8 * i));
    cases.push_back({dir.file("rate" + std::to_string(rate) + ".wav"), "sample rate"});
    media_test::writeBytes(cases.back().path, b);
  }
  for (double rate : {1.5e9, 2.0e9}) {
    std::vector<uint8_t> b = media_test::readBytes(aif);
    const size_t comm = find(b, "COMM");
    ASSERT_NE(comm, std::string::npos);
    putBE80(&b[comm + 16], rate);
    cases.push_back({dir.file("rate" + std::to_string(int64_t(rate)) + ".aif"), "sample rate"});
    media_test::writeBytes(cases.back().path, b);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testenv::CapturedLog quiet;
    EXPECT_EQ(MediaPool::instance()->load(c.path), MediaPool::kCannotOpenAudio);
    const std::string refusal = MediaPool::instance()->lastRefusal();
    EXPECT_NE(refusal.find(c.path), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(c.field), std::string::npos) << refusal;
    try {
      StreamedAudioFileRead r(c.path, nullptr, nullptr, 1000, 1, kOverlap, kFlags);
      ADD_FAILURE() << "streamed reader opened it";
    } catch (const AudioFileException& e) {
      EXPECT_EQ(std::string(e.what()), refusal);
    }
  }
}

// Damaged copies of files of several containers: cut anywhere, or with header words set to
// zero, to all ones and to the largest signed value.
TEST(AudioCorpus, DamagedCopiesAreRefusedOrReadWhatIsThere) {
  REQUIRE_TOOL("sndfile-convert");
  TempDir dir;
  const Generated forms[] = {{"wav", "-pcm16", 44100, 2, 3000, Ref::Sox},
                             {"aif", "-pcm24", 44100, 1, 3000, Ref::Sox},
                             {"au", "-float32", 8000, 1, 3000, Ref::Sox},
                             {"flac", "-pcm16", 44100, 2, 9000, Ref::Sox},
                             {"ogg", "-vorbis", 44100, 1, 9000, Ref::Sndfile},
                             {"caf", "-alac16", 44100, 1, 5000, Ref::Sndfile},
                             {"w64", "-pcm16", 44100, 1, 3000, Ref::Sndfile},
                             {"wav", "-ima-adpcm", 22050, 1, 6000, Ref::Sox}};
  int n = 0;
  testenv::CapturedLog quiet;
  for (const Generated& g : forms) {
    const std::string path = makeGenerated(dir, g, "d" + std::to_string(n++));
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> original = media_test::readBytes(path);
    std::vector<std::vector<uint8_t>> copies;
    for (size_t keep :
         {size_t(12), size_t(40), size_t(64), original.size() / 3, original.size() - 1}) {
      copies.emplace_back(original.begin(), original.begin() + std::min(keep, original.size()));
    }
    for (size_t at = 4; at + 4 <= std::min<size_t>(original.size(), 72); at += 2) {
      for (uint32_t word : {0u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        copies.push_back(original);
        std::memcpy(&copies.back()[at], &word, 4);
      }
    }
    for (size_t k = 0; k < copies.size(); ++k) {
      const std::string copy =
          dir.file("damaged" + std::to_string(n) + "_" + std::to_string(k) + "." + g.ext);
      media_test::writeBytes(copy, copies[k]);
      SCOPED_TRACE(copy);
      expectSurvives(copy);
      std::remove(copy.c_str());
    }
  }
}

}  // namespace audio_corpus
