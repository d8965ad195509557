#pragma once
// The pixel density of the X server named by DISPLAY, as the desktop sets it: the "Xft.dpi"
// resource when the server holds one, else the default screen's pixels over its millimetres.
// Read once on a connection of its own. GUI thread.

namespace platform {

// Dots per inch; 0 when there is no display.
double xScreenDotsPerInch();

}  // namespace platform
