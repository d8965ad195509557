// The module plug-in factory reading a plugins folder of test libraries through the probe
// program: records, library paths, log lines, a crashing library, and instance numbering.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/hosts/plug/plug_test_support.h"
#include "tests/support/log_lines.h"

namespace {

using korvane::PluginFactory;
using korvane::ZimbleInfo;

struct DiscoveryTest : testing::Test {
  plugtest::PlugFolder plugins;

  std::unique_ptr<PluginFactory> start() {
    return std::unique_ptr<PluginFactory>(
        static_cast<PluginFactory*>(korvane::providePluginFactory(plugtest::factoryOptions()).factory));
  }
  static std::string table(PluginFactory& factory) {
    std::vector<ZimbleInfo> infos;
    factory.getInfos(infos);
    std::string text;
    for (const ZimbleInfo& info : infos) {
      std::string menu = info.menuPath;
      if (menu.size() > 20) menu = menu.substr(0, 3) + "..(" + std::to_string(menu.size()) + ")";
      text += info.typeId + " | " + info.displayName + " | " + menu + " | " +
              std::filesystem::path(factory.records().at(info)).filename().string() + "\n";
    }
    return text;
  }
};

TEST_F(DiscoveryTest, RecordsPathsAndLogLinesWhileBadLibrariesAreSkipped) {
  const std::string gain = plugins.place("plug_gain.so", "a_gain.so");
  const std::string dup = plugins.place("plug_dup.so", "zz/dup.so");
  const std::string fill = plugins.place("plug_fillfails.so", "fill.so");
  const std::string zero = plugins.place("plug_zero.so", "zero.so");
  const std::string crash = plugins.place("plug_crash.so", "crash.so");
  const std::string none = plugins.place("plug_noexports.so", "noexports.so");
  const std::string text = plugins.folder() + "/notalib.so";
  std::ofstream(text) << "no library";
  plugins.place("plug_gain.so", "ignored.dll");

  testenv::CapturedLog log;
  std::unique_ptr<PluginFactory> factory = start();
  // The later library takes over the record; the first display name stays.
  EXPECT_EQ(table(*factory),
            "test.gain | Test Gain | Tests\tPlug-ins\tGain | dup.so\n"
            "test.multi.a | Multi A | Tests\tMulti\tA | fill.so\n"
            "test.multi.c | Multi C | MMM..(512) | fill.so\n");

  std::vector<std::string> lines;
  for (const auto& line : testenv::parseLogLines(log.text()))
    lines.push_back(std::string(1, line.kind) + " " + line.text);
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const std::string& path : {gain, dup, fill, zero, crash, none, text})
    EXPECT_TRUE(has("I attempting to load: " + path)) << path;
  EXPECT_FALSE(has("I attempting to load: " + plugins.folder() + "/ignored.dll"));
  EXPECT_TRUE(has("E " + text + " is not a Zimble plugin1! "));
  EXPECT_TRUE(has("E " + none + " is not a Zimble plugin2! "));
  EXPECT_TRUE(has("E " + crash + " is not a Zimble plugin1! "));
  EXPECT_TRUE(has("E module plug-in probe of " + crash + " ended with signal 11 (SIGSEGV)"));
  EXPECT_TRUE(has("E fillZimbleInfo failed"));
  EXPECT_TRUE(has("I before filling info: 1"));
  EXPECT_FALSE(has("I back from filling info: 1"));
  EXPECT_TRUE(has("I back from filling info: 2"));

  // The zero-kind library: its lines in order, and nothing else from it.
  auto at = std::find(lines.begin(), lines.end(), "I attempting to load: " + zero);
  ASSERT_NE(at, lines.end());
  ASSERT_GE(lines.end() - at, 4);
  EXPECT_EQ(at[1], "I before queriying numZimbles");
  EXPECT_EQ(at[2], "I 0 zimbles");
  EXPECT_EQ(at[3].rfind("I attempting to load: ", 0), 0u);
}

TEST_F(DiscoveryTest, NumberingGoesOnAcrossScanAndRescanAndStartsAgainAfterClear) {
  const std::string gain = plugins.place("plug_gain.so", "gain.so");
  const std::string sink = plugins.place("plug_sink.so", "sink.so");
  std::unique_ptr<PluginFactory> factory = start();
  auto name = [&](const std::string& id) {
    std::unique_ptr<korvane::Zimble> m(factory->newInstance(nullptr, id));
    return m ? m->getName() : std::string("null");
  };
  EXPECT_EQ(name("test.gain"), "Test Gain_0");
  EXPECT_EQ(name("test.gain"), "Test Gain_1");
  EXPECT_EQ(name("test.sink"), "Test Sink_0");
  factory->scan();
  EXPECT_EQ(name("test.gain"), "Test Gain_2");
  EXPECT_TRUE(factory->rescan());
  EXPECT_EQ(name("test.gain"), "Test Gain_3");
  EXPECT_EQ(name("no.such.kind"), "null");

  // A removed library's kinds go with the next scan.
  std::filesystem::remove(sink);
  factory->scan();
  EXPECT_EQ(name("test.sink"), "null");
  factory->clear();
  EXPECT_EQ(table(*factory), "");
  factory->scan();
  EXPECT_EQ(name("test.gain"), "Test Gain_0");
  auto* module = dynamic_cast<korvane::ZimblePlug*>(factory->newInstance(nullptr, "test.gain"));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->libraryPath(), gain);
  EXPECT_EQ(module->getTypeId(), "test.gain");
  EXPECT_EQ(module->getTypeName(), "Test Gain");
  delete module;
}

TEST_F(DiscoveryTest, MissingPluginsFolderGivesNoRecords) {
  std::filesystem::remove_all(plugins.folder());
  std::unique_ptr<PluginFactory> factory = start();
  EXPECT_EQ(table(*factory), "");
}

}  // namespace
