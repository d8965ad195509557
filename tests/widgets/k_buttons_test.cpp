// The owner-drawn buttons and the toolbar under a private X server: clicks inside and outside,
// toggling, disabling, the toggle button's labels and width, the transport symbols' geometry.

#include "widgets/k_buttons.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <filesystem>
#include <vector>

#include "board/skin.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"
#include "widgets/static_text.h"
#include "tests/support/source_path.h"

namespace korvane {
namespace {

class KButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    // The shipped default skin gives the button colours.
    SkinFolders folders;
    folders.folder = [](int) { return std::string(); };
    folders.baseDirectory =
        (std::filesystem::path(testenv::sourceFile(__FILE__)).parent_path().parent_path().parent_path() / "share").string();
    Skin::setFolders(folders);
    Skin::destroy();
    ASSERT_TRUE(Skin::instance()->load("default"));
    frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxDefaultPosition, wxSize(300, 200));
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
      ids.push_back(e.GetId());
      if (disableOnClick) static_cast<wxWindow*>(e.GetEventObject())->Enable(false);
    });
    frame->Show();
  }
  void TearDown() override {
    if (frame != nullptr) frame->Destroy();
    if (auto* s = toolkit_test::XvfbSession::get()) s->pump(20);
  }
  static wxMouseEvent mouse(wxEventType type, int x, int y) {
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(x, y));
    return e;
  }
  void click(ButtonPanel& b, int upX, int upY) {
    wxMouseEvent down = mouse(wxEVT_LEFT_DOWN, 5, 5);
    b.onLeftDown(down);
    wxMouseEvent up = mouse(wxEVT_LEFT_UP, upX, upY);
    b.onLeftUp(up);
  }
  wxFrame* frame = nullptr;
  std::vector<int> ids;
  bool disableOnClick = false;
};

TEST_F(KButtonsTest, PushButtonsSendOnReleaseInsideAndToggleButtonsAlternate) {
  auto* push = new KButton(frame, 501, wxSize(60, 20), "Push", false);
  click(*push, 500, 500);  // released outside: nothing, and up again
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(push->getState(), ButtonPanel::kUp);
  click(*push, 10, 10);
  EXPECT_EQ(ids, std::vector<int>{501});
  EXPECT_FALSE(push->isDown());

  auto* toggle = new KButton(frame, 502, wxSize(60, 20), "Toggle", true);
  click(*toggle, 10, 10);
  EXPECT_TRUE(toggle->isDown());
  EXPECT_EQ(toggle->getState(), ButtonPanel::kDown);
  click(*toggle, 500, 500);  // outside: keeps its state
  EXPECT_TRUE(toggle->isDown());
  click(*toggle, 10, 10);
  EXPECT_FALSE(toggle->isDown());
  EXPECT_EQ(ids, (std::vector<int>{501, 502, 502}));

  // Disabled by its owner during the click: state 3; disabled buttons ignore the mouse.
  disableOnClick = true;
  click(*push, 10, 10);
  EXPECT_EQ(push->getState(), ButtonPanel::kDisabled);
  click(*push, 10, 10);
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_FALSE(push->HasCapture());
}

TEST_F(KButtonsTest, ToggleLabelsSizeTheButtonAndShowWhileDown) {
  auto* up = new KButton(frame, wxID_ANY, "MIDI Learn", false);
  auto* down = new KButton(frame, wxID_ANY, "Learning", false);
  auto* t = new KToggleButton(frame, 503, "MIDI Learn", "Learning");
  EXPECT_EQ(t->GetSize().x, std::max(up->GetSize().x, down->GetSize().x));
  EXPECT_EQ(t->GetSize().y, std::min(up->GetSize().y, down->GetSize().y));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 30);
  cairo_t* cr = cairo_create(s);
  t->paint(cr, 100, 30);
  EXPECT_EQ(t->GetLabel(), "MIDI Learn");
  t->setDown();
  t->paint(cr, 100, 30);
  EXPECT_EQ(t->GetLabel(), "Learning");
  // The face is the skin's down colour while down.
  cairo_surface_flush(s);
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
  const Colour c = Skin::instance()->getColour(kButtonDownColour);
  ASSERT_NE(c, Skin::instance()->getColour(kButtonUpColour));
  const uint32_t p = px[15 * 100 + 6];
  EXPECT_NEAR(int((p >> 16) & 0xff), int(c.r * 255), 2);
  EXPECT_NEAR(int((p >> 8) & 0xff), int(c.g * 255), 2);
  EXPECT_NEAR(int(p & 0xff), int(c.b * 255), 2);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

TEST_F(KButtonsTest, PauseSymbolBarsAndToolbarSpacers) {
  const KColour red{1, 0, 0, 1}, grey{0.5f, 0.5f, 0.5f, 1};
  auto* pause = new KTransportButton(frame, 504, wxSize(20, 20), wxRect(2, 2, 12, 12),
                                     kKTransportPause, red, red, grey, false);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
  cairo_t* cr = cairo_create(s);
  pause->paint(cr, 20, 20);
  cairo_surface_flush(s);
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
  auto isRed = [&](int x) { return ((px[8 * 20 + x] >> 16) & 0xff) > 200 && (px[8 * 20 + x] & 0xff) < 60; };
  // e = 2, c = 3: bars from x + 3 to x + 5 and from x + 7 to x + 9 (x = 2).
  EXPECT_TRUE(isRed(6));
  EXPECT_TRUE(isRed(10));
  EXPECT_FALSE(isRed(8));
  EXPECT_FALSE(isRed(12));
  cairo_destroy(cr);
  cairo_surface_destroy(s);

  auto* bar = new KToolBar(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, true);
  bar->addSpacer(8, true);
  EXPECT_EQ(bar->getSizer()->GetItemCount(), 0u);
  bar->addSpacer(8, false);
  bar->addButton(new KButton(bar, wxID_ANY, "A", false));
  EXPECT_EQ(bar->getSizer()->GetItemCount(), 2u);
  EXPECT_EQ(bar->GetName(), "KToolBar");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

TEST(StaticTextClass, IsCreatedByName) {
  wxObject* made = wxCreateDynamicObject("StaticText");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<StaticText*>(made), nullptr);
  delete made;
}

}  // namespace
}  // namespace korvane
