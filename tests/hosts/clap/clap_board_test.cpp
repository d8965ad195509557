// Boards holding a CLAP module of the test gain: the plug-in's state and parameter values survive
// a save and a reload (the same text saved twice), python3 decodes "CLAPState" to the bytes the
// plug-in wrote, a value the board's text cannot carry comes back exactly and renders as before
// the save, and a board whose ".clap" file is gone keeps the state for the next save.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hosts/clap/zimble_clap.h"
#include "model/unknown_zimble.h"
#include "model/parameter.h"
#include "registry/factory.h"
#include "tests/hosts/clap/clap_gain_kind.h"
#include "tests/hosts/clap/clap_scan_support.h"
#include "tests/modules/support/board_file_render.h"
#include "tests/support/board_custom_data.h"
#include "tests/support/plugin_factory.h"

namespace korvane::testing {
namespace {

class CLAPBoards : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    FixtureCLAPKinds::installAt(std::string(dir / "Gain.clap"));
  }
  void TearDown() override {
    Factory::destroy();
    BoardFileRenderTest::TearDown();
  }
  ZimbleCLAP* module() {
    for (const auto& [uid, m] : instance->getDocument()->getMainGroup()->getChildren())
      if (auto* v = dynamic_cast<ZimbleCLAP*>(m)) return v;
    return nullptr;
  }
  static std::string customData(const std::string& board, const std::string& key) {
    return testenv::boardCustomData(board, key);
  }
};

TEST_F(CLAPBoards, StateAndValuesSurviveSaveAndReloadAndDecodeToThePluginsBytes) {
  const std::string text = "\t\t<Zimble id=\"c1\" type=\"" + claptest::kGain +
                           "\" displayName=\"Gain\" processingMode=\"process\">\r\n"
                           "\t\t\t<Parameter id=\"0\">0.25</Parameter>\r\n"
                           "\t\t</Zimble>\r\n";
  ASSERT_NE(openBoardFile("board.zimble", boardFileText(text, "")), nullptr);
  ZimbleCLAP* clap = module();
  ASSERT_NE(clap, nullptr);
  ASSERT_TRUE(clap->isLoaded());
  double restored = 0;
  ASSERT_TRUE(clap->getParameter(0)->getValue(restored));
  EXPECT_EQ(restored, 0.25);
  // Not processing: the idle tick hands the restored value over through the plug-in's flush.
  clap->onGuiIdle(10);

  const std::string first = saveBoardAs("first.zimble");
  EXPECT_EQ(customData(first, "CLAPStateSize"), "300000") << first;
  const std::string state = customData(first, "CLAPState");
  ASSERT_FALSE(state.empty()) << first;

  // Base64 of zlib: the plug-in's values first ("Gain" 0.25), then its pattern.
  const std::string script = dir / "decode.py";
  std::ofstream(script) << R"(import base64, struct, sys, zlib
data = zlib.decompress(base64.b64decode(open(sys.argv[1]).read().strip()))
signed = sum(b - 256 if b > 127 else b for b in base64.b64decode(open(sys.argv[1]).read().strip()))
values = struct.unpack('<8d', data[:64])
assert all(data[k] == (k * 7) & 255 for k in range(64, len(data)))
print(len(data), values[0], values[2], signed)
)";
  std::ofstream(dir / "state.txt") << state;
  const std::string out = dir / "decoded.txt";
  ASSERT_EQ(std::system(("python3 " + script + " " + std::string(dir / "state.txt") + " > " + out).c_str()), 0);
  EXPECT_EQ(claptest::readFile(out),
            "300000 0.25 2.0 " + customData(first, "CLAPStateCheckSum") + "\n");

  ASSERT_TRUE(instance->getDocument()->open(dir / "first.zimble", nullptr));
  ASSERT_NE(module(), nullptr);
  module()->onGuiIdle(10);
  EXPECT_EQ(saveBoardAs("second.zimble"), first);

  // The file gone: the board loads, the module stands in as a placeholder of the board's element
  // and the next save keeps the state.
  std::filesystem::remove(FixtureCLAPKinds::path());
  ASSERT_TRUE(instance->getDocument()->open(dir / "first.zimble", nullptr));
  EXPECT_EQ(module(), nullptr);
  ASSERT_EQ(instance->getDocument()->getMainGroup()->getChildren().size(), 1u);
  EXPECT_NE(dynamic_cast<UnknownZimble*>(
                instance->getDocument()->getMainGroup()->getChildren().begin()->second),
            nullptr);
  const std::string third = saveBoardAs("third.zimble");
  EXPECT_EQ(customData(third, "CLAPState"), state);
  EXPECT_EQ(customData(third, "CLAPStateSize"), "300000");
}

// A gain the board's six decimals cannot carry, set on a board without a state (whose own value
// plays until then): the plug-in's state brings it back exactly after a save and a reopen, the
// module's parameter reads it from the plug-in, the board's rounded text never reaches the
// plug-in after the state, the render after the reopen equals the one before the save and the
// two saves are the same text.
TEST_F(CLAPBoards, ThePluginsStateComesBackExactlyAndTheBoardsRoundedValueNeverFollowsIt) {
  constexpr double kExact = 0.123456789012345;
  const std::string text = "\t\t<Zimble id=\"c1\" type=\"" + claptest::kGain +
                           "\" displayName=\"Gain\" processingMode=\"process\">\r\n"
                           "\t\t\t<Parameter id=\"0\">0.25</Parameter>\r\n"
                           "\t\t</Zimble>\r\n";
  ASSERT_NE(openBoardFile("board.zimble", boardFileText(text, "")), nullptr);
  const auto gain = [this] {
    double value = -1;
    if (ZimbleCLAP* clap = module()) clap->getParameter(0)->getValue(value);
    return value;
  };
  const std::vector<double> board = renderModule("c1", 2);
  ASSERT_FALSE(board.empty());
  EXPECT_EQ(board.front(), 0.001 * 0.25) << "without a state the board's value plays";

  ZimbleCLAP* clap = module();
  clap->setParameterDouble(clap->getParameter(0), kExact);
  clap->fireParameterUpdate(clap->getParameter(0), true);
  const std::vector<double> before = renderModule("c1", 4);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.front(), 0.001 * kExact);
  const std::string first = saveBoardAs("first.zimble");
  EXPECT_NE(first.find(">0.123457</Parameter>"), std::string::npos) << first;

  ASSERT_TRUE(instance->getDocument()->open(dir / "first.zimble", nullptr));
  EXPECT_EQ(gain(), kExact) << "read from the plug-in after its state";
  EXPECT_EQ(renderModule("c1", 4), before);
  EXPECT_EQ(saveBoardAs("second.zimble"), first);
}

}  // namespace
}  // namespace korvane::testing
