// Where windows go: screen points, saved geometry, tool frames, zoom-to-fit
// and the tool windows that hide when closed.

#include "widgets/window_geometry.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <fstream>

#include "board/skin.h"
#include "main_test_env.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "toolkit/frame.h"
#include "toolkit/offscreen_window.h"
#include "widgets/tool_frames.h"

namespace korvane {
namespace {

// One 1024 x 768 display with a 40-pixel panel along its top edge; a second
// display to its right when asked.
void useScreens(bool second = false) {
  setScreenSource([second](std::vector<ScreenArea>& out) {
    ScreenArea a;
    a.width = 1024;
    a.height = 768;
    a.workY = 40;
    a.workWidth = 1024;
    a.workHeight = 728;
    out.push_back(a);
    if (second) {
      ScreenArea b;
      b.x = b.workX = 1024;
      b.width = b.workWidth = 800;
      b.height = b.workHeight = 600;
      out.push_back(b);
    }
  });
}

class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::privateHome();
    useScreens();
  }
  void TearDown() override { setScreenSource(nullptr); }
};

// The shared geometry rules on a window of fixed size.
class FixedGUI : public ZimbleGeometryGUI {
 public:
  int32_t width() override { return 300; }
  int32_t height() override { return 200; }
  int32_t x() override { return 10; }
  int32_t y() override { return 50; }
  WindowRect stored() const { return geometry; }
};

TEST_F(GeometryTest, PointsOnPanelsOrOffEveryDisplayAreRefused) {
  EXPECT_TRUE(isPointOnScreen(100, 100));
  EXPECT_TRUE(isPointOnScreen(0, 40));
  EXPECT_FALSE(isPointOnScreen(100, 10));  // on the panel
  EXPECT_FALSE(isPointOnScreen(0, 39));
  EXPECT_FALSE(isPointOnScreen(1100, 100));  // no display there
  EXPECT_FALSE(isPointOnScreen(-5, 100));
  useScreens(true);
  EXPECT_TRUE(isPointOnScreen(1100, 100));
}

TEST_F(GeometryTest, SavedGeometryBecomesAPositionOrDefaultPlacement) {
  FixedGUI gui;
  struct Case {
    WindowRect saved;
    bool useDefault;
    int x, y;
  };
  const Case cases[] = {
      {WindowRect(-1, -1, 0, 0), true, -1, -1},
      {WindowRect(0, 0, 400, 300), true, -1, -1},
      {WindowRect(200, 100, 400, 300), false, 200, 100},
      // The left part on a display that is gone, the top-right corner still on one.
      {WindowRect(-300, 100, 400, 300), false, -300, 100},
      // Inside the panel although the display contains it; its top-right corner too.
      {WindowRect(200, 10, 400, 300), true, -1, -1},
      {WindowRect(2000, 100, 400, 300), true, -1, -1},
  };
  for (const Case& c : cases) {
    int32_t x = 7, y = 7;
    bool useDefault = false;
    gui.positionFromGeometry(c.saved, x, y, useDefault);
    EXPECT_EQ(useDefault, c.useDefault) << c.saved.x << "," << c.saved.y;
    EXPECT_EQ(x, c.x) << c.saved.x;
    EXPECT_EQ(y, c.y) << c.saved.x;
  }
}

TEST_F(GeometryTest, SetGeometryNeedsAPlaceOnScreenAndSomeSize) {
  FixedGUI gui;
  EXPECT_TRUE(gui.setGeometry(WindowRect(100, 100, 0, 200)));
  EXPECT_EQ(gui.stored(), WindowRect(100, 100, 0, 200));
  EXPECT_FALSE(gui.setGeometry(WindowRect(100, 100, 0, 0)));
  EXPECT_FALSE(gui.setGeometry(WindowRect(100, 10, 300, 200)));
  EXPECT_EQ(gui.stored(), WindowRect(100, 100, 0, 200));
  EXPECT_EQ(gui.getGeometry(), WindowRect(10, 50, 300, 200));
  EXPECT_FALSE(gui.isShown());
}

TEST_F(GeometryTest, ToolFrameStyleAndImagePath) {
  writeRegistryInt(settingsRoot, Application_floatOnparent, 1);
  EXPECT_EQ(getToolFrameStyle(),
            wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
  writeRegistryInt(settingsRoot, Application_floatOnparent, 0);
  EXPECT_EQ(getToolFrameStyle(), wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW);
  writeRegistryString(settingsRoot, Application_baseDir_x64, "/opt/zimble");
  EXPECT_EQ(imagePath("banner_zimble.svg"), "/opt/zimble/images/banner_zimble.svg");
  writeRegistryString(settingsRoot, Application_baseDir_x64, "");
  EXPECT_EQ(imagePath("a.svg"), "/images/a.svg");
}

int storedInt(const std::string& name) {
  int v = -99;
  readRegistryInt(settingsRoot, name, v);
  return v;
}

TEST_F(GeometryTest, WindowGeometryIsStoredAsFourSettingsAndRestored) {
  APP_NEED_X(x);
  setScreenSource(nullptr);  // the X server's own display: 1024 x 768, no panel
  auto* frame = new wxFrame(nullptr, wxID_ANY, "geometry", wxPoint(120, 90), wxSize(320, 240),
                            wxDEFAULT_FRAME_STYLE, "GeoWindow");
  frame->Show();
  x->pump(100);
  const wxRect r = frame->GetScreenRect();
  saveWindowGeometry(frame);
  EXPECT_EQ(storedInt("GeoWindow.x"), r.x);
  EXPECT_EQ(storedInt("GeoWindow.y"), r.y);
  EXPECT_EQ(storedInt("GeoWindow.w"), r.width);
  EXPECT_EQ(storedInt("GeoWindow.h"), r.height);
  frame->Destroy();
  x->pump(50);

  auto* again = new wxFrame(nullptr, wxID_ANY, "geometry", wxDefaultPosition, wxSize(100, 100),
                            wxDEFAULT_FRAME_STYLE, "GeoWindow");
  restoreWindowGeometry(again);
  again->Show();
  x->pump(100);
  EXPECT_EQ(again->GetPosition(), r.GetPosition());
  EXPECT_EQ(again->GetSize(), r.GetSize());

  // A corner that is no longer on any display: centred, keeping the size.
  writeRegistryInt(settingsRoot, "GeoWindow.x", 5000);
  restoreWindowGeometry(again);
  x->pump(50);
  EXPECT_EQ(again->GetSize(), r.GetSize());
  EXPECT_EQ(again->GetPosition().x, (1024 - r.width) / 2);
  again->Destroy();
  x->pump(20);

  // No stored settings: the created size, centred.
  auto* fresh = new wxFrame(nullptr, wxID_ANY, "geometry", wxPoint(3, 3), wxSize(200, 100),
                            wxDEFAULT_FRAME_STYLE, "NeverStored");
  restoreWindowGeometry(fresh);
  EXPECT_EQ(fresh->GetSize(), wxSize(200, 100));
  EXPECT_EQ(fresh->GetPosition().x, (1024 - 200) / 2);
  fresh->Destroy();
  x->pump(20);
}

TEST_F(GeometryTest, SkinBackgroundOnlyWhenTheSkinSetsIt) {
  APP_NEED_X(x);
  // A skin tree whose default skin leaves the window colour at the default.
  testenv::TempDir base;
  std::filesystem::create_directories(base.str() + "/Skins/default");
  { std::ofstream(base.str() + "/Skins/default/skin") << "name = default\n"; }
  SkinFolders folders;
  folders.folder = [](int) { return std::string(); };
  folders.baseDirectory = base.str();
  Skin::setFolders(folders);
  Skin::destroy();
  ASSERT_TRUE(Skin::instance()->load("default"));
  auto* frame = new wxFrame(nullptr, wxID_ANY, "skin");
  const wxColour before = frame->GetBackgroundColour();
  applySkinWindowBackground(frame);
  EXPECT_EQ(frame->GetBackgroundColour(), before);
  // A skin that sets it.
  {
    std::ofstream(base.str() + "/Skins/default/skin")
        << "name = default\nzimble.window.background.color = 0.2, 0.4, 0.6, 1\n";
  }
  Skin::destroy();
  ASSERT_TRUE(Skin::instance()->load("default"));
  applySkinWindowBackground(frame);
  EXPECT_EQ(frame->GetBackgroundColour(),
            Skin::instance()->getWxColour(kZimbleWindowBackgroundColour));
  EXPECT_NE(frame->GetBackgroundColour(), before);
  frame->Destroy();
  Skin::destroy();
  Skin::setFolders(SkinFolders());
  x->pump(20);
}

TEST(ZoomToFit, ZoomsOnlyWhenTheFittingZoomChanges) {
  VSTGUI::OffscreenParent parent;
  VSTGUI::CFrame* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 200, 100), &parent);
  ZoomToFit fit(frame, 200, 100);
  // Twice as wide at the design height: zoom stays 1, nothing happens.
  EXPECT_DOUBLE_EQ(fit.zoomFor(400, 100), 1.0);
  EXPECT_FALSE(fit.apply(400, 100));
  EXPECT_DOUBLE_EQ(frame->getZoom(), 1.0);
  // Twice as wide and high: zoom 2, the frame at twice the design size.
  EXPECT_TRUE(fit.apply(400, 200));
  EXPECT_DOUBLE_EQ(frame->getZoom(), 2.0);
  const VSTGUI::CRect& size = frame->getViewSize();
  EXPECT_DOUBLE_EQ(size.getWidth(), 400);
  EXPECT_DOUBLE_EQ(size.getHeight(), 200);
  EXPECT_FALSE(fit.apply(800, 200));
  // Narrower than the design: the width decides.
  EXPECT_TRUE(fit.apply(100, 200));
  EXPECT_DOUBLE_EQ(frame->getZoom(), 0.5);
  frame->forget();
}

TEST(HideOnCloseFrame, ClosingHidesAndTheCommandShowsItAgain) {
  APP_NEED_X(x);
  auto* tool = new HideOnCloseFrame(nullptr, wxID_ANY, "OSC Monitor");
  tool->Show();
  x->pump(50);
  EXPECT_FALSE(tool->Close());  // refused: hidden instead
  EXPECT_FALSE(tool->IsShown());
  EXPECT_FALSE(tool->IsBeingDeleted());
  tool->toggleShown();
  EXPECT_TRUE(tool->IsShown());
  tool->toggleShown();
  EXPECT_FALSE(tool->IsShown());
  // A close that cannot be refused ends it.
  EXPECT_TRUE(tool->Close(true));
  x->pump(50);
}

}  // namespace
}  // namespace korvane
