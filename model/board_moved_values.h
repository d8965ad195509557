#pragma once
// While an object of this class lives on a thread, the parameter values changed there are moved
// by the board itself (a modulator following its input, and the parameters linked to it): no
// user's edit, they do not mark the board modified. Allocates nothing; any thread.

namespace korvane {

class BoardMovedValues {
 public:
  BoardMovedValues();
  ~BoardMovedValues();
  BoardMovedValues(const BoardMovedValues&) = delete;
  BoardMovedValues& operator=(const BoardMovedValues&) = delete;

  // An object lives on this thread.
  static bool active();
};

}  // namespace korvane
