// The generic module editor in a real window on the tests' private X server: rows laid out as the
// layout table says (expected rectangles computed here from the measured style fonts), checked on
// screenshots; slider handles at the normalized value; keyboard editing (Tab order, typed number
// and Return, Escape, Ctrl+click reset); edits, refresh, dB and choice conversions, "choice_reset",
// media-pool menus and the layout's edge cases.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "containers/cz01_text_display.h"
#include "controls/cz01_multi_state_button.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "controls/cz03_knob.h"
#include "controls/cz03_slider.h"
#include "media/audio_backend.h"
#include "media/media_pool.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/virtual_parameter.h"
#include "model/zimble.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/widgets/support/screen_probe.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/num_edit.h"
#include "toolkit/option_menu2.h"
#include "toolkit/scroll_view.h"
#include "toolkit/text_label.h"
#include "widgets/cz01_led.h"
#include "widgets/file_selector.h"
#include "widgets/file_selector_panel.h"
#include "widgets/gui_generic.h"
#include "widgets/ui_styles.h"
#include "xvfb_session.h"

namespace korvane {
namespace {

using namespace VSTGUI;

// A module whose parameters the tests choose.
class GenericRowsModule : public Zimble {
 public:
  explicit GenericRowsModule(const std::string& typeId = "generic.test") {
    setTypeId(typeId);
    setName("Rows");
  }
  void process() override {}
  Parameter* real(int32_t id, const char* name, int32_t type, double value, double min, double max,
                  int32_t scaling = kScalingLinear, uint16_t precision = 2,
                  const char* defaultText = "") {
    return insertParameter(new Parameter(this, id, name, value, type, true, "", precision, min, max,
                                         0.01, scaling, defaultText));
  }
  Parameter* flag(int32_t id, const char* name, int32_t type, bool value) {
    return insertParameter(new Parameter(this, id, name, value, type, true, kScalingLinear));
  }
  Parameter* text(int32_t id, const char* name, int32_t type, const char* value) {
    return insertParameter(
        new Parameter(this, id, name, std::string(value), type, true, "", kScalingLinear));
  }
  Parameter* choice(int32_t id, const char* name, int32_t type, std::vector<std::string> choices,
                    double value) {
    Parameter* p = real(id, name, type, value, 0, double(choices.size()) - 1, kScalingLinear, 0);
    p->addChoices(choices);
    return p;
  }
  Parameter* addVirtual(int32_t id, Parameter* target, int32_t type) {
    return insertParameter(new VirtualParameter(this, id, target, target->getName(), type));
  }
  void setColumns(int32_t n) { getParameter(-9)->setValue(n); }
};

// Time-out of the waits for an input's effect (a slow sanitizer build under load stays well below).
constexpr int kGenericWaitMs = 10000;

// Waits until the X server has handled every request of the toolkit's connection (GDK's own
// display, looked up at run time: the tests do not build against GTK's headers).
void genericSyncDisplay() {
  using GetDisplay = void* (*)();
  using Sync = void (*)(void*);
  static auto display =
      reinterpret_cast<GetDisplay>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  static auto sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "gdk_display_sync"));
  if (display && sync && display()) sync(display());
}

double genericMeasuredWidth(CFontDesc* font, const std::string& text) {
  double w = 0, h = 0;
  font->getTextExtent(text.c_str(), w, h);
  return w;
}

class GenericEditorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = toolkit_test::XvfbSession::get();
    if (!session) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    styles = UIStyles::instance();
    style = std::string(styles->currentStyleName());
    font0 = styles->getFont(style, 0, 1.0);
    LW = styles->getRect(style, 0).getWidth();
    RH = styles->getRect(style, 0).getHeight();
    BH = styles->getRect(style, 0).bottom - styles->getRect(style, 1).top;
    background = styles->getColour(style, kStyleContainerBackground, 1);
  }
  void TearDown() override {
    editor = nullptr;
    if (top) {
      top->Destroy();
      wxWindow* closed = top;
      if (session) session->pumpUntil([&] { return !wxTopLevelWindows.Find(closed); });
    }
  }

  // Opens the editor of module in a window, as the factory does for a frame's window; returns
  // once the window is on the screen with its content drawn.
  void open(Zimble& module) {
    top = new wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), wxSize(200, 100));
    ContainedGUI* gui = createGenericEditor(&module, top);
    editor = dynamic_cast<GUIGeneric*>(gui);
    ASSERT_NE(editor, nullptr);
    top->SetClientSize(std::max(1, int(editor->panelWidth())),
                       std::max(1, int(editor->panelHeight())));
    top->Show();
    top->Raise();
    ASSERT_TRUE(session->pumpUntil([&] { return top->IsShownOnScreen(); }, kGenericWaitMs))
        << "the window was not mapped";
    CFrame* frame = editor->getFrame();
    frame->invalid();
    // An editor without rows has no area to draw.
    if (editor->panelWidth() > 0 && editor->panelHeight() > 0) {
      ASSERT_TRUE(session->pumpUntil([&] { return frame->getPaintCount() > 0; }, kGenericWaitMs))
          << "the editor was not drawn";
    }
    // The drawing has reached the X server before a screenshot or a click.
    genericSyncDisplay();
  }

  bool xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments).c_str()) == 0;
  }
  // Screen position of a frame point.
  wxPoint screenOf(double x, double y) {
    const wxPoint p = wxWindowOf(editor->getFrame())->GetScreenPosition();
    return wxPoint(p.x + int(std::lround(x)), p.y + int(std::lround(y)));
  }
  // Each input below returns once done holds (its effect has shown); a failure when it does not.
  // xdotool ends on a round trip to the server, so its events queue up before the next one's.
  void clickAt(double x, double y, const std::function<bool()>& done,
               const std::string& modifiers = "") {
    const wxPoint p = screenOf(x, y);
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y)));
    if (!modifiers.empty()) {
      ASSERT_TRUE(xdotool("keydown " + modifiers));
    }
    ASSERT_TRUE(xdotool("click 1"));
    if (!modifiers.empty()) {
      ASSERT_TRUE(xdotool("keyup " + modifiers));
    }
    waitFor(done, "click at " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void key(const std::string& keys, const std::function<bool()>& done) {
    ASSERT_TRUE(xdotool("key " + keys));
    waitFor(done, "key " + keys);
  }
  void typeText(const std::string& text) {
    ASSERT_TRUE(xdotool("type --delay 30 '" + text + "'"));
    waitFor([&] { return typedText() == text; }, "typing " + text);
  }
  void waitFor(const std::function<bool()>& done, const std::string& what) {
    EXPECT_TRUE(session->pumpUntil(done, kGenericWaitMs)) << "no effect of the " << what;
  }
  // The text of the edit field that has the keyboard focus; "(no field)" without one.
  static std::string typedText() {
    auto* field = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
    return field ? field->GetValue().ToStdString() : "(no field)";
  }
  static bool allTextSelected() {
    auto* field = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
    long from = 0, to = 0;
    if (field) field->GetSelection(&from, &to);
    return field && from == 0 && to == field->GetLastPosition();
  }

  toolkit_test::XvfbSession* session = nullptr;
  UIStyles* styles = nullptr;
  std::string style;
  CFontDesc* font0 = nullptr;
  double LW = 0, RH = 0, BH = 0;
  CColor background;
  std::string title = "generic editor test";
  wxFrame* top = nullptr;
  GUIGeneric* editor = nullptr;
  testenv::TempDir folder;
};

// One column of every common row type: each control's rectangle follows the layout table with
// the label column A measured in font 0, and the screenshot shows each control inside it.
TEST_F(GenericEditorWindowTest, RowsLieWhereTheLayoutTablePutsThemOnScreen) {
  GenericRowsModule m;
  m.real(0, "Frequency", 1, 250.0, 0.0, 1000.0);
  m.flag(1, "Bypass", 2, true);
  m.choice(2, "Wave", 3, {"Sine", "Square", "Saw"}, 1);
  m.real(3, "Offset amount", 4, 0.5, 0.0, 100.0);
  m.text(4, "Caption", 4, "hello");
  m.real(5, "Depth", 13, 0.3, 0.0, 1.0);
  m.flag(6, "Clip", 15, true);
  m.real(7, "Hidden", 0, 0.0, 0.0, 1.0);  // control type 0: no row
  m.choice(8, "Polarity", 9, {"Positive", "Negative"}, 0);
  open(m);
  ASSERT_FALSE(HasFatalFailure());

  // Label column: the widest name of the rows that have a label (all but the on/off button).
  double A = 0;
  for (const char* name :
       {"Frequency", "Wave", "Offset amount", "Caption", "Depth", "Clip", "Polarity"})
    A = std::max(A, genericMeasuredWidth(font0, name));
  A += 10;
  // Column control width of pass 0: the slider sets LW, the others are narrower here.
  double multi =
      std::max(genericMeasuredWidth(font0, "Positive"), genericMeasuredWidth(font0, "Negative"));
  const double C = std::max({LW, multi + 10, 44.0, 34.0});
  const double menuW =
      std::max({genericMeasuredWidth(font0, "Sine"), genericMeasuredWidth(font0, "Square"),
                genericMeasuredWidth(font0, "Saw")}) +
      20;
  const double s = (C - menuW) / 2;

  struct ExpectedRow {
    int32_t id;
    CRect rect;
  };
  double y = 8;
  std::vector<ExpectedRow> expected;
  expected.push_back({0, CRect(10, y, 10 + A + 220, y + RH)});
  y += RH + 8;
  expected.push_back({1, CRect(10 + A + 10, y, 10 + A + 10 + C, y + RH)});
  y += BH + 8;
  expected.push_back({2, CRect(10 + A + 10 + s, y, 10 + A + 10 + s + menuW, y + RH)});
  y += RH + 8;
  expected.push_back({3, CRect(10 + A + 10, y, 10 + A + 210, y + RH)});
  y += RH + 8;
  expected.push_back({4, CRect(10 + A + 10, y, 10 + A + 210, y + RH)});
  y += RH + 8;
  expected.push_back({5, CRect(10, y, 10 + A + 10 + C, y + 36)});
  y += 44;
  const double ledTop = y + (RH - 14) / 2, ledLeft = 10 + A + 10 + (C - 14) / 2;
  expected.push_back({6, CRect(ledLeft, ledTop, ledLeft + 14, ledTop + 14)});
  y += RH + 8;
  expected.push_back({8, CRect(10 + A + 10, y, 10 + A + 20 + multi, y + RH)});
  y += RH + 8;

  for (const ExpectedRow& row : expected) {
    SCOPED_TRACE("parameter " + std::to_string(row.id));
    const CRect r = editor->rowRect(row.id);
    EXPECT_NEAR(r.left, row.rect.left, 1e-6);
    EXPECT_NEAR(r.top, row.rect.top, 1e-6);
    EXPECT_NEAR(r.right, row.rect.right, 1e-6);
    EXPECT_NEAR(r.bottom, row.rect.bottom, 1e-6);
  }
  EXPECT_EQ(editor->rowRect(7), CRect()) << "control type 0 gets no row";
  EXPECT_EQ(editor->labelOf(1), nullptr) << "the on/off button names itself";
  ASSERT_NE(editor->labelOf(2), nullptr);
  EXPECT_EQ(editor->labelOf(2)->getViewSize(),
            CRect(10, expected[2].rect.top, 10 + A, expected[2].rect.top + RH));
  EXPECT_DOUBLE_EQ(editor->contentHeight(), y);
  EXPECT_DOUBLE_EQ(editor->contentWidth(), 10 + A + 220 + 10);
  EXPECT_EQ(int(editor->panelWidth()), int(10 + A + 230));
  EXPECT_FALSE(editor->isScrolled());

  if (!widgets_test::importAvailable()) SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick import");
  widgets_test::ScreenShot shot;
  ASSERT_TRUE(shot.captureScreen(folder / "generic.png"));
  const widgets_test::WindowProbe probe{shot, wxWindowOf(editor->getFrame())->GetScreenPosition()};
  for (const ExpectedRow& row : expected) {
    SCOPED_TRACE("screen, parameter " + std::to_string(row.id));
    EXPECT_TRUE(probe.drawsInside(row.rect, background));
  }
  // Between the rows' right edge and the window edge nothing is drawn.
  EXPECT_FALSE(probe.drawsInside(CRect(10 + A + 222, 4, 10 + A + 229, y - 4), background));

  // The slider's handle (knob colour) sits at the normalized value 0.25 of its track.
  const CColor handle = styles->getColour(style, kStyleKnob, 0);
  const double trackLeft = 10 + A + 10, trackRight = 10 + A + 210;
  const auto [first, last] = probe.spanOf(trackLeft, trackRight, 8 + RH / 2, handle);
  ASSERT_GE(first, 0) << "no handle on screen";
  const double expectedLeft = trackLeft + (trackRight - trackLeft - 10) * 0.25;
  EXPECT_NEAR(first, expectedLeft, 1.5);
  EXPECT_NEAR(last, expectedLeft + 9, 1.5);
}

// Tab walks the rows' fields in row order; a number typed into the numeric field with Return sets
// the parameter, Escape keeps it; Control + click resets the knob to its default.
TEST_F(GenericEditorWindowTest, KeyboardEditsThroughTheRows) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
  GenericRowsModule m;
  Parameter* level = m.real(0, "Level", 4, 1.0, 0.0, 100.0);
  Parameter* depth = m.real(1, "Depth", 13, 0.8, 0.0, 1.0, kScalingLinear, 2, "0.25");
  Parameter* bypass = m.flag(2, "Bypass", 2, false);
  open(m);
  ASSERT_FALSE(HasFatalFailure());
  CFrame* frame = editor->getFrame();
  wxWindowOf(frame)->SetFocus();
  waitFor([&] { return wxWindow::FindFocus() == wxWindowOf(frame); }, "focus on the editor");

  std::vector<CView*> order;
  for (int i = 0; i < 3; ++i) {
    CView* before = frame->getFocusView();
    key("Tab", [&] { return frame->getFocusView() != before; });
    order.push_back(frame->getFocusView());
  }
  const auto& controls = editor->controls();
  EXPECT_EQ(order[0], controls.at(0).control);
  EXPECT_EQ(order[1], controls.at(1).control);
  EXPECT_EQ(order[2], controls.at(2).control);

  auto* display = dynamic_cast<CZ01TextDisplay*>(controls.at(0).control);
  ASSERT_NE(display, nullptr);
  auto fieldOpen = [&] {
    return display->getEditField() && display->getEditField()->isEditing() &&
           typedText() != "(no field)";
  };
  auto fieldClosed = [&] { return !display->getEditField() || !display->getEditField()->isEditing(); };
  auto valueOf = [](const Parameter* p) {
    double value = 0;
    p->getValue(value);
    return value;
  };
  double v = 0;
  const CRect field = editor->rowRect(0);
  clickAt(field.left + 20, field.top + field.getHeight() / 2, fieldOpen);
  key("ctrl+a", allTextSelected);
  typeText("42");
  key("Return", [&] { return fieldClosed() && valueOf(level) == 42.0; });
  level->getValue(v);
  EXPECT_DOUBLE_EQ(v, 42.0);

  clickAt(field.left + 20, field.top + field.getHeight() / 2, fieldOpen);
  key("ctrl+a", allTextSelected);
  typeText("7");
  key("Escape", fieldClosed);
  level->getValue(v);
  EXPECT_DOUBLE_EQ(v, 42.0) << "Escape keeps the value";

  auto* knob = dynamic_cast<CZ03Knob*>(controls.at(1).control);
  ASSERT_NE(knob, nullptr);
  const CRect k = knob->getKnobRect();
  clickAt((k.left + k.right) / 2, (k.top + k.bottom) / 2,
          [&] { return std::abs(valueOf(depth) - 0.25) < 1e-9; }, "ctrl");
  depth->getValue(v);
  EXPECT_NEAR(v, 0.25, 1e-9) << "Control + click resets to the default text";

  const CRect b = editor->rowRect(2);
  clickAt((b.left + b.right) / 2, (b.top + b.bottom) / 2, [&] {
    bool pressed = false;
    return bypass->getValue(pressed) && pressed;
  });
  bool on = false;
  bypass->getValue(on);
  EXPECT_TRUE(on);
}

// Changes made elsewhere show after parametersChanged, by control type.
TEST_F(GenericEditorWindowTest, RefreshReadsTheParametersAgain) {
  GenericRowsModule m;
  Parameter* freq = m.real(0, "Frequency", 1, 100.0, 0.0, 1000.0);
  Parameter* on = m.flag(1, "On", 2, false);
  Parameter* wave = m.choice(2, "Wave", 3, {"Sine", "Square", "Saw"}, 0);
  Parameter* caption = m.text(3, "Caption", 4, "one");
  Parameter* gain = m.real(4, "Gain", 1, 1.0, 0.0, 4.0, kScalingGain);
  Parameter* lamp = m.flag(5, "Lamp", 15, false);
  Parameter* shown = m.text(6, "Shown", 10, "short");
  shown->setAttribute("variableWidthString", "1");
  open(m);
  ASSERT_FALSE(HasFatalFailure());

  freq->setValue(750.0);
  freq->setRangeMax(800.0);
  on->setValue(true);
  wave->setValue(2.0);
  caption->setValue(std::string("two"));
  gain->setValue(2.0);
  lamp->setValue(true);
  shown->setValue(std::string("a much longer text than before"));
  const CRect shortLabel = editor->rowRect(6);
  editor->parametersChanged({0, 1, 2, 3, 4, 5, 6, 99});

  const auto& c = editor->controls();
  auto* slider = dynamic_cast<CControl*>(c.at(0).control);
  EXPECT_DOUBLE_EQ(slider->getValue(), 750.0);
  EXPECT_DOUBLE_EQ(slider->getMax(), 800.0);
  EXPECT_DOUBLE_EQ(dynamic_cast<CControl*>(c.at(1).control)->getValue(), 1.0);
  auto* menu = dynamic_cast<COptionMenu2*>(c.at(2).control);
  EXPECT_EQ(menu->getCurrentIndex(), 2);
  EXPECT_EQ(editor->textEditors().at(3)->getText(), "two");
  EXPECT_NEAR(dynamic_cast<CControl*>(c.at(4).control)->getValue(), gain->getNormalized(), 1e-12);
  EXPECT_EQ(dynamic_cast<CZ01LED*>(c.at(5).control)->getMode(), kLEDOn);
  auto* label = dynamic_cast<CTextLabel*>(c.at(6).control);
  EXPECT_STREQ(label->getText(), "a much longer text than before");
  EXPECT_EQ(label->getViewSize().left, shortLabel.left);
  EXPECT_GT(label->getViewSize().right, shortLabel.right) << "variable width label grows";

  // A disabled parameter disables its control.
  m.setParameterEnabled(freq, false);
  editor->parametersChanged({0});
  EXPECT_FALSE(slider->getMouseEnabled());
}

// Edits go into the parameter: dB controls through fromNormalized, text buttons set 1 first,
// text editors set the text; unknown tags change nothing.
TEST_F(GenericEditorWindowTest, EditsSetTheParameters) {
  GenericRowsModule m;
  Parameter* freq = m.real(0, "Frequency", 1, 100.0, 0.0, 1000.0);
  Parameter* gain = m.real(1, "Gain", 1, 1.0, 0.0, 4.0, kScalingGain);
  Parameter* trigger = m.real(2, "Go", 6, 0.0, 0.0, 1.0);
  Parameter* caption = m.text(3, "Caption", 4, "one");
  open(m);
  ASSERT_FALSE(HasFatalFailure());
  const auto& c = editor->controls();
  auto* slider = dynamic_cast<CControl*>(c.at(0).control);
  slider->setValue(300.0);
  editor->valueChanged(slider);
  double v = 0;
  freq->getValue(v);
  EXPECT_DOUBLE_EQ(v, 300.0);

  auto* gainSlider = dynamic_cast<CControl*>(c.at(1).control);
  EXPECT_DOUBLE_EQ(gainSlider->getMax(), 1.0) << "dB sliders work in normalized positions";
  gainSlider->setValue(0.5);
  editor->valueChanged(gainSlider);
  double expected = 0;
  gain->fromNormalized(0.5, expected);
  gain->getValue(v);
  EXPECT_DOUBLE_EQ(v, expected);

  auto* button = dynamic_cast<CControl*>(c.at(2).control);
  button->setValue(1.0);
  editor->valueChanged(button);
  trigger->getValue(v);
  EXPECT_DOUBLE_EQ(v, 1.0);

  editor->textChanged(editor->textEditors().at(3), "typed");
  EXPECT_EQ(caption->getText(), "typed");

  // A control whose tag the editor never gave out.
  CTextLabel stray(CRect(0, 0, 10, 10));
  stray.setTag(123456);
  stray.setValue(5.0);
  editor->valueChanged(&stray);
  freq->getValue(v);
  EXPECT_DOUBLE_EQ(v, 300.0);
  EXPECT_EQ(editor->getParameter(123456), nullptr);
  EXPECT_EQ(editor->getParameter(c.at(0).tag), freq);
}

// The dB texts and the cube-root law of the dB parameters' numbers.
TEST_F(GenericEditorWindowTest, DecibelTextsAndNumbers) {
  GenericRowsModule m;
  Parameter* gain = m.real(0, "Gain", 1, 1.0, 0.0, 4.0, kScalingGain);
  Parameter* wave = m.choice(1, "Wave", 1, {"Sine", "Square"}, 1);
  open(m);
  ASSERT_FALSE(HasFatalFailure());
  auto* slider = dynamic_cast<CControl*>(editor->controls().at(0).control);
  struct Case {
    double gain;
    const char* text;
  };
  for (const Case& k : {Case{0.0, "-oo dB"}, Case{1.0, "0.00dB"}, Case{1.0002, "+0.00dB"},
                        Case{2.0, "+6.02dB"}, Case{0.5, "-6.02dB"}}) {
    gain->setValue(k.gain);
    ControlValueText text;
    editor->valueToText(slider, text);
    EXPECT_STREQ(text, k.text) << k.gain;
  }
  EXPECT_NEAR(editor->numberToValue(slider, 0.0), std::cbrt(1.0 / 4.0), 1e-12);
  EXPECT_TRUE(std::isinf(editor->valueToNumber(slider, slider->getMin())));
  EXPECT_NEAR(editor->valueToNumber(slider, slider->getMax()), 20 * std::log10(4.0), 1e-12);
  double real = 0;
  gain->fromNormalized(0.5, real);
  EXPECT_NEAR(editor->valueToNumber(slider, 0.5), 20 * std::log10(real), 1e-12);

  auto* choiceSlider = dynamic_cast<CControl*>(editor->controls().at(1).control);
  ControlValueText text;
  editor->valueToText(choiceSlider, text);
  EXPECT_STREQ(text, "Square") << "choice sliders show the choice text";
  EXPECT_DOUBLE_EQ(editor->numberToValue(choiceSlider, 3.5), 3.5);
  (void)wave;
}

// "choice_reset" rebuilds a menu row from the parameter's choices; anything else answers false.
TEST_F(GenericEditorWindowTest, ChoiceResetRebuildsOnlyMenuRows) {
  GenericRowsModule m;
  Parameter* wave = m.choice(0, "Wave", 3, {"Sine", "Square"}, 0);
  m.real(1, "Level", 1, 0.5, 0.0, 1.0);
  open(m);
  ASSERT_FALSE(HasFatalFailure());
  wave->addChoice("Triangle");
  wave->setValue(int32_t(2));
  EXPECT_TRUE(editor->handleCommand("choice_reset", "0"));
  auto* menu = dynamic_cast<COptionMenu2*>(editor->controls().at(0).control);
  EXPECT_EQ(menu->getNbEntries(), 3);
  EXPECT_EQ(menu->getCurrentIndex(), 2);
  EXPECT_FALSE(editor->handleCommand("choice_reset", "1")) << "a slider row";
  EXPECT_FALSE(editor->handleCommand("choice_reset", "77")) << "no such row";
  EXPECT_FALSE(editor->handleCommand("choice_reset", "x"));
  EXPECT_FALSE(editor->handleCommand("other", "0"));
  EXPECT_EQ(menu->getNbEntries(), 3);
}

// Media-file menus follow the media pool; only "isMediaPool..." parameters are registered.
TEST_F(GenericEditorWindowTest, MediaMenusFollowThePool) {
  GenericRowsModule m;
  Parameter* sample = m.choice(0, "Sample", 3, {"none"}, 0);
  sample->setAttribute("isMediaPoolAudio", "1");
  Parameter* song = m.choice(1, "Song", 3, {"none"}, 0);
  song->setAttribute("isMediaPoolMIDI", "1");
  open(m);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(editor->getFrame()->isTypeOf("CFrame"));
  EXPECT_NE(dynamic_cast<CFrameDroppable*>(editor->getFrame()), nullptr);
  EXPECT_EQ(editor->audioFileParameters(), std::vector<int32_t>{0});
  EXPECT_EQ(editor->midiFileParameters(), std::vector<int32_t>{1});
  auto* audio = dynamic_cast<COptionMenu*>(editor->controls().at(0).control);
  auto* midi = dynamic_cast<COptionMenu*>(editor->controls().at(1).control);
  editor->mediaAdded("/x/a.wav", "a.wav", 0);
  editor->mediaAdded("/x/b.wav", "b.wav", 0);
  EXPECT_EQ(audio->getNbEntries(), 3);
  EXPECT_EQ(midi->getNbEntries(), 1);
  editor->mediaRemoved("/x/a.wav", "a.wav", 0);
  ASSERT_EQ(audio->getNbEntries(), 2);
  EXPECT_STREQ(audio->getEntry(1)->getTitle(), "b.wav");
  editor->mediaRemoved("/x/c.wav", "c.wav", 0);
  EXPECT_EQ(audio->getNbEntries(), 2);
}

// Layout edge cases: no rows, the column-count mend, two columns with an odd row count, buttons
// without a label column, a tall module clamped to the screen and scrolled.
TEST_F(GenericEditorWindowTest, LayoutEdgeCases) {
  {
    SCOPED_TRACE("no rows");
    GenericRowsModule m;
    m.real(0, "Hidden", 0, 0.0, 0.0, 1.0);
    m.real(1, "Unknown type", 25, 0.0, 0.0, 1.0);
    open(m);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(editor->panelWidth(), 0);
    EXPECT_EQ(editor->panelHeight(), 8);
    EXPECT_TRUE(editor->controls().empty());
    top->Destroy();
    top = nullptr;
  }
  for (int32_t columns : {0, -3}) {
    SCOPED_TRACE("column count " + std::to_string(columns));
    GenericRowsModule m;
    m.setColumns(columns);
    m.real(0, "A", 4, 0.0, 0.0, 1.0);
    m.real(1, "B", 4, 0.0, 0.0, 1.0);
    open(m);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(editor->rowRect(0).left, editor->rowRect(1).left) << "one column";
    EXPECT_EQ(editor->rowRect(1).top, editor->rowRect(0).top + RH + 8);
    top->Destroy();
    top = nullptr;
  }
  {
    SCOPED_TRACE("two columns, five rows");
    GenericRowsModule m;
    m.setColumns(2);
    for (int i = 0; i < 5; ++i) m.real(i, ("P" + std::to_string(i)).c_str(), 4, 0.0, 0.0, 1.0);
    open(m);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(editor->rowRect(0).top, editor->rowRect(1).top);
    EXPECT_GT(editor->rowRect(1).left, editor->rowRect(0).right);
    EXPECT_EQ(editor->rowRect(2).left, editor->rowRect(0).left);
    EXPECT_EQ(editor->rowRect(4).top, 8 + 2 * (RH + 8));
    EXPECT_DOUBLE_EQ(editor->contentHeight(), 8 + 3 * (RH + 8)) << "the last row adds its height";
    top->Destroy();
    top = nullptr;
  }
  {
    SCOPED_TRACE("only on/off buttons");
    GenericRowsModule m;
    m.flag(0, "One", 2, false);
    m.flag(1, "Two", 16, false);
    open(m);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(editor->rowRect(0).left, 10);
    EXPECT_EQ(editor->rowRect(1).left, 10);
    top->Destroy();
    top = nullptr;
  }
  {
    SCOPED_TRACE("200 rows scroll");
    GenericRowsModule m;
    for (int i = 0; i < 200; ++i) m.real(i, ("P" + std::to_string(i)).c_str(), 1, 0.5, 0.0, 1.0);
    open(m);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(editor->isScrolled());
    EXPECT_DOUBLE_EQ(editor->contentHeight(), 8 + 200 * (RH + 8));
    EXPECT_LT(editor->panelHeight(), editor->contentHeight());
    EXPECT_EQ(editor->controls().size(), 200u);
  }
}

// Text areas: the owner table by catalogue type identifier decides the scroll view.
TEST_F(GenericEditorWindowTest, TextAreaScrollsByOwnerType) {
  struct Case {
    const char* typeId;
    bool virtualParameter;
    double fontSizes, extra;  // 0: no scroll view
  };
  for (const Case& k : {Case{"KHIDToMIDI", false, 300, 600}, Case{"Comment", true, 117, 0},
                        Case{"Comment", false, 0, 0}, Case{"MIDIMonitor2", true, 65, 130},
                        Case{"discrete.Monitor", true, 65, 130}, Case{"other", true, 0, 0}}) {
    SCOPED_TRACE(std::string(k.typeId) + (k.virtualParameter ? " virtual" : " plain"));
    GenericRowsModule owner(k.typeId);
    Parameter* text = owner.text(0, "Text", 5, "line");
    text->setAttribute("textAreaScrollviewNeeded", "1");
    GenericRowsModule group("group");
    GenericRowsModule& shown = k.virtualParameter ? group : owner;
    if (k.virtualParameter)
      group.addVirtual(0, text, 5)->setAttribute("textAreaScrollviewNeeded", "1");
    open(shown);
    ASSERT_FALSE(HasFatalFailure());
    CTextEditor* te = editor->textEditors().at(0);
    const double F = te->getDesc().font->getSize();
    const CRect area = editor->rowRect(0);
    EXPECT_NEAR(area.getHeight(), 20 * F, 1e-9);
    auto* scroll = dynamic_cast<CScrollView*>(
        te->getParentView() != nullptr ? te->getParentView()->getParentView() : nullptr);
    if (k.fontSizes > 0) {
      ASSERT_NE(scroll, nullptr);
      EXPECT_NEAR(scroll->getContainerSize().getHeight(), k.fontSizes * F + k.extra, 1e-9);
    } else {
      EXPECT_EQ(scroll, nullptr);
    }
    top->Destroy();
    top = nullptr;
  }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Files dropped on the editor's frame (through the window's drop target) are loaded into the media
// pool and each media parameter gets the file of its own kind; a file already in the pool changes
// nothing.
TEST_F(GenericEditorWindowTest, DroppedMediaFilesGoToTheParametersOfTheirKind) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("sox");
  const std::string wav = folder / "drop tone.wav";
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 '" + wav + "' synth 0.1 sine 440").c_str()), 0);
  const std::string mid = folder / "drop song.mid";
  {
    const unsigned char bytes[] = {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                                   0x60, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    FILE* f = std::fopen(mid.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
  }
  // The audio back end as the program loads it at start-up.
  ASSERT_TRUE(KVAF::Factory::instance()->load("libzimble-no-kvaf.so", kDefaultSndfileLibrary));
  GenericRowsModule m;
  Parameter* sample = m.text(0, "Sample", 3, "");
  sample->setAttribute("isMediaPoolAudio", "1");
  Parameter* song = m.text(1, "Song", 3, "");
  song->setAttribute("isMediaPoolMIDI", "1");
  Parameter* other = m.text(2, "Other", 4, "kept");
  open(m);
  ASSERT_FALSE(HasFatalFailure());
  CDropTarget* target = editor->getFrame()->getDropTarget();
  ASSERT_NE(target, nullptr);

  auto dropFiles = [&](const std::vector<std::string>& files) {
    DragDataObject data;
    data.hasFiles = true;
    for (const std::string& f : files) data.files.emplace_back(f.begin(), f.end());
    target->dragEnter(&data, 0, CPoint(5, 5), kDropCopy);
    target->drop(&data, 0, CPoint(5, 5), kDropCopy);
  };
  dropFiles({wav, mid});
  MediaPool* pool = MediaPool::instance();
  EXPECT_EQ(sample->getText(), pool->nameForPath(wav));
  EXPECT_EQ(song->getText(), pool->nameForPath(mid));
  EXPECT_EQ(other->getText(), "kept");

  sample->setValue(std::string("before"));
  dropFiles({wav});
  EXPECT_EQ(sample->getText(), "before") << "a file already in the pool is not assigned";
  dropFiles({folder / "missing.wav"});
  EXPECT_EQ(sample->getText(), "before");
  pool->unload(wav);
  pool->unload(mid);
}

// A file parameter's row is a file selector panel showing the file name; a change shows after
// the refresh.
TEST_F(GenericEditorWindowTest, FileSelectorRowShowsTheFileName) {
  GenericRowsModule m;
  Parameter* file = m.text(0, "Recording", 7, "/tmp/first.wav");
  open(m);
  ASSERT_FALSE(HasFatalFailure());
  const CRect r = editor->rowRect(0);
  EXPECT_EQ(r.getHeight(), 2 * RH + 8);
  EXPECT_TRUE(editor->controls().empty()) << "file selectors are kept apart";
  file->setValue(std::string("/somewhere/else/second.aiff"));
  editor->parametersChanged({0});
  CViewContainer* rows = editor->getRowContainer();
  CZ01FileSelectorPanel* panel = nullptr;
  for (CView* v : rows->getChildren())
    if (v->isTypeOf("CZ01FileSelectorPanel")) panel = static_cast<CZ01FileSelectorPanel*>(v);
  ASSERT_NE(panel, nullptr);
  EXPECT_STREQ(panel->getLabel()->getText(), "second.aiff");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Answers the file dialogs of the media-pool button: records the title and cancels.
class CancellingFileDialogs : public FileDialogDriver {
 public:
  FileDialogAnswer showFileDialog(const FileDialogSpec& spec) override {
    titles.push_back(spec.title);
    return {};
  }
  bool showFolderDialog(const std::string&, wxWindow*, const std::string&, std::string&) override {
    return false;
  }
  bool confirmReplace(const std::string&, wxWindow*) override { return false; }
  std::vector<std::string> titles;
};

// A click on the media-pool button opens the media files dialog and leaves its parameter alone;
// a click on a text button sets its parameter.
TEST_F(GenericEditorWindowTest, MediaPoolButtonOpensTheDialogOnly) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
  CancellingFileDialogs dialogs;
  setFileDialogDriver(&dialogs);
  GenericRowsModule m;
  Parameter* shortcut = m.real(0, "MediaPool Shortcut", 8, 0.0, 0.0, 1.0);
  open(m);
  ASSERT_FALSE(HasFatalFailure());
  const CRect b = editor->rowRect(0);
  // The button calls its listener for the press and the release in one mouse-up.
  clickAt((b.left + b.right) / 2, (b.top + b.bottom) / 2, [&] { return !dialogs.titles.empty(); });
  setFileDialogDriver(nullptr);
  ASSERT_EQ(dialogs.titles.size(), 1u);
  EXPECT_EQ(dialogs.titles[0], "Choose media file(s)");
  double v = -1;
  shortcut->getValue(v);
  EXPECT_EQ(v, 0.0);
  auto* button = dynamic_cast<CZ01TextButton*>(editor->controls().at(0).control);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->getStyle().title, "Add File(s) to MediaPool");
}

// The content zooms with the window by the smaller of the two ratios.
TEST_F(GenericEditorWindowTest, ContentZoomsToFitTheWindow) {
  GenericRowsModule m;
  m.real(0, "Level", 1, 0.5, 0.0, 1.0);
  m.real(1, "Depth", 4, 0.5, 0.0, 1.0);
  open(m);
  ASSERT_FALSE(HasFatalFailure());
  const int w = int(editor->panelWidth()), h = int(editor->panelHeight());
  editor->SetSize(2 * w, h);
  session->pump(50);
  EXPECT_DOUBLE_EQ(editor->getFrame()->getZoom(), 1.0) << "twice as wide, as high: zoom 1";
  editor->SetSize(2 * w, 2 * h);
  session->pump(50);
  EXPECT_NEAR(editor->getFrame()->getZoom(),
              std::min(2.0 * h / editor->panelHeight(), 2.0 * w / editor->panelWidth()), 1e-9);
  EXPECT_NEAR(editor->getFrame()->getViewSize().getWidth(),
              editor->getFrame()->getZoom() * editor->panelWidth(), 1e-6);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The vertical slider moves the pen right by the label column and is as wide as the column; the
// first-generation knob and the value label follow the label column.
TEST_F(GenericEditorWindowTest, VerticalSliderKnobAndValueLabelRows) {
  GenericRowsModule m;
  m.real(0, "Volume", 14, 0.5, 0.0, 1.0);
  m.real(1, "Pan", 19, 0.0, -1.0, 1.0);
  m.text(2, "Status", 10, "running");
  open(m);
  ASSERT_FALSE(HasFatalFailure());
  double A = 0;
  for (const char* name : {"Volume", "Pan", "Status"})
    A = std::max(A, genericMeasuredWidth(font0, name));
  A += 10;
  const double v = genericMeasuredWidth(font0, "running");
  const double C = std::max({genericMeasuredWidth(font0, "Volume"), 60.0, 2 * v + 20});
  double y = 8;
  EXPECT_EQ(editor->rowRect(0), CRect(10 + A, y, 10 + A + C + 10, y + RH + 8 + LW));
  y += RH + 8 + LW + 8;
  EXPECT_EQ(editor->rowRect(1), CRect(10 + A + 10, y, 10 + A + 70, y + RH));
  y += RH + 8;
  const CRect value = editor->rowRect(2);
  EXPECT_EQ(value.left, 10 + A + 10);
  EXPECT_EQ(value.top, y);
  EXPECT_NEAR(value.getWidth(), 2 * v, 1e-9);
  EXPECT_EQ(editor->controls().at(2).tag, 2) << "a value label's tag is its parameter id";
  EXPECT_EQ(editor->getParameter(2), nullptr) << "value labels take no edits";
}

}  // namespace
}  // namespace korvane
