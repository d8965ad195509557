// The state of plug-in host modules through board files: saved as the library gives it,
// handed back on load, and crafted or damaged values refused with an error line while the
// board loads and the module keeps the values it was given.
#include <gtest/gtest.h>

#include <regex>

#include "tests/hosts/plug/plug_test_support.h"

namespace {

using korvane::ZimblePlug;

class PlugStateTest : public plugtest::PlugBoardTest {
 protected:
  // The test holds the library too, so that its hooks stay between modules.
  void SetUp() override {
    PlugBoardTest::SetUp();
    ASSERT_NE(korvane::VSTDLLCache::instance()->load(gain), nullptr);
  }
  void TearDown() override {
    PlugBoardTest::TearDown();
    korvane::VSTDLLCache::instance()->release(gain);
  }
  // The gain module's saved state: its label, a zero, then 1000 letters.
  static std::string stateOf(const std::string& label) {
    std::string s = label + '\0';
    for (int i = 0; i < 1000; ++i) s += char('a' + i % 7);
    return s;
  }
  std::string savedBoard(const std::string& label) {
    ZimblePlug* m = create("test.gain");
    EXPECT_NE(m, nullptr);
    m->setParameterText(m->getParameter(1), label);
    std::string text = save(root);
    root->removeZimble(m->getUID(), true, true, false);
    delete m;
    return text;
  }
  // As the document saves: the modules store their named values, then the board is written.
  std::string save(korvane::ZimbleGroup* board) {
    board->saveAttributes();
    return saveText(board);
  }
  // As the document opens a board: read, then the modules restore their named values.
  korvane::ZimbleGroup* load(const std::string& text) {
    korvane::ZimbleGroup* board = loadText(text);
    if (board != nullptr) board->restoreAttributes();
    return board;
  }
  static std::string value(const std::string& board, const std::string& key) {
    std::smatch m;
    std::regex pattern("<CustomData name=\"" + key + "\">([^<]*)</CustomData>");
    return std::regex_search(board, m, pattern) ? m[1].str() : std::string("(absent)");
  }
  static std::string withValue(const std::string& board, const std::string& key,
                               const std::string& replacement) {
    std::regex pattern("<CustomData name=\"" + key + "\">[^<]*</CustomData>\\s*");
    if (replacement == "(absent)") return std::regex_replace(board, pattern, "");
    return std::regex_replace(board, pattern,
                              "<CustomData name=\"" + key + "\">" + replacement + "</CustomData>\n");
  }
  std::string restored() {
    char bytes[4096];
    const int n = plugtest::hook<int (*)(char*, int)>(gain, "fixtureRestored")(bytes, sizeof bytes);
    return std::string(bytes, size_t(std::min(n, int(sizeof bytes))));
  }
  ZimblePlug* loadedModule(korvane::ZimbleGroup* board) {
    for (const auto& [uid, z] : board->getChildren())
      if (auto* m = dynamic_cast<ZimblePlug*>(z)) return m;
    return nullptr;
  }
};

TEST_F(PlugStateTest, StateIsSavedAndHandedBackOnLoad) {
  const std::string board = savedBoard("state-one");
  EXPECT_EQ(value(board, "pluginDataSize"), std::to_string(stateOf("state-one").size()));
  const int compressed = std::stoi(value(board, "pluginDataSizeCompressed"));
  EXPECT_GT(compressed, 0);
  EXPECT_LT(compressed, 200);
  EXPECT_EQ(value(board, "pluginData").size(), size_t((compressed + 2) / 3 * 4));

  plugtest::hook<void (*)()>(gain, "fixtureReset")();
  korvane::ZimbleGroup* loaded = load(board);
  ASSERT_NE(loaded, nullptr);
  ZimblePlug* m = loadedModule(loaded);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(plugtest::counter(gain, 6), 1);
  EXPECT_EQ(restored(), stateOf("state-one"));
  EXPECT_EQ(m->getParameter(1)->getText(), "state-one");
  // The named values stay in the module.
  EXPECT_TRUE(m->hasAttribute("pluginData"));

  // A library that gives no state (size 0) stores none.
  const std::string empty = savedBoard("nostate");
  EXPECT_EQ(value(empty, "pluginData"), "(absent)");
  EXPECT_EQ(value(empty, "pluginDataSize"), "(absent)");
}

TEST_F(PlugStateTest, CraftedStateValuesAreRefusedAndTheBoardStillLoads) {
  const std::string board = savedBoard("crafted");
  const std::string size = value(board, "pluginDataSize");
  const std::string compressed = value(board, "pluginDataSizeCompressed");
  struct Case {
    const char* what;
    std::string key, replacement;
    bool errorLine;
  };
  const Case cases[] = {
      {"compressed size smaller than the text", "pluginDataSizeCompressed", "4", true},
      {"compressed size larger than the text", "pluginDataSizeCompressed",
       std::to_string(std::stoi(compressed) + 40), true},
      {"huge size", "pluginDataSize", "2000000000", true},
      {"negative size", "pluginDataSize", "-5", true},
      {"size that is no number", "pluginDataSize", "12x", true},
      {"size above what the data holds", "pluginDataSize", std::to_string(std::stoi(size) + 1),
       true},
      {"broken base64", "pluginData", "@@@@%%%%", true},
      {"data that is no zlib stream", "pluginData", "QUJDREVGR0g=", true},
      {"missing size", "pluginDataSize", "(absent)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string crafted = withValue(board, c.key, c.replacement);
    if (c.key == "pluginData") crafted = withValue(crafted, "pluginDataSizeCompressed", "8");
    plugtest::hook<void (*)()>(gain, "fixtureReset")();
    testenv::CapturedLog log;
    korvane::ZimbleGroup* loaded = load(crafted);
    ASSERT_NE(loaded, nullptr);
    ZimblePlug* m = loadedModule(loaded);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isEnabled());
    EXPECT_EQ(plugtest::counter(gain, 6), 0);  // no state handed to the library
    EXPECT_EQ(log.text().find("ZimblePlug::postLoad") != std::string::npos, c.errorLine);

    // A save with no state from the library keeps the values the module was given.
    m->setParameterText(m->getParameter(1), "nostate");
    const std::string again = save(loaded);
    EXPECT_EQ(value(again, c.key), c.replacement);
  }
}

}  // namespace
