#pragma once
// A document over the real board reader and writer in an initialised instance, with a board of
// two knobs whose values differ from their defaults, a writer that fails on demand and a
// recording shell environment.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/board_io.h"
#include "engine/zimble_document.h"
#include "engine/zimble_instance.h"
#include "files/board_io_binding.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/files/board_files_test_support.h"

namespace korvane::filetest {

namespace fs = std::filesystem;

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The real writer, made to fail after writing part of the file (a write error in the middle).
class FailingWriter : public XMLBoardSerializer {
 public:
  bool saveBoard(ZimbleGroup* group, const std::string& path, ZimbleContext* context,
                 bool withMediaPool, std::string& error) override {
    ++saves;
    if (!fail) return XMLBoardSerializer::saveBoard(group, path, context, withMediaPool, error);
    writeAll(path, "<?xml version=\"1.0\"?>\r\n<Zimble");
    error = "disk full";
    return false;
  }
  bool fail = true;
  int saves = 0;
};

class RecordingEnvironment : public DocumentEnvironment {
 public:
  bool getIniOverrideText(const std::string& key, std::string& out) override {
    if (key != iniDefaultLayout || override.empty()) return false;
    out = override;
    return true;
  }
  std::string applicationFolder(int index) override { return index == 0 ? folder : ""; }
  bool isReWireDevice() override { return rewire; }
  void unloadMediaPool() override { ++unloads; }
  bool getMainWindowRect(WindowRect& out) override {
    out = rect;
    return hasRect;
  }
  WindowRect rect;
  bool hasRect = false;
  std::string override, folder;
  bool rewire = false;
  int unloads = 0;
};

class DocumentTest : public BoardFilesTest {
 protected:
  void SetUp() override {
    BoardFilesTest::SetUp();
    previous = setBoardSerializer(installBoardFileSerializer());
    doc = instance->getDocument();
    ASSERT_NE(doc, nullptr);
    doc->setEnvironment(&env);
    // An empty board owned by the document.
    EXPECT_FALSE(doc->open(dir / "none.zimble", nullptr));
    ASSERT_NE(doc->getMainGroup(), nullptr);
  }
  void TearDown() override {
    setBoardSerializer(previous);
    // installBoardFileSerializer installed the real adapter factory: later tests expect none.
    setAdapterFactory(nullptr);
    writeRegistryInt(settingsRoot, DSP_useOldResetDSP, 0);
    writeRegistryInt(settingsRoot, Application_clearMediapoolOnFileLoading, 0);
    BoardFilesTest::TearDown();
  }

  ZimbleGroup& board() { return *doc->getMainGroup(); }

  // Two knobs with values other than their defaults.
  void fillBoard() {
    Knob& a = knob(board(), "Alpha");
    a.level->setValue(7.25);
    a.label->setValue(std::string("x<y>"));
    Knob& b = knob(board(), "Beta");
    b.steps->setValue(int32_t(11));
    b.on->setValue(false);
  }

  Knob* findByName(const std::string& name) {
    for (auto& [uid, module] : board().getChildren()) {
      if (module->getName() == name) return dynamic_cast<Knob*>(module);
    }
    return nullptr;
  }

  void expectFilledBoard() {
    ASSERT_EQ(board().getChildren().size(), 2u);
    Knob* a = findByName("Alpha");
    Knob* b = findByName("Beta");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    double level = 0;
    a->level->getValue(level);
    EXPECT_DOUBLE_EQ(level, 7.25);
    std::string label;
    a->label->getValue(label);
    EXPECT_EQ(label, "x<y>");
    int32_t steps = 0;
    b->steps->getValue(steps);
    EXPECT_EQ(steps, 11);
    bool on = true;
    b->on->getValue(on);
    EXPECT_FALSE(on);
  }

  testenv::TempDir dir;
  RecordingEnvironment env;
  BoardSerializer* previous = nullptr;
  ZimbleDocument* doc = nullptr;
};

}  // namespace korvane::filetest
