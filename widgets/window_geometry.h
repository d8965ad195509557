#pragma once
// Where windows go on the screen: the geometry every window stores between
// runs (four integer settings named after the window), the tool-frame style,
// the window-geometry interface of the main window, the board window and the
// editor frames, and the small window utilities (centring, image paths, the
// skin's window background and a text colour readable on it, whether a screen point can hold
// a window).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/records.h"
#include "model/zimble_editor.h"

class wxColour;
class wxSize;
class wxTextCtrl;
class wxWindow;
class wxTopLevelWindow;

namespace korvane {

// ---- screen ---------------------------------------------------------------------------------

// One display: its whole area and the part left over by panels and docks
// (the work area). Screen pixels.
struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
  int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
};

// The displays as the windowing system reports them now. Tests replace the
// source (null restores the real displays).
using ScreenSource = std::function<void(std::vector<ScreenArea>& out)>;
void setScreenSource(ScreenSource source);

// The displays (the replaced source's, else the windowing system's).
std::vector<ScreenArea> screenAreas();

// False for a point on a panel or dock (inside a display but outside its
// work area, edges of the panel included); otherwise true when some display
// contains the point.
bool isPointOnScreen(int x, int y);

// ---- window geometry interface --------------------------------------------------------------

// The window-geometry side of a window: the rectangle it remembers and the
// shared rules for turning a saved rectangle into a place. (-1, -1, 0, 0)
// means not placed.
class ZimbleGeometryGUI : public ZimbleGUI {
 public:
  ~ZimbleGeometryGUI() override = default;

  // The window's outer rectangle, screen pixels.
  virtual int32_t width() = 0;
  virtual int32_t height() = 0;
  virtual int32_t x() = 0;
  virtual int32_t y() = 0;

  // A saved geometry as the position of a new window; useDefault is only
  // ever set (the caller clears it first).
  virtual void positionFromGeometry(const WindowRect& saved, int32_t& posX, int32_t& posY,
                                    bool& useDefault);
  // The member, refreshed from the window.
  virtual WindowRect getGeometry();
  // Accepts a rectangle whose position is on screen and whose width or
  // height is positive: stores it and answers true; otherwise false.
  virtual bool setGeometry(const WindowRect& rect);
  bool isShown() override { return shown; }
  // Nothing here; frames that hide and show override it.
  void show(bool visible) override { (void)visible; }

 protected:
  WindowRect geometry;
  bool shown = false;
};

// ---- stored geometry and tool frames --------------------------------------------------------

// Stores the window's position and outer size as name.x/.y/.w/.h, unless it
// is a maximized frame; a position off screen is stored as -1, -1.
void saveWindowGeometry(wxWindow* window);
// Applies the stored size (with the stored position when it is on screen);
// centres the window when no usable position is stored.
void restoreWindowGeometry(wxWindow* window);
// The frame style of tool windows ("Application.floatOnparent").
long getToolFrameStyle();

// ---- window utilities -----------------------------------------------------------------------

// Centres a top-level window over its parent, else on the display.
void centreWindow(wxWindow* window);
// A top-level window, its window manager's frame included (estimated while it was never shown),
// moved into the work area of the display that holds its middle (else the first display's) and,
// when larger than that area, made as large as the area allows (never below its least size).
void keepWithinWorkArea(wxTopLevelWindow* window);
// From now on, each time the shown window changes its size (the window manager's frame learnt
// after its first show, bars grown to their texts), it is kept within the work area as above.
void keepWithinWorkAreaWhenResized(wxTopLevelWindow* window);
// Takes from growable's least height what the window's least height (its frame included) needs
// beyond the work area of its display, down to leastHeight; the window's least size follows.
void fitLeastHeightToWorkArea(wxTopLevelWindow* window, wxWindow* growable, int leastHeight);
// "Application.baseDir_x64" + "/images/" + name.
std::string imagePath(const std::string& fileName);
// The skin's "zimble.window.background.color" as the window's background,
// unless the skin leaves it at its default colour.
void applySkinWindowBackground(wxWindow* window);
// Gives a one-line text field the height its text needs. wxGTK sizes such a field for text of
// 96 dots per inch even where the desktop's text density (Xft.dpi) draws larger text in it,
// which then loses its top and bottom.
void fitTextFieldHeight(wxTextCtrl* field);
// A native control's size given in pixels of UI scale 1, at the widgets' UI scale (a -1, the
// control's own size, stays).
wxSize scaledSize(int width, int height);
int scaledLength(int pixels);
// The contrast ratio of two colours, 1 to 21, from their relative luminances (sRGB): body text
// wants 4.5 at least.
double contrastRatio(const wxColour& a, const wxColour& b);
// White or black, whichever stands out more from the background: 4.58:1 at the least.
wxColour readableTextColour(const wxColour& background);

}  // namespace korvane
