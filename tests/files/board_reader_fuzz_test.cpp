// Replays the reader corpus and a fixed number of seeded mutations of it through the fuzz body;
// in the sanitizer build this catches memory errors on damaged files.

#include "files/board_reader_fuzz.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "tests/files/board_files_test_support.h"
#include "tests/support/fuzz_mutation.h"
#include "tests/support/source_path.h"

namespace korvane::filetest {
namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> out;
  std::string here = testenv::sourceFile(__FILE__);
  here = here.substr(0, here.rfind('/'));
  // The hand-made boards, the golden files, the inputs the fuzzer found failing and the corpus of
  // its long runs.
  for (const char* folder :
       {"/corpus", "/golden", "/fuzz_crashes", "/../fuzz/corpus/zimble_fuzz_board_reader"}) {
    testenv::addCorpusFiles(here + folder, out);
  }
  return out;
}

std::string mutate(const std::string& seed, std::mt19937& random) {
  static const std::vector<std::string> kPieces = {"<",
                                                   ">",
                                                   "\"",
                                                   "&",
                                                   "&amp;",
                                                   "</ZimbleGroup>",
                                                   "<Zimble ",
                                                   "<Link producerId=\"",
                                                   "=\"-1\"",
                                                   "4294967295",
                                                   "<Presets uSize=\"9\" checkSum=\"0\">AAAA",
                                                   "\r",
                                                   "\n",
                                                   "",
                                                   "<ZimbleGroup id=\"x\">"};
  return testenv::mutateSeed(seed, random, kPieces, {8, 64, 200});
}

class BoardReaderFuzz : public BoardFilesTest {};

TEST_F(BoardReaderFuzz, CorpusAndMutationsNeverCrash) {
  std::vector<std::string> seeds = corpus();
  ASSERT_GE(seeds.size(), 4u);
  size_t built = 0;
  for (const std::string& seed : seeds) {
    built +=
        fuzzBoardReader(instance.get(), reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
  }
  EXPECT_GT(built, 0u);  // the corpus holds readable boards
  std::mt19937 random(20261215);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 400 && std::chrono::steady_clock::now() < deadline; ++i) {
    const std::string text = mutate(seeds[random() % seeds.size()], random);
    testenv::CapturedLog quiet;
    fuzzBoardReader(instance.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    KeptOSCServers::instance().clear();
  }
}

}  // namespace
}  // namespace korvane::filetest
