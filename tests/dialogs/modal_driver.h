#pragma once
// Runs a dialog modally under the tests' X server and acts on it from inside the run, as the
// user would, through the events its controls send.

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>

namespace korvane::dialog_test {

// Runs the dialog modally; `step` is called every 5 ms while it runs until it answers true (its
// driving is over). A run that has not ended three seconds after that ends with -1, and so does
// one whose driving is not over thirty seconds after the start: the time a loaded machine takes
// to drive the dialog does not count against the three seconds.
inline int runDriven(wxDialog& dialog, const std::function<bool()>& step) {
  wxTimer driver, guard, limit;
  bool stepping = true;
  driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (stepping && step()) {
      stepping = false;
      guard.StartOnce(3000);
    }
  });
  const auto end = [&](wxTimerEvent&) {
    if (dialog.IsModal()) dialog.EndModal(-1);
  };
  guard.Bind(wxEVT_TIMER, end);
  limit.Bind(wxEVT_TIMER, end);
  driver.Start(5);
  limit.StartOnce(30000);
  const int result = dialog.ShowModal();
  driver.Stop();
  guard.Stop();
  limit.Stop();
  return result;
}

// The key as the dialog's key hook sees it (Return, keypad Enter, Escape).
inline void pressKey(wxDialog& dialog, int key) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = key;
  event.SetEventObject(&dialog);
  dialog.GetEventHandler()->ProcessEvent(event);
}

}  // namespace korvane::dialog_test
