#include "board/commands/replace_command.h"

#include <exception>
#include <utility>

#include "board/board_services.h"
#include "board/body.h"
#include "board/clipboard_text.h"
#include "board/commands/add_commands.h"
#include "board/commands/cut_paste_commands.h"
#include "board/commands/link_commands.h"
#include "board/scene.h"
#include "devices/midi_device.h"
#include "engine/dsp_adapter.h"
#include "engine/poly_group.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/xml_serializer.h"
#include "model/dsp_info.h"
#include "model/midi_parameter_source.h"
#include "model/parameter_pool.h"
#include "model/unknown_zimble.h"
#include "model/virtual_parameter.h"
#include "model/zimble.h"
#include "registry/factory.h"
#include "runtime/log.h"

namespace korvane {

namespace {

constexpr char kCCTypesKey[] = "CCTypes";

// What a module that leaves the board hands on to its replacement.
struct CarriedState {
  std::vector<ZimbleLink> links;
  std::vector<ParameterLink> parameterLinks;
  // Controller state: the module counts as a controller source.
  bool ccSource = false;
  int32_t ccBase = 0;
  bool hasCCTypes = false;
  std::string ccTypes;
  // Feedback pairs of a MIDI device module.
  bool wasInput = false;
  bool wasOutput = false;
  std::vector<MIDIDevice*> feedback;
};

// The module off its group and onto the detached list: its cables unlinked
// (and taken off the Scene), its feedback pairs noted, its external resource
// released. The group's exports of it stay until the replacement is made, so a
// module put back keeps them.
Zimble* takeOff(ZimbleInstance* instance, Zimble* module, ZimbleGroup*& from, CarriedState& state) {
  from = module->getGroup();
  if (from == nullptr) return nullptr;
  from->getLinksOf(module->getUID(), state.links);
  Scene* scene = boardSceneOf(instance);
  const bool shown = scene != nullptr && scene->getGroup() == from;
  for (const ZimbleLink& link : state.links) {
    from->unlinkZimbles(link, true);
    if (shown) removeCableFor(instance, link);
  }
  Zimble* taken = from->removeZimble(module->getUID(), true, false, false);
  if (taken == nullptr) return nullptr;
  instance->holdDetachedModule(taken);
  if (auto* device = dynamic_cast<MIDIDevice*>(taken)) {
    if (device->isOutput()) {
      device->getFeedbackSources(state.feedback);
      state.wasOutput = !state.feedback.empty();
    } else {
      device->getFeedbackDestinations(state.feedback);
      state.wasInput = !state.feedback.empty();
    }
  }
  taken->release();
  return taken;
}

// The feedback pairs noted on the module that left, onto a device module of the same direction.
void carryFeedback(Zimble* module, const CarriedState& state) {
  auto* device = dynamic_cast<MIDIDevice*>(module);
  if (device == nullptr) return;
  if (state.wasInput && !device->isOutput()) {
    for (MIDIDevice* destination : state.feedback) {
      device->addFeedbackDestination(destination);
      destination->addFeedbackSource(device);
    }
  } else if (state.wasOutput && device->isOutput()) {
    for (MIDIDevice* source : state.feedback) {
      device->addFeedbackSource(source);
      source->addFeedbackDestination(device);
    }
  }
}

// The parameters of a module in a group that a rate adapter or a polyphonic group wraps (at any
// depth) are reached through that module, not through the parameter pool.
bool insideWrappedGroup(ZimbleGroup* group) {
  for (; group != nullptr; group = group->getGroup())
    if (group->isWrapped()) return true;
  return false;
}

void registerUnlessWrapped(Zimble* module, ZimbleGroup* group) {
  if (!insideWrappedGroup(group)) registerWithParameterPool(module);
}

// A module taken off for nothing goes back where it was, with its cables,
// parameters and the feedback pairs its release dropped.
void putBack(ZimbleInstance* instance, Zimble* module, ZimbleGroup* group,
             const CarriedState& state) {
  instance->releaseDetachedModule(module);
  group->addZimble(module);
  module->acquire();
  registerUnlessWrapped(module, group);
  carryFeedback(module, state);
  Scene* scene = sceneShowing(instance, group);
  for (const ZimbleLink& link : state.links) {
    if (group->linkZimbles(link, true) && scene != nullptr) addCableFor(instance, group, link);
  }
}

// The controller state of the module that leaves; placeholders of a missing
// MIDI input count only in the forward direction.
void noteControllerState(Zimble* module, bool placeholdersCount, CarriedState& state) {
  if (auto* cc = dynamic_cast<MIDICCSource*>(module)) {
    state.ccSource = true;
    state.ccBase = cc->ccParameterBase();
    module->saveAttributes();
  } else if (auto* unknown = dynamic_cast<UnknownZimble*>(module);
             placeholdersCount && unknown != nullptr &&
             unknown->getOriginalTypeId().find("MidiInput_") != std::string::npos) {
    state.ccSource = true;
    state.ccBase = 0;
  } else {
    return;
  }
  if (module->hasAttribute(kCCTypesKey)) {
    state.hasCCTypes = true;
    state.ccTypes = module->getAttribute(kCCTypesKey);
  }
}

// The replacement takes the old module's place: both rectangles between two
// two-body modules, else the first rectangle's corner.
void copyPlace(Zimble* from, Zimble* to) {
  const std::vector<WindowRect> rects = from->getViewRects();
  if (isTwoBodyModule(from) && isTwoBodyModule(to) && !rects.empty()) {
    to->setViewRect(0, rects[0]);
    if (rects.size() >= 2) to->setViewRect(1, rects[1]);
    return;
  }
  const WindowRect first = from->getViewRect(0);
  to->setViewRect(0, WindowRect(first.x, first.y, 0.0f, 0.0f));
}

// Learned controller links, controller types and feedback pairs onto the new module.
void carryControllerState(Zimble* oldModule, Zimble* made, const CarriedState& state) {
  auto* cc = dynamic_cast<MIDICCSource*>(made);
  if (state.ccSource && cc != nullptr) {
    const int32_t shift = cc->ccParameterBase() - state.ccBase;
    ParameterPool* pool = ParameterPool::instance();
    for (const ParameterLink& link : state.parameterLinks) {
      if (link.start == nullptr || link.follower == nullptr) continue;
      // A link back into the module that leaves would point at a deleted parameter.
      ParameterSource* owner = link.follower->getSource();
      if (owner == nullptr || owner == oldModule) continue;
      Parameter* own = made->getParameter(link.start->getId() + shift);
      if (own != nullptr) pool->link(own, link.follower, nullptr, false);
    }
  }
  if (state.hasCCTypes && cc != nullptr) {
    made->setAttribute(kCCTypesKey, state.ccTypes);
    made->restoreAttributes();
  }
  carryFeedback(made, state);
}

// The old module's cables onto the new module's ports.
void moveCables(ZimbleInstance* instance, Zimble* oldModule, Zimble* made,
                const std::vector<ZimbleLink>& links) {
  std::vector<ZimbleLink> mapped;
  ReplaceZimbleCommand::mapPortLinks(oldModule->getUID(), oldModule->getPorts(kSideInput),
                                     made->getPorts(kSideInput), links, mapped, false);
  ReplaceZimbleCommand::mapPortLinks(oldModule->getUID(), oldModule->getPorts(kSideOutput),
                                     made->getPorts(kSideOutput), links, mapped, true);
  ZimbleGroup* group = made->getGroup();
  if (group == nullptr) return;
  Scene* scene = sceneShowing(instance, group);
  for (ZimbleLink link : mapped) {
    if (link.listenerId == oldModule->getUID()) link.listenerId = made->getUID();
    if (link.producerId == oldModule->getUID()) link.producerId = made->getUID();
    if (group->linkZimbles(link, true) && scene != nullptr) addCableFor(instance, group, link);
  }
}

void reportCreationFailure(ZimbleInstance* instance, const char* where, const std::string& typeId,
                           const std::string& reason) {
  BoardShell* shell = boardShellOf(instance);
  if (shell != nullptr) shell->showMessage("Cannot create zimble\n" + reason);
  logError(std::string("ReplaceZimble.") + where + ": cannot create zimble " + typeId + " " +
           reason);
  if (shell != nullptr) shell->setStatusMessage("Cannot create zimble");
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

ReplaceZimbleCommand::ReplaceZimbleCommand(ZimbleGroup* group, Zimble* module,
                                           const std::string& newTypeId, ZimbleInstance* instance)
    : CommandBase("Replace zimble", instance),
      oldUID(module ? module->getUID() : std::string()),
      groupUID(group ? group->getUID() : std::string()),
      oldTypeId(ownKindOf(module)),
      newTypeId(newTypeId) {}

ReplaceZimbleCommand::ReplaceZimbleCommand(ZimbleGroup* group, Zimble* module,
                                           ZimbleInstance* instance)
    : ReplaceZimbleCommand(group, module, std::string(), instance) {
  fromClipboard = true;
  if (!getClipboardText(clipboardText)) clipboardText.clear();
}

ReplaceZimbleCommand* ReplaceZimbleCommand::withSelectionText(ZimbleGroup* group, Zimble* module,
                                                              const std::string& text,
                                                              ZimbleInstance* instance) {
  auto* command = new ReplaceZimbleCommand(group, module, std::string(), instance);
  command->fromClipboard = true;
  command->clipboardText = text;
  return command;
}

std::string ReplaceZimbleCommand::ownKindOf(Zimble* module) {
  if (module == nullptr) return {};
  if (auto* unknown = dynamic_cast<UnknownZimble*>(module)) return unknown->getOriginalTypeId();
  return module->getTypeId();
}

ReplaceZimbleCommand::~ReplaceZimbleCommand() {
  for (ReplaceZimbleCommand* child : childCommands) delete child;
}

// ---- cable mapping --------------------------------------------------------------------------

void ReplaceZimbleCommand::mapPortLinks(const std::string& oldModuleUID,
                                        const std::vector<PortDescriptor>& oldPorts,
                                        const std::vector<PortDescriptor>& newPorts,
                                        const std::vector<ZimbleLink>& oldLinks,
                                        std::vector<ZimbleLink>& out, bool outputSide) {
  // Old port number -> new port number (-1: no port of that kind and index).
  std::vector<int32_t> mappedIndex(oldPorts.size(), -1);
  for (size_t i = 0; i < oldPorts.size(); ++i) {
    for (size_t j = 0; j < newPorts.size(); ++j) {
      if (newPorts[j].kind == oldPorts[i].kind && newPorts[j].kindIndex == oldPorts[i].kindIndex) {
        mappedIndex[i] = int32_t(j);
        break;
      }
    }
  }
  for (const ZimbleLink& link : oldLinks) {
    const bool isOutputLink = link.producerId == oldModuleUID;
    if (isOutputLink != outputSide) continue;
    const uint32_t port = outputSide ? link.producerChannel : link.listenerChannel;
    if (port >= mappedIndex.size() || mappedIndex[port] < 0) continue;
    ZimbleLink moved = link;
    (outputSide ? moved.producerChannel : moved.listenerChannel) = uint32_t(mappedIndex[port]);
    out.push_back(std::move(moved));
  }
}

ZimbleGroup* ReplaceZimbleCommand::renewedMembersOf(Zimble* module) {
  if (auto* group = dynamic_cast<ZimbleGroup*>(module)) return group;
  if (auto* adapter = dynamic_cast<DSPAdapter*>(module)) return adapter->getInnerGroup();
  if (auto* poly = dynamic_cast<PolyphonicZimble*>(module)) return poly->getVoice(0);
  return nullptr;
}

void ReplaceZimbleCommand::renewPolyphonicVoices() {
  // Deepest first: a polyphonic group inside another's master voice is copied along with it.
  for (auto child = childCommands.rbegin(); child != childCommands.rend(); ++child) {
    if ((*child)->reinitialised) {
      if (auto* poly = dynamic_cast<PolyphonicZimble*>(Zimble::findByUID((*child)->oldUID)))
        poly->renewVoices();
    }
  }
  if (auto* poly = dynamic_cast<PolyphonicZimble*>(Zimble::findByUID(oldUID))) poly->renewVoices();
}

// ---- Do and Undo ----------------------------------------------------------------------------

bool ReplaceZimbleCommand::reinitGroup(ZimbleGroup* oldGroup) {
  logInfo("Attempt to re-init newly created group");
  std::vector<ReplaceZimbleCommand*>* list = childList != nullptr ? childList : &childCommands;
  std::vector<std::string> uids;
  oldGroup->getZimbleUIDs(uids);
  for (const std::string& uid : uids) {
    Zimble* member = oldGroup->findZimble(uid);
    if (member == nullptr) continue;
    auto* child = new ReplaceZimbleCommand(oldGroup, member, ownKindOf(member), instance);
    list->push_back(child);
    child->setChildList(list);
  }
  repaint();
  // By index: a member group that is itself re-initialised appends its own
  // members to this list while it runs, and they run in this same pass.
  for (size_t i = 0; i < childCommands.size(); ++i) childCommands[i]->Do();
  if (childList == nullptr) renewPolyphonicVoices();
  return true;
}

bool ReplaceZimbleCommand::swapModule(ZimbleGroup* target, const std::string& currentUID,
                                      const std::string& typeId, const std::string* text,
                                      const std::vector<ZimbleLink>* restoreLinks,
                                      const std::vector<KeptExport>* restoreExports, bool undoing,
                                      std::string& madeUID) {
  Zimble* current = Zimble::findByUID(currentUID);
  if (current == nullptr) return false;
  const bool fromText = text != nullptr;
  // The module as it leaves, for the step back: it returns as it was, under its UID.
  std::string leaving = selectionDocument({current}, {});

  CarriedState state;
  ZimbleGroup* home = nullptr;
  Zimble* old = takeOff(instance, current, home, state);
  if (old == nullptr) return false;

  // The new module: from a selection text (built into the group by the
  // reader, initialised) or by kind.
  Zimble* made = nullptr;
  bool initialised = false;
  if (fromText) {
    if (!text->empty()) {
      XMLSerializer reader;
      reader.setWholeBoard(false);
      std::vector<Zimble*> editors;
      if (!reader.loadSelection(*text, target, instance, &editors, false, &made, true)) {
        made = nullptr;
      }
    }
    initialised = made != nullptr;
  } else {
    try {
      made = Factory::instance()->newInstance(instance, typeId, "");
    } catch (const InstantiationException& e) {
      reportCreationFailure(instance, undoing ? "undo" : "do", typeId, e.what());
      made = nullptr;
    }
    if (made != nullptr) {
      auto* madeGroup = dynamic_cast<ZimbleGroup*>(made);
      DSPInfo* dsp = target->getDSPInfo();
      const bool differs = madeGroup != nullptr && madeGroup->getDSPInfo() != nullptr &&
                           dsp != nullptr && !sameEngineSettings(*madeGroup->getDSPInfo(), *dsp);
      initialised = made->init(instance, dsp);
      if (differs && initialised) madeGroup->resetDSPInfo(dsp);
      if (initialised) {
        loadDefaultPresets(made);
      } else {
        // A module that cannot start is a creation failure: the old module goes back.
        logError(std::string("ReplaceZimble.") + (undoing ? "undo" : "do") +
                 ": cannot initialise zimble " + typeId);
        delete made;
        made = nullptr;
      }
    }
  }
  if (made == nullptr) {
    putBack(instance, old, home, state);
    return false;
  }

  // From here the replacement goes on: the old module's editor and bodies go.
  old->hideGUI();
  takeBodiesOff(boardSceneOf(instance), old);
  old->getLinks(state.parameterLinks);
  noteControllerState(old, !undoing, state);
  madeUID = made->getUID();

  if (!fromText) {
    target->addZimble(made);
    made->acquire();
  }
  // A module brought back keeps the place, links and controller state its text holds.
  if (restoreLinks == nullptr) copyPlace(old, made);
  registerUnlessWrapped(made, target);
  if (Scene* scene = sceneShowing(instance, target)) {
    createBodies(scene, made, 100.0, 20.0 * scene->getPixelScale(), BoardPoint{0.0, 0.0});
  }
  if (restoreLinks == nullptr) carryControllerState(old, made, state);
  if (!fromText && isPlaying()) made->start();
  if (restoreLinks == nullptr) {
    moveCables(instance, old, made, state.links);
  } else {
    Scene* scene = sceneShowing(instance, target);
    for (const ZimbleLink& link : *restoreLinks) {
      if (target->linkZimbles(link, true) && scene != nullptr) addCableFor(instance, target, link);
    }
  }

  leftText = std::move(leaving);
  leftLinks = state.links;
  // The group's exports of the module stand for the same parameters of a module of its kind
  // (a renewal, and each step back and forth of one); of another kind they go with it, kept for
  // the step back, which brings them back onto the module it brings back.
  leftExports.clear();
  if (made->getTypeId() == old->getTypeId()) {
    home->reaimExports(home->exportsOf(old), old, made);
  } else {
    for (int32_t id : home->exportsOf(old)) {
      VirtualParameter* exported = home->getExport(id);
      Parameter* aimed = exported != nullptr ? exported->getTarget() : nullptr;
      if (aimed == nullptr) continue;
      leftExports.push_back(
          KeptExport{id, aimed->getId(), exported->getName(), exported->getControlType()});
    }
    home->removeExportsOf(old, false);
    if (restoreExports != nullptr) {
      for (const KeptExport& kept : *restoreExports) {
        Parameter* aimed = made->getParameter(kept.parameter);
        if (aimed == nullptr || home->getExport(kept.id) != nullptr) continue;
        auto* exported = new VirtualParameter(home, kept.id, aimed);
        exported->setControlType(kept.controlType);
        exported->setName(kept.name);
        ParameterPool::instance()->registerParameter(exported);
        home->addVirtualParameter(exported);
      }
    }
  }
  instance->releaseDetachedModule(old);
  delete old;
  // The new module never takes the name of another member (it may take the old one's).
  made->setName(target->freeMemberName(made->getName(), made));
  repaint();
  return true;
}

bool ReplaceZimbleCommand::Do() {
  CommandBase::Do();
  ZimbleGroup* target = findGroup(groupUID);
  if (target == nullptr) return false;
  if (reinitialised) {
    // A redo of a re-init: each member's own replacement again, in the first order.
    for (ReplaceZimbleCommand* child : childCommands) child->Do();
    renewPolyphonicVoices();
    repaint();
    return true;
  }
  Zimble* old = Zimble::findByUID(oldUID);
  if (old == nullptr) return false;
  if (!done && !fromClipboard) {
    // A rate adapter or polyphonic group renews the members of the group it wraps.
    ZimbleGroup* oldGroup = renewedMembersOf(old);
    ZimbleInfo info;
    if (oldGroup != nullptr && !Factory::instance()->getInfo(newTypeId, info)) {
      reinitialised = true;
      return reinitGroup(oldGroup);
    }
  }
  noteLinkPlacesOf(groupUID, oldUID);
  std::string made;
  if (done) {
    // A redo brings back the module the first Do made, as the undo took it off.
    if (!swapModule(target, oldUID, newTypeId, &newText, &newLinks, nullptr, false, made))
      return false;
  } else if (!swapModule(target, oldUID, newTypeId, fromClipboard ? &clipboardText : nullptr,
                         nullptr, nullptr, false, made)) {
    return false;
  }
  newUID = made;
  oldText = leftText;
  oldLinks = leftLinks;
  oldExports = leftExports;
  done = true;
  return true;
}

bool ReplaceZimbleCommand::Undo() {
  CommandBase::Undo();
  childList = nullptr;
  if (reinitialised) {
    for (auto child = childCommands.rbegin(); child != childCommands.rend(); ++child) {
      (*child)->Undo();
    }
    renewPolyphonicVoices();
    repaint();
    return undone();
  }
  ZimbleGroup* target = findGroup(groupUID);
  if (target == nullptr || Zimble::findByUID(newUID) == nullptr) return false;
  // The module taken off comes back as it was, under its UID, with its own cables.
  std::string made;
  if (!swapModule(target, newUID, oldTypeId, &oldText, &oldLinks, &oldExports, true, made))
    return false;
  restoreLinkPlaces();
  oldUID = made;
  newText = leftText;
  newLinks = leftLinks;
  return undone();
}

}  // namespace korvane
