// The VST2 factory scanning folders of test plug-ins, with its caches in a data folder, as the
// program makes it for the catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "hosts/vst2/vst2_factory.h"
#include "model/unknown_zimble.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/hosts/vst2_scan_shell_recorder.h"
#include "tests/hosts/vst2_scan_support.h"

namespace {

using korvane::VSTFactory;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ScanFixture : testing::Test {
  vst2test::ScanEnvironment environment;
  testenv::TempDir plugins;
  vst2test::RecordingScanShell shell;

  void SetUp() override {
    korvane::writeRegistryString(korvane::settingsRoot, korvane::VST_path_x64, plugins.str());
  }

  std::unique_ptr<VSTFactory> start() {
    korvane::VSTFactoryOptions options;
    options.dataFolder = environment.data.str();
    options.probeProgram = vst2test::probeProgram();
    korvane::ProvidedFactory provided = korvane::provideVST2Factory(options);
    return std::unique_ptr<VSTFactory>(static_cast<VSTFactory*>(provided.factory));
  }

  std::string place(const std::string& fixture, const std::string& relative) {
    return vst2test::placeFixture(fixture, plugins.str(), relative);
  }

  static std::string menus(VSTFactory& factory) {
    std::vector<korvane::ZimbleInfo> infos;
    factory.getInfos(infos);
    std::string text;
    for (const auto& info : infos) text += info.typeId + " = " + info.menuPath + "\n";
    return text;
  }
};

TEST_F(ScanFixture, FirstStartProbesEveryLibraryReportsProblemsAndTheNextStartProbesNone) {
  place("gain.so", "gain.so");
  const std::string legacy = place("more/gain_legacy.so", "more/gain_legacy.so");
  const std::string synth = place("Synths/synth.so", "Synths/synth.so");
  place("shell.so", "shell.so");
  place("shell_empty.so", "shell_empty.so");
  const std::string vendorCrash = place("faulty/crash_vendor.so", "faulty/crash_vendor.so");
  const std::string entryCrash = place("faulty/crash_entry.so", "faulty/crash_entry.so");
  place("faulty/wrong_magic.so", "faulty/wrong_magic.so");
  place("no_entry.so", "no_entry.so");
  std::ofstream(plugins / "readme.txt") << "not a library";

  std::string first;
  {
    auto factory = start();
    EXPECT_EQ(factory->probeCount(), 9);
    first = menus(*factory);
    EXPECT_EQ(factory->fileList().size(), 9u) << "failed probes keep their file-list lines";
  }
  EXPECT_EQ(first,
            "-5 = VST\tShell Maker\tShell Negative\n"
            "1399349601 = VST\tShell Maker\tShell A\n"
            "1399349858 = VST\tShell Maker\tShell B\n"
            "1516724590 = VST\tZimble Fixtures\tFixture Gain\tdefault ins default outs\n"
            "1516724590_1_1 = VST\tZimble Fixtures\tFixture Gain\t1 ins 1 outs\n"
            "1516724590_1_2 = VST\tZimble Fixtures\tFixture Gain\t1 ins 2 outs\n"
            "1516724590_2_2 = VST\tZimble Fixtures\tFixture Gain\t2 ins 2 outs\n"
            "1517517166 = VST Instruments\tZimble; Fixtures\tFixture Synth\n");
  EXPECT_EQ(shell.dialogTitle, "Updating VST plugins cache");
  EXPECT_EQ(shell.dialogMaximum, 9);
  ASSERT_EQ(shell.steps.size(), 9u);
  EXPECT_EQ(shell.steps[0], "0 Processing : " + synth);  // byte order: "S" before "f"
  EXPECT_EQ(shell.steps[1], "1 Processing : " + entryCrash);
  EXPECT_GT(shell.keepAlives, 0) << "the dialog is kept alive while a probe runs";
  ASSERT_EQ(shell.boxes.size(), 1u);
  const std::string& report = shell.boxes[0].text;
  EXPECT_EQ(shell.boxes[0].kind, 1);
  EXPECT_TRUE(shell.boxes[0].autoClose);
  EXPECT_EQ(report,
            "8 VST plugin(s) found\n\nThese VST problems were encountered: \n\n"
            "caused an error while trying to access its infos  in: " + vendorCrash + "\n"
            "Unknown exception while querying " + entryCrash + ". It will not be used.\n"
            "Duplicate ID: Zgan ( " + legacy + " )\nDuplicate ID: Zgan ( " + legacy + " )\n"
            "Duplicate ID: Zgan ( " + legacy + " )\nDuplicate ID: Zgan ( " + legacy + " )\n");

  // Cache files: CR LF line ends, escaped ";" in the vendor.
  const std::string cache = readFile(environment.data / "vst_x64.cache");
  EXPECT_NE(cache.find(synth + ";synth;Fixture Synth;Zimble\\s Fixtures;Synths;1517517166;Zsyn;1;0;0;0;\r\n"),
            std::string::npos) << cache;
  const std::string list = readFile(environment.data / "vstfilelist3_x64.cache");
  EXPECT_NE(list.find(vendorCrash + "|"), std::string::npos);
  EXPECT_NE(list.find("\r\n"), std::string::npos);

  shell.boxes.clear();
  auto again = start();
  EXPECT_EQ(again->probeCount(), 0) << "crashing libraries are skipped at the next start";
  EXPECT_EQ(menus(*again), first);
  EXPECT_TRUE(shell.boxes.empty());
  const auto& infos = again->infoToPath();
  for (const auto& [info, path] : infos) {
    if (info.typeId == "1517517166") {
      EXPECT_EQ(info.info, "Zimble; Fixtures");
    }
  }
}

TEST_F(ScanFixture, ATouchedLibraryAloneIsProbedAgainAndARemovedOneLosesItsKinds) {
  place("gain.so", "gain.so");
  const std::string synth = place("Synths/synth.so", "Synths/synth.so");
  const std::string shellLibrary = place("shell.so", "shell.so");
  start();
  vst2test::touchBy(synth, 10);
  std::filesystem::remove(shellLibrary);
  auto factory = start();
  EXPECT_EQ(factory->probeCount(), 1);
  EXPECT_EQ(menus(*factory),
            "1516724590 = VST\tZimble Fixtures\tFixture Gain\tdefault ins default outs\n"
            "1516724590_1_1 = VST\tZimble Fixtures\tFixture Gain\t1 ins 1 outs\n"
            "1516724590_1_2 = VST\tZimble Fixtures\tFixture Gain\t1 ins 2 outs\n"
            "1516724590_2_2 = VST\tZimble Fixtures\tFixture Gain\t2 ins 2 outs\n"
            "1517517166 = VST Instruments\tZimble; Fixtures\tFixture Synth\n");
  EXPECT_EQ(factory->fileList().count(shellLibrary), 0u);
  // The rewritten caches hold the same rows: a third start probes nothing.
  EXPECT_EQ(start()->probeCount(), 0);
  EXPECT_EQ(readFile(environment.data / "vst_x64.cache").find(shellLibrary), std::string::npos);
}

TEST_F(ScanFixture, WithAlwaysScanOffTheKindsComeFromTheCachesAlone) {
  place("gain.so", "gain.so");
  start();
  korvane::writeRegistryInt(korvane::settingsRoot, korvane::VST_alwaysScan, 0);
  place("Synths/synth.so", "Synths/synth.so");
  auto factory = start();
  EXPECT_EQ(factory->probeCount(), 0);
  EXPECT_EQ(factory->entries().size(), 4u);
}

TEST_F(ScanFixture, ABarInALibraryNameStaysInItsCacheFields) {
  // "|" is legal in Linux file names; written plainly it split the file-list line.
  const std::string barred = place("gain.so", "odd|name.so");
  start();
  auto factory = start();
  EXPECT_EQ(factory->probeCount(), 0);
  ASSERT_EQ(factory->fileList().count(barred), 1u);
  EXPECT_EQ(factory->entries().begin()->second.fileName, "odd|name");
}

TEST_F(ScanFixture, ALongProblemReportIsCutInTheBoxAndWholeInTheLog) {
  place("gain.so", "gain.so");
  for (int i = 0; i < 9; ++i) place("faulty/crash_vendor.so", "crash_" + std::to_string(i) + ".so");
  testenv::CapturedLog log;
  start();
  ASSERT_EQ(shell.boxes.size(), 1u);
  const std::string& box = shell.boxes[0].text;
  EXPECT_EQ(box.size(), 670u + std::string("... [more in zimble.log file]").size());
  EXPECT_EQ(box.substr(670), "... [more in zimble.log file]");
  EXPECT_NE(log.text().find("caused an error while trying to access its infos  in: " +
                            plugins / "crash_8.so"),
            std::string::npos);
}

TEST_F(ScanFixture, AScanWhereNoLibraryGivesEntriesShowsNoBox) {
  place("no_entry.so", "no_entry.so");
  place("faulty/crash_vendor.so", "crash_vendor.so");
  testenv::CapturedLog log;
  auto factory = start();
  EXPECT_TRUE(shell.boxes.empty());
  const std::string text = log.text();
  EXPECT_NE(text.find("0 VST plugin(s) found\n\nThese VST problems were encountered: \n\n"
                      "caused an error while trying to access its infos  in: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("VST probe of " + plugins / "crash_vendor.so" + " ended with signal 11 (regionA)"),
            std::string::npos);
}

TEST_F(ScanFixture, NoCachesAndNoFolderLeaveAnEmptyFactoryAndEmptyCaches) {
  korvane::writeRegistryString(korvane::settingsRoot, korvane::VST_path_x64,
                               plugins / "missing");
  testenv::CapturedLog log;
  auto factory = start();
  EXPECT_TRUE(factory->entries().empty());
  EXPECT_NE(log.text().find("VSTFactory resetting cache, dir doesn't exist - don't do anything"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(environment.data / "vst_x64.cache"));
  EXPECT_EQ(readFile(environment.data / "vst_x64.cache"), "");
}

TEST_F(ScanFixture, ALibraryReachedThroughTwoListedFoldersIsCollectedOnceUnderTheFirst) {
  // As Debian links one folder into both /usr/lib/vst and /usr/lib/lxvst.
  testenv::TempDir shared;
  testenv::TempDir first, second;
  vst2test::placeFixture("gain.so", shared.str(), "gain.so");
  std::filesystem::create_directory_symlink(shared.path, first.path / "linked");
  std::filesystem::create_directory_symlink(shared.path, second.path / "linked");
  korvane::writeRegistryString(korvane::settingsRoot, korvane::VST_path_x64,
                               first.str() + "|" + second.str() + "|");
  auto factory = start();
  EXPECT_EQ(factory->probeCount(), 1);
  ASSERT_EQ(factory->fileList().size(), 1u);
  EXPECT_EQ(factory->fileList().begin()->first, first / "linked/gain.so");
  EXPECT_EQ(factory->entries().begin()->second.subFolder, "linked");
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].text.find("Duplicate ID"), std::string::npos);
}

TEST_F(ScanFixture, ModulesAreNamedPerKindAndAnAliasIsFollowedOnce) {
  place("gain.so", "gain.so");
  std::vector<korvane::VSTModuleRequest> requests;
  korvane::VSTModuleHooks hooks;
  hooks.makeModule = [&](const korvane::VSTModuleRequest& request) -> korvane::Zimble* {
    requests.push_back(request);
    auto* module = new korvane::UnknownZimble(request.typeId);
    module->setTypeName(request.displayName);
    return module;
  };
  korvane::setVSTModuleHooks(hooks);
  auto factory = start();
  std::unique_ptr<korvane::Zimble> a(factory->newInstance(nullptr, "1516724590_1_2"));
  std::unique_ptr<korvane::Zimble> b(factory->newInstance(nullptr, "1516724590_1_2"));
  std::unique_ptr<korvane::Zimble> c(factory->newInstance(nullptr, "Zgan"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->getName(), "Fixture Gain 1 ins 2 outs_0");
  EXPECT_EQ(b->getName(), "Fixture Gain 1 ins 2 outs_1");
  // The four characters name the last entry the library gave.
  EXPECT_EQ(c->getName(), "Fixture Gain 2 ins 2 outs_0");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].inputs, 1);
  EXPECT_EQ(requests[0].outputs, 2);
  EXPECT_EQ(requests[2].inputs, 2);
  EXPECT_EQ(requests[2].vendor, "Zimble Fixtures");
  EXPECT_EQ(requests[2].libraryPath, plugins / "gain.so");
  EXPECT_EQ(factory->newInstance(nullptr, "nothing"), nullptr);
  korvane::setVSTModuleHooks({});
}

TEST_F(ScanFixture, AliasesOfAnEmptyFactoryAreTheTenFixedRows) {
  auto factory = start();
  const korvane::AliasMap aliases = factory->getAliases();
  ASSERT_EQ(aliases.size(), 10u);
  EXPECT_EQ(aliases.at("1886151033_0_6").typeId, "1886151033_6_6");
  EXPECT_EQ(aliases.at("1886151033_0_6").factory, factory.get());
}

}  // namespace
