#pragma once
// The GUI timer service's repeating timer on the toolkit's event loop (a wxTimer per start).

#include "model/gui_timer.h"

namespace korvane {

// The process-wide driver (never deleted: a queued tick may still reach it at exit).
GuiTimerDriver* wxGuiTimerDriver();

}  // namespace korvane
