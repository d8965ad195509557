#pragma once
// A running board for the board command tests: the board files' test fixture
// (an initialised instance, a root group, a catalogue of test knobs, the real
// reader and writer) with the board editor installed on the instance and a
// board window made of a real Scene on the shown group, plus a recording main
// window.

#include <gtest/gtest.h>
#include <wx/cmdproc.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/board_services.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/scene.h"
#include "tests/files/board_files_test_support.h"

namespace korvane::boardtest {

using filetest::kKnobType;
using filetest::Knob;

// The main window as the board tests see it.
class RecordingShell : public BoardShell {
 public:
  void setStatusText(const std::string& text, int field) override {
    statusTexts.push_back({field, text});
  }
  void setStatusMessage(const std::string& text) override { statusMessages.push_back(text); }
  bool isGhostMode() override { return ghost; }
  bool hasEditMenu() override { return editMenu; }
  void enableEditItem(int id, bool enabled) override { items[id] = enabled; }
  void showMessage(const std::string& text) override { messages.push_back(text); }

  struct Status {
    int field;
    std::string text;
  };
  std::vector<Status> statusTexts;
  std::vector<std::string> statusMessages, messages;
  std::map<int, bool> items;
  bool ghost = false;
  bool editMenu = true;
};

// A board window without a window: a Scene on the shown group.
class SceneWindow : public BoardWindow {
 public:
  SceneWindow(ZimbleInstance* instance, ZimbleGroup* group)
      : scene(std::make_unique<Scene>(instance, group)), group(group) {
    scene->setViewSize(800, 600);
  }
  Scene* getScene() override { return scene.get(); }
  ZimbleGroup* getGroup() override { return group; }
  void refresh() override { ++refreshes; }
  int32_t getPasteCount() override { return pasteCount; }
  void setPasteCount(int32_t count) override { pasteCount = count; }

  std::unique_ptr<Scene> scene;
  ZimbleGroup* group;
  int refreshes = 0;
  int32_t pasteCount = 0;
};

class BoardCommandTest : public filetest::BoardFilesTest {
 protected:
  void SetUp() override {
    BoardFilesTest::SetUp();
    editor = std::make_unique<BoardEditor>(instance.get());
    editor->setShell(&shell);
    window = std::make_unique<SceneWindow>(instance.get(), root);
    editor->setWindow(window.get());
  }
  void TearDown() override {
    // The history's commands, then the scene, then the board.
    if (editor) editor->getCommandProcessor()->ClearCommands();
    if (editor) editor->setWindow(nullptr);
    window.reset();
    editor.reset();
    BoardFilesTest::TearDown();
  }

  wxCommandProcessor& history() { return *editor->getCommandProcessor(); }
  Scene& scene() { return *window->scene; }
  size_t entries() { return history().GetCommands().GetCount(); }

  // A knob on the board with its body on the Scene.
  Knob& shownKnob(const std::string& name, float x = 0.0f, float y = 0.0f) {
    Knob& k = knob(*root, name);
    k.setViewRect(0, WindowRect{x, y, 0.0f, 0.0f});
    createBodies(&scene(), &k, 100.0, 20.0, BoardPoint{x, y});
    return k;
  }

  // The bodies of the modules on the Scene, module by module.
  std::vector<GLObject*> bodiesOfModules(std::initializer_list<Zimble*> modules) {
    std::vector<GLObject*> out;
    for (Zimble* m : modules) {
      std::vector<Body*> bodies;
      scene().bodiesOf(m, bodies);
      out.insert(out.end(), bodies.begin(), bodies.end());
    }
    return out;
  }
  size_t cablesOnScene() {
    size_t n = 0;
    for (GLObject* child : scene().getChildren()) n += dynamic_cast<Cable*>(child) != nullptr;
    return n;
  }
  size_t bodiesOnScene() {
    size_t n = 0;
    for (GLObject* child : scene().getChildren()) n += dynamic_cast<Body*>(child) != nullptr;
    return n;
  }

  RecordingShell shell;
  std::unique_ptr<BoardEditor> editor;
  std::unique_ptr<SceneWindow> window;
};

// The cable from output `out` of `from` to input `in` of `to`.
inline ZimbleLink linkOf(Zimble& from, uint32_t out, Zimble& to, uint32_t in) {
  return ZimbleLink(from.getUID(), out, to.getUID(), in);
}

}  // namespace korvane::boardtest
