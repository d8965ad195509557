// A VST3 plug-in's read-only parameter (a meter) on a board, read and written by the board
// files: the module never hands the plug-in a value of it (a board's, randomize's, mutate's),
// and the board neither keeps nor restores it.

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <string>

#include "hosts/vst3/zimble_vst3.h"
#include "model/parameter.h"
#include "registry/factory.h"
#include "runtime/logged_errors.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/hosts/vst3/vst3_state_support.h"
#include "tests/modules/support/board_file_render.h"
#include "tests/support/plugin_factory.h"

namespace korvane::testing {
namespace {

const std::string kGainMeters = "{5A474E36-0000-0000-5A69-6D626C654736}";
const std::string kBundle = "meters/GainMeters.vst3";
constexpr int32_t kGainId = 1, kMeterId = 2, kSecretId = 3;

class MetersKind : public ZimbleFactory {
 public:
  void getInfos(std::vector<ZimbleInfo>& out) override {
    out.emplace_back(kGainMeters, "Fixture Gain Meters", "VST3\tZimble Tests\tFixture Gain Meters");
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    if (typeId != kGainMeters) return nullptr;
    auto* m = new ZimbleVST3(typeId, "Fixture Gain Meters", "Zimble Tests",
                             vst3test::fixture(kBundle), typeId);
    m->setContext(context);
    m->setName("Meters_0");
    return m;
  }
  void clear() override {}
};

class VST3MeterBoards : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    testenv::usePluginFactory<MetersKind>();
  }
  void TearDown() override {
    Factory::destroy();
    BoardFileRenderTest::TearDown();
  }
  ZimbleVST3* module() {
    for (const auto& [uid, m] : instance->getDocument()->getMainGroup()->getChildren())
      if (auto* v = dynamic_cast<ZimbleVST3*>(m)) return v;
    return nullptr;
  }
  static double value(ZimbleVST3* m, int32_t id) {
    double v = -1;
    m->getParameter(id)->getValue(v);
    return v;
  }
  // The input changes for the meter the plug-in's processor was given since the library loaded.
  static int meterWrites() {
    void* library = dlopen(vst3test::fixture(kBundle + "/Contents/x86_64-linux/GainMeters.so").c_str(),
                           RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return -1;
    auto* writes = reinterpret_cast<int (*)()>(dlsym(library, "fixtureMeterWrites"));
    const int n = writes != nullptr ? writes() : -1;
    dlclose(library);
    return n;
  }
};

// A meter flagged automatable and read-only is what such a plug-in is: opening the board gives
// no error line about it.
TEST_F(VST3MeterBoards, AnAutomatableReadOnlyMeterIsNoError) {
  const std::string text = "\t\t<Zimble id=\"v1\" type=\"" + kGainMeters +
                           "\" displayName=\"Meters\" processingMode=\"process\">\r\n"
                           "\t\t</Zimble>\r\n";
  LoggedErrors told;
  ASSERT_NE(openBoardFile("board.zimble", boardFileText(text, "")), nullptr);
  ASSERT_NE(module(), nullptr);
  ASSERT_TRUE(module()->isLoaded());
  EXPECT_FALSE(module()->getParameter(kMeterId)->isExposed());
  for (const std::string& line : told.lines())
    EXPECT_EQ(line.find("automate but read-only"), std::string::npos) << line;
}

TEST_F(VST3MeterBoards, AMeterIsNeverWrittenSavedOrRestored) {
  const std::string text = "\t\t<Zimble id=\"v1\" type=\"" + kGainMeters +
                           "\" displayName=\"Meters\" processingMode=\"process\">\r\n"
                           "\t\t\t<Parameter id=\"1\">0.25</Parameter>\r\n"
                           "\t\t\t<Parameter id=\"2\">0.9</Parameter>\r\n"
                           "\t\t</Zimble>\r\n";
  ASSERT_NE(openBoardFile("board.zimble", boardFileText(text, "")), nullptr);
  ZimbleVST3* vst3 = module();
  ASSERT_NE(vst3, nullptr);
  ASSERT_TRUE(vst3->isLoaded());
  const int before = meterWrites();
  ASSERT_GE(before, 0) << "the fixture's counter";
  EXPECT_EQ(value(vst3, kGainId), 0.25);
  EXPECT_EQ(value(vst3, kMeterId), 0.25) << "the controller's own meter, not the board's";
  EXPECT_FALSE(vst3->getParameter(kMeterId)->isExposed());
  EXPECT_FALSE(vst3->getParameter(kSecretId)->isExposed());

  // Blocks with the board's values, then after randomize and mutate: the processor took the
  // gain, never a meter value.
  const auto cycle = [&] {
    vst3->start();
    vst3->process();
    vst3->stop();
    vst3->onGuiIdle(10);
  };
  cycle();
  vst3->preSave();
  EXPECT_EQ(vst3test::savedGain(*vst3, "VST3ComponentState"), 0.25);
  vst3->randomize();
  vst3->mutate();
  cycle();
  EXPECT_EQ(value(vst3, kMeterId), 0.75)
      << "randomize and mutate leave the meter: it shows what the processor measured";
  EXPECT_EQ(meterWrites(), before) << "no input change for the meter reached the processor";

  const std::string path = dir / "saved.zimble";
  ASSERT_TRUE(instance->getDocument()->save(path, nullptr, false, false, false, true));
  const std::string saved = vst3test::readFile(path);
  EXPECT_NE(saved.find("<Parameter id=\"1\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("<Parameter id=\"2\""), std::string::npos) << saved;
}

}  // namespace
}  // namespace korvane::testing
