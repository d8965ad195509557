#include "board/commands/link_commands.h"

#include "board/board_services.h"
#include "board/cable.h"
#include "board/scene.h"
#include "board/scene_fill.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"

namespace korvane {

Cable* addCableFor(ZimbleInstance* instance, ZimbleGroup* group, const ZimbleLink& link) {
  Scene* scene = boardSceneOf(instance);
  if (scene == nullptr || scene->getGroup() != group) return nullptr;
  return addCableToScene(scene, link);
}

bool removeCableFor(ZimbleInstance* instance, const ZimbleLink& link) {
  Scene* scene = boardSceneOf(instance);
  if (scene == nullptr) return false;
  Cable* cable = scene->findCable(link);
  if (cable == nullptr) return false;
  scene->removeChild(cable);
  delete cable;
  return true;
}

namespace {

// Links in order, a cable for each one made; `made` lists those made (a refused link, one that
// is there already among them, is left out). True when at least one was made.
bool linkAll(ZimbleInstance* instance, ZimbleGroup* group, const std::vector<ZimbleLink>& links,
             std::vector<ZimbleLink>& made) {
  made.clear();
  for (const ZimbleLink& link : links) {
    if (!group->linkZimbles(link, true)) continue;
    addCableFor(instance, group, link);
    made.push_back(link);
  }
  return !made.empty();
}

// Unlinks in order those of the links the group has and takes their cables away; `removed`
// lists them. True when a cable was removed.
bool unlinkAll(ZimbleInstance* instance, ZimbleGroup* group, const std::vector<ZimbleLink>& links,
               std::vector<ZimbleLink>& removed) {
  removed.clear();
  bool cables = false;
  for (const ZimbleLink& link : links) {
    if (!group->hasLink(link)) continue;
    group->unlinkZimbles(link, true);
    removed.push_back(link);
    cables = removeCableFor(instance, link) || cables;
  }
  return cables;
}

std::string uidOf(ZimbleGroup* group) { return group ? group->getUID() : std::string(); }

}  // namespace

// ---- the two directions ---------------------------------------------------------------------

// A link command undoes only the links its Do made, an unlink command makes again only those
// its Do took away, back at their places in the group's list: a link that was there already,
// or one that was not, stays as it was.
bool CommandBase::linkStep(const std::string& groupUID, const std::vector<ZimbleLink>& links,
                           std::vector<ZimbleLink>& changed) {
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr || links.empty() || !linkAll(instance, group, links, changed)) return false;
  repaint();
  return true;
}

bool CommandBase::unlinkStep(const std::string& groupUID, const std::vector<ZimbleLink>& links,
                             std::vector<ZimbleLink>& changed) {
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;
  noteLinkPlaces(group, links);
  if (unlinkAll(instance, group, links, changed)) repaint();
  return true;
}

bool CommandBase::relinkStep(const std::string& groupUID, const std::vector<ZimbleLink>& changed) {
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;
  std::vector<ZimbleLink> made;
  linkAll(instance, group, changed, made);
  restoreLinkPlaces();
  repaint();
  return undone();
}

bool CommandBase::unmakeStep(const std::string& groupUID, const std::vector<ZimbleLink>& changed) {
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;
  std::vector<ZimbleLink> removed;
  if (unlinkAll(instance, group, changed, removed)) repaint();
  return undone();
}

// ---- single link ----------------------------------------------------------------------------

LinkZimblesCommand::LinkZimblesCommand(ZimbleGroup* group, const ZimbleLink& link,
                                       ZimbleInstance* instance)
    : CommandBase("Link zimbles", instance), groupUID(uidOf(group)), link(link) {}

bool LinkZimblesCommand::Do() {
  CommandBase::Do();
  return linkStep(groupUID, {link}, changed);
}

bool LinkZimblesCommand::Undo() {
  CommandBase::Undo();
  return unmakeStep(groupUID, changed);
}

UnlinkZimblesCommand::UnlinkZimblesCommand(ZimbleGroup* group, const ZimbleLink& link,
                                           ZimbleInstance* instance)
    : CommandBase("Unlink zimbles", instance), groupUID(uidOf(group)), link(link) {}

bool UnlinkZimblesCommand::Do() {
  CommandBase::Do();
  return unlinkStep(groupUID, {link}, changed);
}

bool UnlinkZimblesCommand::Undo() {
  CommandBase::Undo();
  return relinkStep(groupUID, changed);
}

// ---- bundles --------------------------------------------------------------------------------

LinkZimblesBundleCommand::LinkZimblesBundleCommand(ZimbleGroup* group,
                                                   const std::vector<ZimbleLink>& links,
                                                   ZimbleInstance* instance)
    : CommandBase("Multi-Link zimbles", instance), groupUID(uidOf(group)), links(links) {}

bool LinkZimblesBundleCommand::Do() {
  CommandBase::Do();
  return linkStep(groupUID, links, changed);
}

bool LinkZimblesBundleCommand::Undo() {
  CommandBase::Undo();
  return unmakeStep(groupUID, changed);
}

UnlinkZimblesBundleCommand::UnlinkZimblesBundleCommand(ZimbleGroup* group,
                                                       const std::vector<ZimbleLink>& links,
                                                       ZimbleInstance* instance)
    : CommandBase("Multi-Unlink zimbles", instance), groupUID(uidOf(group)), links(links) {}

bool UnlinkZimblesBundleCommand::Do() {
  CommandBase::Do();
  return unlinkStep(groupUID, links, changed);
}

bool UnlinkZimblesBundleCommand::Undo() {
  CommandBase::Undo();
  return relinkStep(groupUID, changed);
}

}  // namespace korvane
