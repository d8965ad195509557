/*
 * Holds the steps that the board commands share: raising the modified flag, finding groups by UID,
 * and keeping the list places of links that a Do removes. Places must be noted while the links are
 * still in the group and restored once Undo has made them again.
 */
#include "board/commands/command_base.h"

#include "board/board_services.h"
#include "engine/device_manager.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"

namespace korvane {

CommandBase::CommandBase(const std::string& name, ZimbleInstance* instance)
    : wxCommand(true, wxString::FromUTF8(name.c_str())), instance(instance) {}

bool CommandBase::Do() {
  if (instance != nullptr) instance->modifiedFlag.store(1);
  return true;
}

bool CommandBase::Undo() { return true; }

bool CommandBase::undone() { return CommandBase::Undo(); }

ZimbleGroup* CommandBase::findGroup(const std::string& uid) {
  return dynamic_cast<ZimbleGroup*>(Zimble::findByUID(uid));
}

void CommandBase::repaint() { refreshBoardOf(instance); }

bool CommandBase::isPlaying() const {
  return instance != nullptr && DeviceManager::instance()->isPlaying(instance, true);
}

void CommandBase::noteLinkPlaces(ZimbleGroup* group, const std::vector<ZimbleLink>& leaving) {
  if (group == nullptr) return;
  // Replaces the places an earlier Do noted for this group, so a redo works from the current list.
  linkPlaces_[group->getUID()] = group->linkPlaces(leaving);
}

void CommandBase::noteLinkPlacesOf(const std::string& groupUID, const std::string& uid) {
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return;
  std::vector<ZimbleLink> own;
  group->getLinksOf(uid, own);
  noteLinkPlaces(group, own);
}

void CommandBase::restoreLinkPlaces() {
  for (const auto& [uid, places] : linkPlaces_) {
    // Groups are looked up again by UID; one that is gone is skipped.
    if (ZimbleGroup* group = findGroup(uid)) group->restoreLinkPlaces(places);
  }
}

}  // namespace korvane
