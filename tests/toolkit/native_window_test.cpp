// The frame in a real wx window on a private X server: painting, mouse,
// in-place text editing, popup menus, timers, and a demo panel whose
// screenshot must show what the toolkit drew.

#include "toolkit/native_window.h"

#include <cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/expected_peer.h"
#include "toolkit/drag_drop.h"
#include "toolkit/draw_context.h"
#include "toolkit/option_menu.h"
#include "toolkit/render_target.h"
#include "toolkit/scroll_view.h"
#include "toolkit/tab_button.h"
#include "toolkit/tab_view.h"
#include "toolkit/text_edit.h"
#include "toolkit/text_label.h"
#include "toolkit/timer.h"
#include "toolkit_test_support.h"
#include "xvfb_session.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// Writes an image as PNG through cairo (no wx image handlers needed).
void savePng(const wxImage& image, const std::string& path) {
  RenderTarget copy(image.GetWidth(), image.GetHeight(), 1);
  unsigned char* data = cairo_image_surface_get_data(copy.getSurface());
  const int stride = cairo_image_surface_get_stride(copy.getSurface());
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      *reinterpret_cast<uint32_t*>(data + y * stride + x * 4) =
          0xFF000000u | (uint32_t(image.GetRed(x, y)) << 16) |
          (uint32_t(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y);
  cairo_surface_mark_dirty(copy.getSurface());
  copy.writePng(path);
}

TEST(ToolkitNativeKeys, WxKeyCodesMapToToolkitNumbers) {
  const int cases[][2] = {
      {WXK_BACK, 1},     {WXK_TAB, 2},       {WXK_RETURN, 4},    {WXK_NUMPAD_ENTER, 4},
      {WXK_ESCAPE, 6},   {WXK_SPACE, 7},     {WXK_END, 9},       {WXK_HOME, 10},
      {WXK_LEFT, 11},    {WXK_UP, 12},       {WXK_RIGHT, 13},    {WXK_DOWN, 14},
      {WXK_PAGEUP, 15},  {WXK_PAGEDOWN, 16}, {WXK_INSERT, 21},   {WXK_DELETE, 22},
      {WXK_NUMPAD0, 24}, {WXK_NUMPAD9, 33},  {WXK_MULTIPLY, 34}, {WXK_NUMPAD_DIVIDE, 39},
      {WXK_F1, 40},      {WXK_F12, 51},      {WXK_NUMLOCK, 52},  {WXK_SHIFT, 54},
      {WXK_CONTROL, 55}, {WXK_ALT, 56},      {'9', 57},          {'A', 0},
      {'8', 0},          {WXK_F13, 0},
  };
  for (const auto& k : cases) EXPECT_EQ(toolkitKeyFromWx(k[0]), k[1]) << k[0];
}

// A view that starts a text drag when pressed, as the module browser does.
class DragSourceView : public CView {
 public:
  using CView::CView;
  CMouseEventResult onMouseDown(CPoint&, const int32_t&) override {
    started = true;
    result = getFrame()->startTextDrag("dragged words", label.c_str(), nullptr, color, false, true);
    finished = true;
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  std::string label = "label";
  CColor color = colorBlack;
  int32_t result = -1;
  bool started = false;  // the press reached the view: the drag's own loop runs from here
  bool finished = false;
};

struct TextCatcher : DropListener {
  void filesDropped(const std::set<std::string>&, int32_t, int32_t, int32_t) override {}
  void urlDropped(const std::string& url, int32_t, int32_t, int32_t) override { text = url; }
  void textDropped(const std::string& t, int32_t x, int32_t y, int32_t) override {
    text = t;
    where = CPoint(x, y);
  }
  std::string text;
  CPoint where;
};

// A top-level window on the X server with a frame in it.
class ToolkitNativeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    session = XvfbSession::get();
    if (!session) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << XvfbSession::reason();
    top = new wxFrame(nullptr, wxID_ANY, "toolkit test", wxPoint(0, 0), wxSize(420, 320));
    panel = new wxPanel(top, wxID_ANY, wxPoint(0, 0), wxSize(420, 320));
    top->Show();
    top->Raise();
    session->pump(100);
  }
  void TearDown() override {
    keyTimer.reset();
    if (frame) frame->forget();
    if (top) top->Destroy();
    if (session) session->pump(50);
  }
  CFrame* makeFrame(const CRect& rect) {
    WxParent parent(panel);
    frame = new CFrame(rect, &parent);
    frame->setBackgroundColor(colorWhite);
    frame->setFrameColor(colorWhite);
    return frame;
  }
  bool waitForPaint(int count = 1) {
    return session->pumpUntil([&] { return frame->getPaintCount() >= count; });
  }
  // A rectangle of a GDK window (null: the whole screen) as the X server
  // shows it; an invalid image when GDK cannot be reached.
  static wxImage grab(void* gdkWindow, int x, int y, int w, int h) {
    using FromWindow = void* (*)(void*, int, int, int, int);
    using GetInt = int (*)(void*);
    using GetPixels = unsigned char* (*)(void*);
    using Unref = void (*)(void*);
    using Root = void* (*)();
    static auto fromWindow =
        reinterpret_cast<FromWindow>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_from_window"));
    static auto stride = reinterpret_cast<GetInt>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_rowstride"));
    static auto channels =
        reinterpret_cast<GetInt>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_n_channels"));
    static auto pixels = reinterpret_cast<GetPixels>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_pixels"));
    static auto unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    static auto root = reinterpret_cast<Root>(dlsym(RTLD_DEFAULT, "gdk_get_default_root_window"));
    if (!fromWindow || !stride || !channels || !pixels || !unref || !root) return wxImage();
    void* pixbuf = fromWindow(gdkWindow ? gdkWindow : root(), x, y, w, h);
    if (!pixbuf) return wxImage();
    wxImage image(w, h);
    const int rs = stride(pixbuf), n = channels(pixbuf);
    const unsigned char* data = pixels(pixbuf);
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) {
        const unsigned char* p = data + row * rs + col * n;
        image.SetRGB(col, row, p[0], p[1], p[2]);
      }
    unref(pixbuf);
    return image;
  }
  // The window as the X server shows it, read back through GDK.
  wxImage screenshot() {
    wxWindow* canvas = wxWindowOf(frame);
    const wxSize s = canvas->GetSize();
    wxImage image = grab(canvas->GTKGetDrawingWindow(), 0, 0, s.x, s.y);
    return image.IsOk() ? image : screenshotByDc();
  }
  // Through a screen device context, where GDK cannot be reached.
  wxImage screenshotByDc() {
    wxWindow* canvas = wxWindowOf(frame);
    const wxPoint p = canvas->GetScreenPosition();
    const wxSize s = canvas->GetSize();
    wxBitmap bitmap(s.x, s.y, 24);
    {
      wxScreenDC screen;
      wxMemoryDC memory(bitmap);
      memory.Blit(0, 0, s.x, s.y, &screen, p.x, p.y);
    }
    return bitmap.ConvertToImage();
  }
  wxPoint screenPoint(double x, double y) {
    const wxPoint p = wxWindowOf(frame)->GetScreenPosition();
    return wxPoint(p.x + int(x), p.y + int(y));
  }
  void click(double x, double y) {
    wxUIActionSimulator sim;
    sim.MouseMove(screenPoint(x, y));
    session->pump(30);
    sim.MouseClick();
  }
  // Clicks the edit at frame point (x, y) and gives back the text field it opens over itself
  // (null when it opened none).
  wxTextCtrl* openEditAt(CTextEdit* edit, double x, double y) {
    click(x, y);
    if (!session->pumpUntil([&] { return edit->isEditing(); })) return nullptr;
    wxTextCtrl* ctrl = nullptr;
    for (wxWindow* child : wxWindowOf(frame)->GetChildren())
      if (auto* t = dynamic_cast<wxTextCtrl*>(child)) ctrl = t;
    return ctrl;
  }
  // Types keys shortly after, from a timer: inside a modal loop (a popup
  // menu) that the next call opens.
  void typeSoon(std::vector<int> keys) {
    keyTimer = std::make_unique<wxTimer>();  // made once wx runs
    keyTimer->Bind(wxEVT_TIMER, [keys](wxTimerEvent&) {
      wxUIActionSimulator sim;
      for (int key : keys) sim.Char(key);
    });
    keyTimer->StartOnce(400);
  }
  // A drag from a frame (holding source) onto a droppable frame beside it
  // whose handler is catcher. The drag loop is modal: the press starts it,
  // then a timer walks the pointer over the target and lets go; atStep sees
  // every step's pointer position while the drag runs. False when the X
  // server ran no drag at all.
  bool dragAcross(DragSourceView* source, TextCatcher& catcher,
                  const std::function<void(int, const wxPoint&)>& atStep = nullptr) {
    auto* sourcePanel = new wxPanel(panel, wxID_ANY, wxPoint(0, 0), wxSize(150, 150));
    auto* targetPanel = new wxPanel(panel, wxID_ANY, wxPoint(200, 0), wxSize(150, 150));
    WxParent sourceParent(sourcePanel), targetParent(targetPanel);
    frame = new CFrame(CRect(0, 0, 150, 150), &sourceParent);
    frame->addView(source);
    auto* target = new CFrameDroppable(CRect(0, 0, 150, 150), &targetParent, nullptr, &catcher);
    session->pump(100);
    int step = 0;
    // The pointer walks across once the press has started the drag: on a busy machine the
    // press may come to the view well after the walk's first steps would have.
    wxTimer walker;
    walker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (!source->started) return;
      wxUIActionSimulator sim;
      const wxPoint origin = targetPanel->GetScreenPosition();
      const wxPoint at(origin.x + 10 + step * 10, origin.y + 40 + step * 5);
      if (step < 6) sim.MouseMove(at);
      if (atStep && step < 6) atStep(step, at);
      if (step == 7) sim.MouseUp();
      if (++step > 8) walker.Stop();
    });
    walker.Start(120);
    {
      wxUIActionSimulator sim;
      sim.MouseMove(screenPoint(75, 75));
      session->pump(30);
      sim.MouseDown();
    }
    const bool dropped = session->pumpUntil([&] { return !catcher.text.empty(); }, 60000);
    walker.Stop();
    session->pump(50);
    target->forget();
    return dropped || source->finished;
  }

  XvfbSession* session = nullptr;
  wxFrame* top = nullptr;
  wxPanel* panel = nullptr;
  CFrame* frame = nullptr;
  std::unique_ptr<wxTimer> keyTimer;
};

TEST_F(ToolkitNativeWindow, PaintsTheTreeAndShowsItOnScreen) {
  makeFrame(CRect(0, 0, 300, 200));
  frame->addView(new ColorControl(CRect(20, 20, 120, 80), colorRed));
  ASSERT_NE(wxWindowOf(frame), nullptr);
  EXPECT_EQ(wxWindowOf(frame)->GetSize(), wxSize(300, 200));
  frame->invalid();
  ASSERT_TRUE(waitForPaint());
  EXPECT_EQ(frame->getRenderTarget()->pixelAt(70, 50), argb(colorRed));
  session->pump(50);
  const wxImage shot = screenshot();
  ASSERT_TRUE(shot.IsOk());
  EXPECT_EQ(shot.GetRed(70, 50), 255);
  EXPECT_EQ(shot.GetGreen(70, 50), 0);
  EXPECT_EQ(shot.GetRed(200, 150), 255);
  EXPECT_EQ(shot.GetGreen(200, 150), 255);
}

TEST_F(ToolkitNativeWindow, MouseClicksReachTheViewUnderThePointer) {
  makeFrame(CRect(0, 0, 300, 200));
  auto* control = new ColorControl(CRect(20, 20, 120, 80), colorRed);
  frame->addView(control);
  auto* probe = new ProbeView(CRect(150, 20, 250, 80));
  frame->addView(probe);
  frame->invalid();
  waitForPaint();
  click(60, 40);
  EXPECT_TRUE(session->pumpUntil([&] { return control->downs > 0; }));
  click(200, 50);
  EXPECT_TRUE(session->pumpUntil([&] { return probe->ups > 0; }));
  EXPECT_EQ(probe->lastDown, CPoint(200, 50));  // in the parent's (the frame's) coordinates
}

// The press on a view and the move after it reach the X server before the program has handled
// either, as on a loaded machine: GTK holds the move back behind the first move's hint, and no
// move event comes for it. The view that took the press still hears where the pointer went
// while the button is held.
TEST_F(ToolkitNativeWindow, APressedViewHearsAMoveMadeBeforeThePressWasHandled) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
  makeFrame(CRect(0, 0, 300, 200));
  auto* probe = new ProbeView(CRect(20, 20, 280, 180));
  frame->addView(probe);
  frame->invalid();
  waitForPaint();
  auto at = [&](double x, double y) {
    const wxPoint p = screenPoint(x, y);
    return std::to_string(p.x) + " " + std::to_string(p.y);
  };
  ASSERT_EQ(std::system(("xdotool mousemove --sync " + at(250, 150)).c_str()), 0);
  session->pump(100);
  // One system() call: no events handled meanwhile.
  ASSERT_EQ(std::system(("xdotool mousemove --sync " + at(50, 50) + " mousedown 1 mousemove --sync " +
                         at(150, 50))
                            .c_str()),
            0);
  const bool heard = session->pumpUntil(
      [&] { return probe->downs > 0 && probe->lastMove == CPoint(150, 50); }, 3000);
  std::system("xdotool mouseup 1");
  session->pumpUntil([&] { return probe->ups > 0; }, 3000);
  EXPECT_TRUE(heard) << "the last move heard: " << probe->lastMove.x << ", " << probe->lastMove.y;
  EXPECT_EQ(probe->lastDown, CPoint(50, 50));
  EXPECT_EQ(probe->lastUp, CPoint(150, 50));
}

TEST_F(ToolkitNativeWindow, ATextEditOpensOverItsViewAndCommitsOnReturn) {
  makeFrame(CRect(0, 0, 300, 200));
  RecordingListener listener;
  auto* edit = new CTextEdit(CRect(40, 40, 240, 64), &listener, 1, "start");
  frame->addView(edit);
  frame->invalid();
  waitForPaint();
  wxTextCtrl* ctrl = openEditAt(edit, 100, 50);
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->GetPosition(), wxPoint(40, 40));
  EXPECT_EQ(ctrl->GetValue(), "start");
  ctrl->SetFocus();
  session->pump(50);
  wxUIActionSimulator sim;
  ctrl->SelectAll();
  sim.Text("typed");
  session->pumpUntil([&] { return ctrl->GetValue() == "typed"; });
  EXPECT_EQ(ctrl->GetValue(), "typed");
  sim.Char(WXK_RETURN);
  ASSERT_TRUE(session->pumpUntil([&] { return !edit->isEditing(); }));
  EXPECT_STREQ(edit->getText(), "typed");
  EXPECT_EQ(listener.changes, 1);
}

// Clicking another view ends the edit from the text field's own focus-loss handler: the edit
// takes its handlers off the field and hides it there. The toolkit's checks all pass (they
// failed three times at each such click: two indices past the field's handler list and its
// tidying), and the text is committed.
TEST_F(ToolkitNativeWindow, ClickingAwayCommitsTheEditWithoutAToolkitCheckFailure) {
  static std::vector<std::string> failures;
  failures.clear();
  const wxAssertHandler_t previous = wxSetAssertHandler(
      [](const wxString& file, int line, const wxString&, const wxString& cond, const wxString&) {
        failures.push_back(file.utf8_string() + ":" + std::to_string(line) + " " +
                           cond.utf8_string());
      });
  makeFrame(CRect(0, 0, 300, 200));
  RecordingListener listener;
  auto* edit = new CTextEdit(CRect(40, 40, 240, 64), &listener, 1, "start");
  frame->addView(edit);
  auto* probe = new ProbeView(CRect(40, 120, 240, 160));
  frame->addView(probe);
  frame->invalid();
  waitForPaint();
  wxTextCtrl* ctrl = openEditAt(edit, 100, 50);
  ASSERT_NE(ctrl, nullptr);
  ctrl->SetFocus();
  ASSERT_TRUE(session->pumpUntil([&] { return wxWindow::FindFocus() == ctrl; }));
  ctrl->SelectAll();
  wxUIActionSimulator sim;
  sim.Text("typed");
  ASSERT_TRUE(session->pumpUntil([&] { return ctrl->GetValue() == "typed"; }));
  click(100, 140);
  EXPECT_TRUE(session->pumpUntil([&] { return !edit->isEditing(); }));
  session->pumpUntil([&] { return probe->ups > 0; });
  wxSetAssertHandler(previous);
  EXPECT_STREQ(edit->getText(), "typed");
  EXPECT_EQ(listener.changes, 1);
  EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST_F(ToolkitNativeWindow, APopupMenuReturnsTheChosenEntry) {
  makeFrame(CRect(0, 0, 300, 200));
  RecordingListener listener;
  auto* menu = new COptionMenu(CRect(40, 40, 200, 64), &listener, 1);
  menu->addEntry("first");
  menu->addEntry("second & more");
  menu->addEntry("third");
  menu->setCurrent(0);
  frame->addView(menu);
  frame->invalid();
  waitForPaint();
  typeSoon({WXK_DOWN, WXK_DOWN, WXK_RETURN});
  click(80, 50);
  ASSERT_TRUE(session->pumpUntil([&] { return listener.changes > 0; }, 5000));
  EXPECT_EQ(menu->getCurrentIndex(), 1);
  EXPECT_EQ(listener.lastControl, menu);
}

TEST_F(ToolkitNativeWindow, LongMenusBreakIntoColumnsTheKeysMoveAcross) {
  makeFrame(CRect(0, 0, 300, 200));
  RecordingListener listener;
  auto* menu = new COptionMenu(CRect(40, 40, 200, 64), &listener, 1);
  for (int i = 0; i < 25; ++i) menu->addEntry(("entry " + std::to_string(i)).c_str());
  menu->setItemsPerColumn(10);
  menu->setCurrent(3);
  frame->addView(menu);
  frame->invalid();
  waitForPaint();
  // Down selects the first entry; Right twice reaches the third column's.
  typeSoon({WXK_DOWN, WXK_RIGHT, WXK_RIGHT, WXK_RETURN});
  click(80, 50);
  ASSERT_TRUE(session->pumpUntil([&] { return listener.changes > 0; }, 5000));
  EXPECT_EQ(menu->getCurrentIndex(), 20);
}

TEST_F(ToolkitNativeWindow, ToolkitTimersRunOnTheEventLoop) {
  struct Target : CBaseObject {
    CMessageResult notify(CBaseObject*, const char* message) override {
      if (message == kMsgTimer) ++fired;
      return kMessageNotified;
    }
    int fired = 0;
  } target;
  auto* timer = new CVSTGUITimer(&target, 20);
  ASSERT_TRUE(timer->start());
  EXPECT_TRUE(session->pumpUntil([&] { return target.fired >= 3; }));
  timer->forget();
  const int fired = target.fired;
  session->pump(100);
  EXPECT_EQ(target.fired, fired);
}

TEST_F(ToolkitNativeWindow, ResizingTheFrameResizesItsWindow) {
  makeFrame(CRect(0, 0, 300, 200));
  frame->invalid();
  waitForPaint();
  EXPECT_TRUE(frame->setSize(320, 220));
  EXPECT_EQ(wxWindowOf(frame)->GetSize(), wxSize(320, 220));
  EXPECT_EQ(frame->getRenderTarget()->getPixelWidth(), 320);
  const int painted = frame->getPaintCount();
  EXPECT_TRUE(waitForPaint(painted + 1));
  CRect parentRect;
  EXPECT_TRUE(frame->getSize(parentRect));
  EXPECT_EQ(parentRect.getWidth(), 420);
}

TEST_F(ToolkitNativeWindow, AFrameOutlivesItsDestroyedWindow) {
  makeFrame(CRect(0, 0, 300, 200));
  frame->addView(new ColorControl(CRect(20, 20, 120, 80), colorRed));
  frame->invalid();
  waitForPaint();
  top->Destroy();  // the panel and the frame's window go with it
  top = nullptr;
  session->pump(100);
  EXPECT_FALSE(frame->getOpenFlag());
  EXPECT_EQ(wxWindowOf(frame), nullptr);
  EXPECT_FALSE(frame->setSize(310, 210));
  frame->invalid();  // nothing left to invalidate, and no crash
  CRect r;
  EXPECT_FALSE(frame->getSize(r));
}

TEST_F(ToolkitNativeWindow, TextsDragFromOneFrameToAnother) {
  auto* source = new DragSourceView(CRect(0, 0, 150, 150));
  TextCatcher catcher;
  if (!dragAcross(source, catcher)) GTEST_SKIP() << "the X server ran no drag";
  EXPECT_EQ(catcher.text, "dragged words");
  EXPECT_GE(catcher.where.x, 5);
  EXPECT_LE(catcher.where.x, 150);
}

// The drag shows its label under the pointer (the drag icon of the
// window system), drawn in the drag's colour over black.
TEST_F(ToolkitNativeWindow, ATextDragShowsItsLabelUnderThePointer) {
  auto* source = new DragSourceView(CRect(0, 0, 150, 150));
  source->label = "DRAGGED LABEL";
  source->color = CColor(255, 0, 0, 255);
  TextCatcher catcher;
  wxImage underPointer;
  const bool ran = dragAcross(source, catcher, [&](int step, const wxPoint& at) {
    if (step == 5) underPointer = grab(nullptr, at.x - 40, at.y - 40, 220, 100);
  });
  if (!ran) GTEST_SKIP() << "the X server ran no drag";
  ASSERT_TRUE(underPointer.IsOk());
  // The label's red text lies right of and below the pointer (40, 40 here).
  int red = 0, redElsewhere = 0;
  for (int y = 0; y < underPointer.GetHeight(); ++y)
    for (int x = 0; x < underPointer.GetWidth(); ++x) {
      const int r = underPointer.GetRed(x, y), g = underPointer.GetGreen(x, y),
                b = underPointer.GetBlue(x, y);
      if (r > 180 && g < 90 && b < 90) ++(x >= 38 && y >= 38 && y < 80 ? red : redElsewhere);
    }
  // What the pointer saw, kept for a look when the check fails (a name of this process's own).
  if (red < 30)
    savePng(underPointer, "/tmp/zimble_drag_image_seen-" + std::to_string(::getpid()) + ".png");
  EXPECT_GE(red, 30) << "the label's text under the pointer";
  EXPECT_EQ(redElsewhere, 0);
  EXPECT_EQ(catcher.text, "dragged words");
}

// The demo panel: a label, a text edit, an option menu, a tab view and a
// scroll view in one container.
TEST_F(ToolkitNativeWindow, DemoPanelScreenshotShowsWhatTheToolkitDrew) {
  makeFrame(CRect(0, 0, 400, 300));
  auto* panelView = new CViewContainer(CRect(0, 0, 400, 300));
  panelView->setBackgroundColor(CColor(230, 230, 235, 255));
  frame->addView(panelView);

  auto* label = new CTextLabel(CRect(10, 10, 190, 34), "Demo panel");
  label->setBackColor(CColor(40, 60, 120, 255));
  label->setFontColor(colorWhite);
  panelView->addView(label);

  auto* edit = new CTextEdit(CRect(200, 10, 390, 34), nullptr, 2, "editable text");
  edit->setBackColor(colorWhite);
  edit->setFontColor(colorBlack);
  panelView->addView(edit);

  auto* menu = new COptionMenu(CRect(10, 44, 190, 68), nullptr, 3);
  for (const char* t : {"Sine", "Square", "Saw"}) menu->addEntry(t);
  menu->setCurrent(1);
  menu->setBackColor(CColor(60, 60, 60, 255));
  panelView->addView(menu);

  auto* tabs = new CTabView(CRect(10, 80, 190, 290), frame, CRect(0, 0, 60, 40));
  for (int i = 0; i < 3; ++i) {
    auto* pane = new CViewContainer(CRect(0, 20, 180, 210));
    pane->setBackgroundColor(i == 0 ? CColor(200, 240, 200, 255) : CColor(240, 200, 200, 255));
    auto* button = new CTabButton(CRect(), nullptr, 0, i == 0 ? "One" : "Other");
    tabs->addTab(pane, button);
  }
  panelView->addView(tabs);

  auto* scroll = new CScrollView(CRect(200, 80, 390, 290), CRect(0, 0, 190, 600), frame, 12, 10);
  scroll->setScrollerColor(CColor(90, 90, 90, 255));
  scroll->setScrollbarBackgroundColor(colorWhite);
  scroll->setScrollbarFrameColor(colorBlack);
  scroll->setContainerTransparency(true);
  for (int i = 0; i < 12; ++i) {
    auto* row =
        new CTextLabel(CRect(0, i * 50, 170, i * 50 + 40), ("Row " + std::to_string(i)).c_str());
    row->setBackColor(CColor(uint8_t(100 + i * 10), 120, 160, 255));
    scroll->addView(row);
  }
  panelView->addView(scroll);

  frame->invalid();
  ASSERT_TRUE(waitForPaint());
  // The X server shows the paint a moment later.
  wxImage shot;
  auto near = [&](int x, int y, const CColor& c) {
    return std::abs(shot.GetRed(x, y) - c.red) <= 8 &&
           std::abs(shot.GetGreen(x, y) - c.green) <= 8 &&
           std::abs(shot.GetBlue(x, y) - c.blue) <= 8;
  };
  auto shows = [&](int x, int y, const CColor& c) {
    return session->pumpUntil([&] {
      shot = screenshot();
      return shot.IsOk() && near(x, y, c);
    });
  };
  ASSERT_TRUE(shows(15, 14, CColor(40, 60, 120, 255)));
  ASSERT_EQ(shot.GetWidth(), 400);
  if (const char* keep = getenv("ZIMBLE_TOOLKIT_SCREENSHOT")) {
    savePng(shot, keep);
    frame->getRenderTarget()->writePng(std::string(keep) + ".surface.png");
  }

  // Known places: the label box, the selected tab's pane, a scroll row.
  EXPECT_TRUE(near(15, 14, CColor(40, 60, 120, 255)));
  EXPECT_TRUE(near(100, 200, CColor(200, 240, 200, 255)));
  EXPECT_TRUE(near(205, 90, CColor(100, 120, 160, 255)));
  EXPECT_TRUE(near(395, 150, CColor(230, 230, 235, 255)));

  // The whole screenshot matches the frame's own surface within tolerance.
  RenderTarget* target = frame->getRenderTarget();
  int compared = 0, matching = 0;
  for (int y = 0; y < 300; y += 3) {
    for (int x = 0; x < 400; x += 3) {
      const uint32_t p = target->pixelAt(x, y);
      ++compared;
      if (std::abs(shot.GetRed(x, y) - redOf(p)) <= 8 &&
          std::abs(shot.GetGreen(x, y) - greenOf(p)) <= 8 &&
          std::abs(shot.GetBlue(x, y) - blueOf(p)) <= 8)
        ++matching;
    }
  }
  EXPECT_GT(matching, compared * 98 / 100) << matching << " of " << compared;

  // Switching the tab shows the other pane on screen.
  tabs->selectTab(1);
  EXPECT_TRUE(shows(100, 200, CColor(240, 200, 200, 255)));
}

}  // namespace
