#pragma once
// A drag with the left button through xdotool, for views whose drag runs GTK's own drag loop:
// that loop runs inside the pointer move that starts the drag, so the test's code does not run
// again until the drop. A timer (its ticks still arrive inside the loop) walks the pointer to
// the target in steps once the drag is under way and lets go there.

#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace testenv {

struct XdotoolDrag {
  bool pressed = false;  // the press reached the view (pressedHere held)
  bool done = false;     // done held before the time was up
  int steps = 0;         // pointer steps walked while the last drag ran
  int attempts = 0;      // drags made: a drop that a loaded X server lost is dragged again
};

namespace detail {

// One drag as described below; `result` gets its press, steps and outcome.
inline void dragOnceWithXdotool(
    const wxPoint& from, const wxPoint& to, const std::function<bool()>& pressedHere,
    const std::function<bool()>& dragging, const std::function<bool()>& done,
    const std::function<bool(const std::function<bool()>&, int)>& pumpUntil,
    XdotoolDrag& result) {
  auto xdo = [](const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; };
  auto at = [](const wxPoint& p) { return std::to_string(p.x) + " " + std::to_string(p.y); };
  constexpr int kSteps = 6;
  constexpr int kHoverTicks = 6;
  result.steps = 0;
  wxTimer walker;
  walker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!dragging()) return;
    if (++result.steps <= kSteps) {
      xdo("mousemove " + at(wxPoint(from.x + (to.x - from.x) * result.steps / kSteps,
                                    from.y + (to.y - from.y) * result.steps / kSteps)));
    } else if (result.steps <= kSteps + kHoverTicks) {
      // Moves over the target for a while before the release: GTK cancels a drop released
      // before the target has answered a position with its status, and on a loaded machine
      // that answer can take several ticks.
      xdo("mousemove " + at(wxPoint(to.x + (result.steps & 1), to.y)));
    } else {
      xdo("mouseup 1");
      walker.Stop();
    }
  });
  walker.Start(100);
  xdo("mousemove " + at(from));
  xdo("mousedown 1");
  result.pressed = pumpUntil(pressedHere, 3000);
  // The first move with the button held starts the drag.
  if (result.pressed) xdo("mousemove " + at(wxPoint(from.x + 8, from.y)));
  result.done = result.pressed && pumpUntil(done, 10000);
  walker.Stop();
  if (!result.done) xdo("mouseup 1");
}

}  // namespace detail

// Presses at `from` (screen pixels), waits until pressedHere, moves 8 pixels right to start the
// drag, walks to `to` in six steps while dragging holds, hovers over it for six more ticks,
// releases, and waits until done. A drag whose drop GTK cancelled (done never holds, as when the
// target's answers come too late on a loaded machine) is made again, three drags at most.
// pumpUntil(condition, milliseconds) processes events. The button is released on failure.
inline XdotoolDrag dragWithXdotool(
    const wxPoint& from, const wxPoint& to, const std::function<bool()>& pressedHere,
    const std::function<bool()>& dragging, const std::function<bool()>& done,
    const std::function<bool(const std::function<bool()>&, int)>& pumpUntil) {
  XdotoolDrag result;
  while (result.attempts < 3 && !result.done) {
    ++result.attempts;
    detail::dragOnceWithXdotool(from, to, pressedHere, dragging, done, pumpUntil, result);
    if (!result.pressed) break;
    // The cancelled drag has ended before the next press.
    if (!result.done) pumpUntil([&] { return !dragging(); }, 3000);
  }
  return result;
}

}  // namespace testenv
