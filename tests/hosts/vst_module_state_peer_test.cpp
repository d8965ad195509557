// Debian's VST 2.x plug-ins keeping their state in boards: one that offers chunks (chosen by its
// flags among lsp-plugins-vst and iem-plugin-suite-vst) saves, reloads and saves the same board,
// and the banks written here are read by an independent reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/hosts/vst_module_board_support.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VSTStatePeers : public VSTModuleBoards {
 protected:
  // Reads a ".fxb" with python3's struct module: one line per program (name and values) of a
  // regular bank, or "chunk <fxID> <size> <sum of the bytes>" for a chunk bank.
  bool readWithPython(const std::string& bank, std::string& text) {
    const std::string reader = dir / "read_fxb.py";
    std::ofstream(reader) << R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
magic, size, kind, version, fxid, fxversion, count = struct.unpack('>4si4siiii', data[:28])
assert magic == b'CcnK' and size == len(data) - 8 and version == 1, (magic, size, version)
if kind == b'FBCh':
    (chunk,) = struct.unpack('>i', data[156:160])
    assert 160 + chunk == len(data)
    print('chunk %d %d %d' % (fxid, chunk, sum(data[160:])))
    sys.exit(0)
assert kind == b'FxBk', kind
at = 156
for _ in range(count):
    m, s, k, v, i, fv, n = struct.unpack('>4si4siiii', data[at:at + 28])
    assert m == b'CcnK' and k == b'FxCk' and s == 48 + 4 * n and i == fxid and fv == fxversion
    name = data[at + 28:at + 56].split(b'\0')[0].decode('latin-1')
    values = struct.unpack('>%df' % n, data[at + 56:at + 56 + 4 * n])
    print(name + ''.join(' %.6g' % x for x in values))
    at += 56 + 4 * n
assert at == len(data)
)";
    const std::string out = dir / "read.txt";
    if (std::system(("python3 " + reader + " " + bank + " > " + out).c_str()) != 0) return false;
    text = readWhole(out);
    return true;
  }
  ZimbleVST* openPlugin(const std::string& path, const std::string& contents = "") {
    const std::string type = vstTypeId(0, 2, 2);
    FixtureVSTKinds::paths()[type] = path;
    ZimbleGroup* main = openBoardFile("peer.zimble", boardFileText(zimbleText(type, contents), ""));
    return main != nullptr ? dynamic_cast<ZimbleVST*>(onlyModule(main)) : nullptr;
  }
};

TEST_F(VSTStatePeers, AChunkPluginSavesTheSameBoardAfterAReload) {
  std::vector<std::string> candidates;
  for (const char* folder : {"/usr/lib/vst/lsp-plugins", "/usr/lib/x86_64-linux-gnu/iem-plugin-suite/vst"}) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().extension() == ".so") candidates.push_back(e.path().string());
  }
  std::sort(candidates.begin(), candidates.end());
  ZimbleVST* vst = nullptr;
  std::string chosen;
  for (const std::string& path : candidates) {
    vst = openPlugin(path);
    if (vst != nullptr && vst->getEffect() != nullptr && vst->hasChunks()) {
      chosen = path;
      break;
    }
    if (candidates.size() > 0 && &path - &candidates[0] > 8) break;  // a few tries are enough
  }
  if (chosen.empty()) SKIP_OR_FAIL_WITHOUT_PEER("lsp-plugins-vst or iem-plugin-suite-vst (a plug-in with chunks)");
  SCOPED_TRACE(chosen);
  // A middle parameter (the first ones of these plug-ins are switches such as bypass).
  const int32_t mid = vst->getEffect()->numParams / 2;
  if (mid > 0) setValue(*vst, mid, 0.7);
  const std::string first = saveBoardAs("first.zimble");
  EXPECT_NE(first.find("<CustomData name=\"VSTChunk\">"), std::string::npos);
  vst = reopenBoard("first.zimble");
  ASSERT_NE(vst, nullptr);
  ASSERT_NE(vst->getEffect(), nullptr);
  EXPECT_EQ(saveBoardAs("second.zimble"), first);

  const std::string bank = dir / "chunk.fxb";
  ASSERT_TRUE(vst->executeCommand(kVSTSaveFxCommand, bank));
  void* data = nullptr;
  const auto size = static_cast<int32_t>(vst->dispatch(vst2::effGetChunk, 0, 0, &data));
  ASSERT_GT(size, 0);
  uint64_t sum = 0;
  for (int32_t i = 0; i < size; ++i) sum += static_cast<const uint8_t*>(data)[i];
  std::string read;
  ASSERT_TRUE(readWithPython(bank, read));
  EXPECT_EQ(read, "chunk " + std::to_string(vst->getEffect()->uniqueID) + " " +
                      std::to_string(size) + " " + std::to_string(sum) + "\n");
}

TEST_F(VSTStatePeers, ARegularBankReadsBackInAnIndependentReader) {
  // No plug-in of the Debian packages has programs without chunks: the test plug-in gives the
  // regular bank, the chunk plug-in above the chunk bank.
  ZimbleVST* vst = openPlugin(moduleFixture("module_gain_programs"));
  ASSERT_NE(vst, nullptr);
  const vst2::AEffect* e = vst->getEffect();
  ASSERT_NE(e, nullptr);
  vst->dispatch(vst2::effSetProgram, 0, 2);
  vst->dispatch(vst2::effSetProgramName, 0, 0, const_cast<char*>("A name of exactly thirty chars"));
  vst->setPluginParameter(1, 0.125f);
  vst->dispatch(vst2::effSetProgram, 0, 1);
  const std::string bank = dir / "programs.fxb";
  ASSERT_TRUE(vst->executeCommand(kVSTSaveFxCommand, bank));
  // What the plug-in holds, program by program, in the reader's text form.
  std::ostringstream expected;
  const int32_t current = static_cast<int32_t>(vst->dispatch(vst2::effGetProgram));
  for (int32_t k = 0; k < e->numPrograms; ++k) {
    vst->dispatch(vst2::effSetProgram, 0, k);
    expected << vst->currentProgramNameText().substr(0, 27);
    for (int32_t j = 0; j < e->numParams; ++j) {
      char v[32];
      std::snprintf(v, sizeof v, " %.6g", double(vst->getPluginParameter(j)));
      expected << v;
    }
    expected << "\n";
  }
  vst->dispatch(vst2::effSetProgram, 0, current);
  std::string read;
  ASSERT_TRUE(readWithPython(bank, read));
  EXPECT_EQ(read, expected.str());
}

}  // namespace
}  // namespace korvane::testing
