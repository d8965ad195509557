#pragma once
// The base of every undoable board edit: a wxCommand with undo on, tied to the
// running instance. Do marks the board changed while it runs; whether the board
// reads changed after a step is the undo history's to say, from its save point
// (BoardHistory, board/board_services.h). Commands are created on the heap and
// handed to the instance's undo history with submitCommand; the history owns
// them.

#include <wx/cmdproc.h>

#include <cstdint>
#include <string>

namespace korvane {

class ZimbleGroup;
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

  ZimbleInstance* instance;
};

}  // namespace korvane
