// Every custom control in one real window on the tests' private X server, each built from its
// record as the style sheet fills it: a screenshot of the window (ImageMagick's import) shows what
// the same view tree draws on an offscreen frame, and the knob arcs and slider handles sit where
// their values put them on screen.

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "containers/cz01_text_display.h"
#include "controls/cz01_expand_view_button.h"
#include "controls/cz01_expanding_views.h"
#include "controls/cz01_knob.h"
#include "controls/cz01_multi_state_button.h"
#include "controls/cz01_plain_buttons.h"
#include "controls/cz01_slider.h"
#include "controls/cz01_text_editor.h"
#include "controls/cz03_knob.h"
#include "controls/cz03_slider.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/real_window_fixture.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/bitmap.h"
#include "toolkit/dummy_control.h"
#include "toolkit/native_window.h"
#include "toolkit/num_edit.h"
#include "toolkit/option_menu2.h"
#include "toolkit/scroll_view.h"
#include "toolkit/static_image.h"
#include "toolkit/tab_button.h"
#include "toolkit/tab_pane.h"
#include "toolkit/tab_view.h"
#include "toolkit/text_label2.h"
#include "widgets/ui_styles.h"

namespace korvane {
namespace {

using namespace VSTGUI;

constexpr int kGalleryWidth = 760;
constexpr int kGalleryHeight = 440;
constexpr const char* kGalleryStyle = "Default";
constexpr UIStyleVariant kGalleryVariant = 1;  // dark text on the light window

// The controls the probes look at, in the frame they were built in.
struct GalleryControls {
  CZ01Knob* unipolarKnob = nullptr;
  CZ01Knob* bipolarKnob = nullptr;
  CZ03Knob* ringKnob = nullptr;
  CZ03Slider* slider = nullptr;
  CZ01Slider* firstSlider = nullptr;
};

// Puts one of each control into frame (tab view pages, expanding views and their container
// included), with the records filled by the style sheet where it has a filler.
void buildControlGallery(CFrame* frame, const UIStyles& styles, const std::string& imagePath,
                         GalleryControls& out) {
  frame->setBackgroundColor(colorWhite);

  // Knobs: the first generation unipolar and bipolar, the second generation with its rings.
  for (int i = 0; i < 2; ++i) {
    CZ01KnobDesc d;
    styles.fillKnobStyle(d, kGalleryStyle, kGalleryVariant, 1.0);
    d.viewRect = CRect(10 + 110 * i, 10, 110 + 110 * i, 110);
    d.unipolar = i == 0;
    // The style sheet leaves the track and the arc off (text knobs); these draw both.
    d.drawTrack = d.drawValueArc = true;
    d.lineWidth = 3;
    d.trackColor = CColor(200, 200, 200, 255);
    d.fillColor = CColor(30, 90, 220, 255);
    d.textKind = i == 0 ? kTextKindGainDb : kTextKindPan;
    d.defaultValue = 0.5;
    auto* knob = new CZ01Knob(d, nullptr, 1 + i);
    knob->setValue(0.5);
    frame->addView(knob);
    (i == 0 ? out.unipolarKnob : out.bipolarKnob) = knob;
  }
  {
    KnobDesc d;
    styles.fillCZ03KnobStyle(d, kGalleryStyle, kGalleryVariant, 1.0);
    d.viewRect = CRect(230, 10, 310, 110);
    d.knobRect = CRect(20, 15, 60, 55);
    d.labelRect = CRect(0, 75, 80, 95);
    d.label = "Cutoff";
    d.defaultValue = 0.25;
    out.ringKnob = new CZ03Knob(d, nullptr, 3);
    out.ringKnob->setValue(0.25);
    frame->addView(out.ringKnob);
  }

  // Sliders: the program's horizontal slider and the first-generation vertical one.
  {
    SliderDesc d;
    styles.fillSliderStyle(d, kGalleryStyle, kGalleryVariant, 1.0);
    d.viewRect = CRect(330, 20, 590, 64);
    d.trackRect = CRect(10, 0, 250, 16);
    d.handleRect = CRect(0, 0, 12, 16);
    d.labelRect = CRect(10, 20, 250, 44);
    d.label = "Level";
    out.slider = new CZ03Slider(d, nullptr, 4);
    out.slider->setValue(0.5);
    frame->addView(out.slider);
  }
  {
    CZ01SliderDesc d;
    d.viewRect = CRect(610, 10, 634, 110);
    d.handleRect = CRect(0, 0, 24, 10);
    d.trackColor = d.trackColorHover = CColor(210, 210, 210, 255);
    d.handleColor = d.handleColorHover = CColor(40, 40, 140, 255);
    d.fillColor = d.fillColorHover = CColor(120, 160, 230, 255);
    out.firstSlider = new CZ01Slider(d, nullptr, 5);
    out.firstSlider->setValue(0.3);
    frame->addView(out.firstSlider);
  }

  // Text views: the display, the editor, the number field, the formatted label, the option menu.
  {
    TextDisplayDesc d;
    styles.fillTextDisplayStyle(d, kGalleryStyle, kGalleryVariant, 1.0);
    d.viewRect = CRect(10, 130, 130, 154);
    d.format = "%.2f Hz";
    d.initialValue = 0.25;
    frame->addView(new CZ01TextDisplay(d, nullptr, 6));
  }
  {
    TextEditorDesc d;
    styles.fillTextEditorStyle(d, kGalleryStyle, kGalleryVariant, 1.0);
    d.viewRect = CRect(140, 130, 340, 200);
    d.textRect = CRect(2, 2, 196, 66);  // x, y, width, height
    d.multiLine = true;
    auto* editor = new CTextEditor(d, 7);
    editor->setText("first line\nsecond line");
    frame->addView(editor);
  }
  {
    auto* field = new CNumEdit(CRect(350, 130, 450, 154), nullptr, 8, "%.1f");
    field->setBackColor(CColor(235, 235, 235, 255));
    field->setFontColor(colorBlack);
    field->setMax(100.0);
    field->setValue(42.0);
    frame->addView(field);
  }
  {
    auto* label = new CTextLabel2(CRect(460, 130, 600, 154), nullptr, "%.1f dB");
    label->setBackColor(CColor(220, 230, 240, 255));
    label->setFontColor(colorBlack);
    label->setValue(-6.0);
    frame->addView(label);
  }
  {
    auto* menu = new COptionMenu2(CRect(610, 130, 740, 154), nullptr, 9);
    menu->setBackColor(CColor(240, 240, 240, 255));
    menu->setFontColor(colorBlack);
    const char* entries[] = {"Sine", "Square", "Saw"};
    for (int i = 0; i < 3; ++i) {
      menu->addEntry(entries[i]);
      menu->addValueMapping(0.5 * i, i);
    }
    menu->setValue(0.5);
    frame->addView(menu);
  }

  // A tab view of two pages, the image and the dummy control.
  {
    auto* tabs = new CTabView(CRect(10, 250, 250, 420), frame, CRect(0, 0, 80, 20));
    frame->addView(tabs);
    const char* titles[] = {"Main", "More"};
    for (int i = 0; i < 2; ++i) {
      auto* pane = new TabPane(CRect(0, 20, 240, 170), frame);
      pane->setBackgroundColor(CColor(245, 245, 250, 255));
      auto* text = new CTextLabel2(CRect(10, 10, 200, 30), titles[i]);
      text->setBackColor(CColor(200, 220, 200, 255));
      text->setFontColor(colorBlack);
      pane->addView(text);
      tabs->addTab(pane, new CTabButton(CRect(), nullptr, 0, titles[i]));
    }
    tabs->setBackgroundColor(CColor(245, 245, 250, 255));
    tabs->selectTab(0);
  }
  {
    auto* bitmap = new CBitmap(imagePath.c_str());
    frame->addView(new CStaticImage(CRect(260, 250, 308, 282), bitmap));
    bitmap->forget();  // the image holds its own reference
  }
  frame->addView(new DummyCControl(nullptr, 10));

  // Buttons.
  auto textState = [](const CRect& r, double v, const char* text) {
    ButtonStateDesc s;
    s.rect = r;
    s.value = v;
    s.text = s.textUnselected = text;
    s.fillColor = CColor(90, 120, 200, 255);
    s.fontColor = colorWhite;
    s.fontColorUnselected = colorBlack;
    return s;
  };
  {
    MultiStateButtonDesc d;
    d.viewRect = CRect(320, 250, 440, 274);
    const char* names[] = {"Low", "Mid", "High"};
    for (int i = 0; i < 3; ++i)
      d.states.push_back(textState(CRect(0, 0, 120, 24), 0.5 * i, names[i]));
    d.initialValue = 0.5;
    frame->addView(new CZ01MultiStateButton(d, nullptr, 11));
  }
  {
    ExpandViewButtonDesc d;
    styles.fillExpandViewButtonStyle(d, kGalleryStyle, kGalleryVariant, 1.0);
    d.viewRect = CRect(450, 250, 530, 274);
    d.title = "Expand";
    frame->addView(new CZ01ExpandViewButton(d, nullptr, 12));
  }
  {
    RadioButtonsDesc d;
    d.viewRect = CRect(540, 250, 700, 274);
    for (int i = 0; i < 3; ++i)
      d.states.push_back(textState(CRect(54 * i, 0, 54 * i + 52, 24), 0.5 * i, "R"));
    d.initialValue = 1.0;
    frame->addView(new CZ01RadioButtons(d, nullptr, 13));
  }
  {
    CheckButtonsDesc d;
    d.viewRect = CRect(320, 290, 480, 314);
    d.maxValue = 3;
    d.initialValue = 1;
    for (int i = 0; i < 2; ++i) {
      CheckButtonItem item;
      item.rect = CRect(80 * i, 0, 80 * i + 76, 24);
      item.mask = 1 << i;
      item.textChecked = item.textUnchecked = i == 0 ? "On" : "Off";
      item.fillColorChecked = CColor(90, 160, 90, 255);
      item.fillColorUnchecked = CColor(200, 200, 200, 255);
      item.fontColorChecked = colorWhite;
      item.fontColorUnchecked = colorBlack;
      d.items.push_back(item);
    }
    frame->addView(new CZ01CheckButtons(d, nullptr, 14));
  }
  {
    CloseButtonDesc d;
    d.viewRect = CRect(490, 290, 514, 314);
    d.crossRect = CRect(6, 6, 18, 18);
    d.shape = kCloseShapeEllipse;
    d.fillColor = CColor(220, 80, 80, 255);
    d.crossColor = colorWhite;
    d.lineWidth = 2.0;
    frame->addView(new CZ01CloseButton(d, nullptr, 15));
  }
  {
    CZ01ButtonDesc d;
    d.viewRect = CRect(520, 290, 580, 314);
    d.offColor = CColor(60, 60, 60, 255);
    frame->addView(new CZ01Button(d, nullptr, 16));
  }
  {
    ButtonStyle d;
    styles.fillTextButtonStyle(d, kGalleryStyle, kGalleryVariant, 1.0);
    d.viewRect = CRect(590, 290, 700, 314);
    d.title = "LFO 1";
    frame->addView(new CZ01ModSourceTextButton(d, nullptr, 17));
  }

  // Expanding views in their container: two rows, the second opened by its selector's value.
  {
    ExpandingViewsContainerDesc d;
    d.viewRect = CRect(320, 330, 750, 430);
    d.frame = frame;
    d.backgroundColor = CColor(230, 230, 230, 255);
    d.scrollViewRect = CRect(0, 0, 430, 100);
    auto* container = new CZ01ExpandingViewsContainer(d);
    frame->addView(container);
    container->getScrollView()->setBackgroundColor(d.backgroundColor);
    for (int row = 0; row < 2; ++row) {
      auto* view = new CZ01ExpandingView(CRect(0, 0, 400, 20), frame, nullptr);
      view->setBackgroundColor(d.backgroundColor);
      MultiStateButtonDesc s;
      s.viewRect = CRect(0, 0, 60, 20);
      for (int i = 0; i < 2; ++i)
        s.states.push_back(textState(CRect(0, 0, 60, 20), i, i ? "-" : "+"));
      auto* selector = new CZ01MultiStateButton(s, nullptr, 20 + row);
      view->addView(selector);
      view->setSelector(selector);
      auto* open = new CTextLabel2(CRect(0, 0, 400, 50), "opened row");
      open->setBackColor(CColor(250, 230, 200, 255));
      open->setFontColor(colorBlack);
      view->addStateView(1, open);
      container->addExpandingView(view);
      if (row == 1) view->setState(1);
    }
  }
}

// The window's pixels, read back from a screenshot.
struct Screenshot {
  ~Screenshot() {
    if (surface) cairo_surface_destroy(surface);
  }
  bool valid() const { return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  // 0xRRGGBB at (x, y) of the shot.
  uint32_t rgb(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
  }
  cairo_surface_t* surface = nullptr;
};

int largestChannelDifference(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16})
    d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return d;
}

uint32_t rgbOf(const CColor& c) {
  return (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
}

class ControlGalleryWindow : public toolkit_test::RealWindowTest {
 protected:
  void SetUp() override {
    RealWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (std::system("command -v import >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick import");
    imagePath = folder / "image.svg";
    std::ofstream(imagePath) << "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='32'>"
                                "<rect x='1' y='1' width='46' height='30' rx='4' fill='#3a6' "
                                "stroke='#132' stroke-width='2'/><circle cx='24' cy='16' r='8' "
                                "fill='#fff'/></svg>";
    // The fixture's window grown to the gallery, with a title to find it by.
    top->SetTitle(windowTitle);
    top->SetClientSize(kGalleryWidth, kGalleryHeight);
    panel->SetSize(kGalleryWidth, kGalleryHeight);
    frame->setSize(kGalleryWidth, kGalleryHeight);
    session->pump(100);
    buildControlGallery(frame, styles, imagePath, onScreen);
    offscreen =
        std::make_unique<toolkit_test::OffscreenFrame>(CRect(0, 0, kGalleryWidth, kGalleryHeight));
    buildControlGallery(offscreen->frame, styles, imagePath, drawn);
    // The pointer away from every control: nothing is hovered.
    ASSERT_TRUE(xdotool("mousemove 1020 760"));
    session->pump(100);
  }

  // Sets the values the probes look at on both copies and paints both.
  void showValues(double knob, double slider) {
    for (GalleryControls* g : {&onScreen, &drawn}) {
      g->unipolarKnob->setValue(knob);
      g->slider->setValue(slider);
    }
    offscreen->paintAll();
    const int32_t paints = frame->getPaintCount();
    frame->invalid();
    ASSERT_TRUE(session->pumpUntil([&] { return frame->getPaintCount() > paints; }));
    session->pump(100);  // the copy to the screen
  }

  // Captures the window with import; the frame's origin in the shot goes to origin.
  void capture(Screenshot& shot) {
    FILE* search = popen(("xdotool search --name '^" + windowTitle + "$'").c_str(), "r");
    ASSERT_NE(search, nullptr);
    char line[64] = "";
    const bool found = fgets(line, sizeof line, search) != nullptr;
    pclose(search);
    ASSERT_TRUE(found) << "no X window titled " << windowTitle;
    const std::string png = folder / ("shot" + std::to_string(++shots) + ".png");
    ASSERT_EQ(std::system(("import -window " + std::string(line, strcspn(line, "\n")) +
                           " png:" + png + " 2>/dev/null")
                              .c_str()),
              0);
    shot.surface = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_TRUE(shot.valid());
    const wxPoint frameAt = wxWindowOf(frame)->GetScreenPosition();
    const wxPoint topAt = top->GetScreenPosition();
    origin = CPoint(frameAt.x - topAt.x, frameAt.y - topAt.y);
    ASSERT_GE(shot.width(), origin.x + kGalleryWidth);
    ASSERT_GE(shot.height(), origin.y + kGalleryHeight);
  }

  // Screen pixel at frame point (x, y).
  uint32_t screenAt(const Screenshot& shot, double x, double y) const {
    return shot.rgb(int(origin.x + std::lround(x)), int(origin.y + std::lround(y)));
  }

  // Whether the screen shows colour c (within 24 per channel) at frame point (x, y).
  bool screenShows(const Screenshot& shot, double x, double y, const CColor& c) const {
    return largestChannelDifference(screenAt(shot, x, y), rgbOf(c)) <= 24;
  }

  // Whether a first-generation knob's arc colour covers its travel circle at this angle
  // (degrees counter-clockwise from 12 o'clock): the arc is stroked on the knob rectangle inset
  // by the line width less one.
  bool arcOnScreenAt(const Screenshot& shot, const CZ01Knob* knob, double degrees) const {
    const CRect& r = knob->getKnobRect();
    const double inset = knob->getDesc().lineWidth - 1.0;
    const double radius = r.getWidth() / 2.0 - inset;
    const double a = degrees * M_PI / 180.0;
    const double x = r.left + r.getWidth() / 2.0 - radius * std::sin(a);
    const double y = r.top + r.getHeight() / 2.0 - radius * std::cos(a);
    return screenShows(shot, x, y, knob->getDesc().fillColor);
  }

  testenv::TempDir folder;
  std::string imagePath;
  const std::string windowTitle = "zimble control gallery";
  UIStyles styles{""};
  GalleryControls onScreen, drawn;
  std::unique_ptr<toolkit_test::OffscreenFrame> offscreen;
  CPoint origin;
  int shots = 0;
};

TEST_F(ControlGalleryWindow, TheScreenShowsWhatTheViewTreeDrawsOffscreen) {
  for (double v : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(v);
    showValues(v, v);
    Screenshot shot;
    capture(shot);
    if (HasFatalFailure()) return;
    // Both copies draw with the same cairo and the same fonts. What antialiasing may still
    // change is a glyph's edge pixel by a step, or by one pixel: a screen pixel passes when it
    // is near the drawn pixel, or, for a few of them, near one of its eight neighbours.
    int edgePixels = 0, misplaced = 0;
    for (int y = 0; y < kGalleryHeight; ++y)
      for (int x = 0; x < kGalleryWidth; ++x) {
        const uint32_t seen = screenAt(shot, x, y);
        auto near = [&](int px, int py) {
          if (px < 0 || py < 0 || px >= kGalleryWidth || py >= kGalleryHeight) return false;
          return largestChannelDifference(seen, offscreen->pixel(px, py) & 0xFFFFFFu) <= 8;
        };
        if (near(x, y)) continue;
        bool neighbour = false;
        for (int dy = -1; dy <= 1 && !neighbour; ++dy)
          for (int dx = -1; dx <= 1 && !neighbour; ++dx) neighbour = near(x + dx, y + dy);
        if (neighbour)
          ++edgePixels;
        else if (++misplaced <= 5)
          ADD_FAILURE() << "screen differs at " << x << "," << y;
      }
    EXPECT_EQ(misplaced, 0);
    EXPECT_LE(edgePixels, kGalleryWidth * kGalleryHeight / 1000);
  }
}

TEST_F(ControlGalleryWindow, KnobArcsEndAndSliderHandlesSitWhereTheirValuesSayOnScreen) {
  const CRect track = onScreen.slider->trackArea();
  const double handleWidth = onScreen.slider->getDesc().handleRect.getWidth();
  const CColor handle = onScreen.slider->getDesc().handleColor;
  const CColor bar = onScreen.slider->getDesc().fillColor;
  const CColor empty = onScreen.slider->getDesc().trackColor;
  const double middleY = track.top + track.getHeight() / 2;
  for (double v : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(v);
    showValues(v, v);
    Screenshot shot;
    capture(shot);
    if (HasFatalFailure()) return;
    const CZ01Knob* knob = onScreen.unipolarKnob;
    if (v == 0.0) {  // the minimum draws no arc
      for (double angle : {0.0, 90.0, 155.0, 200.0, 270.0})
        EXPECT_FALSE(arcOnScreenAt(shot, knob, angle)) << angle;
    } else if (v == 0.5) {  // 0 .. 160: ends at 12 o'clock
      for (double angle : {6.0, 90.0, 154.0})
        EXPECT_TRUE(arcOnScreenAt(shot, knob, angle)) << angle;
      for (double angle : {354.0, 270.0, 206.0})
        EXPECT_FALSE(arcOnScreenAt(shot, knob, angle)) << angle;
    } else {  // 200 .. 160 through the top: ends at 200
      for (double angle : {206.0, 270.0, 0.0, 90.0, 154.0})
        EXPECT_TRUE(arcOnScreenAt(shot, knob, angle)) << angle;
      for (double angle : {194.0, 180.0, 166.0})
        EXPECT_FALSE(arcOnScreenAt(shot, knob, angle)) << angle;
    }
    // The bipolar knob at its centre: the ten degrees 355 .. 5.
    for (double angle : {357.0, 0.0, 3.0})
      EXPECT_TRUE(arcOnScreenAt(shot, onScreen.bipolarKnob, angle)) << angle;
    for (double angle : {349.0, 11.0, 90.0, 270.0})
      EXPECT_FALSE(arcOnScreenAt(shot, onScreen.bipolarKnob, angle)) << angle;

    // The handle's left edge travels the track less its own width; the bar runs up to it and
    // the track shows beyond.
    const double left = track.left + v * (track.getWidth() - handleWidth);
    EXPECT_TRUE(screenShows(shot, left + handleWidth / 2, middleY, handle));
    if (v > 0) {
      EXPECT_TRUE(screenShows(shot, left - 3, middleY, bar));
    }
    if (v < 1) {
      EXPECT_TRUE(screenShows(shot, left + handleWidth + 3, middleY, empty));
    }
  }
}

}  // namespace
}  // namespace korvane
