// Boards holding a VST3 module of the test bundles: its parameter values and the named values
// it does not take yet (component and controller state) survive a save and a reload.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hosts/vst3/zimble_vst3.h"
#include "model/parameter.h"
#include "registry/factory.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/modules/support/board_file_render.h"
#include "tests/support/plugin_factory.h"

namespace korvane::testing {
namespace {

// The gain bundle's class, created from its type id as the VST3 factory creates it.
class FixtureVST3Kinds : public ZimbleFactory {
 public:
  void getInfos(std::vector<ZimbleInfo>& out) override {
    out.emplace_back(vst3test::kGain, "Fixture Gain", "VST3\tZimble Tests\tFixture Gain");
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    if (typeId != vst3test::kGain) return nullptr;
    auto* m = new ZimbleVST3(typeId, "Fixture Gain", "Zimble Tests", vst3test::fixture("Gain.vst3"),
                             typeId);
    m->setContext(context);
    m->setName("Fixture Gain_0");
    return m;
  }
  void clear() override {}
};

class VST3Boards : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    testenv::usePluginFactory<FixtureVST3Kinds>();
  }
  void TearDown() override {
    Factory::destroy();
    BoardFileRenderTest::TearDown();
  }
  std::string saveBoardAs(const std::string& name) {
    const std::string path = dir / name;
    EXPECT_TRUE(instance->getDocument()->save(path, nullptr, false, false, false, true));
    return vst3test::readFile(path);
  }
  ZimbleVST3* module() {
    for (const auto& [uid, m] : instance->getDocument()->getMainGroup()->getChildren())
      if (auto* v = dynamic_cast<ZimbleVST3*>(m)) return v;
    return nullptr;
  }
};

TEST_F(VST3Boards, ParameterValuesAndStateValuesSurviveSaveAndReload) {
  const std::string text = "\t\t<Zimble id=\"v1\" type=\"" + vst3test::kGain +
                             "\" displayName=\"Plug\" processingMode=\"process\">\r\n"
                             "\t\t\t<Parameter id=\"1\">0.25</Parameter>\r\n"
                             "\t\t\t<CustomData name=\"VST3ComponentState\">AAAA</CustomData>\r\n"
                             "\t\t</Zimble>\r\n";
  ASSERT_NE(openBoardFile("board.zimble", boardFileText(text, "")), nullptr);
  ZimbleVST3* vst3 = module();
  ASSERT_NE(vst3, nullptr);
  ASSERT_TRUE(vst3->isLoaded());
  double gain = 0;
  ASSERT_NE(vst3->getParameter(1), nullptr);
  vst3->getParameter(1)->getValue(gain);
  EXPECT_EQ(gain, 0.25) << "the saved value reaches the parameter made at init";

  const std::string first = saveBoardAs("first.zimble");
  EXPECT_NE(first.find("<Parameter id=\"1\""), std::string::npos) << first;
  EXPECT_NE(first.find("<CustomData name=\"VST3ComponentState\">AAAA</CustomData>"),
            std::string::npos)
      << "values the module does not take yet are kept";
  ASSERT_TRUE(instance->getDocument()->open(dir / "first.zimble", nullptr));
  EXPECT_EQ(saveBoardAs("second.zimble"), first);
}

}  // namespace
}  // namespace korvane::testing
