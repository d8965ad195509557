// The VST2 factory in the catalogue's VST2 place, as the program hands it over: its kinds and
// four-character aliases reach the catalogue, and "Update plugins" brings a new library in.
#include <gtest/gtest.h>

#include <memory>

#include "hosts/vst2/vst2_factory.h"
#include "model/unknown_zimble.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/hosts/vst2_scan_shell_recorder.h"
#include "tests/hosts/vst2_scan_support.h"

namespace {

using korvane::Factory;

TEST(VST2Catalogue, KindsAndAliasesReachTheCatalogueAndAnUpdateAddsANewLibrary) {
  vst2test::ScanEnvironment environment;
  testenv::TempDir plugins;
  vst2test::RecordingScanShell shell;
  korvane::writeRegistryString(korvane::settingsRoot, korvane::VST_path_x64, plugins.str());
  vst2test::placeFixture("Synths/synth.so", plugins.str(), "Synths/synth.so");
  korvane::VSTModuleHooks hooks;
  hooks.makeModule = [](const korvane::VSTModuleRequest& request) -> korvane::Zimble* {
    auto* module = new korvane::UnknownZimble(request.typeId);
    module->setTypeName(request.displayName);
    return module;
  };
  korvane::setVSTModuleHooks(hooks);
  korvane::VSTFactoryOptions options;
  options.dataFolder = environment.data.str();
  options.probeProgram = vst2test::probeProgram();
  korvane::FactoryEnvironment catalogue;
  catalogue.provideFactory = [options](korvane::FactorySlot slot) {
    return slot == korvane::FactorySlot::VST2 ? korvane::provideVST2Factory(options)
                                              : korvane::ProvidedFactory{};
  };
  Factory::setEnvironment(catalogue);

  korvane::ZimbleInfo info;
  ASSERT_TRUE(Factory::instance()->getInfo("1517517166", info));
  EXPECT_EQ(info.displayName, "Fixture Synth");
  EXPECT_EQ(info.menuPath, "VST Instruments\tZimble; Fixtures\tFixture Synth");
  std::unique_ptr<korvane::Zimble> byAlias(Factory::instance()->newInstance(nullptr, "Zsyn", ""));
  ASSERT_TRUE(byAlias);
  EXPECT_EQ(byAlias->getTypeName(), "Fixture Synth");

  vst2test::placeFixture("gain.so", plugins.str(), "gain.so");
  Factory::instance()->updatePluginsAndGroups();
  EXPECT_TRUE(Factory::instance()->getInfo("1516724590_2_2", info));
  EXPECT_EQ(info.displayName, "Fixture Gain 2 ins 2 outs");

  byAlias.reset();
  Factory::destroy();
  korvane::setVSTModuleHooks({});
}

}  // namespace
