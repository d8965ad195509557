/*
 * Wraps a group in a polyphonic module, brings it back out and edits the voice settings, each as
 * an undoable command. The two wrapping commands look their modules up by UID, take one out of the
 * parent, move the group into or out of the wrapper, add the replacement, put its bodies in the
 * old place and link it again. Links and their places are read before the parent lets a module go,
 * parameter links before the pool does. polyphonicAdapterFor turns one dialog answer into a
 * command for each module it applies to.
 */
#include "board/commands/polyphony_commands.h"

#include <algorithm>

#include "board/board_dialogs.h"
#include "board/board_services.h"
#include "board/commands/link_commands.h"
#include "engine/poly_group.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/adapter_factory.h"
#include "model/parameter_pool.h"

namespace korvane {

namespace {

// Null both for an unknown UID and for a module of another type, so callers need only one check.
PolyphonicZimble* findPolyphonic(const std::string& uid) {
  return dynamic_cast<PolyphonicZimble*>(Zimble::findByUID(uid));
}

// A polyphonic module for the group (its first voice), with the voice settings, initialised
// at the parent's engine settings. Null when init fails: the group is then released again and
// the caller owns it once more.
PolyphonicZimble* makePolyphonic(ZimbleInstance* instance, ZimbleGroup* parent, ZimbleGroup* group,
                                 const VoiceSettings& settings, const std::string& uid) {
  // The count is raised to at least 1 before the cast: 0 or -3 gives one voice, while a bare cast
  // of -3 to uint64_t would give a huge number.
  auto* poly = new BoardPolyphonicZimble(
      instance, group, static_cast<uint64_t>(std::max<int64_t>(1, settings.voices)));
  // A UID that another module holds is not taken over; the new module then keeps the one it has,
  // which is why callers read getUID() afterwards.
  if (!uid.empty() && Zimble::findByUID(uid) == nullptr) poly->setUID(uid);
  settings.applyAllocationTo(*poly);
  poly->setName(group->getName());
  if (!poly->init(instance, parent->getDSPInfo())) {
    // Released before the delete, because the callers go on using the group in putBack.
    poly->releaseMasterVoice();
    delete poly;
    return nullptr;
  }
  return poly;
}

// Puts a group back into the parent with its links (a failed wrap).
void putBack(ZimbleInstance* instance, ZimbleGroup* parent, ZimbleGroup* group,
             const std::vector<ZimbleLink>& links) {
  // The group has to be a member again before its links are made, as they name it by UID.
  parent->addZimble(group);
  registerParameters(group);
  for (const ZimbleLink& link : links) linkWithCable(instance, parent, link);
}

}  // namespace

// ---- voice settings -------------------------------------------------------------------------

VoiceSettings VoiceSettings::of(const PolyphonicZimble& module) {
  VoiceSettings s;
  s.voices = static_cast<int64_t>(module.getPolyphony());
  s.noteProtection = module.getNoteProtection();
  s.stealingPriority = module.getStealingPriority();
  s.retrigger = module.getRetrigger();
  return s;
}

// The count is left out because changing it adds or drops voices: makePolyphonic passes it to the
// constructor, and EditPolyphonyCommand::apply calls setPolyphony only when it differs.
void VoiceSettings::applyAllocationTo(PolyphonicZimble& module) const {
  module.setNoteProtection(noteProtection);
  module.setStealingPriority(stealingPriority);
  module.setRetrigger(retrigger);
}

// ---- polyphonize ----------------------------------------------------------------------------

PolyphonizeCommand::PolyphonizeCommand(ZimbleGroup* parent, ZimbleGroup* group,
                                       ZimbleInstance* instance, int64_t voices,
                                       int32_t noteProtection, int32_t stealingPriority,
                                       bool retrigger)
    : CommandBase("Polyphonize", instance),
      parentUID(parent ? parent->getUID() : std::string()),
      groupUID(group ? group->getUID() : std::string()) {
  settings.voices = voices;
  settings.noteProtection = noteProtection;
  settings.stealingPriority = stealingPriority;
  settings.retrigger = retrigger;
}

// Fails before touching anything when the group is no longer in the parent. A failed init puts the
// group and its links back; its bodies are still in place then, since they are taken off only
// after the module exists.
bool PolyphonizeCommand::Do() {
  CommandBase::Do();
  ZimbleGroup* parent = findGroup(parentUID);
  ZimbleGroup* group = findGroup(groupUID);
  if (!isMemberOf(parent, group)) return false;

  // Read afresh at each Do, so a Redo works with the links of that moment. They keep naming the
  // group, which is the form Undo needs.
  links.clear();
  parent->getLinksOf(groupUID, links);
  noteLinkPlaces(parent, links);
  // Taken while the group still stands alone: mapLinkByKind needs the old output list to tell
  // which kind, and which one of that kind, a link came from.
  const std::vector<PortDescriptor> outputs = group->getPorts(kSideOutput);
  parent->removeZimble(groupUID, true, false, false);

  // A Redo brings the module back under its UID: later commands of the history name it so.
  const std::string uid =
      Zimble::findByUID(polyphonicUID) == nullptr ? polyphonicUID : std::string();
  PolyphonicZimble* poly = makePolyphonic(instance, parent, group, settings, uid);
  if (poly == nullptr) {
    putBack(instance, parent, group, links);
    return false;
  }
  polyphonicUID = poly->getUID();
  parent->addZimble(poly);
  registerParameters(poly);

  // The group's bodies come off first and the place they leave is handed to the module, so it
  // appears where the group was.
  placeBodies(instance, parent, poly, takeBodiesOff(instance, group));
  // Works on a copy of each link, because mapLinkByKind rewrites it and links must stay as
  // recorded. The old cable goes first, while the link still names it. With outputs sample, MIDI,
  // sample, a link from output 2 is the second sample one and moves to the module's second sample
  // output; a link with no counterpart is dropped.
  for (ZimbleLink link : links) {
    removeCableFor(instance, link);
    if (mapLinkByKind(link, groupUID, outputs, poly)) linkWithCable(instance, parent, link);
  }
  if (isPlaying()) poly->start();
  repaint();
  return true;
}

// Needs a first voice, since that voice is the group to bring back. The links made at the end are
// those Do recorded, so one that found no counterpart on the module returns as well.
bool PolyphonizeCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* parent = findGroup(parentUID);
  PolyphonicZimble* poly = findPolyphonic(polyphonicUID);
  if (!isMemberOf(parent, poly) || poly->getVoice(0) == nullptr) return false;

  // Recorded for the module and its first voice before the pool drops the module; they are made
  // again on the group once its parameters are registered.
  const std::vector<ParameterLinkRecord> parameterLinks =
      recordParameterLinks({poly, poly->getVoice(0)}, polyphonicUID);
  ParameterPool::instance()->removeZimble(poly, false);

  // The cables to take away belong to the module's present links, which name its UID. The stored
  // links name the group and would not find them.
  std::vector<ZimbleLink> current;
  parent->getLinksOf(polyphonicUID, current);
  parent->removeZimble(polyphonicUID, true, false, false);
  const BodyPlace place = takeBodiesOff(instance, poly);
  removeCables(instance, current);

  // The group must leave the wrapper before the delete, as it lives on as a member of the parent.
  ZimbleGroup* group = poly->releaseMasterVoice();
  delete poly;
  parent->addZimble(group);
  registerParameters(group);
  placeBodies(instance, parent, group, place);
  for (const ZimbleLink& link : links) linkWithCable(instance, parent, link);
  // Comes after the linking, because places can only be given to links that exist.
  restoreLinkPlaces();
  repaint();
  remakeParameterLinks(parameterLinks, polyphonicUID, group);
  return undone();
}

// ---- unpolyphonize --------------------------------------------------------------------------

UnPolyphonizeCommand::UnPolyphonizeCommand(ZimbleGroup* parent, PolyphonicZimble* module,
                                           ZimbleInstance* instance)
    : CommandBase("UnPolyphonize", instance),
      parentUID(parent ? parent->getUID() : std::string()),
      polyphonicUID(module ? module->getUID() : std::string()) {
  // Do never reads the settings again, so each Undo rebuilds the module from these values. The
  // links, by contrast, are read anew by every Do.
  if (module != nullptr) settings = VoiceSettings::of(*module);
  if (parent != nullptr && module != nullptr) parent->getLinksOf(polyphonicUID, links);
}

// The wrapper outlives the release of its first voice: its bodies are still to be taken off after
// that, so it is deleted only near the end.
bool UnPolyphonizeCommand::Do() {
  CommandBase::Do();
  ZimbleGroup* parent = findGroup(parentUID);
  PolyphonicZimble* poly = findPolyphonic(polyphonicUID);
  if (!isMemberOf(parent, poly) || poly->getVoice(0) == nullptr) return false;

  links.clear();
  parent->getLinksOf(polyphonicUID, links);
  noteLinkPlaces(parent, links);
  // The parent's exports of the module's own built-ins move to the first voice (the group).
  reaimedExports = parent->builtInExportsOf(poly);
  parent->removeZimble(polyphonicUID, true, false, true);
  const std::vector<ParameterLinkRecord> parameterLinks =
      recordParameterLinks({poly, poly->getVoice(0)}, polyphonicUID);
  ParameterPool::instance()->removeZimble(poly, false);
  // Read before the first voice is released, while the module is still whole, for mapping the
  // links further down.
  const std::vector<PortDescriptor> outputs = poly->getPorts(kSideOutput);

  ZimbleGroup* group = poly->releaseMasterVoice();
  // Undo finds the group by this UID.
  groupUID = group->getUID();
  poly->stop();
  parent->addZimble(group);
  registerParameters(group);

  placeBodies(instance, parent, group, takeBodiesOff(instance, poly));
  // The mapping of PolyphonizeCommand::Do the other way round, from the module's outputs to the
  // group's, again on copies so that links keeps naming the module for Undo.
  for (ZimbleLink link : links) {
    removeCableFor(instance, link);
    if (mapLinkByKind(link, polyphonicUID, outputs, group)) linkWithCable(instance, parent, link);
  }
  remakeParameterLinks(parameterLinks, polyphonicUID, group);
  delete poly;
  repaint();
  return true;
}

// Rebuilds the wrapper around the group. The group's own links are read into current, because
// links names the module and serves only once that exists again.
bool UnPolyphonizeCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* parent = findGroup(parentUID);
  ZimbleGroup* group = findGroup(groupUID);
  if (!isMemberOf(parent, group)) return false;

  std::vector<ZimbleLink> current;
  parent->getLinksOf(groupUID, current);
  // The parent's exports stay: those Do moved to the group are aimed at the module again.
  parent->removeZimble(groupUID, true, false, false);
  const BodyPlace place = takeBodiesOff(instance, group);
  removeCables(instance, current);

  // The module comes back with its UID, its voice count and its allocation settings.
  PolyphonicZimble* poly = makePolyphonic(instance, parent, group, settings, polyphonicUID);
  if (poly == nullptr) {
    // Puts back current rather than links: without a module, only links that name the group can be
    // made. The bodies were already off here, so they need placing too.
    putBack(instance, parent, group, current);
    placeBodies(instance, parent, group, place);
    return false;
  }
  polyphonicUID = poly->getUID();
  parent->addZimble(poly);
  registerParameters(poly);
  // Done once the module is a member of the parent, with the exports that Do noted.
  parent->reaimExports(reaimedExports, group, poly);
  placeBodies(instance, parent, poly, place);
  for (const ZimbleLink& link : links) linkWithCable(instance, parent, link);
  restoreLinkPlaces();
  if (isPlaying()) poly->start();
  repaint();
  return undone();
}

// ---- polyphony edit -------------------------------------------------------------------------

EditPolyphonyCommand::EditPolyphonyCommand(PolyphonicZimble* module, ZimbleInstance* instance,
                                           int64_t voices, int32_t noteProtection,
                                           int32_t stealingPriority, bool retrigger)
    : CommandBase("Polyphonic Adapter", instance),
      polyphonicUID(module ? module->getUID() : std::string()) {
  next.voices = voices;
  next.noteProtection = noteProtection;
  next.stealingPriority = stealingPriority;
  next.retrigger = retrigger;
  if (module != nullptr) previous = VoiceSettings::of(*module);
}

// Do and Undo share this with the arguments swapped. Whether to recount is decided by comparing
// the two settings, not by asking the module for its count.
bool EditPolyphonyCommand::apply(const VoiceSettings& to, const VoiceSettings& from) {
  PolyphonicZimble* poly = findPolyphonic(polyphonicUID);
  if (poly == nullptr) return false;
  const bool recount = to.voices != from.voices;
  if (recount) {
    // Taken before the change to mark where new voices begin: if the count goes from 8 to 12,
    // voices 8 to 11 are started. When it shrinks, the loop does not run.
    const size_t before = poly->voiceGroupCount();
    poly->setPolyphony(static_cast<uint64_t>(std::max<int64_t>(1, to.voices)));
    // Voices added while the instance plays are started like the ones they join.
    if (isPlaying())
      for (size_t i = before; i < poly->voiceGroupCount(); ++i) poly->getVoice(i)->start();
  }
  to.applyAllocationTo(*poly);
  if (recount) repaint();
  return true;
}

bool EditPolyphonyCommand::Do() {
  CommandBase::Do();
  return apply(next, previous);
}

// undone() is reached only when the module was found and changed.
bool EditPolyphonyCommand::Undo() {
  CommandBase::Undo();
  return apply(previous, next) && undone();
}

// ---- the board's entry ----------------------------------------------------------------------

bool isPolyphonizable(Zimble* module) {
  // The cast also yields null for a null module, so that is refused too. Only MIDI inputs are
  // counted: one MIDI input beside several audio inputs passes, two MIDI inputs do not.
  auto* group = dynamic_cast<ZimbleGroup*>(module);
  return group != nullptr && group->portCount(kSideInput, PortKind::MIDI) == 1 &&
         group->portCount(kSideOutput, PortKind::Sample) >= 2;
}

int polyphonicAdapterFor(ZimbleInstance* instance, ZimbleGroup* shown,
                         const std::vector<Zimble*>& selected, wxWindow* dialogParent) {
  BoardDialogs* dialogs = boardDialogs();
  if (dialogs == nullptr || shown == nullptr) return 0;
  std::vector<Zimble*> eligible;
  // Null entries fall out here, since both tests refuse them.
  for (Zimble* module : selected)
    if (dynamic_cast<PolyphonicZimble*>(module) != nullptr || isPolyphonizable(module))
      eligible.push_back(module);
  if (eligible.empty()) return 0;

  const PolyphonyChoice choice = dialogs->askPolyphony(dialogParent, eligible.front());
  if (choice.result != kDialogConfirmed && choice.result != kPolyphonyUnpolyphonize) return 0;
  int stored = 0;
  for (Zimble* module : eligible) {
    auto* poly = dynamic_cast<PolyphonicZimble*>(module);
    wxCommand* command = nullptr;
    if (choice.result == kPolyphonyUnpolyphonize) {
      // Plain groups get no command here: with two polyphonic modules and one group selected, at
      // most 2 are stored, whereas a confirmed dialog can store 3.
      if (poly != nullptr) command = new UnPolyphonizeCommand(shown, poly, instance);
    } else if (poly != nullptr) {
      command = new EditPolyphonyCommand(poly, instance, choice.voices, choice.noteProtection,
                                         choice.stealingPriority, choice.retrigger);
    } else {
      // The static_cast holds because a module that is eligible but not polyphonic got in through
      // isPolyphonizable, which accepts only a ZimbleGroup.
      command =
          new PolyphonizeCommand(shown, static_cast<ZimbleGroup*>(module), instance, choice.voices,
                                 choice.noteProtection, choice.stealingPriority, choice.retrigger);
    }
    // Submitted one by one, so each module has its own step in the history and one refused command
    // does not stop the rest.
    if (command != nullptr && submitCommand(instance, command)) ++stored;
  }
  return stored;
}

}  // namespace korvane
