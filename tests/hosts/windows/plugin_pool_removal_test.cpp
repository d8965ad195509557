// A plug-in module of each format (VST 2.x, VST3, CLAP) whose plug-in has parameters it does
// not expose (hidden, read-only) leaves the parameter pool whole when it goes: on a board that
// is replaced (read by the board reader, registered as an opened board is, then closed) and
// when it is deleted from the shown board and the delete is undone. After each, the board is
// saved by the board writer, the parameter pool window is opened and the OSC server lists its
// addresses again: the pool holds exactly the exposed parameters of the modules that exist, and
// nothing reads a freed parameter (the sanitizer build runs this too).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "board/commands/cut_paste_commands.h"
#include "dialogs/parameter_pool_gui.h"
#include "engine/group_services.h"
#include "hosts/clap/zimble_clap.h"
#include "hosts/vst2/zimble_vst.h"
#include "hosts/vst3/zimble_vst3.h"
#include "model/parameter_pool.h"
#include "osc/osc_server.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/board/support/board_test_instance.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/free_port.h"
#include "xvfb_session.h"

namespace korvane::boardtest {
namespace {

const std::string kVST3Meters = "{5A474E36-0000-0000-5A69-6D626C654736}";
const std::string kVST2Gain = korvane::testing::vstTypeId(korvane::testing::kModuleGainId, 2, 2);
const std::string kCLAPGain = "clap." + claptest::kGain;

// The three fixture plug-ins as the catalogue gives them, by type id.
class PluginKinds : public ZimbleFactory {
 public:
  void getInfos(std::vector<ZimbleInfo>& out) override {
    out.emplace_back(kVST3Meters, "Fixture Gain Meters", "VST3\tZimble Tests\tFixture Gain Meters");
    out.emplace_back(kVST2Gain, "module_gain", "VST\tZimble Fixtures\tmodule_gain");
    out.emplace_back(kCLAPGain, "Gain", "CLAP\tZimble Tests\tGain");
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    Zimble* m = nullptr;
    if (typeId == kVST3Meters) {
      m = new ZimbleVST3(kVST3Meters, "Fixture Gain Meters", "Zimble Tests",
                         vst3test::fixture("meters/GainMeters.vst3"), typeId);
    } else if (typeId == kVST2Gain) {
      m = new ZimbleVST(typeId, "module_gain", "Zimble Fixtures",
                        korvane::testing::moduleFixture("module_gain"));
    } else if (typeId == kCLAPGain) {
      m = new ZimbleCLAP(claptest::kGain, "Gain", "Zimble Tests", claptest::fixture("Gain.clap"),
                         typeId);
    }
    if (m != nullptr) m->setContext(context);
    return m;
  }
  void clear() override {}
};

struct Kind {
  const char* format;
  const std::string& type;
  std::vector<std::string> exposed;    // the plug-in parameters the pool lists, by name
  std::vector<std::string> unexposed;  // those it must not
};

class PluginPoolRemovalTest : public BoardCommandTest {
 protected:
  void SetUp() override {
    BoardCommandTest::SetUp();
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    Factory::destroy();
    FactoryEnvironment env;
    env.provideFactory = [](FactorySlot slot) {
      return ProvidedFactory{slot == FactorySlot::Plugin ? new PluginKinds : nullptr, nullptr};
    };
    Factory::setEnvironment(env);
    installGroupPoolBoard();
    writeRegistryInt(settingsRoot, OSC_serverPort, testenv::freeUdpPort());
    osc = OSCServer::instance();
    osc->start();
    ASSERT_TRUE(osc->isRunning()) << "the OSC server took no port: " << osc->lastError();
  }
  void TearDown() override {
    if (OSCServer::exists()) OSCServer::destroy();
    ZimbleVST::clearPendingPlugin();
    BoardCommandTest::TearDown();
    ParameterPool::setBoard(nullptr);
  }

  // The module on the shown board with its body, registered as the board registers a new one.
  Zimble* place(const std::string& type) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), type, "");
    EXPECT_NE(m, nullptr);
    if (m == nullptr) return nullptr;
    m->setName("Plug");
    EXPECT_TRUE(m->init(instance.get(), root->getDSPInfo()));
    m->setViewRect(0, WindowRect{40.0f, 40.0f, 0.0f, 0.0f});
    root->addZimble(m);
    registerWithParameterPool(m);
    createBodies(&scene(), m, 100.0, 20.0, BoardPoint{40.0, 40.0});
    return m;
  }

  // How many of these parameters the pool holds (pointers compared, none read).
  static size_t heldOf(const std::vector<uintptr_t>& addresses) {
    size_t n = 0;
    for (Parameter* p : ParameterPool::instance()->getParameters())
      n += std::count(addresses.begin(), addresses.end(), uintptr_t(p));
    return n;
  }
  static std::vector<uintptr_t> addressesOf(Zimble& m) {
    std::vector<Parameter*> all;
    m.collectAllParameters(all);
    std::vector<uintptr_t> out;
    for (Parameter* p : all) out.push_back(uintptr_t(p));
    return out;
  }
  // The names of the module's plug-in parameters in the pool.
  static std::vector<std::string> pooledNames(Zimble& m) {
    std::vector<std::string> names;
    for (Parameter* p : ParameterPool::instance()->getParameters())
      if (p->getSource() == &m && p->getId() >= 0) names.push_back(p->getName());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The module's OSC addresses, after the server added every address of the pool again.
  std::vector<std::string> oscMethods(Zimble& m) {
    osc->addAllAddresses();
    std::vector<std::string> names;
    osc->listMethods(m.getUID(), names);
    std::sort(names.begin(), names.end());
    return names;
  }
  // The board written, the pool window opened and filled, the OSC addresses listed.
  void useThePool() {
    EXPECT_NE(saveText(root).find("</BoardLayout>"), std::string::npos);
    auto* window = new ParameterPoolGUI(nullptr, wxDefaultPosition, wxSize(400, 300));
    window->Destroy();
    toolkit_test::XvfbSession::get()->pump(50);
    osc->addAllAddresses();
  }

  OSCServer* osc = nullptr;
};

TEST_F(PluginPoolRemovalTest, UnexposedParametersLeaveThePoolWithTheirModule) {
  const std::vector<Kind> kinds = {
      {"VST3", kVST3Meters, {"Gain"}, {"Meter", "Secret"}},
      {"VST2", kVST2Gain, {"Gain"}, {"n/a", ""}},
      {"CLAP", kCLAPGain, {"Gain", "Mix", "Steps"}, {"Hidden", "Meter"}},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.format);
    const std::vector<std::string> exposed = [&] {
      std::vector<std::string> names = k.exposed;
      std::sort(names.begin(), names.end());
      return names;
    }();

    // A board holding the plug-in, read and registered as an opened board is, then replaced.
    std::vector<uintptr_t> replacedAddresses;
    {
      const std::string text =
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<BoardLayout scaleFactor=\"1\">\r\n"
          "\t<ZimbleGroup id=\"main\" displayName=\"Main\" processingMode=\"process\" "
          "version=\"1.0\">\r\n\t\t<Zimble id=\"old\" type=\"" +
          k.type + "\" displayName=\"Old\" processingMode=\"process\">\r\n\t\t</Zimble>\r\n"
                   "\t</ZimbleGroup>\r\n</BoardLayout>\r\n";
      ZimbleGroup* board = loadText(text);
      ASSERT_NE(board, nullptr);
      ParameterPool::instance()->addZimble(board, false, true);
      Zimble* old = board->findZimble("old");
      ASSERT_NE(old, nullptr);
      ASSERT_TRUE(old->isEnabled()) << "the fixture plug-in loaded";
      EXPECT_EQ(pooledNames(*old), exposed);
      replacedAddresses = addressesOf(*old);
      loaded.clear();
    }
    ASSERT_EQ(heldOf(replacedAddresses), 0u) << "the replaced board's parameters left the pool";
    useThePool();

    // On the shown board: deleted, the delete undone, saved.
    Zimble* m = place(k.type);
    ASSERT_NE(m, nullptr);
    const std::string uid = m->getUID();
    EXPECT_EQ(pooledNames(*m), exposed);
    for (const std::string& name : k.unexposed) {
      std::vector<std::string> methods = oscMethods(*m);
      EXPECT_EQ(std::count(methods.begin(), methods.end(), name), 0) << name;
    }
    const std::vector<uintptr_t> deletedAddresses = addressesOf(*m);
    ASSERT_TRUE(submitCommand(instance.get(),
                              new CutSelectionCommand(root, bodiesOfModules({m}), instance.get(),
                                                      kCutModeDelete, "Delete Selection")));
    ASSERT_EQ(root->findZimble(uid), nullptr);
    ASSERT_EQ(heldOf(deletedAddresses), 0u) << "the deleted module's parameters left the pool";
    useThePool();

    ASSERT_TRUE(history().Undo());
    Zimble* back = root->findZimble(uid);
    ASSERT_NE(back, nullptr) << "the undo brought the module back";
    EXPECT_EQ(pooledNames(*back), exposed);
    const std::vector<std::string> methods = oscMethods(*back);
    for (const std::string& name : k.exposed)
      EXPECT_EQ(std::count(methods.begin(), methods.end(), name), 1) << name;
    for (const std::string& name : k.unexposed)
      EXPECT_EQ(std::count(methods.begin(), methods.end(), name), 0) << name;
    useThePool();
    history().ClearCommands();
  }
}

}  // namespace
}  // namespace korvane::boardtest
