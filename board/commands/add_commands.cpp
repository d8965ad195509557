/*
 * Brings modules onto the board and takes them off again, keeping three places in step: the group
 * that holds a module, the ParameterPool, and the Scene with its bodies and cables. Target groups
 * are remembered by UID and looked up again on each Do and Undo. The model is changed whether or
 * not the board shows the target group. Undoing an added module writes it to text and deletes it,
 * while undoing an inserted layout moves the same module objects back to the group they came from.
 */
#include "board/commands/add_commands.h"

#include <sstream>

#include "board/board_services.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/commands/link_commands.h"
#include "board/scene.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/xml_serializer.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "model/zimble.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// Registers a module's parameters in the pool: a group with its members.
void registerNewParameters(Zimble* module) {
  ParameterPool* pool = ParameterPool::instance();
  if (auto* group = dynamic_cast<ZimbleGroup*>(module)) {
    pool->addZimble(group, false, true);
  } else {
    pool->addParameterSource(module);
  }
}

// Takes every Body of the module off the Scene and deletes it.
void removeBodiesOf(Scene* scene, Zimble* module) {
  if (scene == nullptr) return;
  // The bodies are gathered before the first one is removed, so the Scene's children do not change
  // while they are being searched.
  std::vector<Body*> bodies;
  scene->bodiesOf(module, bodies);
  for (Body* body : bodies) {
    scene->removeChild(body);
    delete body;
  }
}

// The Body of a module at its view rectangle 0, sized as the board window makes them.
Body* bodyAtStoredPlace(Scene* scene, Zimble* module) {
  // Without a Scene there is no Body and the result is null, so a caller that uses the Body has to
  // test it.
  if (scene == nullptr) return nullptr;
  const WindowRect rect = module->getViewRect(0);
  return createBodies(scene, module, 100.0, 20.0 * scene->getPixelScale(),
                      BoardPoint{double(rect.x), double(rect.y)});
}

}  // namespace

// ---- Add zimble -----------------------------------------------------------------------------

AddZimbleCommand::AddZimbleCommand(ZimbleGroup* group, Zimble* module, ZimbleInstance* instance)
    : CommandBase("Add zimble", instance),
      groupUID(group ? group->getUID() : std::string()),
      moduleUID(module ? module->getUID() : std::string()),
      module(module) {}

AddZimbleCommand::~AddZimbleCommand() {
  // Until a Do put it on the board the module is the command's alone.
  if (!everDone) delete module;
}

// Does nothing when the board shows another group or there is no Scene; the module is in its group
// all the same.
void AddZimbleCommand::placeBody(Zimble* target) {
  Scene* scene = boardSceneOf(instance);
  if (scene != nullptr && scene->getGroup() == findGroup(groupUID)) {
    bodyAtStoredPlace(scene, target);
  }
}

// The first successful run puts the given object on the board, and later runs rebuild it from
// savedSelection. A run that fails before addZimble leaves everDone false, so the command still
// owns the module and another Do starts on this path again.
bool AddZimbleCommand::Do() {
  CommandBase::Do();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;

  if (!everDone) {
    if (module == nullptr) return false;
    if (!initialised) {
      repaint();
      auto* moduleGroup = dynamic_cast<ZimbleGroup*>(module);
      DSPInfo* target = group->getDSPInfo();
      // The settings are compared before init, because init is handed the target's DSPInfo and the
      // comparison needs the loaded group's own values.
      const bool differs = moduleGroup != nullptr && moduleGroup->getDSPInfo() != nullptr &&
                           target != nullptr &&
                           !sameEngineSettings(*moduleGroup->getDSPInfo(), *target);
      initialised = module->init(instance, target);
      if (differs && initialised) moduleGroup->resetDSPInfo(target);
      loadDefaultPresets(module);
      if (!initialised) return false;
    }
    auto* moduleGroup = dynamic_cast<ZimbleGroup*>(module);
    if (moduleGroup != nullptr) moduleGroup->setGroup(group);
    // A new module never takes the name of one beside it (two kinds may share a display name).
    module->setName(group->freeMemberName(module->getName(), module));
    // The group holds the module from here on. everDone must be set along with this call, or the
    // destructor would delete a module that the group still uses.
    group->addZimble(module);
    everDone = true;
    module->acquire();
    if (moduleGroup != nullptr) {
      // Renaming re-keys the parameter links inside a loaded group.
      const std::string name = moduleGroup->getName();
      if (name.empty()) {
        logError(
            "parameterlinks in loaded group fix : name is empty, we are in Logic on Silicon, "
            "right?");
      } else {
        // Going through the UID and back makes the second call a real change of name, and the
        // group still ends with the name it had.
        moduleGroup->setName(moduleGroup->getUID());
        moduleGroup->setName(name);
      }
    }
    registerNewParameters(module);
    initialised = true;
    placeBody(module);
    repaint();
    if (isPlaying()) module->start();
    // From here on the module is named by its UID only: other commands of the history delete
    // it and bring it back as another object.
    moduleUID = module->getUID();
    // The UID was read again just before this, so Undo searches for the one the module has at the
    // end of Do.
    module = nullptr;
    return true;
  }

  // Redo after Undo: the module comes back from its selection text, under its UID.
  if (savedSelection.empty()) return false;
  XMLSerializer reader;
  std::vector<Zimble*> editors;
  Zimble* made = nullptr;
  // loadSelection is given the group and puts the module into it, so no addZimble follows. The new
  // object comes back through made.
  reader.loadSelection(savedSelection, group, instance, &editors, false, &made, true);
  if (made == nullptr) return false;
  made->setName(group->freeMemberName(made->getName(), made));
  moduleUID = made->getUID();
  instance->openModuleUIs(editors);
  Scene* scene = boardSceneOf(instance);
  if (scene != nullptr && scene->getGroup() == group) {
    // The Body goes first because a Cable looks for its two ends on the Scene when it is
    // constructed, and without the Body one of them would not be found.
    bodyAtStoredPlace(scene, made);
    std::vector<ZimbleLink> links;
    group->getLinksOf(moduleUID, links);
    for (const ZimbleLink& link : links) addCableFor(instance, group, link);
  }
  repaint();
  return true;
}

// Works from the outside in: text, cables, group, bodies, parameters, and the object last. The
// text has to be written while the module is still a member of its group.
bool AddZimbleCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* group = findGroup(groupUID);
  Zimble* module = group != nullptr ? group->findZimble(moduleUID) : nullptr;
  if (module == nullptr) return false;

  // The module's text for Redo, kept in memory.
  {
    std::ostringstream text;
    XMLSerializer writer;
    writer.setWholeBoard(false);
    if (writer.saveSingleSelection(module, text) && !text.str().empty()) {
      savedSelection = text.str();
    }
  }
  // The links are copied out while the group still has the module, since the cables to remove are
  // found through them.
  std::vector<ZimbleLink> links;
  group->getLinksOf(moduleUID, links);
  for (const ZimbleLink& link : links) removeCableFor(instance, link);

  // removeZimble hands the module back instead of deleting it, so the steps below can still use
  // it, and this method has to delete it at the end.
  Zimble* taken = group->removeZimble(moduleUID, true, false, false);
  if (taken == nullptr) return false;
  taken->release();
  // The open UI parameter is switched off and the update fired while the module still exists, so
  // whatever reacts to it can still reach the module.
  if (Parameter* openUI = taken->getParameter(kParamOpenUI)) {
    taken->setParameterBool(openUI, false);
    taken->fireParameterUpdate(openUI, true);
  }
  removeBodiesOf(boardSceneOf(instance), taken);
  ParameterPool* pool = ParameterPool::instance();
  pool->removeZimble(taken, false);
  std::vector<ParameterLink> parameterLinks;
  taken->getLinks(parameterLinks);
  for (const ParameterLink& link : parameterLinks) pool->unlink(link.start, link.follower, nullptr);
  repaint();
  delete taken;
  return undone();
}

// ---- Insert Layout --------------------------------------------------------------------------

MergeGroupCommand::MergeGroupCommand(ZimbleGroup* source, ZimbleInstance* instance)
    : CommandBase("Insert Layout", instance), source(source) {
  // The target is the group shown when the command is made. Later runs go to that group even if
  // the board shows another one by then.
  InstanceBoardEditor* editor = instance ? instance->getBoardEditor() : nullptr;
  ZimbleGroup* target = editor ? editor->getGroup() : nullptr;
  if (target != nullptr) targetUID = target->getUID();
}

MergeGroupCommand::~MergeGroupCommand() { delete source; }

bool MergeGroupCommand::Do() {
  CommandBase::Do();
  if (source == nullptr) return false;
  // Links and UIDs are copied before any module leaves the source, because the loop below empties
  // the group they are read from.
  std::vector<ZimbleLink> sourceLinks = source->getLinks();
  std::vector<std::string> uids;
  source->getZimbleUIDs(uids);
  ZimbleGroup* target = findGroup(targetUID);
  if (target == nullptr) return false;
  moduleUIDs = uids;
  links = sourceLinks;

  Scene* scene = boardSceneOf(instance);
  const bool shown = scene != nullptr && scene->getGroup() == target;
  for (const std::string& uid : moduleUIDs) {
    Zimble* module = source->removeZimble(uid, true, false, false);
    if (module == nullptr) continue;
    if (auto* moduleGroup = dynamic_cast<ZimbleGroup*>(module)) moduleGroup->setGroup(target);
    target->addZimble(module);
    registerNewParameters(module);
    if (shown) {
      if (Body* body = bodyAtStoredPlace(scene, module)) body->setSelected(true);
    }
  }
  for (const ZimbleLink& link : links) {
    // linkZimbles is called before shown is tested, so the link is made even when the board shows
    // another group. Only the Cable depends on shown.
    if (!target->linkZimbles(link, true) || !shown) continue;
    if (Cable* cable = addCableFor(instance, target, link)) cable->setSelected(true);
  }
  repaint();
  return true;
}

bool MergeGroupCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* target = findGroup(targetUID);
  if (target == nullptr || source == nullptr) return false;
  for (const ZimbleLink& link : links) {
    target->unlinkZimbles(link, true);
    removeCableFor(instance, link);
  }
  Scene* scene = boardSceneOf(instance);
  ParameterPool* pool = ParameterPool::instance();
  for (const std::string& uid : moduleUIDs) {
    Zimble* module = target->findZimble(uid);
    if (module == nullptr) continue;
    // The GUI is hidden and the parameters leave the pool while the module is still a member of
    // the target.
    module->hideGUI();
    pool->removeZimble(module, false);
    module = target->removeZimble(uid, true, false, false);
    if (module == nullptr) continue;
    removeBodiesOf(scene, module);
    source->addZimble(module);
    if (auto* moduleGroup = dynamic_cast<ZimbleGroup*>(module)) moduleGroup->setGroup(source);
  }
  // Links are restored once all modules are back, since a link needs both its ends. The next Do
  // reads its lists from the source again, so the source has to be complete here.
  for (const ZimbleLink& link : links) source->linkZimbles(link, true);
  repaint();
  return undone();
}

}  // namespace korvane
