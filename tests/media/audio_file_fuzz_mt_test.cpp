// Replays the audio seed files and seeded mutations of them through the fuzz bodies of the
// media pool and the streamed reader; in the sanitizer build this catches memory errors on
// damaged files.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "media/audio_file_fuzz.h"
#include "support/media_test_support.h"
#include "tests/support/source_path.h"
#include "tests/support/test_env.h"

namespace audio_file_fuzz {
namespace {

struct Seed {
  std::string extension;
  std::vector<uint8_t> bytes;
};

std::string here() {
  const std::string file = testenv::sourceFile(__FILE__);
  return file.substr(0, file.rfind('/'));
}

std::vector<Seed> seeds() {
  std::vector<Seed> out;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(here() + "/audio_seeds", ignored)) {
    const std::string ext = entry.path().extension().string();
    out.push_back({ext.empty() ? "wav" : ext.substr(1), media_test::readBytes(entry.path())});
  }
  std::sort(out.begin(), out.end(), [](const Seed& a, const Seed& b) { return a.bytes < b.bytes; });
  return out;
}

// Header words that size things: zero, all ones, the largest signed values, a sign bit.
const uint32_t kWords[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x7FFFu, 0xFFFFu, 1u};

std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, std::mt19937& random) {
  std::vector<uint8_t> b = seed;
  const int edits = 1 + int(random() % 6);
  for (int e = 0; e < edits && !b.empty(); ++e) {
    // Most of what a reader sizes sits in the first bytes.
    const size_t at =
        random() % 2 ? random() % std::min<size_t>(b.size(), 96) : random() % b.size();
    switch (random() % 6) {
      case 0:
        b[at] = uint8_t(random());
        break;
      case 1: {
        const uint32_t w = kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))];
        for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
          b[at + i] = uint8_t(random() % 2 ? w >> (8 * i) : w >> (24 - 8 * i));
        break;
      }
      case 2:
        b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + 1 + random() % 64));
        break;
      case 3:
        b.resize(at);
        break;
      case 4: {
        const size_t from = random() % b.size();
        const size_t n = std::min<size_t>(1 + random() % 200, b.size() - from);
        std::vector<uint8_t> piece(b.begin() + from, b.begin() + from + n);
        b.insert(b.begin() + at, piece.begin(), piece.end());
        break;
      }
      default:
        b[at] ^= uint8_t(1u << (random() % 8));
    }
  }
  return b;
}

TEST(AudioFileFuzz, SeedsAndMutationsNeverCrash) {
  const std::vector<Seed> all = seeds();
  ASSERT_FALSE(all.empty());
  size_t pooled = 0, streamed = 0;
  {
    testenv::CapturedLog quiet;
    for (const Seed& s : all) {
      pooled += korvane::fuzzAudioFilePool(s.bytes.data(), s.bytes.size(), s.extension) > 0;
      streamed += korvane::fuzzAudioFileStreamed(s.bytes.data(), s.bytes.size(), s.extension) > 0;
    }
  }
  // The seeds are readable files: every one of them but the few libsndfile needs more than one
  // file or a real encoder for.
  EXPECT_GE(pooled + 3, all.size());
  EXPECT_GE(streamed + 3, all.size());
  // The inputs the fuzzer found failing and the corpus of its long runs, fed as its targets feed
  // them.
  for (const char* folder : {"/fuzz_crashes/audio", "/../fuzz/corpus/zimble_fuzz_audio_pool",
                             "/../fuzz/corpus/zimble_fuzz_audio_stream"}) {
    std::error_code ignored;
    testenv::CapturedLog quiet;
    for (const auto& entry : std::filesystem::directory_iterator(here() + folder, ignored)) {
      const std::vector<uint8_t> bytes = media_test::readBytes(entry.path());
      korvane::fuzzAudioFilePool(bytes.data(), bytes.size(), "au");
      korvane::fuzzAudioFileStreamed(bytes.data(), bytes.size(), "au");
    }
  }
  std::mt19937 random(20261230);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 1500 && std::chrono::steady_clock::now() < deadline; ++i) {
    const Seed& s = all[random() % all.size()];
    const std::vector<uint8_t> bytes = mutate(s.bytes, random);
    testenv::CapturedLog quiet;
    korvane::fuzzAudioFilePool(bytes.data(), bytes.size(), s.extension);
    korvane::fuzzAudioFileStreamed(bytes.data(), bytes.size(), s.extension);
  }
}

}  // namespace
}  // namespace audio_file_fuzz
