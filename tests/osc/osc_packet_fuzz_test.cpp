// Replays the packet corpus (hand-made files and liblo-made packets) and seeded mutations of it
// through the fuzz body; in the sanitizer build this catches memory errors on damaged packets.

#include "osc/osc_packet_fuzz.h"

#include <gtest/gtest.h>

#include "tests/osc/osc_test_support.h"
#include "tests/support/source_path.h"
#include <lo/lo.h>
#include <lo/lo_lowlevel.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace korvane {
namespace {

using Seed = std::vector<uint8_t>;

std::vector<Seed> corpus() {
  std::vector<Seed> out;
  // The hand-made packets, the inputs the fuzzer found failing and the corpus of its long runs.
  for (const char* folder : {"/corpus", "/fuzz_crashes", "/../fuzz/corpus/zimble_fuzz_osc_packet"}) {
    std::error_code ignored;
    const std::string here = testenv::sourceFolder(__FILE__) + folder;
    for (const auto& entry : std::filesystem::directory_iterator(here, ignored)) {
      std::ifstream in(entry.path(), std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  // liblo-made: a message of every argument kind and a bundle holding it twice.
  lo_message m = lo_message_new();
  lo_message_add_int32(m, 7);
  lo_message_add_float(m, 0.5f);
  lo_message_add_string(m, "Square");
  lo_message_add_int64(m, 3);
  lo_message_add_double(m, 1.5);
  uint8_t bytes[3] = {1, 2, 3};
  lo_blob blob = lo_blob_new(3, bytes);
  lo_message_add_blob(m, blob);
  lo_message_add_nil(m);
  lo_message_add_symbol(m, "s");
  size_t size = 0;
  void* data = lo_message_serialise(m, "/Group_1/Osc_1/Frequency", nullptr, &size);
  out.emplace_back(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  free(data);
  lo_bundle b = lo_bundle_new(LO_TT_IMMEDIATE);
  lo_bundle_add_message(b, "/Group_1/Osc_1/Wave", m);
  lo_bundle_add_message(b, "/*/*/*", m);
  data = lo_bundle_serialise(b, nullptr, &size);
  out.emplace_back(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  free(data);
  lo_bundle_free_recursive(b);  // the bundle's references were the message's last
  lo_blob_free(blob);
  return out;
}

Seed mutate(const Seed& seed, std::mt19937& random) {
  static const std::vector<std::vector<uint8_t>> kPieces = {
      {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x7F, 0x80, 0, 0}, {',', 's', 0, 0},
      {',', 'b', 0, 0}, {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0}, {0, 0, 0, 8}, {0, 0, 0x27, 0x10},
      {'/', '*', 0, 0}, {'[', '!', '-', ']'}, {'{', ',', '}', 0}, {',', ',', 0, 0}};
  Seed out = seed;
  const int edits = 1 + int(random() % 6);
  for (int e = 0; e < edits; ++e) {
    const size_t at = out.empty() ? 0 : random() % out.size();
    switch (random() % 5) {
      case 0:
        if (!out.empty()) out[at] = uint8_t(random());
        break;
      case 1:
        if (!out.empty()) out.erase(out.begin() + at, out.begin() + std::min(out.size(), at + 1 + random() % 16));
        break;
      case 2: {
        const auto& piece = kPieces[random() % kPieces.size()];
        out.insert(out.begin() + at, piece.begin(), piece.end());
        break;
      }
      case 3:
        out.resize(out.size() & ~size_t{3});  // keep the length a multiple of 4
        break;
      default:
        if (out.size() >= 4) {
          const size_t word = (at & ~size_t{3}) % (out.size() - 3);
          const uint32_t v = random() % 64;
          out[word] = 0, out[word + 1] = 0, out[word + 2] = 0, out[word + 3] = uint8_t(v);
        }
        break;
    }
  }
  return out;
}

TEST(OSCPacketFuzz, CorpusAndSeededMutationsDecodeWithoutFaults) {
  const std::vector<Seed> seeds = corpus();
  ASSERT_GE(seeds.size(), 13u) << "corpus folder missing";
  size_t callbacks = 0;
  for (const Seed& s : seeds) callbacks += fuzzOSCPacket(s.data(), s.size());
  // The well-formed seeds reach their methods.
  EXPECT_GT(callbacks, seeds.size());
  std::mt19937 random(20260412);
  for (int i = 0; i < 30000; ++i) {
    const Seed m = mutate(seeds[random() % seeds.size()], random);
    fuzzOSCPacket(m.data(), m.size());
  }
}

}  // namespace
}  // namespace korvane
