// Replays the reader corpus and a fixed number of seeded mutations of it through the fuzz body;
// in the sanitizer build this catches memory errors on damaged files.

#include "files/board_reader_fuzz.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/files/board_files_test_support.h"
#include "tests/support/source_path.h"

namespace korvane::filetest {
namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> out;
  std::string here = testenv::sourceFile(__FILE__);
  here = here.substr(0, here.rfind('/'));
  for (const char* folder : {"/corpus", "/golden"}) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(here + folder, ignored)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      out.push_back(text.str());
    }
  }
  return out;
}

std::string mutate(const std::string& seed, std::mt19937& random) {
  static const char* const kPieces[] = {"<",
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
                                        "\0",
                                        "<ZimbleGroup id=\"x\">"};
  std::string text = seed;
  const int edits = 1 + int(random() % 8);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = random() % text.size();
    switch (random() % 5) {
      case 0:
        text[at] = char(random());
        break;
      case 1:
        text.erase(at, 1 + random() % 64);
        break;
      case 2:
        text.insert(at, kPieces[random() % (sizeof(kPieces) / sizeof(kPieces[0]))]);
        break;
      case 3:
        text.resize(at);
        break;
      default: {
        const size_t from = random() % text.size();
        text.insert(at, text.substr(from, 1 + random() % 200));
      }
    }
  }
  return text;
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
