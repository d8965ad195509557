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

// Links in order, a cable for each one made; true when at least one was made.
bool linkAll(ZimbleInstance* instance, ZimbleGroup* group, const std::vector<ZimbleLink>& links) {
  bool made = false;
  for (const ZimbleLink& link : links) {
    if (!group->linkZimbles(link, true)) continue;
    addCableFor(instance, group, link);
    made = true;
  }
  return made;
}

// Unlinks in order and takes their cables away; true when a cable was removed.
bool unlinkAll(ZimbleInstance* instance, ZimbleGroup* group, const std::vector<ZimbleLink>& links) {
  bool removed = false;
  for (const ZimbleLink& link : links) {
    group->unlinkZimbles(link, true);
    removed = removeCableFor(instance, link) || removed;
  }
  return removed;
}

std::string uidOf(ZimbleGroup* group) { return group ? group->getUID() : std::string(); }

}  // namespace

// ---- single link ----------------------------------------------------------------------------

LinkZimblesCommand::LinkZimblesCommand(ZimbleGroup* group, const ZimbleLink& link,
                                       ZimbleInstance* instance)
    : CommandBase("Link zimbles", instance), groupUID(uidOf(group)), link(link) {}

bool LinkZimblesCommand::Do() {
  CommandBase::Do();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr || !linkAll(instance, group, {link})) return false;
  repaint();
  return true;
}

bool LinkZimblesCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;
  if (unlinkAll(instance, group, {link})) repaint();
  return undone();
}

UnlinkZimblesCommand::UnlinkZimblesCommand(ZimbleGroup* group, const ZimbleLink& link,
                                           ZimbleInstance* instance)
    : CommandBase("Unlink zimbles", instance), groupUID(uidOf(group)), link(link) {}

bool UnlinkZimblesCommand::Do() {
  CommandBase::Do();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;
  if (unlinkAll(instance, group, {link})) repaint();
  return true;
}

bool UnlinkZimblesCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr || !linkAll(instance, group, {link})) return false;
  repaint();
  return undone();
}

// ---- bundles --------------------------------------------------------------------------------

LinkZimblesBundleCommand::LinkZimblesBundleCommand(ZimbleGroup* group,
                                                   const std::vector<ZimbleLink>& links,
                                                   ZimbleInstance* instance)
    : CommandBase("Multi-Link zimbles", instance), groupUID(uidOf(group)), links(links) {}

bool LinkZimblesBundleCommand::Do() {
  CommandBase::Do();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr || links.empty()) return false;
  if (!linkAll(instance, group, links)) return false;
  repaint();
  return true;
}

bool LinkZimblesBundleCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;
  if (unlinkAll(instance, group, links)) repaint();
  return undone();
}

UnlinkZimblesBundleCommand::UnlinkZimblesBundleCommand(ZimbleGroup* group,
                                                       const std::vector<ZimbleLink>& links,
                                                       ZimbleInstance* instance)
    : CommandBase("Multi-Unlink zimbles", instance), groupUID(uidOf(group)), links(links) {}

bool UnlinkZimblesBundleCommand::Do() {
  CommandBase::Do();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;
  if (unlinkAll(instance, group, links)) repaint();
  return true;
}

bool UnlinkZimblesBundleCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr || links.empty()) return false;
  if (!linkAll(instance, group, links)) return false;
  repaint();
  return undone();
}

}  // namespace korvane
