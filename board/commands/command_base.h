#pragma once
// The base of every undoable board edit: a wxCommand with undo on, tied to the
// running instance. Do marks the board changed while it runs; whether the board
// reads changed after a step is the undo history's to say, from its save point
// (BoardHistory, board/board_services.h). Commands are created on the heap and
// handed to the instance's undo history with submitCommand; the history owns
// them.

#include <wx/cmdproc.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/zimble_group.h"

namespace korvane {

class ZimbleInstance;

class CommandBase : public wxCommand {
 public:
  CommandBase(const std::string& name, ZimbleInstance* instance);
  ~CommandBase() override = default;

  // Modified flag := 1; true.
  bool Do() override;
  // True; the history sets the modified flag once the step is over.
  bool Undo() override;

  ZimbleInstance* getInstance() const { return instance; }

 protected:
  // The group with that UID, or null when it is gone or no group.
  static ZimbleGroup* findGroup(const std::string& uid);
  // The end of a successful Undo. True.
  bool undone();
  // Asks the board window to redraw.
  void repaint();
  // Whether the instance plays (modules a command makes are then started).
  bool isPlaying() const;
  // Notes where the links that this Do takes out of the group lie in its link list;
  // restoreLinkPlaces, at the end of the Undo that made them again, puts them back there, so
  // the list (and the saved board) is the one before the Do.
  void noteLinkPlaces(ZimbleGroup* group, const std::vector<ZimbleLink>& leaving);
  void restoreLinkPlaces();
  // noteLinkPlaces of every link of the member `uid` (the group's UID of its own links).
  void noteLinkPlacesOf(const std::string& groupUID, const std::string& uid);
  // The steps of the link commands (board/commands/link_commands.cpp): link (false when none
  // was made) and unlink, each noting in `changed` what it changed; and their undos, which
  // change back only that.
  bool linkStep(const std::string& groupUID, const std::vector<ZimbleLink>& links,
                std::vector<ZimbleLink>& changed);
  bool unlinkStep(const std::string& groupUID, const std::vector<ZimbleLink>& links,
                  std::vector<ZimbleLink>& changed);
  bool relinkStep(const std::string& groupUID, const std::vector<ZimbleLink>& changed);
  bool unmakeStep(const std::string& groupUID, const std::vector<ZimbleLink>& changed);

  ZimbleInstance* instance;

 private:
  // Per group UID, the places noteLinkPlaces found.
  std::map<std::string, std::vector<ZimbleGroup::LinkPlace>> linkPlaces_;
};

}  // namespace korvane
