// Replays the MIDI file corpus and seeded mutations of it through the fuzz
// body; in the sanitizer build this catches memory errors on damaged files.

#include "media/midi_file_fuzz.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "support/media_test_support.h"
#include "tests/support/fuzz_mutation.h"
#include "tests/support/source_path.h"

namespace {

std::vector<std::string> midiCorpus() {
  std::vector<std::string> out;
  std::string here = testenv::sourceFile(__FILE__);
  here = here.substr(0, here.rfind('/'));
  testenv::addCorpusFiles(here + "/midi_corpus", out);
  testenv::addCorpusFiles(here + "/fuzz_crashes/midi", out);
  testenv::addCorpusFiles(here + "/../fuzz/corpus/zimble_fuzz_midi_file", out);
  return out;
}

// Pieces that steer the parser into its branches: chunk ids, meta and system
// exclusive starts, long variable-length quantities, running-status data.
std::string mutateMidi(const std::string& seed, std::mt19937& random) {
  static const std::vector<std::string> kPieces = {
      std::string("MTrk\0\0\0\x04\0\xFF\x2F\0", 12),
      std::string("MTrk\xFF\xFF\xFF\xFF", 8),
      std::string("RIFF\0\0\0\0RMIDdata", 16),
      std::string("\xFF\x51\0", 3),
      std::string("\xFF\x58\x04\x04", 4),
      std::string("\xF0\x8F\xFF\xFF\x7F", 5),
      std::string("\xFF\xFF\xFF\xFF", 4),
      std::string("\x90\x3C", 2),
      std::string("\x40\x40\x40", 3),
      std::string("\xFF\x2F\0", 3),
      std::string("\xF7\x00", 2),
      std::string("\xF4", 1),
  };
  return testenv::mutateSeed(seed, random, kPieces, {6, 16, 40});
}

TEST(MIDIFileReaderFuzz, CorpusAndMutationsNeverCrash) {
  const std::vector<std::string> seeds = midiCorpus();
  ASSERT_GE(seeds.size(), 4u);
  size_t events = 0;
  for (const std::string& seed : seeds) {
    events +=
        korvane::fuzzMIDIFileReader(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
  }
  EXPECT_GT(events, 0u);  // the corpus holds readable files
  std::mt19937 random(20261230);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < deadline; ++i) {
    const std::string bytes = mutateMidi(seeds[random() % seeds.size()], random);
    media_test::LogCapture quiet;
    korvane::fuzzMIDIFileReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

}  // namespace
