// MIDI learn and "Exported group parameters" as the program installs them, opened from a real
// main window's board under the private X server: a controller source on the board learned for
// a module's parameter (Escape disarming it, a control moved later linking and confirming), and
// Ctrl+0 on a selected group exporting a parameter of its inner module with the Add button and
// Return.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board/board_dialogs.h"
#include "board/module_settings.h"
#include "board/body.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "dialogs/learn_dialogs.h"
#include "dialogs/virtual_parameters_dialog.h"
#include "board_dialog_window_fixture.h"
#include "modal_dialog_watch.h"
#include "model/midi_parameter_source.h"
#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"
#include "tests/model/zimble_test_support.h"
#include "widgets/contained_gui.h"

namespace korvane {
namespace {

using testing::TestModule;

// A module with one user parameter "Level".
class LevelModule : public TestModule {
 public:
  LevelModule() : TestModule(Ports{1, 1}) {
    level = insertParameter(new Parameter(this, 0, "Level", 0.0, 1, true, "", 2, 0.0, 1.0, 0.01,
                                          kScalingLinear, ""));
  }
  Parameter* level;
};

// A controller source on the board, as the MIDI input module is one; `play` is its processing.
class BoardCCSource : public MIDICCSource {
 public:
  BoardCCSource() {
    setTypeName("CC Source");
    setPortCounts(PortKind::MIDI, 1, 1);
    rebuildCCParameters(0);
  }
  void process() override {}
  void play(int controller, int value) {
    ccToParameters({MIDIEvent::make(0xB0, uint8_t(controller), uint8_t(value), 0)});
  }
};

std::vector<std::string> boardLearnMessages;
void recordBoardLearnMessage(wxWindow*, const std::string& text, EditorMessageKind, int) {
  boardLearnMessages.push_back(text);
}

class ParameterDialogsWindowTest : public apptest::BoardDialogWindowFixture {
 protected:
  void SetUp() override {
    apptest::BoardDialogWindowFixture::SetUp();
    if (IsSkipped()) return;
    testing::useTemporarySettings();
    boardLearnMessages.clear();
    setEditorMessageProvider(&recordBoardLearnMessage);
  }
  void TearDown() override {
    apptest::BoardDialogWindowFixture::TearDown();
    setEditorMessageProvider(nullptr);
  }
  template <class M>
  M* place(ZimbleGroup* into, float x0, float y0, const std::string& name) {
    auto* m = new M();
    EXPECT_TRUE(m->init(instance.get(), instance->getDSPInfo()));
    m->setName(name);
    m->setViewRect(0, WindowRect(x0, y0, 0, 0));
    into->addZimble(m);
    return m;
  }
};

TEST_F(ParameterDialogsWindowTest, ControlFromMIDILearnsFromTheBoardsSourceAfterEscapeDisarmed) {
  auto* source = place<BoardCCSource>(group.get(), 300, 100, "Keys In");
  auto* target = place<LevelModule>(group.get(), 100, 100, "Lamp");
  Patchbay* board = openBoard();
  ASSERT_TRUE(boardDialogOffered(BoardDialogKind::Learn));
  std::vector<Parameter*> exposed;
  target->collectExposedParameters(exposed, false);
  const auto at = std::find(exposed.begin(), exposed.end(), target->level);
  ASSERT_NE(at, exposed.end());
  const int entry = kControlFromMIDIFirstId + int(at - exposed.begin());
  // Only the target selected, as a click on it leaves the selection.
  Scene* scene = board->getScene();
  scene->unselectAll();
  std::vector<Body*> bodies;
  scene->bodiesOf(target, bodies);
  ASSERT_FALSE(bodies.empty());
  bodies.front()->setSelected(true);

  // Escape ends the first run: the source is disarmed and a control moved then is not learned.
  bool escaped = false;
  {
    apptest::ModalDialogWatch<LearnDialog> watch([&](LearnDialog& d) {
      if (!escaped && source->isWaitingForLearn()) {
        escaped = true;
        EXPECT_EQ(d.GetTitle(), "Learning parameter...");
        keysInto("Learning parameter...", "Escape");
      }
    });
    board->onControlFromMIDI(entry);
    EXPECT_TRUE(watch.seen);
  }
  EXPECT_TRUE(escaped);
  EXPECT_FALSE(source->isLearning());
  source->play(40, 64);
  EXPECT_FALSE(source->isLearning());

  // The second run learns controller 41 once the dialog armed the source.
  {
    apptest::ModalDialogWatch<LearnDialog> watch([&](LearnDialog&) {
      if (source->isWaitingForLearn()) source->play(41, 64);
    });
    board->onControlFromMIDI(entry);
  }
  Parameter* controller = source->getParameter(41);
  std::vector<ParameterLink> links;
  ParameterPool::instance()->getLinksOfParameter(controller, links);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].follower, target->level);
  ASSERT_EQ(boardLearnMessages.size(), 1u);
  EXPECT_EQ(boardLearnMessages[0],
            "MIDI Learn\nParameter Level controlled by " + controller->getName());
  ParameterPool::instance()->unlink(controller, target->level, nullptr);
}

TEST_F(ParameterDialogsWindowTest, CtrlZeroOnAGroupExportsTheParameterAddedInTheDialog) {
  ZimbleGroup* inner = addGroup("Strip", 100, 100);
  ASSERT_NE(inner, nullptr);
  auto* lamp = place<LevelModule>(inner, 50, 50, "Lamp");
  Patchbay* board = openBoard();
  ASSERT_TRUE(boardDialogOffered(BoardDialogKind::ExportedParameters));
  board->selectAll();

  int stage = 0;
  apptest::ModalDialogWatch<VirtualParametersDialog> watch([&](VirtualParametersDialog& d) {
    if (stage != 0) return;
    stage = 1;
    // The inner module's "Level" selected in the tree, then the Add button and Return.
    wxTreeItemIdValue c1, c2;
    const wxTreeItemId module = d.tree()->GetFirstChild(d.tree()->GetRootItem(), c1);
    for (wxTreeItemId p = d.tree()->GetFirstChild(module, c2); p.IsOk();
         p = d.tree()->GetNextChild(module, c2))
      if (d.tree()->GetItemText(p) == "Level") d.tree()->SelectItem(p);
    // The click first, then Return into the dialog.
    const wxWindow* add = d.FindWindow(VirtualParametersDialog::kAddId);
    const wxPoint at =
        add->GetScreenPosition() + wxPoint(add->GetSize().x / 2, add->GetSize().y / 2);
    apptest::shell("(sleep 0.2; xdotool mousemove --sync " + std::to_string(at.x) + " " +
                   std::to_string(at.y) + " click 1; sleep 0.3; xdotool key Return) "
                   ">/dev/null 2>&1 &");
  });
  keys("ctrl+0");
  ASSERT_TRUE(x->pumpUntil([&] { return inner->getExport(0) != nullptr; }, 8000));
  ASSERT_TRUE(watch.seen);
  VirtualParameter* made = inner->getExport(0);
  EXPECT_EQ(made->getTarget(), lamp->level);
  EXPECT_EQ(made->getName(), "Lamp");  // the module's only parameter is named after it
  EXPECT_TRUE(ParameterPool::instance()->isRegistered(made));
  EXPECT_NE(instance->modifiedFlag.load(), 0);
}

}  // namespace
}  // namespace korvane
