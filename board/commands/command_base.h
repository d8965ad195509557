#pragma once
// The base of every undoable board edit: a wxCommand with undo on, tied to the
// running instance, that keeps the instance's modified flag right: Do sets it
// to 1, Undo puts back the value it had when the command was made. Commands
// are created on the heap and handed to the instance's undo history with
// submitCommand (board/board_services.h); the history owns them.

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
  // Modified flag := its value at construction; true.
  bool Undo() override;

  ZimbleInstance* getInstance() const { return instance; }
  uint32_t getModifiedAtCreation() const { return modifiedAtCreation; }

 protected:
  // The group with that UID, or null when it is gone or no group.
  static ZimbleGroup* findGroup(const std::string& uid);
  // The end of a successful Undo: the group operations mark the document
  // modified as they go, so the flag is put back once more. True.
  bool undone();
  // Asks the board window to redraw.
  void repaint();
  // Whether the instance plays (modules a command makes are then started).
  bool isPlaying() const;

  uint32_t modifiedAtCreation;
  ZimbleInstance* instance;
};

}  // namespace korvane
