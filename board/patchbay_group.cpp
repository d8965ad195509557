// The board window's group entries: making a group of the selection, saving
// a group as a group file, editing group properties and exported parameters,
// entering a group and going to the parent.

#include <string>
#include <vector>

#include "board/board_dialogs.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/commands/group_commands.h"
#include "board/module_settings.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/dsp_adapter.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/parameter.h"

namespace korvane {

namespace {

// The selected bodies and cables in the Scene's order, from its index of the selection (no
// walk of the board).
std::vector<GLObject*> selectionOf(Scene* scene) {
  std::vector<GLObject*> out;
  if (scene == nullptr) return out;
  // Index entries are tested again: an object that is no longer selected, or whose parent is not
  // the scene itself, is left out.
  for (GLObject* object : scene->viewIndex().selected()) {
    if (!object->isSelected() || object->getParent() != scene) continue;
    if (dynamic_cast<Body*>(object) != nullptr || dynamic_cast<Cable*>(object) != nullptr) {
      out.push_back(object);
    }
  }
  return out;
}

bool isReadOnly(ZimbleGroup* group) {
  // Counts as read-only only when the parameter exists, its value can be read and that value is
  // true; a null group is not read-only.
  Parameter* readOnly = group ? group->getParameter(kParamReadOnly) : nullptr;
  bool on = false;
  return readOnly != nullptr && readOnly->getValue(on) && on;
}

// The group a sample-rate adapter runs inside, or null for other modules.
ZimbleGroup* multiplierInnerGroup(Zimble* module) {
  auto* adapter = dynamic_cast<DSPAdapter*>(module);
  return adapter != nullptr && adapter->usesSampleRateMultiplier() ? adapter->getInnerGroup()
                                                                   : nullptr;
}

}  // namespace

// An empty selection is passed on to the command as well. The position is the stored mouse
// position, which OnRightUp sets before it shows the menu.
void Patchbay::onGroupSelection() {
  if (group == nullptr) return;
  submitCommand(instance, new GroupSelectionCommand(group, selectionOf(scene), instance,
                                                    getMouseBoardPosition()));
}

void Patchbay::saveGroup(ZimbleGroup* target) { saveGroupAs(instance, target); }

// Selected bodies decide the target: the first selected module must be a group, and there is no
// fallback to the shown group when it is not. With no body selected, even if a cable is, the shown
// group is taken, unless it is the top one, which has no parent.
void Patchbay::onGroupProperties() {
  if (group == nullptr) return;
  ZimbleGroup* target = nullptr;
  if (scene != nullptr && scene->countSelectedBodies() > 0) {
    const std::vector<Zimble*> modules = selectedModules(scene);
    target = modules.empty() ? nullptr : dynamic_cast<ZimbleGroup*>(modules.front());
  } else if (group->getGroup() != nullptr) {
    target = group;
  }
  if (target == nullptr || isReadOnly(target)) return;
  submitCommand(instance, new EditGroupCommand(target, instance));
}

// Ignores the selection and, unlike onGroupProperties, also accepts the top group.
void Patchbay::onShownGroupProperties() {
  if (group == nullptr || isReadOnly(group)) return;
  submitCommand(instance, new EditGroupCommand(group, instance));
}

// Needs exactly one selected module: a group is entered itself, a sample-rate adapter through its
// inner group. A read-only group ends the call before the adapter case is tried.
void Patchbay::onExpand() {
  const std::vector<Zimble*> modules = selectedModules(scene);
  if (group == nullptr || modules.size() != 1) return;
  ZimbleGroup* target = dynamic_cast<ZimbleGroup*>(modules.front());
  if (target != nullptr && isReadOnly(target)) return;
  if (target == nullptr) target = multiplierInnerGroup(modules.front());
  if (target == nullptr) return;
  submitCommand(instance, new ChangeGroupCommand(group, target, instance));
}

// The top group has no parent, so there the entry does nothing. Going up uses the same command as
// entering a group, and so is undoable too.
void Patchbay::onParentGroup() {
  if (group == nullptr || group->getGroup() == nullptr) return;
  submitCommand(instance, new ChangeGroupCommand(group, group->getGroup(), instance));
}

void Patchbay::onGroupParameters() {
  if (group == nullptr) return;
  ZimbleGroup* target = nullptr;
  const std::vector<Zimble*> modules = selectedModules(scene);
  // Nothing selected means the shown group, if it has a parent; otherwise the first selected
  // module counts, as a group or as an adapter with an inner group.
  if (modules.empty()) {
    if (group->getGroup() != nullptr) target = group;
  } else {
    target = dynamic_cast<ZimbleGroup*>(modules.front());
    if (target == nullptr) target = multiplierInnerGroup(modules.front());
  }
  BoardDialogs* dialogs = boardDialogs();
  // Checked after both branches, so a read-only inner group of an adapter is refused too. The
  // dialog is called directly, with no command submitted here.
  if (target == nullptr || isReadOnly(target) || dialogs == nullptr) return;
  dialogs->editExportedParameters(GetParent(), target);
}

// Submits the command the menu entries use, but tests neither for null nor for read-only: from and
// to reach it as given.
void BoardEditor::changeGroup(ZimbleGroup* from, ZimbleGroup* to) {
  submitCommand(instance_, new ChangeGroupCommand(from, to, instance_));
}

}  // namespace korvane
