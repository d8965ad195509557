// Tools > Reset all window sizes on a real main window with the example board opened from its
// file and module editors under the private X server: the editors open at that moment come back
// at their own size, an editor the user closed with its close box stays closed (its saved size
// reset too), one never opened stays unopened.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_manager.h"
#include "editors/editor_setup.h"
#include "engine/zimble_document.h"
#include "main_window_fixture.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "model/zimble_editor.h"
#include "engine/board_io.h"
#include "engine/zimble_group.h"
#include "files/adapter_factory.h"
#include "files/board_io_binding.h"
#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_mixers.h"
#include "modules/control/bind_control.h"
#include "tests/support/source_path.h"
#include "tests/support/x_window_close.h"

namespace apptest {
namespace {

using korvane::Zimble;

class ResetWindowSizesTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (shell("command -v xdotool >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    static const int bound =
        korvane::bindGeneratorKinds() + korvane::bindMixerKinds() + korvane::bindControlKinds();
    (void)bound;
    korvane::installModuleEditors();
    previousSerializer = korvane::setBoardSerializer(korvane::installBoardFileSerializer());
  }
  void TearDown() override {
    if (x && board != nullptr) {
      std::vector<Zimble*> closed;
      board->closeAllEditors(closed);
    }
    MainWindowFixture::TearDown();
    if (!x) return;
    korvane::clearModuleEditors();
    korvane::setBoardSerializer(previousSerializer);
    // The serializer installed the real adapter factory: later tests expect none.
    korvane::setAdapterFactory(nullptr);
  }
  // The main window with the example board of the source tree, opened as File > Open does.
  void openExampleBoard() {
    open();
    std::string source = testenv::sourceFile(__FILE__);
    source = source.substr(0, source.rfind("/tests/app/"));
    window->openFile(source + "/share/layouts/example.zimble");
    board = instance->getDocument()->getMainGroup();
    ASSERT_NE(board, nullptr);
    for (const auto& [uid, module] : board->getChildren()) modules.push_back(module);
    ASSERT_GE(modules.size(), 3u);
  }
  static wxWindow* editorWindow(Zimble* module) {
    return dynamic_cast<wxWindow*>(module->getEditorFrame());
  }
  static bool editorShown(Zimble* module) {
    wxWindow* w = editorWindow(module);
    return w != nullptr && w->IsShown();
  }
  // The editor's window made larger than its own size, as the user drags its edge.
  void enlarge(Zimble* module, const wxSize& to) {
    const std::string id = testenv::windowIdTitled("^" + module->getName() + "$");
    ASSERT_FALSE(id.empty()) << module->getName();
    ASSERT_EQ(shell("xdotool windowsize --sync " + id + " " + std::to_string(to.x) + " " +
                    std::to_string(to.y)),
              0);
    ASSERT_TRUE(x->pumpUntil([&] { return editorWindow(module)->GetSize() == to; }, 3000));
  }

  korvane::BoardSerializer* previousSerializer = nullptr;
  korvane::ZimbleGroup* board = nullptr;
  std::vector<Zimble*> modules;
};

TEST_F(ResetWindowSizesTest, OpenEditorsComeBackAtTheirOwnSizeAndClosedOnesStayClosed) {
  ASSERT_NO_FATAL_FAILURE(openExampleBoard());
  Zimble* shown = modules[0];
  Zimble* closed = modules[1];
  Zimble* never = modules[2];
  shown->openGUI(nullptr);
  closed->openGUI(nullptr);
  ASSERT_TRUE(x->pumpUntil([&] { return editorShown(shown) && editorShown(closed); }, 3000));
  const wxSize own = editorWindow(shown)->GetSize();
  const wxSize closedOwn = editorWindow(closed)->GetSize();
  ASSERT_NO_FATAL_FAILURE(enlarge(shown, wxSize(own.x + 150, own.y + 120)));
  ASSERT_NO_FATAL_FAILURE(enlarge(closed, wxSize(closedOwn.x + 150, closedOwn.y + 120)));
  // The close box of one editor.
  ASSERT_TRUE(testenv::closeWindowTitled(closed->getName()));
  ASSERT_TRUE(x->pumpUntil([&] { return !editorShown(closed); }, 3000));
  instance->modifiedFlag.store(0);

  wxCommandEvent reset(wxEVT_MENU, korvane::kCmdResetWindowSizes);
  window->GetEventHandler()->ProcessEvent(reset);

  ASSERT_TRUE(x->pumpUntil([&] { return editorShown(shown); }, 3000))
      << "the open editor came back";
  EXPECT_EQ(editorWindow(shown)->GetSize(), own) << "at its own size";
  EXPECT_FALSE(editorShown(closed)) << "the closed editor was opened again";
  bool openUI = true;
  ASSERT_NE(closed->getParameter(korvane::kParamOpenUI), nullptr);
  closed->getParameter(korvane::kParamOpenUI)->getValue(openUI);
  EXPECT_FALSE(openUI);
  EXPECT_EQ(closed->getGUIRect().width, 0.0f) << "its saved size is reset";
  EXPECT_EQ(closed->getGUIRect().height, 0.0f);
  EXPECT_EQ(editorWindow(never), nullptr);
  EXPECT_EQ(instance->modifiedFlag.load(), 1);

  // Opened again later, the closed one comes at its own size too.
  closed->openGUI(nullptr);
  ASSERT_TRUE(x->pumpUntil([&] { return editorShown(closed); }, 3000));
  EXPECT_EQ(editorWindow(closed)->GetSize(), closedOwn);
}

}  // namespace
}  // namespace apptest

