#pragma once
// Seeds and seeded mutations for the fuzz tests that replay a corpus in every build: each edit of a
// seed changes a byte, cuts a run, puts in one of the pieces that steer the reader into its
// branches, truncates, or copies a run of the seed elsewhere.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace testenv {

// The bytes of every file in folder, appended to seeds.
inline void addCorpusFiles(const std::string& folder, std::vector<std::string>& seeds) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    seeds.push_back(bytes.str());
  }
}

struct MutationLimits {
  int edits;     // at most this many edits per mutation
  size_t erase;  // the longest run cut
  size_t copy;   // the longest run copied
};

inline std::string mutateSeed(const std::string& seed, std::mt19937& random,
                              const std::vector<std::string>& pieces, MutationLimits limits) {
  std::string bytes = seed;
  const int edits = 1 + int(random() % unsigned(limits.edits));
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    const size_t at = random() % bytes.size();
    switch (random() % 5) {
      case 0:
        bytes[at] = char(random());
        break;
      case 1:
        bytes.erase(at, 1 + random() % limits.erase);
        break;
      case 2:
        bytes.insert(at, pieces[random() % pieces.size()]);
        break;
      case 3:
        bytes.resize(at);
        break;
      default: {
        const size_t from = random() % bytes.size();
        bytes.insert(at, bytes.substr(from, 1 + random() % limits.copy));
      }
    }
  }
  return bytes;
}

}  // namespace testenv
