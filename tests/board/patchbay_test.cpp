// The board window in a test frame on the tests' private X server: painting,
// the wheel rule, the right-press selection, the mouse position of added
// modules, the rebuild after a port change, and a cable drawn with xdotool
// checked on a screenshot.

#include "board/patchbay.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "board/commands/link_commands.h"
#include "board_test_support.h"
#include "patchbay_window_fixture.h"
#include "support/board_test_instance.h"
#include "tests/support/expected_peer.h"
#include "xvfb_session.h"

namespace korvane::boardtest {
namespace {

using korvane::testing::centreOf;
using korvane::testing::mouseEvent;
using korvane::testing::opaquePixel;
using korvane::testing::pixelNear;
using korvane::testing::pixelOf;

// A knob that gains a second Sample output, which moves its MIDI output from port 1 to 2.
class GrowingKnob : public Knob {
 public:
  void gain() {
    setPortCounts(PortKind::Sample, 1, 2);
    createChannels();
  }
};

class PatchbayTest : public PatchbayWindowTest<BoardCommandTest> {
 protected:
  void TearDown() override {
    closeFrame();
    setPortChangeStep({});
    PatchbayWindowTest::TearDown();
  }
  Scene& boardScene() { return *board->getScene(); }
  void paintNow() {
    const uint64_t before = board->getFrameCount();
    board->refresh();
    session->pumpUntil([&] { return board->getFrameCount() > before; });
  }
  Knob& placed(const std::string& name, float x, float y) {
    Knob& k = knob(*root, name);
    k.setViewRect(0, WindowRect{x, y, 0.0f, 0.0f});
    return k;
  }
};

TEST_F(PatchbayTest, FirstPaintFillsTheSceneAndEveryPaintShowsTheLastFrame) {
  Knob& k = placed("Body", -200, 100);
  open();
  ASSERT_NE(board->getFrameSurface(), nullptr);
  EXPECT_EQ(boardScene().getViewWidth(), 800);
  EXPECT_EQ(boardScene().getViewHeight(), 600);
  paintNow();
  std::vector<Body*> bodies;
  boardScene().bodiesOf(&k, bodies);
  ASSERT_EQ(bodies.size(), 1u);
  const auto [bx, by] = centreOf(bodies[0]);
  const uint32_t background = opaquePixel(Skin::instance()->getColour(kBackgroundColour));
  EXPECT_TRUE(pixelNear(pixelOf(board->getFrameSurface(), 700, 150), background));
  EXPECT_FALSE(pixelNear(pixelOf(board->getFrameSurface(), int(bx), int(by)), background));

  // A paint nobody asked for renders nothing new but still draws the kept frame.
  session->pump(100);
  const uint64_t frames = board->getFrameCount();
  EXPECT_FALSE(board->isDirty());
  instance->setLoading(true);
  board->refresh();
  session->pump(100);
  EXPECT_EQ(board->getFrameCount(), frames) << "no frame while a document is loading";
  instance->setLoading(false);
  // The instance's GUI idle tick (the main window's refresh timer) invalidates the board.
  session->pumpUntil([&] {
    instance->dispatchGuiIdle();
    return board->getFrameCount() > frames;
  });
  EXPECT_GT(board->getFrameCount(), frames);
}

TEST_F(PatchbayTest, ResizeBeforeTheFirstPaintDoesNotReachTheScene) {
  frame = new wxFrame(nullptr, wxID_ANY, "board", wxPoint(0, 0), wxSize(640, 480));
  board = new Patchbay(instance.get(), root, frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
  board->SetSize(320, 240);
  EXPECT_EQ(boardScene().getViewWidth(), 0);
  frame->Show();
  session->pumpUntil([&] { return board->getFrameCount() > 0; });
  EXPECT_EQ(boardScene().getViewWidth(), board->GetClientSize().GetWidth());
}

TEST_F(PatchbayTest, OnlyEveryThirdWheelEventZooms) {
  open();
  auto wheel = [&](int rotation) {
    wxMouseEvent e(wxEVT_MOUSEWHEEL);
    e.m_wheelRotation = rotation;
    e.m_wheelDelta = 120;
    board->OnMouseWheel(e);
  };
  wheel(120);
  wheel(120);
  EXPECT_DOUBLE_EQ(root->getZoom(), 1.0);
  wheel(240);
  EXPECT_NEAR(root->getZoom(), 1.2, 1e-9);
  wheel(60);
  wheel(60);
  wheel(60);  // less than one notch: zooms by 0
  EXPECT_NEAR(root->getZoom(), 1.2, 1e-9);
  board->setMouseWheelAsZoom(false);
  for (int i = 0; i < 6; ++i) wheel(120);
  EXPECT_NEAR(root->getZoom(), 1.2, 1e-9);
}

TEST_F(PatchbayTest, RightPressOnAnUnselectedBodySelectsOnlyIt) {
  Knob& a = placed("A", -200, 0);
  Knob& b = placed("B", 200, 0);
  open();
  paintNow();
  std::vector<Body*> ba, bb;
  boardScene().bodiesOf(&a, ba);
  boardScene().bodiesOf(&b, bb);
  ASSERT_EQ(ba.size(), 1u);
  ASSERT_EQ(bb.size(), 1u);
  ba[0]->setSelected(true);
  const auto [x, y] = centreOf(bb[0]);
  wxMouseEvent move = mouseEvent(wxEVT_MOTION, x, y);
  board->OnMotion(move);
  wxMouseEvent press = mouseEvent(wxEVT_RIGHT_DOWN, x, y);
  board->OnRightDown(press);
  EXPECT_FALSE(ba[0]->isSelected());
  EXPECT_TRUE(bb[0]->isSelected());
  EXPECT_EQ(boardScene().countSelectedBodies(), 1);
  EXPECT_TRUE(shell.items[kEditCutId]);
  EXPECT_TRUE(shell.items[kEditCopyId]);

  // On a selected body the selection stays.
  ba[0]->setSelected(true);
  board->OnRightDown(press);
  EXPECT_EQ(boardScene().countSelectedBodies(), 2);
}

TEST_F(PatchbayTest, AddedModuleLandsUnderTheStoredMousePosition) {
  open();
  root->setZoom(2.0);
  boardScene().setScroll(10.0, 5.0);
  wxMouseEvent up = mouseEvent(wxEVT_RIGHT_UP, 500, 350);
  board->OnRightUp(up);
  board->addZimble(kKnobType, 30, 0);
  ASSERT_EQ(entries(), 1u);
  ASSERT_EQ(root->getChildren().size(), 1u);
  Zimble* added = root->getChildren().begin()->second;
  // ((500 - 400) / 2 - 10, (300 - 350) / 2 + 5)
  EXPECT_EQ(added->getViewRect(0), WindowRect(40.0f, -20.0f, 0.0f, 0.0f));
  EXPECT_EQ(board->getMouseX(), 530);
  EXPECT_EQ(board->getMouseY(), 350);
}

TEST_F(PatchbayTest, PortChangeRelinksByKindAndIndexWithinKind) {
  auto& grows = member<GrowingKnob>(*root);
  grows.setViewRect(0, WindowRect{-150.0f, 0.0f, 0.0f, 0.0f});
  Knob& sink = placed("Sink", 150, 0);
  const ZimbleLink audio(grows.getUID(), 0, sink.getUID(), 0);
  const ZimbleLink midi(grows.getUID(), 1, sink.getUID(), 1);
  ASSERT_TRUE(root->linkZimbles(audio, true));
  ASSERT_TRUE(root->linkZimbles(midi, true));
  open();
  ASSERT_NE(boardScene().findCable(midi), nullptr);
  setPortChangeStep([](Zimble* m) { static_cast<GrowingKnob*>(m)->gain(); });
  grows.setMode(1, false);

  // Event kind 13, posted on the GUI thread, reaches the board window at once.
  ContextEvent changed{};
  changed.kind = IO_Changed;
  std::snprintf(changed.uid, sizeof changed.uid, "%s", grows.getUID().c_str());
  instance->pushEvent(IO_Changed, &changed);
  ASSERT_EQ(grows.getPorts(1).size(), 3u);
  const ZimbleLink moved(grows.getUID(), 2, sink.getUID(), 1);
  EXPECT_TRUE(root->hasLink(audio));
  EXPECT_TRUE(root->hasLink(moved));
  EXPECT_FALSE(root->hasLink(midi));
  EXPECT_NE(boardScene().findCable(audio), nullptr);
  EXPECT_NE(boardScene().findCable(moved), nullptr);
  EXPECT_EQ(boardScene().findCable(midi), nullptr);
  std::vector<Body*> bodies;
  boardScene().bodiesOf(&grows, bodies);
  ASSERT_EQ(bodies.size(), 1u);
  // The module keeps the mode it had: the rebuild is no choice of the user's.
  EXPECT_EQ(grows.getMode(), 1);
  EXPECT_TRUE(grows.getUseFades());
}

TEST_F(PatchbayTest, CableDrawnWithTheMouseIsOneUndoableEntry) {
  if (!haveTool("xdotool") || !haveTool("import"))
    SKIP_OR_FAIL_WITHOUT_PEER("xdotool or ImageMagick");
  Knob& a = placed("From", -200, 0);
  Knob& b = placed("To", 150, -100);
  open();
  paintNow();
  // The Sample output of a and the Sample input of b.
  Connector* out = boardScene().findConnector(a.getUID(), kConnectorOutput, 0);
  Connector* in = boardScene().findConnector(b.getUID(), kConnectorInput, 0);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(in, nullptr);
  const wxPoint origin = board->GetScreenPosition();
  auto [ox, oy] = centreOf(out);
  auto [ix, iy] = centreOf(in);
  auto run = [&](const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    session->pump(60);
  };
  const int sx = origin.x + int(ox), sy = origin.y + int(oy);
  const int tx = origin.x + int(ix), ty = origin.y + int(iy);
  run("mousemove " + std::to_string(sx) + " " + std::to_string(sy));
  run("mousedown 1");
  for (int step = 1; step <= 4; ++step) {
    run("mousemove " + std::to_string(sx + (tx - sx) * step / 4) + " " +
        std::to_string(sy + (ty - sy) * step / 4));
  }
  run("mouseup 1");
  session->pumpUntil([&] { return entries() == 1; });

  const ZimbleLink link(a.getUID(), 0, b.getUID(), 0);
  ASSERT_EQ(entries(), 1u);
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Multi-Link zimbles");
  EXPECT_TRUE(root->hasLink(link));
  Cable* cable = boardScene().findCable(link);
  ASSERT_NE(cable, nullptr);

  // The screenshot shows the board's frame: the background far from everything, a body, and
  // the cable where it crosses the column halfway between its ends.
  paintNow();
  session->pump(100);
  testenv::TempDir shots;
  const std::string png = shots / "root.png";
  ASSERT_EQ(std::system(("import -window root png:" + png + " 2>/dev/null").c_str()), 0);
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  cairo_surface_t* drawn = board->getFrameSurface();
  const uint32_t background = opaquePixel(Skin::instance()->getColour(kBackgroundColour));
  auto sameOnScreen = [&](int x, int y) {
    return pixelNear(pixelOf(shot, origin.x + x, origin.y + y) | 0xFF000000u,
                     pixelOf(drawn, x, y) | 0xFF000000u, 6);
  };
  EXPECT_TRUE(pixelNear(pixelOf(drawn, 700, 150), background));
  EXPECT_TRUE(sameOnScreen(700, 150));
  std::vector<Body*> bodies;
  boardScene().bodiesOf(&a, bodies);
  ASSERT_EQ(bodies.size(), 1u);
  const auto [bx, by] = centreOf(bodies[0]);
  EXPECT_TRUE(sameOnScreen(int(bx), int(by)));
  const int midX = int((ox + ix) / 2);
  int cableY = -1;
  for (int y = int(std::min(oy, iy)); y <= int(std::max(oy, iy)) && cableY < 0; ++y) {
    if (!pixelNear(pixelOf(drawn, midX, y), background, 20)) cableY = y;
  }
  ASSERT_GE(cableY, 0) << "no cable drawn between its ends";
  EXPECT_TRUE(sameOnScreen(midX, cableY));
  cairo_surface_destroy(shot);

  ASSERT_TRUE(history().Undo());
  EXPECT_FALSE(root->hasLink(link));
  EXPECT_EQ(boardScene().findCable(link), nullptr);
  ASSERT_TRUE(history().Redo());
  EXPECT_TRUE(root->hasLink(link));
  EXPECT_NE(boardScene().findCable(link), nullptr);
}

}  // namespace
}  // namespace korvane::boardtest

namespace korvane::boardtest {
namespace {

// A module with one input and one output of every port kind.
class DuplexCard : public korvane::testing::TestModule {
 public:
  DuplexCard() : TestModule(Ports{.sampleIn = 2, .sampleOut = 2}) { setTypeId("AudioDuplex_card"); }
};

class AllKinds : public korvane::testing::TestModule {
 public:
  AllKinds() : TestModule(Ports{1, 1, 1, 1, 1, 1, 1, 1}) {
    setPortCounts(PortKind::Frequency, 1, 1);
  }
};

TEST_F(PatchbayTest, BoardWithNestedGroupsDuplexDeviceEveryPortKindAndColoursShowsOnScreen) {
  if (!haveTool("import")) SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick");
  auto& all = member<AllKinds>(*root);
  all.setName("AllKinds");
  all.setViewRect(0, WindowRect{-250.0f, 120.0f, 0.0f, 0.0f});
  ZimbleGroup& outer = group(*root, {.audioIn = 1, .audioOut = 1}, "Outer");
  group(outer, {.audioIn = 1, .audioOut = 1}, "Inner");
  outer.setViewRect(0, WindowRect{150.0f, 120.0f, 0.0f, 0.0f});
  Knob& coloured = placed("Coloured", -250, -150);
  coloured.setCustomBodyColour(1.0f, 0.0f, 0.0f, 1.0f);
  Knob& muted = placed("Muted", 150, -150);
  muted.setMode(kModeMute, false);
  // A duplex device module: one body for its inputs, one for its outputs.
  auto& duplex = member<DuplexCard>(*root);
  duplex.setName("card");
  duplex.setViewRect(0, WindowRect{-50.0f, 200.0f, 0.0f, 0.0f});
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(coloured.getUID(), 0, outer.getUID(), 0), true));
  open();
  paintNow();
  session->pump(100);

  testenv::TempDir shots;
  const std::string png = shots / "root.png";
  ASSERT_EQ(std::system(("import -window root png:" + png + " 2>/dev/null").c_str()), 0);
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  cairo_surface_t* drawn = board->getFrameSurface();
  const wxPoint origin = board->GetScreenPosition();
  auto onScreen = [&](int x, int y) {
    return pixelNear(pixelOf(shot, origin.x + x, origin.y + y) | 0xFF000000u,
                     pixelOf(drawn, x, y) | 0xFF000000u, 6);
  };
  // The nested group shows as one body; its inner group stays inside it. The duplex module
  // shows two.
  std::vector<Body*> bodies;
  boardScene().bodiesOf(&outer, bodies);
  EXPECT_EQ(bodies.size(), 1u);
  bodies.clear();
  boardScene().bodiesOf(&duplex, bodies);
  ASSERT_EQ(bodies.size(), 2u);
  for (Body* b : bodies) {
    const auto [dx, dy] = centreOf(b);
    EXPECT_TRUE(onScreen(int(dx), int(dy)));
  }
  // Every connector of every kind in the skin's colour of its kind, on screen as drawn.
  for (PortKind kind : {PortKind::Sample, PortKind::MIDI, PortKind::Magnitude, PortKind::Frequency,
                        PortKind::Discrete}) {
    for (uint32_t side : {kConnectorInput, kConnectorOutput}) {
      SCOPED_TRACE(int(kind) * 2 + int(side));
      // Ports are numbered over all kinds: the connector is found by its kind.
      Connector* found = nullptr;
      for (int32_t n = 0; n < 5 && found == nullptr; ++n) {
        Connector* c = boardScene().findConnector(all.getUID(), side, n);
        if (c != nullptr && c->getKind() == int32_t(kind)) found = c;
      }
      ASSERT_NE(found, nullptr);
      int32_t ids[3];
      ASSERT_TRUE(connectorColourIds(int32_t(kind), ids));
      // An input square straddles the body's top edge and the body is drawn over its lower half:
      // probe its upper quarter.
      const ScreenRect& r = found->getScreenRect();
      const double cx = r.x + r.width / 2.0;
      const double cy = r.y + r.height * (side == kConnectorInput ? 0.25 : 0.5);
      EXPECT_TRUE(pixelNear(pixelOf(drawn, int(cx), int(cy)),
                            opaquePixel(Skin::instance()->getColour(ids[0])), 12));
      EXPECT_TRUE(onScreen(int(cx), int(cy)));
    }
  }
  // The custom colour fills its body (red dominates), the background stays the skin's.
  bodies.clear();
  boardScene().bodiesOf(&coloured, bodies);
  ASSERT_EQ(bodies.size(), 1u);
  const auto [bx, by] = centreOf(bodies[0]);
  const uint32_t body = pixelOf(drawn, int(bx), int(by) + 6);
  EXPECT_GT(int((body >> 16) & 0xff), int((body >> 8) & 0xff) + 60);
  EXPECT_TRUE(onScreen(int(bx), int(by)));
  EXPECT_TRUE(pixelNear(pixelOf(drawn, 780, 300),
                        opaquePixel(Skin::instance()->getColour(kBackgroundColour))));
  EXPECT_TRUE(onScreen(780, 300));
  cairo_surface_destroy(shot);
}

}  // namespace
}  // namespace korvane::boardtest
