#include "widgets/window_geometry.h"

#include <wx/colour.h>
#include <wx/display.h>
#include <wx/frame.h>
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
}

void restoreWindowGeometry(wxWindow* window) {
  if (!window) return;
  const std::string name = nameOf(window);
  int x = -1, y = -1, w = -1, h = -1;
  readRegistryInt(settingsRoot, name + ".x", x);
  readRegistryInt(settingsRoot, name + ".y", y);
  readRegistryInt(settingsRoot, name + ".w", w);
  readRegistryInt(settingsRoot, name + ".h", h);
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
