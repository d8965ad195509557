/*
 * Takes modules and cables off the board and brings them back from a selection document held as
 * text. Cut and delete capture that text when the command is built, remove the objects in Do and
 * load the text in Undo; paste loads in Do and writes a second document in Undo for its redo. Both
 * remove through takeOffBoard and load through loadSelectionNoting, which reports what the group
 * gained. Reloaded modules are new objects, so the commands store UIDs and look up the group and
 * its modules again at each step.
 */
#include "board/commands/cut_paste_commands.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "board/board_services.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/clipboard_text.h"
#include "board/commands/link_commands.h"
#include "board/scene.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/xml_serializer.h"
#include "model/parameter_pool.h"
#include "model/zimble.h"

namespace korvane {

namespace {

// Starting size of the bodies the commands make; the body lays itself out.
constexpr double kBodyWidth = 30.0;
constexpr double kBodyHeight = 20.0;

}  // namespace

// ---- shared board procedures ----------------------------------------------------------------

LinksOnce::LinksOnce(std::vector<ZimbleLink>& list) : list_(list) {
  // Links already in the list count as seen, so add refuses repeats of those too.
  for (const ZimbleLink& link : list_) keys_.insert(ZimbleGroup::linkKey(link));
}

void LinksOnce::add(const ZimbleLink& link) {
  if (keys_.insert(ZimbleGroup::linkKey(link)).second) list_.push_back(link);
}

// Builds the lists first and the text last, because the document is written from the finished
// module and link lists. With a null group the bodies still give their modules, but only selected
// cables give links.
SelectionCapture captureSelection(ZimbleGroup* group, const std::vector<GLObject*>& selection,
                                  bool moduleLinks) {
  SelectionCapture capture;
  std::vector<Zimble*> modules;  // the bodies' modules, each once
  std::unordered_set<Zimble*> taken;
  LinksOnce links(capture.links);
  for (GLObject* object : selection) {
    if (auto* body = dynamic_cast<Body*>(object)) {
      Zimble* module = body->getModule();
      // A module with two selected bodies is captured at the first one; the second insert fails
      // and the body is skipped.
      if (module == nullptr || !taken.insert(module).second) continue;
      modules.push_back(module);
      capture.moduleUIDs.push_back(module->getUID());
      if (moduleLinks && group != nullptr) {
        std::vector<ZimbleLink> own;
        group->getLinksOf(module->getUID(), own);
        for (const ZimbleLink& link : own) links.add(link);
      }
    } else if (auto* cable = dynamic_cast<Cable*>(object)) {
      // The link may be in the list already through a captured module at one of its ends;
      // LinksOnce then drops it.
      links.add(ZimbleLink(cable->getLink()));
    }
  }
  capture.text = selectionDocument(modules, capture.links);
  return capture;
}

std::string selectionDocument(const std::vector<Zimble*>& modules,
                              const std::vector<ZimbleLink>& links) {
  // In memory: no temporary file another user could read or replace, and no byte lost.
  std::string text;
  XMLSerializer writer;
  writer.setWholeBoard(false);
  writer.saveSelection(modules, links, text);
  return text;
}

// Passes no links, so takeOffBoard looks up no cables and takes only the module's bodies from the
// Scene.
bool takeModuleOffBoard(ZimbleInstance* instance, ZimbleGroup* group, const std::string& uid,
                        ReleaseOrder order) {
  if (group == nullptr || group->findZimble(uid) == nullptr) return false;
  takeOffBoard(instance, group, {}, {uid}, order);
  return true;
}

// Works from the outside in: links first, then cables and bodies, then the modules. The bodies
// refer to their module, so they are deleted while it still exists. Without a Scene the engine
// side is still done in full, and UIDs the group does not know are skipped.
void takeOffBoard(ZimbleInstance* instance, ZimbleGroup* group,
                  const std::vector<ZimbleLink>& links, const std::vector<std::string>& uids,
                  ReleaseOrder order) {
  if (group == nullptr) return;
  Scene* scene = boardSceneOf(instance);
  std::vector<GLObject*> leaving;
  for (const ZimbleLink& link : links) {
    group->unlinkZimbles(link, true);
    if (scene == nullptr) continue;
    if (Cable* cable = scene->findCable(link)) leaving.push_back(cable);
  }
  std::vector<Zimble*> modules;
  for (const std::string& uid : uids) {
    Zimble* module = group->findZimble(uid);
    if (module == nullptr) continue;
    modules.push_back(module);
    if (scene == nullptr) continue;
    std::vector<Body*> bodies;
    scene->bodiesOf(module, bodies);
    leaving.insert(leaving.end(), bodies.begin(), bodies.end());
  }
  if (scene != nullptr) {
    // removeChildren hands back the objects it detached, and deleting them falls to this function.
    for (GLObject* object : scene->removeChildren(leaving)) delete object;
  }
  // The modules leave the group together: one pass over its processing list for all.
  std::vector<std::string> leavingUIDs;
  leavingUIDs.reserve(modules.size());
  for (Zimble* module : modules) {
    // The UID is copied here because removeZimbles works by UID, while the pointers in modules
    // serve only this loop.
    if (order == ReleaseOrder::BeforeRemoval) module->release();
    leavingUIDs.push_back(module->getUID());
  }
  std::vector<Zimble*> taken;
  // From here on only taken counts: the modules that the group handed back are released, if that
  // is still due, and deleted.
  group->removeZimbles(leavingUIDs, true, true, false, taken);
  for (Zimble* module : taken) {
    if (order == ReleaseOrder::AfterRemoval) module->release();
  }
  // The parameter windows let go of all of them at once.
  ParameterPool::RemovalBatch batch;
  for (Zimble* module : taken) delete module;
}

// Loads between openJournal and closeJournal, so the group itself records what is added. A null
// group gives false with loaded emptied, and earlier contents of loaded never survive the call.
bool loadSelectionNoting(XMLSerializer& reader, const std::string& text, ZimbleGroup* group,
                         ZimbleInstance* instance, std::vector<Zimble*>* editors,
                         LoadedSelection& loaded) {
  loaded = LoadedSelection();
  if (group == nullptr) return false;
  // Closed also when the reader throws: the group's members then still take their places.
  struct Journal {
    ZimbleGroup* group;
    LoadedSelection& loaded;
    // Runs after the reader's result has been computed, so loaded is filled only when the function
    // returns; nothing inside it can read the new UIDs or links.
    ~Journal() { group->closeJournal(loaded.uids, loaded.links); }
  } journal{group, loaded};
  group->openJournal();
  return reader.loadSelection(text, group, instance, editors, false, nullptr, false);
}

// A group is tested for first, since it is a Zimble too and would otherwise be registered as a
// single parameter source.
void registerModuleParameters(Zimble* module) {
  ParameterPool* pool = ParameterPool::instance();
  if (auto* group = dynamic_cast<ZimbleGroup*>(module)) {
    pool->addZimble(group, true, false);
  } else {
    pool->addParameterSource(module);
  }
}

// Returns null when no Scene shows the group, which callers treat as nothing to select, not as a
// failure. The bodies start at view rectangle 0, so a module that is to be moved needs its new
// rectangle stored before this call.
GLObject* placeModuleBodies(ZimbleInstance* instance, ZimbleGroup* group, Zimble* module) {
  Scene* scene = sceneShowing(instance, group);
  if (scene == nullptr || module == nullptr) return nullptr;
  const WindowRect rect = module->getViewRect(0);
  // Only the height is multiplied by the Scene's pixel scale: at a scale of 2 the starting size is
  // 30 by 40.
  return createBodies(scene, module, kBodyWidth, kBodyHeight * scene->getPixelScale(),
                      BoardPoint{double(rect.x), double(rect.y)});
}

// Puts all bodies on the board before the first cable is added, and opens the editors last. The
// output lists are appended to, not cleared, so a caller that wants only the new entries must
// empty them first.
void bringLoadedModulesOntoBoard(ZimbleInstance* instance, ZimbleGroup* group,
                                 const LoadedSelection& loaded,
                                 const std::vector<Zimble*>& editors,
                                 std::vector<std::string>& uidsOut,
                                 std::vector<ZimbleLink>& linksOut) {
  if (group == nullptr) return;
  for (const std::string& uid : loaded.uids) {
    Zimble* module = group->findZimble(uid);
    if (module == nullptr) continue;
    registerModuleParameters(module);
    placeModuleBodies(instance, group, module);
    uidsOut.push_back(uid);
  }
  for (const ZimbleLink& link : loaded.links) {
    addCableFor(instance, group, link);
    linksOut.push_back(link);
  }
  if (instance != nullptr) instance->openModuleUIs(editors);
  refreshBoardOf(instance);
}

// ---- cut, copy, delete ----------------------------------------------------------------------

CutSelectionCommand::CutSelectionCommand(ZimbleGroup* group,
                                         const std::vector<GLObject*>& selection,
                                         ZimbleInstance* instance, int32_t mode,
                                         const std::string& name)
    : CommandBase(name, instance),
      groupUID(group != nullptr ? group->getUID() : std::string()),
      mode(mode) {
  // Copy captures only selected cables, cut and delete every link of the modules. If A is linked
  // to B and only A is selected, a cut stores A and the link, a copy stores A alone.
  SelectionCapture capture = captureSelection(group, selection, mode != kCutModeCopy);
  links = std::move(capture.links);
  moduleUIDs = std::move(capture.moduleUIDs);
  selectionText = std::move(capture.text);
}

// Copy stops after the clipboard and leaves the group untouched. For the other modes a missing
// group gives false, by which time a cut has already set the clipboard.
bool CutSelectionCommand::Do() {
  CommandBase::Do();
  if (mode == kCutModeCut || mode == kCutModeCopy) setClipboardText(selectionText);
  if (mode == kCutModeCut || mode == kCutModeDelete) {
    ZimbleGroup* group = findGroup(groupUID);
    if (group == nullptr) return false;
    // A redo also takes the links made since the command was built.
    LinksOnce all(links);
    for (const std::string& uid : moduleUIDs) {
      if (group->findZimble(uid) == nullptr) continue;
      std::vector<ZimbleLink> own;
      group->getLinksOf(uid, own);
      // The additions go into the links member itself, so both calls below see them: with A-B
      // captured and A-C made later, links becomes A-B, A-C.
      for (const ZimbleLink& link : own) all.add(link);
    }
    // Must come before takeOffBoard, which unlinks these links and so ends their places in the
    // group's list.
    noteLinkPlaces(group, links);
    takeOffBoard(instance, group, links, moduleUIDs, ReleaseOrder::BeforeRemoval);
    repaint();
  }
  return true;
}

// Empties the clipboard for cut and copy; what it held before Do is not brought back. For cut and
// delete the modules are rebuilt from the captured text.
bool CutSelectionCommand::Undo() {
  CommandBase::Undo();
  if (mode == kCutModeCut || mode == kCutModeCopy) clearClipboard();
  if (mode == kCutModeCut || mode == kCutModeDelete) {
    ZimbleGroup* group = findGroup(groupUID);
    if (group == nullptr) return false;
    XMLSerializer reader;
    std::vector<Zimble*> editors;
    LoadedSelection loaded;
    loadSelectionNoting(reader, selectionText, group, instance, &editors, loaded);
    // What came back is what a redo takes away.
    links.clear();
    // Both lists are emptied because bringLoadedModulesOntoBoard appends to them; old entries
    // would otherwise stay beside the reloaded ones.
    moduleUIDs.clear();
    bringLoadedModulesOntoBoard(instance, group, loaded, editors, moduleUIDs, links);
    restoreLinkPlaces();
  }
  return undone();
}

// ---- paste ----------------------------------------------------------------------------------

PasteSelectionCommand::PasteSelectionCommand(ZimbleGroup* group, ZimbleInstance* instance)
    : CommandBase("Paste Selection", instance),
      groupUID(group != nullptr ? group->getUID() : std::string()) {
  korvane::getClipboardText(clipboardText);
}

PasteSelectionCommand::PasteSelectionCommand(ZimbleGroup* group, ZimbleInstance* instance,
                                             const std::string& text)
    : CommandBase("Paste Selection", instance),
      groupUID(group != nullptr ? group->getUID() : std::string()),
      clipboardText(text) {}

// Uses only x and y of the rectangle. Without this call Do falls back to the offset from the paste
// count.
void PasteSelectionCommand::setPastePosition(const WindowRect& point) {
  positionSet = true;
  positionX = point.x;
  positionY = point.y;
}

bool PasteSelectionCommand::Do() {
  // A redo brings back what the undo took away, as it was (UIDs, names, places); the first Do
  // pastes the clipboard's text.
  const bool redo = !redoText.empty();
  const std::string& text = redo ? redoText : clipboardText;
  // An empty text ends the command before the modified flag is raised.
  if (text.empty()) return false;
  CommandBase::Do();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;
  XMLSerializer reader;
  std::vector<Zimble*> editors;
  // Replaces pasted as a whole, so it lists what this run brought and nothing from an earlier Do.
  if (!loadSelectionNoting(reader, text, group, instance, &editors, pasted)) {
    // A text damaged after its first elements built those: take them away again.
    removePasted(group);
    return false;
  }
  Scene* scene = sceneShowing(instance, group);
  // Clears the old selection so that only the pasted bodies and cables end up selected.
  if (scene != nullptr) scene->unselectAll();

  std::vector<Zimble*> fresh;
  for (const std::string& uid : pasted.uids) {
    // Collected before anything is placed, because the offset is worked out from the new modules
    // as a whole.
    if (Zimble* module = group->findZimble(uid)) fresh.push_back(module);
  }
  float dx = 0.0f, dy = 0.0f;
  if (redo) {
    // In place already.
  } else if (positionSet) {
    // The reference is the new module most to the left and top (board y grows upwards).
    float refX = 12345.0f, refY = -12345.0f;
    for (Zimble* module : fresh) {
      const WindowRect rect = module->getViewRect(0);
      if (rect.x < refX && rect.y > refY) {
        refX = rect.x;
        refY = rect.y;
      }
    }
    // One offset serves all modules, which keeps their layout. With the reference at 40, 100 and
    // the position at 100, 300, each moves by 60 and 200.
    dx = positionX - refX;
    dy = positionY - refY;
  } else {
    BoardEditor* editor = boardEditorOf(instance);
    // With a paste count of 3 the modules move by 30 in both directions; with 0, or without an
    // editor, they stay at their stored places.
    const float step = kPasteStep * float(editor != nullptr ? editor->getPasteCount() : 0);
    dx = dy = step;
  }
  for (Zimble* module : fresh) {
    // A copy is named apart from its original and from every other member.
    module->setName(group->freeMemberName(module->getName(), module));
    registerModuleParameters(module);
    if (!redo) {
      // The rectangle is stored before placeModuleBodies reads it, so the bodies appear at the
      // shifted place.
      WindowRect rect = module->getViewRect(0);
      rect.x += dx;
      rect.y += dy;
      module->setViewRect(0, rect);
    }
    if (GLObject* first = placeModuleBodies(instance, group, module)) first->setSelected(true);
  }
  for (const ZimbleLink& link : pasted.links) {
    if (Cable* cable = addCableFor(instance, group, link)) cable->setSelected(true);
  }
  if (instance != nullptr) instance->openModuleUIs(editors);
  repaint();
  return true;
}

// Serves both Undo and a failed load; pasted then names whatever was built, and it is left filled
// for the accessors.
void PasteSelectionCommand::removePasted(ZimbleGroup* group) {
  takeOffBoard(instance, group, pasted.links, pasted.uids, ReleaseOrder::BeforeRemoval);
  repaint();
}

bool PasteSelectionCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;
  // What the paste brought, as it is now, for the redo: later commands of the history name
  // these modules by the UIDs they have now.
  std::vector<Zimble*> modules;
  for (const std::string& uid : pasted.uids) {
    if (Zimble* module = group->findZimble(uid)) modules.push_back(module);
  }
  // Has to be written before removePasted, which deletes the modules it describes. Once this text
  // is set, Do reads it in place of the clipboard text and applies no offset.
  redoText = selectionDocument(modules, pasted.links);
  removePasted(group);
  return undone();
}

// ---- the Delete key -------------------------------------------------------------------------

void installDeleteSelectionKey() {
  Scene::setDeleteSelectionHandler(
      [](ZimbleInstance* instance, ZimbleGroup* group, const std::vector<GLObject*>& selection) {
        // Delete mode leaves the clipboard alone. The new command is handed to the undo history,
        // which owns it.
        submitCommand(instance, new CutSelectionCommand(group, selection, instance, kCutModeDelete,
                                                        "Delete Selection"));
      });
}

}  // namespace korvane
