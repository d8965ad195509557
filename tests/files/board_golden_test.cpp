// Documents checked line by line against golden files written from the format description.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/files/board_files_test_support.h"
#include "tests/support/source_path.h"

namespace korvane::filetest {
namespace {

std::string goldenPath(const std::string& name) {
  std::string here = testenv::sourceFile(__FILE__);
  return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void expectGolden(const std::string& text, const std::string& name) {
  const std::string golden = readFile(goldenPath(name));
  ASSERT_FALSE(golden.empty()) << name;
  const auto expected = crlfLines(golden);
  const auto actual = crlfLines(text);
  for (size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    EXPECT_EQ(actual[i], expected[i]) << name << " line " << i + 1;
  }
  EXPECT_EQ(actual.size(), expected.size()) << name;
  EXPECT_EQ(text, golden) << name;
}

class BoardGolden : public BoardFilesTest {
 protected:
  // A group "Main" with one module and a nested group with one port each way.
  ZimbleGroup* build() {
    auto* r = new ZimbleGroup(nullptr);
    r->init(instance.get(), dsp());
    r->setUID("main");
    r->setName("Main");
    r->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Knob& k = knob(*r, "Gain & \"Level\"", "k1");
    k.addViewRect(WindowRect(400, 300, 120.5f, 60));
    k.setGUIRect(WindowRect(10, 20, 300, 200));
    k.setParameterDouble(k.level, 1e13);
    k.level->setRangeMax(1000000.0);
    k.setParameterText(k.label, "it's <ok>");
    k.setAttribute("Colour", "red");
    auto* g = new ZimbleGroup(r);
    g->init(instance.get(), dsp());
    g->setUID("sub");
    g->setName("Sub");
    r->addZimble(g);
    g->setChannels(1, 0, 0, 1, 0, 0, 0, 0, 0, 0);
    g->setPortName(0, 0, "In");
    g->setVersion(0, 0);
    EXPECT_TRUE(r->linkZimbles(ZimbleLink("k1", 0, "sub", 0), true));
    return r;
  }
};

TEST_F(BoardGolden, BoardDocument) {
  ZimbleGroup* r = build();
  expectGolden(saveText(r), "small_board.zimble");
  delete r;
}

TEST_F(BoardGolden, GroupFileHasNoWorkerAssignmentsOrOffline) {
  ZimbleGroup* r = build();
  instance->setOffline(true);
  const std::string group = saveText(r, false);
  EXPECT_EQ(group.find("offline"), std::string::npos);
  EXPECT_EQ(group.find("MPAssign"), std::string::npos);
  const std::string board = saveText(r, true);
  EXPECT_NE(board.find(" offline=\"true\" scaleFactor=\"1\">"), std::string::npos);
  instance->setOffline(false);
  delete r;
}

TEST_F(BoardGolden, SingleSelection) {
  ZimbleGroup* r = build();
  std::ostringstream stream;
  XMLSerializer writer;
  EXPECT_TRUE(writer.saveSingleSelection(r->findZimble("k1"), stream));
  expectGolden(stream.str(), "single_selection.zimblesel");
  delete r;
}

TEST_F(BoardGolden, PresetFile) {
  ZimbleGroup* r = build();
  Knob* k = static_cast<Knob*>(r->findZimble("k1"));
  k->addPreset(true, false);
  k->renamePreset(0, "A&B");
  k->setPresetAttribute(0, "Mood", "<calm>");
  testenv::TempDir dir;
  PresetSerializer presets;
  ASSERT_TRUE(presets.savePresetsToFile(k, dir / "k.zprs"));
  expectGolden(readFile(dir / "k.zprs"), "knob_presets.zprs");
  delete r;
}

}  // namespace
}  // namespace korvane::filetest
