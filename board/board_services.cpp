/*
 * Keeps a board's undo history and passes questions about the board on to whichever board window
 * is attached. A BoardEditor installs itself on its instance when built, and the free lookup
 * functions find the Scene, history and shell through that installation, so a missing instance,
 * editor or window ends as null, zero or no action. Submit, Undo and Redo run between
 * beginHistoryStep and endHistoryStep, and the number of commands done, compared with the save
 * point, tells the instance whether the board stands as saved.
 */
#include "board/board_services.h"

#include <wx/cmdproc.h>

#include "board/body.h"
#include "board/scene.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/parameter_pool.h"

namespace korvane {

namespace {

BoardShell& idleShell() {
  static BoardShell shell;
  return shell;
}

}  // namespace

BoardHistory::BoardHistory(ZimbleInstance* instance)
    : wxCommandProcessor(-1), instance_(instance) {}

// The list's current node is null when there are no commands or all are undone, which counts as 0.
// With three commands and the last one undone, the current one has index 1 and the count is 2.
long BoardHistory::commandsDone() const {
  if (!m_currentCommand) return 0;
  return long(m_commands.IndexOf(m_currentCommand->GetData())) + 1;
}

bool BoardHistory::Submit(wxCommand* command, bool storeIt) {
  // Taken before the Submit, which moves the current command. With the save point at 5 and two
  // commands undone, this is 3; a new stored command drops the fourth and fifth, and 5 > 3 gives
  // up the save point. Otherwise the second new command would bring the count to 5 again and the
  // board would read as saved.
  const long before = commandsDone();
  if (instance_ != nullptr) instance_->beginHistoryStep();
  const bool ok = wxCommandProcessor::Submit(command, storeIt);
  // A kept command drops the commands after the current one (the history is unlimited, so
  // none before it goes).
  if (ok && storeIt && savePoint_ > before) savePoint_ = -1;
  // Called after a failure too, so that the begun step is ended, and after the save point is
  // settled, because atSavePoint reads it.
  if (instance_ != nullptr) instance_->endHistoryStep(ok && storeIt, atSavePoint());
  return ok;
}

bool BoardHistory::Undo() {
  if (instance_ != nullptr) instance_->beginHistoryStep();
  const bool ok = wxCommandProcessor::Undo();
  if (instance_ != nullptr) instance_->endHistoryStep(ok, atSavePoint());
  return ok;
}

bool BoardHistory::Redo() {
  if (instance_ != nullptr) instance_->beginHistoryStep();
  const bool ok = wxCommandProcessor::Redo();
  if (instance_ != nullptr) instance_->endHistoryStep(ok, atSavePoint());
  return ok;
}

void BoardHistory::ClearCommands() {
  // The commands go, not the changes they made: the board stands where it stands.
  const bool saved = atSavePoint();
  wxCommandProcessor::ClearCommands();
  // No count equals -1, so a changed board stays changed until the save point is set again.
  savePoint_ = saved ? 0 : -1;
  // The Edit menu's Undo and Redo no longer name the commands gone.
  if (GetEditMenu() != nullptr) SetMenuStrings();
}

BoardEditor::BoardEditor(ZimbleInstance* instance)
    : instance_(instance), history_(std::make_unique<BoardHistory>(instance)) {
  if (instance_ != nullptr) instance_->setBoardEditor(this);
}

BoardEditor::~BoardEditor() {
  // Commands may look at the board while they are deleted: clear the history first.
  if (history_) history_->ClearCommands();
  // Another editor may have been installed since; that one is left in place.
  if (instance_ != nullptr && instance_->getBoardEditor() == this) {
    instance_->setBoardEditor(nullptr);
  }
}

BoardShell* BoardEditor::getShell() { return shell_ != nullptr ? shell_ : &idleShell(); }

ZimbleGroup* BoardEditor::shownGroup() { return window_ ? window_->getGroup() : nullptr; }

std::string BoardEditor::previousGroupUID() {
  return window_ ? window_->getPreviousGroupUID() : std::string();
}

void BoardEditor::rebuildModuleLinks(Zimble* module) {
  if (window_ != nullptr) window_->rebuildAfterPortChange(module);
}

Scene* BoardEditor::getScene() { return window_ ? window_->getScene() : nullptr; }

void BoardEditor::refresh() {
  if (window_ != nullptr) window_->refresh();
}

int32_t BoardEditor::getPasteCount() { return window_ ? window_->getPasteCount() : 0; }

void BoardEditor::setPasteCount(int32_t count) {
  if (window_ != nullptr) window_->setPasteCount(count);
}

BoardEditor* boardEditorOf(ZimbleInstance* instance) {
  if (instance == nullptr) return nullptr;
  // The instance knows only the interface, so another implementation of it gives null here. The
  // lookups that need just the interface skip this cast.
  return dynamic_cast<BoardEditor*>(instance->getBoardEditor());
}

Scene* boardSceneOf(ZimbleInstance* instance) {
  InstanceBoardEditor* editor = instance ? instance->getBoardEditor() : nullptr;
  return editor ? editor->getScene() : nullptr;
}

wxCommandProcessor* undoHistoryOf(ZimbleInstance* instance) {
  InstanceBoardEditor* editor = instance ? instance->getBoardEditor() : nullptr;
  return editor ? editor->getCommandProcessor() : nullptr;
}

BoardShell* boardShellOf(ZimbleInstance* instance) {
  BoardEditor* editor = boardEditorOf(instance);
  return editor ? editor->getShell() : nullptr;
}

void refreshBoardOf(ZimbleInstance* instance) {
  InstanceBoardEditor* editor = instance ? instance->getBoardEditor() : nullptr;
  if (editor != nullptr) editor->refresh();
}

WindowRect boardPositionAt(Scene* scene, double x, double y) {
  WindowRect rect;
  rect.width = 0.0f;
  rect.height = 0.0f;
  if (scene == nullptr) return rect;
  double w = 0.0, h = 0.0;
  scene->getViewSize(w, h);
  const double zoom = scene->getZoom();
  const BoardPoint scroll = scene->getScroll();
  // In an 800 x 600 view at zoom 2 without scroll, pixel (500, 200) becomes (50, 50): board y
  // grows upwards, pixel y downwards. The zoom must not be 0.
  rect.x = float((x - w / 2.0) / zoom - scroll.x);
  rect.y = float((h / 2.0 - y) / zoom + scroll.y);
  return rect;
}

Scene* sceneShowing(ZimbleInstance* instance, ZimbleGroup* group) {
  Scene* scene = boardSceneOf(instance);
  return scene != nullptr && group != nullptr && scene->getGroup() == group ? scene : nullptr;
}

void takeBodiesOff(Scene* scene, Zimble* module) {
  if (scene == nullptr || module == nullptr) return;
  // Collected before the first deletion, because a dying Body takes itself out of the Scene's
  // index.
  std::vector<Body*> bodies;
  scene->bodiesOf(module, bodies);
  for (Body* body : bodies) {
    scene->removeChild(body);
    delete body;
  }
}

void registerWithParameterPool(Zimble* module) {
  if (module == nullptr) return;
  ParameterPool* pool = ParameterPool::instance();
  auto* group = dynamic_cast<ZimbleGroup*>(module);
  if (group == nullptr) {
    pool->addParameterSource(module);
    return;
  }
  const std::string name = group->getName();
  group->setName(group->getUID());
  group->setName(name);
  pool->addZimble(group, false, false);
}

bool submitCommand(ZimbleInstance* instance, wxCommand* command) {
  if (command == nullptr) return false;
  wxCommandProcessor* history = undoHistoryOf(instance);
  if (history == nullptr) {
    delete command;
    return false;
  }
  // The processor deletes a command whose first Do fails.
  return history->Submit(command, true);
}

}  // namespace korvane
