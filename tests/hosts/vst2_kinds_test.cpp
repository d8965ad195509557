// Catalogue entries built from the caches, and the plug-in folders found without a setting.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "hosts/vst2/vst2_factory.h"
#include "model/unknown_zimble.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/hosts/vst2_scan_shell_recorder.h"
#include "tests/hosts/vst2_scan_support.h"

namespace {

using korvane::VSTFactory;

struct KindsFixture : testing::Test {
  vst2test::ScanEnvironment environment;
  testenv::TempDir plugins;

  void SetUp() override {
    korvane::writeRegistryString(korvane::settingsRoot, korvane::VST_path_x64, plugins.str());
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::VST_alwaysScan, 0);
  }

  // A start that trusts the caches holding these lines.
  std::unique_ptr<VSTFactory> startWithCache(const std::string& lines) {
    std::ofstream(environment.data / "vst_x64.cache", std::ios::binary) << lines;
    std::ofstream(environment.data / "vstfilelist3_x64.cache", std::ios::binary) << "";
    korvane::VSTFactoryOptions options;
    options.dataFolder = environment.data.str();
    options.probeProgram = vst2test::probeProgram();
    return std::unique_ptr<VSTFactory>(
        static_cast<VSTFactory*>(korvane::provideVST2Factory(options).factory));
  }

  static std::string kinds(VSTFactory& factory) {
    std::string text;
    for (const auto& [info, path] : factory.infoToPath()) {
      text += info.typeId + " | " + info.displayName + " | " + info.menuPath + "\n";
    }
    return text;
  }
};

const char kTwins[] =
    "/a/Hall.so;Hall;Verb;Maker;Reverbs/Hall;11;AAAA;0;0;0;0;\r\n"
    "/b/Hall.so;Hall;Verb;Maker;;12;BBBB;0;0;0;0;\r\n"
    "/c/Hall.so;Hall;Verb;Maker;;13;CCCC;0;0;0;0;\r\n"
    "/d/Nameless.so;Nameless;;Maker;;14;DDDD;1;1;-1;-1;\r\n"
    "/d/Nameless.so;Nameless;;Maker;;14_2_6;DDDD;1;1;2;6;\r\n";

TEST_F(KindsFixture, NamesAndMenusFollowTheSortSettingsWithSuffixesForTakenMenus) {
  struct Row {
    int sortCompany;
    int sortInternal;
    const char* kinds;
  };
  const Row rows[] = {
      {1, 1,
       "11 | Verb | VST\tMaker\tVerb\n"
       "12 | Verb (Hall) | VST\tMaker\tVerb (Hall)\n"
       "13 | Verb_1 | VST\tMaker\tVerb_1\n"
       "14 | Nameless default ins default outs | "
       "VST Instruments\tMaker\tNameless\tdefault ins default outs\n"
       "14_2_6 | Nameless 2 ins 6 outs | VST Instruments\tMaker\tNameless\t2 ins 6 outs\n"},
      {0, 1,
       "11 | Verb | VST\tReverbs\tHall\tVerb\n"
       "12 | Verb | VST\tVerb\n"
       "13 | Verb (Hall) | VST\tVerb (Hall)\n"
       "14 | Nameless default ins default outs | "
       "VST Instruments\tNameless\tdefault ins default outs\n"
       "14_2_6 | Nameless 2 ins 6 outs | VST Instruments\tNameless\t2 ins 6 outs\n"},
      {1, 0,
       "11 | Hall | VST\tMaker\tHall\n"
       "12 | Hall (Hall) | VST\tMaker\tHall (Hall)\n"
       "13 | Hall_1 | VST\tMaker\tHall_1\n"
       "14 | Nameless default ins default outs | "
       "VST Instruments\tMaker\tNameless\tdefault ins default outs\n"
       "14_2_6 | Nameless 2 ins 6 outs | VST Instruments\tMaker\tNameless\t2 ins 6 outs\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.sortCompany << " " << row.sortInternal);
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::VST_sortCompanyNames, row.sortCompany);
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::VST_sortInternalNames, row.sortInternal);
    auto factory = startWithCache(kTwins);
    EXPECT_EQ(factory->probeCount(), 0);
    EXPECT_EQ(kinds(*factory), row.kinds);
    EXPECT_EQ(factory->infoToIO().size(), 2u);
    // A changed sort setting is applied by reset, with the suffixes given afresh.
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::VST_sortCompanyNames, 1);
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::VST_sortInternalNames, 1);
    factory->reset();
    EXPECT_EQ(kinds(*factory), rows[0].kinds);
  }
}

TEST_F(KindsFixture, DamagedCacheLinesAreSkippedAndTheRestIsRead) {
  auto factory = startWithCache(
      "garbage\r\n\r\n/a/A.so;A;A;V;;21;AAAA;0;\n/b/B.so;B;B;V;;22\r/c/C.so;C;C;V;;23;CCCC;0;0;0;0;");
  EXPECT_EQ(kinds(*factory),
            "21 | A | VST\tV\tA\n"
            "23 | C | VST\tV\tC\n");
}

TEST_F(KindsFixture, AnAliasLeadingToAnotherAliasIsNotFollowed) {
  // Gone plug-ins leave their aliases: "AAAA" -> "BBBB" and "BBBB" -> "AAAA" would send the
  // lookup round for ever.
  korvane::VSTModuleHooks hooks;
  hooks.makeModule = [](const korvane::VSTModuleRequest& request) -> korvane::Zimble* {
    return new korvane::UnknownZimble(request.typeId);
  };
  korvane::setVSTModuleHooks(hooks);
  auto factory = startWithCache(
      "/gone/A.so;A;A;V;;BBBB;AAAA;0;0;0;0;\r\n/gone/B.so;B;B;V;;AAAA;BBBB;0;0;0;0;\r\n");
  factory->removeFiles({"/gone/A.so", "/gone/B.so"});
  factory->reset();
  EXPECT_EQ(factory->newInstance(nullptr, "AAAA"), nullptr);
  korvane::setVSTModuleHooks({});
}

struct FolderFixture : testing::Test {
  vst2test::ScanEnvironment environment;
  vst2test::RecordingScanShell shell;

  std::string pathSetting() {
    std::string value;
    korvane::readRegistryString(korvane::settingsRoot, korvane::VST_path, value);
    return value;
  }
  std::string find() {
    korvane::VSTFactoryOptions options;
    options.dataFolder = environment.data.str();
    options.probeProgram = vst2test::probeProgram();
    korvane::writeRegistryString(korvane::settingsRoot, korvane::VST_path_x64, "/nonexistent");
    VSTFactory factory(options);  // caches empty: no folder to scan
    korvane::writeRegistryString(korvane::settingsRoot, korvane::VST_path_x64, "");
    return factory.findPluginFolders();
  }
};

TEST_F(FolderFixture, WithoutSettingOrVariableTheSixLinuxFoldersAreUsedAndStored) {
  const std::string home = environment.home.str();
  const std::string expected = home + "/.vst|" + home +
                               "/.lxvst|/usr/local/lib/vst|/usr/local/lib/lxvst|/usr/lib/vst|"
                               "/usr/lib/lxvst";
  EXPECT_EQ(find(), expected);
  EXPECT_EQ(pathSetting(), expected);
  EXPECT_TRUE(shell.boxes.empty());
  // A stored "VST.path" is used as it is.
  EXPECT_EQ(find(), expected);
}

TEST_F(FolderFixture, VSTPathFoldersAreUsedAndAnEntryThatIsNoFolderGetsTheErrorBox) {
  testenv::TempDir a, b;
  environment.env.set("VST_PATH", a.str() + ":" + environment.home / "missing" + "::" + b.str());
  EXPECT_EQ(find(), a.str() + "|" + b.str());
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].kind, 0);
  EXPECT_EQ(shell.boxes[0].text.rfind("VST Scan Error\nthe VST path in your registry:(" +
                                          environment.home / "missing" +
                                          ") is wrong.\nZimble will default to ",
                                      0),
            0u);
  EXPECT_EQ(pathSetting(), a.str() + "|" + b.str());
}

TEST_F(FolderFixture, AnEmptyDataFolderFallsBackToTheBaseFolderCaches) {
  testenv::TempDir base;
  korvane::writeRegistryString(korvane::settingsRoot, korvane::Application_baseDir_x64, base.str());
  korvane::writeRegistryString(korvane::settingsRoot, korvane::VST_path_x64, "/nonexistent");
  korvane::VSTFactoryOptions options;
  options.probeProgram = vst2test::probeProgram();
  testenv::CapturedLog log;
  VSTFactory factory(options);
  EXPECT_EQ(factory.cachePath(), base / "vst2.cache");
  EXPECT_EQ(factory.fileListPath(), base / "vstfilelist4.cache");
  EXPECT_NE(log.text().find("E:"), std::string::npos);
  EXPECT_NE(log.text().find("VST caches location fallback"), std::string::npos);
}

}  // namespace
