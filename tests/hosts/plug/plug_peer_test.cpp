// The interface header stands alone: the copy shipped beside the program compiles by itself as
// C11 and as C++, and a plug-in written here in C against it alone, built by the C compiler,
// is scanned, run, saved in a board and loaded again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/hosts/plug/plug_test_support.h"

namespace {

using korvane::ZimblePlug;

const char* const kPeerSource = R"(
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "zimble_plugin.h"

typedef struct Peer {
  ZimblePlugin instance;
  ZimbleHost* host;
  int block;
  float amount;
  long blocks;
  char state[32];
} Peer;

static void dispatcher(ZimblePlugin* instance, int32_t opcode, void* in, void* out) {
  Peer* p = (Peer*)instance->user;
  int32_t* n = (int32_t*)out;
  switch (opcode) {
    case ZIMBLE_OP_SET_DSP: p->block = ((const ZimbleDSP*)in)->blockSize; break;
    case ZIMBLE_OP_AUDIO_INPUTS: case ZIMBLE_OP_AUDIO_OUTPUTS: *n = 1; break;
    case ZIMBLE_OP_MIDI_INPUTS: case ZIMBLE_OP_MIDI_OUTPUTS: case ZIMBLE_OP_FREQUENCY_INPUTS:
    case ZIMBLE_OP_FREQUENCY_OUTPUTS: case ZIMBLE_OP_MAGNITUDE_INPUTS:
    case ZIMBLE_OP_MAGNITUDE_OUTPUTS: *n = 0; break;
    case ZIMBLE_OP_PARAMETERS:
      if (in) {
        ZimbleParamInfo* r = (ZimbleParamInfo*)in;
        r[0].id = 0; strcpy(r[0].name, "Amount"); r[0].type = ZIMBLE_PARAM_REAL;
        r[0].control = 1; r[0].exposed = 1; r[0].u.real.defaultValue = 1.0;
        r[0].u.real.maximum = 2.0;
        r[1].id = 1; strcpy(r[1].name, "Blocks"); r[1].type = ZIMBLE_PARAM_REAL;
        r[1].control = 1; r[1].exposed = 1; r[1].saveable = 0; r[1].u.real.maximum = 1e9;
      }
      *n = 2;
      break;
    case ZIMBLE_OP_PARAMETER_CHANGED:
      if (*n == 0) {
        double v = 0.0;
        p->host->callback(p->host, ZIMBLE_HOST_GET_DOUBLE, 0, &v);
        p->amount = (float)v;
      }
      break;
    case ZIMBLE_OP_GET_STATE:
      snprintf(p->state, sizeof p->state, "%ld", p->blocks);
      *(void**)in = p->state;
      *n = (int32_t)strlen(p->state) + 1;
      break;
    case ZIMBLE_OP_SET_STATE: {
      double v;
      char text[32] = {0};
      memcpy(text, in, *n < 31 ? (size_t)*n : 31);
      p->blocks = atol(text);
      v = (double)p->blocks;
      p->host->callback(p->host, ZIMBLE_HOST_SET_DOUBLE, 1, &v);
      break;
    }
    default: break;
  }
}

static void process(ZimblePlugin* instance, float** in, float** out, ZimbleMidiBuffer* mi,
                    ZimbleMidiBuffer* mo, float*** fi, float*** fo, float*** gi, float*** go,
                    ZimbleTransport* ti, ZimbleTransport* to) {
  Peer* p = (Peer*)instance->user;
  int k;
  (void)mi; (void)mo; (void)fi; (void)fo; (void)gi; (void)go; (void)ti; (void)to;
  for (k = 0; k < p->block; ++k) out[0][k] = -in[0][k] * p->amount;
  ++p->blocks;
}

uint32_t getNumZimbles(void) { return 1; }
int32_t fillZimbleInfo(uint32_t index, ZimbleInfoBuffer* info) {
  if (index != 0) return 1;
  strcpy(info->typeId, "peer.invert");
  strcpy(info->displayName, "Peer Invert");
  strcpy(info->menuPath, "Peers\tInvert");
  return 0;
}
ZimblePlugin* newInstance(const char* typeId, ZimbleHost* host) {
  Peer* p = (Peer*)calloc(1, sizeof *p);
  (void)typeId;
  p->instance.user = p;
  p->instance.dispatcher = dispatcher;
  p->instance.process = process;
  p->host = host;
  p->amount = 1.0f;
  return &p->instance;
}
void deleteInstance(ZimblePlugin* instance) { free(instance->user); }
)";

// The shipped header alone in a folder of its own.
struct ShippedHeader {
  testenv::TempDir dir;
  ShippedHeader() {
    std::filesystem::copy_file(ZIMBLE_SHIPPED_SDK_HEADER, dir / "zimble_plugin.h");
  }
  int compile(const std::string& compiler, const std::string& flags, const std::string& source,
              const std::string& output) const {
    const std::string file = dir / source;
    const std::string command = compiler + " " + flags + " -I" + dir.str() + " " + file + " -o " +
                                output + " 2>" + (dir / "errors.txt");
    const int status = std::system(command.c_str());
    if (status != 0) {
      std::ifstream errors(dir / "errors.txt");
      std::cerr << command << "\n" << errors.rdbuf() << "\n";
    }
    return status;
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name) << text;
  }
};

TEST(PluginHeader, CompilesAloneAsC11AndAsCxx) {
  ShippedHeader header;
  header.write("check.c",
               "#include \"zimble_plugin.h\"\n"
               "int main(void) { return sizeof(ZimbleParamInfo) == 1176 ? 0 : 1; }\n");
  EXPECT_EQ(header.compile("cc", "-std=c11 -Wall -Wextra -pedantic -Werror", "check.c",
                           header.dir / "check_c"),
            0);
  EXPECT_EQ(std::system((header.dir / "check_c").c_str()), 0);
  EXPECT_EQ(header.compile("c++", "-std=c++11 -Wall -Wextra -pedantic -Werror -x c++", "check.c",
                           header.dir / "check_cxx"),
            0);
  EXPECT_EQ(std::system((header.dir / "check_cxx").c_str()), 0);
}

class PeerPluginTest : public plugtest::PlugBoardTest {
 protected:
  void placeLibraries() override {
    header.write("peer.c", kPeerSource);
    ASSERT_EQ(header.compile("cc", "-std=c11 -shared -fPIC -O1 -Wall -Werror", "peer.c",
                             plugins.folder() + "/peer.so"),
              0);
  }
  ShippedHeader header;
};

TEST_F(PeerPluginTest, IsScannedRunSavedAndLoadedAgain) {
  std::vector<korvane::ZimbleInfo> infos;
  korvane::Factory::instance()->getInfos(infos);
  auto listed = std::find_if(infos.begin(), infos.end(), [](const korvane::ZimbleInfo& i) {
    return i.typeId == "peer.invert" && i.displayName == "Peer Invert" &&
           i.menuPath == "Peers\tInvert";
  });
  ASSERT_NE(listed, infos.end());

  ZimblePlug* peer = create("peer.invert");
  ASSERT_NE(peer, nullptr);
  korvane::Parameter* amount = peer->getParameter(0);
  peer->setParameterDouble(amount, 0.5);
  peer->fireParameterUpdate(amount, true);
  auto& src = member<korvane::testing::ConstantSource>(*root, [](int64_t) { return 0.75; });
  auto& rec = member<korvane::testing::Recorder>(*root, 1u);
  ASSERT_TRUE(root->linkZimbles(cable(src, 0, *peer, 0), true));
  ASSERT_TRUE(root->linkZimbles(cable(*peer, 0, rec, 0), true));
  auto blocks = renderOffline(rec, 5);
  ASSERT_GE(blocks.size(), 5u);
  for (double v : blocks[4][0]) ASSERT_EQ(v, -0.375);

  root->saveAttributes();
  const std::string board = saveText(root);
  EXPECT_NE(board.find("<CustomData name=\"pluginData\">"), std::string::npos);

  korvane::ZimbleGroup* loaded = loadText(board);
  ASSERT_NE(loaded, nullptr);
  loaded->restoreAttributes();
  ZimblePlug* again = nullptr;
  for (const auto& [uid, z] : loaded->getChildren())
    if (auto* m = dynamic_cast<ZimblePlug*>(z)) again = m;
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isEnabled());
  double value = 0.0;
  again->getParameter(0)->getValue(value);
  EXPECT_DOUBLE_EQ(value, 0.5);
  // The block count is no saved parameter: it came back through the state.
  again->getParameter(1)->getValue(value);
  EXPECT_GE(value, 5.0);
}

}  // namespace
