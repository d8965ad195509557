#include "widgets/window_geometry.h"

#include <wx/colour.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "board/skin.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "widgets/ui_scale.h"

namespace korvane {

namespace {

std::mutex sourceLock;
ScreenSource screenSource;  // guarded by sourceLock

void realScreens(std::vector<ScreenArea>& out) {
  const unsigned count = wxDisplay::GetCount();
  for (unsigned i = 0; i < count; ++i) {
    wxDisplay display(i);
    const wxRect whole = display.GetGeometry();
    const wxRect work = display.GetClientArea();
    ScreenArea a;
    a.x = whole.x;
    a.y = whole.y;
    a.width = whole.width;
    a.height = whole.height;
    a.workX = work.x;
    a.workY = work.y;
    a.workWidth = work.width;
    a.workHeight = work.height;
    out.push_back(a);
  }
}

bool inside(int px, int py, int x, int y, int w, int h) {
  return w > 0 && h > 0 && px >= x && py >= y && px < x + w && py < y + h;
}

std::string nameOf(wxWindow* window) { return std::string(window->GetName().utf8_str()); }

}  // namespace

void setScreenSource(ScreenSource source) {
  std::lock_guard<std::mutex> lock(sourceLock);
  screenSource = std::move(source);
}

std::vector<ScreenArea> screenAreas() {
  std::vector<ScreenArea> screens;
  {
    std::lock_guard<std::mutex> lock(sourceLock);
    if (screenSource) screenSource(screens);
  }
  if (screens.empty()) realScreens(screens);
  return screens;
}

bool isPointOnScreen(int x, int y) {
  const std::vector<ScreenArea> screens = screenAreas();
  // A panel or dock is the part of a display outside its work area.
  for (const ScreenArea& s : screens) {
    if (inside(x, y, s.x, s.y, s.width, s.height) && s.workWidth > 0 && s.workHeight > 0 &&
        !inside(x, y, s.workX, s.workY, s.workWidth, s.workHeight)) {
      return false;
    }
  }
  for (const ScreenArea& s : screens) {
    if (inside(x, y, s.x, s.y, s.width, s.height)) return true;
  }
  return false;
}

// ---- window geometry interface ----------------------------------------------------------------

void ZimbleGeometryGUI::positionFromGeometry(const WindowRect& saved, int32_t& posX, int32_t& posY,
                                             bool& useDefault) {
  posX = int32_t(saved.x);
  posY = int32_t(saved.y);
  if (posX == -1 || (posX == 0 && posY == 0)) {
    posX = -1;
    posY = -1;
  }
  if (posX == -1 && posY == -1) {
    useDefault = true;
    return;
  }
  if (isPointOnScreen(posX, posY)) return;
  // The top-right corner, 20 pixels in, still on a display keeps the place.
  if (isPointOnScreen(int32_t(saved.x + saved.width - 20.0f), posY)) return;
  posX = -1;
  posY = -1;
  useDefault = true;
}

WindowRect ZimbleGeometryGUI::getGeometry() {
  geometry.x = float(x());
  geometry.y = float(y());
  geometry.width = float(width());
  geometry.height = float(height());
  return geometry;
}

bool ZimbleGeometryGUI::setGeometry(const WindowRect& rect) {
  if (!isPointOnScreen(int32_t(rect.x), int32_t(rect.y))) return false;
  if (!(rect.width > 0.0f || rect.height > 0.0f)) return false;
  geometry = rect;
  return true;
}

// ---- stored geometry and tool frames ----------------------------------------------------------

void saveWindowGeometry(wxWindow* window) {
  if (!window) return;
  if (auto* frame = dynamic_cast<wxTopLevelWindow*>(window); frame && frame->IsMaximized()) {
    return;
  }
  const wxRect r = window->GetScreenRect();
  int x = r.x, y = r.y;
  if (!isPointOnScreen(x, y)) {
    x = -1;
    y = -1;
  }
  const std::string name = nameOf(window);
  writeRegistryInt(settingsRoot, name + ".x", x);
  writeRegistryInt(settingsRoot, name + ".y", y);
  writeRegistryInt(settingsRoot, name + ".w", r.width);
  writeRegistryInt(settingsRoot, name + ".h", r.height);
  // The size is in pixels of this UI scale (in hundredths): another scale converts it.
  writeRegistryInt(settingsRoot, name + ".uiScale", int(std::lround(widgetUIScale() * 100)));
}

void restoreWindowGeometry(wxWindow* window) {
  if (!window) return;
  const std::string name = nameOf(window);
  int x = -1, y = -1, w = -1, h = -1;
  readRegistryInt(settingsRoot, name + ".x", x);
  readRegistryInt(settingsRoot, name + ".y", y);
  readRegistryInt(settingsRoot, name + ".w", w);
  readRegistryInt(settingsRoot, name + ".h", h);
  // A size kept at another UI scale takes this one's pixels.
  int keptScale = 0;
  readRegistryInt(settingsRoot, name + ".uiScale", keptScale);
  const int scale = int(std::lround(widgetUIScale() * 100));
  if (keptScale > 0 && keptScale != scale) {
    if (w > 0) w = int(std::lround(double(w) * scale / keptScale));
    if (h > 0) h = int(std::lround(double(h) * scale / keptScale));
  }
  if (!isPointOnScreen(x, y)) {
    x = -1;
    y = -1;
  }
  if (w >= 0 && h >= 0) {
    wxPoint pos = window->GetPosition();
    if (x != -1 && y != -1) pos = wxPoint(x, y);
    window->SetSize(pos.x, pos.y, w, h);
  }
  if (x == -1 && y == -1) centreWindow(window);
}

long getToolFrameStyle() {
  int floatOnParent = Application_floatOnparentDefault;
  readRegistryInt(settingsRoot, Application_floatOnparent, floatOnParent);
  long style = wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW;
  if (floatOnParent == 1) style |= wxFRAME_FLOAT_ON_PARENT;
  return style;
}

// ---- window utilities -------------------------------------------------------------------------

void centreWindow(wxWindow* window) {
  if (window) window->Centre(wxBOTH);
}

namespace {

// The work area of the display holding the point, else of the first display; empty without one.
wxRect workAreaAt(const wxPoint& point) {
  const std::vector<ScreenArea> screens = screenAreas();
  const ScreenArea* chosen = nullptr;
  for (const ScreenArea& s : screens)
    if (inside(point.x, point.y, s.x, s.y, s.width, s.height)) chosen = &s;
  if (chosen == nullptr && !screens.empty()) chosen = &screens.front();
  if (chosen == nullptr) return wxRect();
  if (chosen->workWidth > 0 && chosen->workHeight > 0)
    return wxRect(chosen->workX, chosen->workY, chosen->workWidth, chosen->workHeight);
  return wxRect(chosen->x, chosen->y, chosen->width, chosen->height);
}

// The window manager's frame around the window's client area: left, top, right and bottom
// widths. Until the window was shown once the toolkit may know none; a title bar is assumed.
struct FrameWidths {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// The frame's menu and status bars, outside its client area too.
int barsHeightOf(wxTopLevelWindow* window) {
  int height = 0;
  if (auto* frame = dynamic_cast<wxFrame*>(window)) {
    if (wxWindow* bar = frame->GetMenuBar()) height += bar->GetSize().y;
    if (wxWindow* bar = frame->GetStatusBar()) height += bar->GetSize().y;
    if (auto* bar = frame->GetToolBar()) height += bar->GetSize().y;
  }
  return height;
}

// Whether the toolkit counts the window manager's frame in the window's size: once the window
// was shown it knows it (none without a window manager).
bool frameCounted(wxTopLevelWindow* window) { return window->IsShown(); }

FrameWidths frameWidthsOf(wxTopLevelWindow* window) {
  FrameWidths f;
  const wxSize outer = window->GetSize(),
               client = window->GetClientSize() + wxSize(0, barsHeightOf(window));
  if (frameCounted(window)) {
    f.left = f.right = std::max(0, (outer.x - client.x) / 2);
    f.bottom = f.left;
    f.top = std::max(0, outer.y - client.y - f.bottom);
    return f;
  }
  // A title bar of the window's own text height and its margins, and borders.
  f.top = window->GetCharHeight() * 2;
  f.bottom = window->GetCharHeight() / 2;
  f.left = f.right = 1;
  return f;
}

}  // namespace

void keepWithinWorkArea(wxTopLevelWindow* window) {
  if (window == nullptr || window->IsMaximized() || window->IsFullScreen()) return;
  const wxRect rect = window->GetRect();
  const wxRect work = workAreaAt(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
  if (work.IsEmpty()) return;
  const FrameWidths f = frameWidthsOf(window);
  const bool known = frameCounted(window);
  // The whole window with its frame: where the toolkit does not count the frame yet, it adds.
  // Under GDK's own scale the toolkit counts the frame's odd screen pixels short by one of its
  // pixels a side.
  const int rounding = window->GetContentScaleFactor() > 1 ? 2 : 0;
  const int extraX = known ? rounding : f.left + f.right,
            extraY = known ? rounding : f.top + f.bottom;
  int width = std::min(rect.width + extraX, work.width) - extraX;
  int height = std::min(rect.height + extraY, work.height) - extraY;
  const wxSize least = window->GetMinSize();
  width = std::max(width, least.x);
  height = std::max(height, least.y);
  // The frame's top-left corner: wxGTK places the frame at the window's position once it knows
  // the frame, the client area there before.
  const int frameX = known ? rect.x - rounding / 2 : rect.x - f.left,
            frameY = known ? rect.y - rounding / 2 : rect.y - f.top;
  const int wholeWidth = width + extraX, wholeHeight = height + extraY;
  const int x = std::max(work.x, std::min(frameX, work.GetRight() + 1 - wholeWidth));
  const int y = std::max(work.y, std::min(frameY, work.GetBottom() + 1 - wholeHeight));
  const wxRect wanted(known ? x + rounding / 2 : x + f.left, known ? y + rounding / 2 : y + f.top,
                      width, height);
  if (wanted != rect) window->SetSize(wanted);
}

void keepWithinWorkAreaWhenResized(wxTopLevelWindow* window) {
  if (window == nullptr) return;
  window->Bind(wxEVT_SIZE, [window](wxSizeEvent& event) {
    event.Skip();
    if (!window->IsShown()) return;
    // Once the toolkit has settled the new size.
    window->CallAfter([window] { keepWithinWorkArea(window); });
  });
}

void fitLeastHeightToWorkArea(wxTopLevelWindow* window, wxWindow* growable, int leastHeight) {
  if (window == nullptr || growable == nullptr) return;
  wxSizer* sizer = window->GetSizer();
  const wxRect work = workAreaAt(window->GetScreenRect().GetPosition());
  if (sizer == nullptr || work.IsEmpty()) return;
  const FrameWidths f = frameWidthsOf(window);
  const bool known = frameCounted(window);
  const int frame = known ? 0 : f.top + f.bottom;
  const int whole = std::max(window->GetBestSize().y, window->GetSize().y) + frame;
  const int excess = whole - work.height;
  if (excess <= 0) return;
  wxSize growableLeast = growable->GetMinSize();
  if (growableLeast.y <= leastHeight) return;
  growableLeast.y = std::max(leastHeight, growableLeast.y - excess);
  growable->SetMinSize(growableLeast);
  // The panels between it and the window hold least sizes of their own, from their sizers.
  for (wxWindow* w = growable->GetParent(); w != nullptr && w != window; w = w->GetParent()) {
    w->InvalidateBestSize();
    if (wxSizer* own = w->GetSizer()) {
      w->SetMinSize(wxDefaultSize);
      own->SetSizeHints(w);
    }
  }
  window->SetMinSize(wxDefaultSize);
  window->InvalidateBestSize();
  sizer->SetSizeHints(window);
}

std::string imagePath(const std::string& fileName) {
  std::string base;
  readRegistryString(settingsRoot, Application_baseDir_x64, base);
  return base + "/images/" + fileName;
}

void applySkinWindowBackground(wxWindow* window) {
  if (!window) return;
  Skin* skin = Skin::instance();
  if (!skin) return;
  if (skin->getColour(kZimbleWindowBackgroundColour) == skin->getDefaultColour()) return;
  window->SetBackgroundColour(skin->getWxColour(kZimbleWindowBackgroundColour));
}

// The field's frame and padding above and below its text (GTK's default theme).
constexpr int kTextFieldFrame = 10;

void fitTextFieldHeight(wxTextCtrl* field) {
  if (field == nullptr || field->IsMultiLine()) return;
  const int needed = field->GetCharHeight() + kTextFieldFrame;
  wxSize least = field->GetMinSize();
  if (std::max(least.y, field->GetBestSize().y) >= needed) return;
  least.y = needed;
  field->SetMinSize(least);
  const wxSize size = field->GetSize();
  if (size.y < needed) field->SetSize(size.x, needed);
}

int scaledLength(int pixels) {
  return pixels < 0 ? pixels : int(std::lround(pixels * std::max(1.0, widgetUIScale())));
}

wxSize scaledSize(int width, int height) {
  return wxSize(scaledLength(width), scaledLength(height));
}

namespace {

double relativeLuminance(const wxColour& colour) {
  auto linear = [](unsigned char channel) {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) +
         0.0722 * linear(colour.Blue());
}

}  // namespace

double contrastRatio(const wxColour& a, const wxColour& b) {
  const double la = relativeLuminance(a) + 0.05;
  const double lb = relativeLuminance(b) + 0.05;
  return la > lb ? la / lb : lb / la;
}

wxColour readableTextColour(const wxColour& background) {
  const wxColour white(255, 255, 255), black(0, 0, 0);
  return contrastRatio(white, background) >= contrastRatio(black, background) ? white : black;
}

}  // namespace korvane
