// The VST3 plug-ins of Debian's zam-plugins, where the machine has them: scanned through the
// factory from a folder of links to their bundles, each class listed with its name and vendor,
// made by the factory, initialised on a board and rendered offline.

#include <gtest/gtest.h>

#include <set>

#include "hosts/common/plugin_scan.h"
#include "hosts/vst3/zimble_vst3.h"
#include "runtime/logged_errors.h"
#include "tests/hosts/installed_plugins.h"
#include "tests/hosts/vst2_scan_shell_recorder.h"
#include "tests/hosts/vst3/vst3_scan_support.h"

namespace {

struct VST3Installed : installedplugins::InstalledPluginBoard {
  void SetUp() override {
    InstalledPluginBoard::SetUp();
    // The factory makes its modules through the hooks the program installs.
    korvane::VST3ModuleHooks hooks;
    hooks.makeModule = [](const korvane::VST3ModuleRequest& request) -> korvane::Zimble* {
      auto* module = new korvane::ZimbleVST3(request.classId, request.displayName, request.vendor,
                                             request.modulePath, request.typeId);
      if (request.hasChannelRequest) module->setChannelRequest(request.ins, request.outs);
      return module;
    };
    korvane::setVST3ModuleHooks(std::move(hooks));
  }
  void TearDown() override {
    korvane::setVST3ModuleHooks({});
    InstalledPluginBoard::TearDown();
  }
};

TEST_F(VST3Installed, ZamPluginsAreListedWithNameAndVendorAndRender) {
  vst3test::VST3ScanEnvironment env;
  vst2test::RecordingScanShell shell;
  const auto linked = installedplugins::linkInstalled("/usr/lib/vst3", "Za", ".vst3", env.folder());
  if (linked.empty()) SKIP_OR_FAIL_WITHOUT_PEER("zam-plugins (no /usr/lib/vst3/Za*.vst3)");
  auto factory = env.start();

  // Each bundle holds one class named after it; a bundle the machine cannot load for a library
  // the package needs is the installation's fault, not the host's.
  std::set<std::string> listed;
  for (const auto& [path, record] : factory->classRecords()) {
    const std::string stem = std::filesystem::path(path).stem().string();
    EXPECT_EQ(record.name, stem);
    EXPECT_EQ(record.vendor, "Damien Zammit") << stem;
    EXPECT_EQ(record.kind, 0) << stem;
    listed.insert(std::filesystem::path(path).filename().string());
  }
  installedplugins::expectUnlistedLackALibrary(linked, listed, [&](const std::string& name) {
    return korvane::pluginLibraryPath((env.folder() / name).string());
  });
  EXPECT_GE(expectEachRenders(*factory), listed.size());
}

// ZamAutoSat's controller refuses the component's state (it keeps none) and ZaMultiComp flags its
// meters automatable and read-only: both are what these plug-ins are, no fault, and setting them
// up writes no error line about it.
TEST_F(VST3Installed, NormalConditionsOfZamPluginsGiveNoErrorLines) {
  vst3test::VST3ScanEnvironment env;
  vst2test::RecordingScanShell shell;
  const auto linked = installedplugins::linkInstalled("/usr/lib/vst3", "Za", ".vst3", env.folder());
  if (linked.empty()) SKIP_OR_FAIL_WITHOUT_PEER("zam-plugins (no /usr/lib/vst3/Za*.vst3)");
  auto factory = env.start();
  std::vector<korvane::ZimbleInfo> infos;
  factory->getInfos(infos);
  size_t made = 0;
  for (const korvane::ZimbleInfo& info : infos) {
    if (info.displayName.rfind("ZamAutoSat", 0) != 0 && info.displayName.rfind("ZaMultiComp", 0) != 0)
      continue;
    SCOPED_TRACE(info.displayName);
    korvane::Zimble* m = factory->newInstance(instance.get(), info.typeId);
    ASSERT_NE(m, nullptr);
    korvane::LoggedErrors told;
    EXPECT_TRUE(m->init(instance.get(), dsp()));
    for (const std::string& line : told.lines()) {
      EXPECT_EQ(line.find("setComponentState failed"), std::string::npos) << line;
      EXPECT_EQ(line.find("automate but read-only"), std::string::npos) << line;
    }
    delete m;
    ++made;
  }
  if (made == 0) SKIP_OR_FAIL_WITHOUT_PEER("zam-plugins (ZamAutoSat, ZaMultiComp)");
}

}  // namespace
