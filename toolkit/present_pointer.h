#pragma once
// The pointer's position now, for a view that holds the mouse through a drag.
//
// GTK reports pointer motion as hints: after one move event, further moves are held back until
// the program has handled it and asked where the pointer is. A move the pointer made while the
// program was still busy with the one before (a loaded machine, a slow press handler) is folded
// into that question, and neither GTK nor wxWidgets passes its answer on: the move never arrives
// as an event, and a drag stands where the pointer was one move earlier until the next move. A
// view in a drag therefore reads the pointer itself: on the press that began the drag, and on
// each move.

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace korvane {

// The pointer's present position in the window's coordinates.
inline wxPoint presentPointerIn(const wxWindow& window) {
  return window.ScreenToClient(wxGetMousePosition());
}

// The event moved to the pointer's present position; true when that differs from where the
// event was.
inline bool movedToPresentPointer(const wxWindow& window, wxMouseEvent& event) {
  const wxPoint now = presentPointerIn(window);
  if (now == event.GetPosition()) return false;
  event.SetPosition(now);
  return true;
}

}  // namespace korvane
