#pragma once
// The four undoable link commands. Everything is named by UID and link
// record, never by pointer: Do and Undo look the group up again and find
// cables through their links, so a command stays valid while other commands
// on the same history delete and re-create modules.

#include <string>
#include <vector>

#include "board/commands/command_base.h"
#include "model/records.h"

namespace korvane {

class ZimbleGroup;
class ZimbleInstance;

// Cable helpers of the board's commands, on the Scene of the instance's board
// window (nothing without one).
// A Cable for a link of group, added to the Scene when the Scene shows that
// group; a cable that finds no connector at one of its ends is taken out and
// deleted. The cable, or null.
class Cable;
Cable* addCableFor(ZimbleInstance* instance, ZimbleGroup* group, const ZimbleLink& link);
// Takes the Scene's Cable for the link out and deletes it; true when one was there.
bool removeCableFor(ZimbleInstance* instance, const ZimbleLink& link);

// "Link zimbles": one link.
class LinkZimblesCommand : public CommandBase {
 public:
  LinkZimblesCommand(ZimbleGroup* group, const ZimbleLink& link, ZimbleInstance* instance);
  bool Do() override;
  bool Undo() override;

 private:
  std::string groupUID;
  ZimbleLink link;
  std::vector<ZimbleLink> changed;  // what the last Do changed
};

// "Unlink zimbles": Do unlinks, Undo links again.
class UnlinkZimblesCommand : public CommandBase {
 public:
  UnlinkZimblesCommand(ZimbleGroup* group, const ZimbleLink& link, ZimbleInstance* instance);
  bool Do() override;
  bool Undo() override;

 private:
  std::string groupUID;
  ZimbleLink link;
  std::vector<ZimbleLink> changed;  // what the last Do changed
};

// "Multi-Link zimbles": links in order; fails only when none was made.
class LinkZimblesBundleCommand : public CommandBase {
 public:
  LinkZimblesBundleCommand(ZimbleGroup* group, const std::vector<ZimbleLink>& links,
                           ZimbleInstance* instance);
  bool Do() override;
  bool Undo() override;

 private:
  std::string groupUID;
  std::vector<ZimbleLink> links;
  std::vector<ZimbleLink> changed;  // what the last Do changed
};

// "Multi-Unlink zimbles": the reverse of the bundle link.
class UnlinkZimblesBundleCommand : public CommandBase {
 public:
  UnlinkZimblesBundleCommand(ZimbleGroup* group, const std::vector<ZimbleLink>& links,
                             ZimbleInstance* instance);
  bool Do() override;
  bool Undo() override;

 private:
  std::string groupUID;
  std::vector<ZimbleLink> links;
  std::vector<ZimbleLink> changed;  // what the last Do changed
};

}  // namespace korvane
