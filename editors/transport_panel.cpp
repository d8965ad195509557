/*
 * Lays out the transport's panel, carries the user's actions to the module and shows the module's
 * state. Controls report to valueChanged, which tells them apart by tag, and the two text editors
 * to textChanged. Parameter changes from elsewhere come through parametersChanged, while idle
 * polls the position, loop fraction and markers. The In and Out points are each shown twice, as
 * text and as a number, and an edit of one form updates the other. The panel keeps its own paused_
 * flag, which the Pause and Stop buttons and parametersChanged all set.
 */
#include "editors/transport_panel.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "containers/cz01_text_display.h"
#include "controls/cz01_knob.h"
#include "controls/cz01_text_button.h"
#include "controls/cz03_slider.h"
#include "model/parameter.h"
#include "modules/audio/sync_transport.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/setup_text_label.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

namespace {

constexpr double kRefreshMs = 50;
// Indexed by Button like buttons_ and buttonIds_, so the entries must stay in that enumeration's
// order; a swap would put the wrong kind of button over an id.
constexpr int32_t kButtonKinds[SyncTransportGUI::kButtons] = {
    kTransportPlay,   kTransportPause,       kTransportStop,  kTransportToStart,
    kTransportRewind, kTransportFastForward, kTransportToEnd, kTransportLoop};

}  // namespace

KORVANE_PANEL_SIZE_HANDLER(SyncTransportGUI)

SyncTransportGUI::SyncTransportGUI(SyncTransport* module, wxWindow* parent)
    : ToolkitPanel(parent), module_(module) {
  // The ids are all drawn before the controls are built, because each is passed to its control as
  // a tag and valueChanged compares against it.
  sliderId_ = nextControlId();
  positionId_ = nextControlId();
  // The ids run loop, play, pause, stop, home, rewind, fast forward, end.
  buttonIds_[kLoop] = nextControlId();
  for (Button b : {kPlay, kPause, kStop, kHome, kRewind, kFastForward, kEnd})
    buttonIds_[b] = nextControlId();
  numeratorId_ = nextControlId();
  denominatorId_ = nextControlId();
  inEditorId_ = nextControlId();
  outEditorId_ = nextControlId();
  inDisplayId_ = nextControlId();
  outDisplayId_ = nextControlId();
  tempoId_ = nextControlId();

  const UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();
  CFontDesc* labelFont = panelFont(0);
  CFontDesc* largeFont = panelFont(6);
  // The label font's measured height and width set the layout. With h = 14 the rows start at 8 and
  // 30, the buttons at 52 and the slider at 90.
  const double h = panelTextHeight(labelFont, "Out");
  const double w = panelTextWidth(labelFont, "Out");
  const double row1 = 8, row2 = 16 + h;
  // The In and Out displays end at 170 + w, so this column starts 10 units to their right.
  const double column = 180 + w;
  // The wider of the two labels sets the width for both, so the tempo display and the numerator
  // knob start at the same x.
  const double T =
      std::max(panelLabelWidth(labelFont, "Tempo"), panelLabelWidth(labelFont, "Meter"));
  const double values = column + T + 10;
  const double slash = panelLabelWidth(labelFont, "/");
  const double denominatorLeft = values + 30 + slash;
  // Clears whichever reaches further right, the 30 wide denominator knob or the 60 wide tempo
  // display, and adds a gap of 10.
  const double positionLeft = std::max(denominatorLeft + 30, values + 60) + 10;
  // Space is measured once for a long sample position, so the label keeps its size while the
  // digits change.
  const double positionWidth = panelTextWidth(largeFont, "9999.99.999");
  // The position's display ends 10 units inside the panel, however wide the large font draws.
  buildFrame(std::max(kWidth, positionLeft + positionWidth + 10), kHeight);

  TextEditorDesc editorDesc;
  styles->fillTextEditorStyle(editorDesc, style, 1, 1.0);
  // viewRect is in the panel's coordinates, while the text and edit rectangles start at 0 inside
  // the view. Both are 80 by h, so the text fills the editor.
  auto makeEditor = [&](double top, int32_t tag, const std::string& text) {
    TextEditorDesc d = editorDesc;
    d.viewRect = CRect(20 + w, top, 100 + w, top + h);
    d.textRect = CRect(0, 0, 80, h);
    d.editRect = d.textRect;
    auto* editor = new CTextEditor(d, tag);
    editor->setText(text);
    editor->setTextListener(this);
    editor->setWantsFocus(true);
    getContainer()->addView(editor);
    return editor;
  };
  TextDisplayDesc displayDesc;
  styles->fillTextDisplayStyle(displayDesc, style, 1, 1.0);
  // Shared by the In, Out and tempo displays. Without a parameter the range falls back to 0 to 1.
  auto makeDisplay = [&](double left, double top, int32_t tag, Parameter* range, double value) {
    TextDisplayDesc d = displayDesc;
    d.viewRect = CRect(left, top, left + 60, top + h);
    d.format = "%g";
    d.editFormat = "%lf";
    d.minValue = range != nullptr ? range->getMin() : 0.0;
    d.maxValue = range != nullptr ? range->getMax() : 1.0;
    d.initialValue = value;
    return addTextDisplay(d, this, tag, value);
  };

  addLabel(CRect(10, row1, 10 + w, row1 + h), "In");
  addLabel(CRect(10, row2, 10 + w, row2 + h), "Out");
  std::string inText, outText;
  // Each getter returns the point as a number and fills in its text: the text goes to the editor,
  // the number to the display beside it.
  const double inPpq = module_->getInPoint(inText);
  const double outPpq = module_->getOutPoint(outText);
  inEditor_ = makeEditor(row1, inEditorId_, inText);
  outEditor_ = makeEditor(row2, outEditorId_, outText);
  inDisplay_ =
      makeDisplay(110 + w, row1, inDisplayId_, module_->getParameter(SyncTransport::kInPPQ), inPpq);
  outDisplay_ = makeDisplay(110 + w, row2, outDisplayId_,
                            module_->getParameter(SyncTransport::kOutPPQ), outPpq);

  addLabel(CRect(column, row1, column + T, row1 + h), "Tempo");
  addLabel(CRect(column, row2, column + T, row2 + h), "Meter");
  Parameter* bpm = module_->getParameter(SyncTransport::kBPM);
  tempoDisplay_ = makeDisplay(values, row1, tempoId_, bpm, parameterDouble(bpm));

  CZ01KnobDesc knobDesc;
  styles->fillKnobStyle(knobDesc, style, 1, 1.0);
  // The knob's value is an index into the parameter's choices, not the meter number itself.
  auto makeKnob = [&](double left, int32_t tag, Parameter* p) {
    CZ01KnobDesc d = knobDesc;
    d.viewRect = CRect(left, row2, left + 30, row2 + h);
    d.minValue = p != nullptr ? p->getMin() : 0.0;
    d.maxValue = p != nullptr ? p->getMax() : 1.0;
    d.integerSteps = true;
    d.useItems = true;
    const std::vector<std::string> choices =
        p != nullptr ? p->getChoices() : std::vector<std::string>();
    // Choice k sits at knob value k, and itemIndex leads from the value back to the entry: the
    // third choice has value 2.0 and index 2.
    for (size_t k = 0; k < choices.size(); ++k) {
      d.items.push_back({choices[k], double(k)});
      d.itemIndex[double(k)] = int64_t(k);
    }
    d.stepsPerPixel = 1.0;
    // Stays 0 without a parameter, so the knob then starts on the first choice.
    int32_t index = 0;
    if (p != nullptr) p->getValue(index);
    // The default is the choice in force when the panel is built, not a fixed one.
    d.defaultValue = index;
    auto* knob = new CZ01Knob(d, this, tag);
    knob->setValue(index);
    knob->setWantsFocus(true);
    getContainer()->addView(knob);
    return knob;
  };
  numerator_ = makeKnob(values, numeratorId_, module_->getParameter(SyncTransport::kNumerator));
  addLabel(CRect(values + 30, row2, values + 30 + slash, row2 + h), "/");
  denominator_ =
      makeKnob(denominatorLeft, denominatorId_, module_->getParameter(SyncTransport::kDenominator));

  std::string position;
  module_->getPosition(position);
  // The label runs from the top of the first row to the bottom of the second, as 16 + 2h equals
  // row2 + h.
  positionDisplay_ = new CTextLabel(
      CRect(positionLeft, 8, positionLeft + positionWidth, 16 + 2 * h), position.c_str());
  setupTextLabel(positionDisplay_, largeFont, panelColour(kStyleLabelFont, 1), 1);
  positionDisplay_->setTag(positionId_);
  getContainer()->addView(positionDisplay_);
  // Remembers what the label shows, so the first refresh doesn't set the same text again.
  shownPosition_ = position;

  TransportButtonDesc buttonDesc;
  styles->fillTransportButtonStyle(buttonDesc, style, 1);
  const double buttonsTop = 24 + 2 * h;
  for (int b = 0; b < kButtons; ++b) {
    TransportButtonDesc d = buttonDesc;
    // Buttons are 30 wide at a step of 40, which leaves gaps of 10: button 3 starts 120 to the
    // right of button 0. The base uses kWidth, so a panel widened for the position label doesn't
    // move them.
    const double left = (kWidth - 330) / 2 + 40 * b;
    d.viewRect = CRect(left, buttonsTop, left + 30, buttonsTop + 30);
    d.kind = kButtonKinds[b];
    buttons_[b] = new CZ01TransportButton(d, this, buttonIds_[b]);
    getContainer()->addView(buttons_[b]);
  }
  // The loop button is a toggle that shows the loop mode as 1 or 0. The play state is read next,
  // so a panel opened during playback starts with Stop and Pause active.
  buttons_[kLoop]->setValue(parameterBool(module_->getParameter(SyncTransport::kLoopMode)) ? 1 : 0);
  setTransportState(parameterBool(module_->getParameter(SyncTransport::kPlay)));

  SliderDesc sliderDesc;
  styles->fillSliderStyle(sliderDesc, style, 1, 1.0);
  sliderDesc.viewRect = CRect(10, 62 + 2 * h, 560, 82 + 2 * h);
  sliderDesc.trackRect = CRect(0, 0, 550, 20);
  sliderDesc.handleRect = CRect(0, 0, 10, 20);
  // The range 0 to 1 matches the fraction that refresh shows, and the same value goes to locate
  // when the user drags.
  sliderDesc.minValue = 0;
  sliderDesc.maxValue = 1;
  sliderDesc.defaultValue = 0;
  slider_ = new CZ03Slider(sliderDesc, this, sliderId_);
  slider_->setValue(0);
  getContainer()->addView(slider_);
}

void SyncTransportGUI::status(const char* text) { showStatus(text); }

// Changes only the buttons, never the parameter: Stop and Pause are active while playing, Play
// while not. Callers write kPlay themselves where the user caused the change.
void SyncTransportGUI::setTransportState(bool playing) {
  buttons_[kStop]->setActive(playing);
  buttons_[kPause]->setActive(playing);
  buttons_[kPlay]->setActive(!playing);
  for (Button b : {kStop, kPause, kPlay}) buttons_[b]->invalid();
}

// The double and bool overloads let setValue see the type the parameter is meant to get. An id
// without a parameter is ignored and nothing is notified.
void SyncTransportGUI::setAndNotify(int32_t id, double value) {
  if (Parameter* p = module_->getParameter(id)) {
    p->setValue(value);
    notifyParameterEdited(module_, p);
  }
}

void SyncTransportGUI::setAndNotify(int32_t id, bool value) {
  if (Parameter* p = module_->getParameter(id)) {
    p->setValue(value);
    notifyParameterEdited(module_, p);
  }
}

// Only the two knobs stand for a parameter here; other ids get null.
Parameter* SyncTransportGUI::getParameter(int controlId) {
  if (controlId == numeratorId_) return module_->getParameter(SyncTransport::kNumerator);
  if (controlId == denominatorId_) return module_->getParameter(SyncTransport::kDenominator);
  return nullptr;
}

void SyncTransportGUI::valueChanged(CControl* control) {
  const int64_t tag = control->getTag();
  const double x = control->getValue();
  if (tag == buttonIds_[kPlay]) {
    setAndNotify(SyncTransport::kPlay, true);
    setTransportState(true);
    status("Playing");
  } else if (tag == buttonIds_[kPause]) {
    // The pause state is flipped in the panel and then written, so the flag has to follow outside
    // changes too, which parametersChanged sees to.
    paused_ = !paused_;
    setAndNotify(SyncTransport::kPause, paused_);
    status(paused_ ? "Paused" : "Playing");
  } else if (tag == buttonIds_[kStop]) {
    // A pause is lifted before stopping; otherwise kPause would stay set and still hold at the
    // next Play. The position then goes back to 0 before play is switched off.
    if (paused_) {
      paused_ = false;
      setAndNotify(SyncTransport::kPause, false);
    }
    module_->locate(0.0);
    setAndNotify(SyncTransport::kPlay, false);
    setTransportState(false);
    status("Stopped");
  } else if (tag == buttonIds_[kHome]) {
    setAndNotify(SyncTransport::kHome, true);
  } else if (tag == buttonIds_[kRewind]) {
    setAndNotify(SyncTransport::kRewind, true);
  } else if (tag == buttonIds_[kFastForward]) {
    setAndNotify(SyncTransport::kFF, true);
  } else if (tag == buttonIds_[kEnd]) {
    setAndNotify(SyncTransport::kEnd, true);
  } else if (tag == buttonIds_[kLoop]) {
    // The exact comparison works because the button's values are the whole numbers 0 and 1.
    setAndNotify(SyncTransport::kLoopMode, x == 1);
  } else if (tag == sliderId_) {
    module_->locate(x);
  } else if (tag == inDisplayId_ || tag == outDisplayId_) {
    char number[64];
    // The number goes to the module as text, 4.5 as "4.500000", with the other form left empty.
    // The module answers with the text for the editor, so the two fields agree.
    std::snprintf(number, sizeof number, "%f", x);
    double ppq = 0;
    const bool in = tag == inDisplayId_;
    const std::string text =
        in ? module_->setIn("", number, ppq, false) : module_->setOut("", number, ppq, false);
    CTextEditor* editor = in ? inEditor_ : outEditor_;
    editor->setText(text);
    editor->invalid();
  } else if (tag == tempoId_) {
    setAndNotify(SyncTransport::kBPM, x);
  } else if (tag == numeratorId_) {
    // The knob value is cut to a whole choice index and passed as a double. A plain int would
    // match the double and bool overloads equally well and not compile.
    setAndNotify(SyncTransport::kNumerator, double(int32_t(x)));
  } else if (tag == denominatorId_) {
    setAndNotify(SyncTransport::kDenominator, double(int32_t(x)));
  }
}

void SyncTransportGUI::textChanged(CTextEditor* editor, const std::string& text) {
  // Other editors are ignored, so below this line anything that isn't In is Out.
  if (editor != inEditor_ && editor != outEditor_) return;
  const bool in = editor == inEditor_;
  double ppq = 0;
  // The reverse of the display branch in valueChanged: the typed text is given, the number left
  // empty and the last argument true. The call returns the text to show and fills ppq.
  const std::string shown =
      in ? module_->setIn(text, "", ppq, true) : module_->setOut(text, "", ppq, true);
  // The editor is rewritten with the module's answer, which need not be the text as typed.
  editor->setText(shown);
  editor->invalid();
  CZ01TextDisplay* display = in ? inDisplay_ : outDisplay_;
  display->setValue(ppq);
  display->invalid();
}

// Reads both points afresh whichever one changed, so callers don't have to say which.
void SyncTransportGUI::showPoints() {
  std::string inText, outText;
  const double inPpq = module_->getInPoint(inText);
  const double outPpq = module_->getOutPoint(outText);
  inEditor_->setText(inText);
  outEditor_->setText(outText);
  inDisplay_->setValue(inPpq);
  outDisplay_->setValue(outPpq);
  // The casts give the list a single element type; editors and displays are different classes, and
  // the loop could not deduce one from them.
  for (CView* view : {static_cast<CView*>(inEditor_), static_cast<CView*>(outEditor_),
                      static_cast<CView*>(inDisplay_), static_cast<CView*>(outDisplay_)})
    view->invalid();
}

void SyncTransportGUI::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    switch (id) {
      case SyncTransport::kPlay: {
        const bool playing = parameterBool(module_->getParameter(id));
        setTransportState(playing);
        status(playing ? "Playing" : "Stopped");
        break;
      }
      case SyncTransport::kPause:
        // Takes the flag from the parameter, so the next click on Pause flips the real state and
        // not a stale one.
        paused_ = parameterBool(module_->getParameter(id));
        status(paused_ ? "Paused" : "Playing");
        break;
      case SyncTransport::kBPM:
        tempoDisplay_->setValue(parameterDouble(module_->getParameter(id)));
        tempoDisplay_->invalid();
        break;
      case SyncTransport::kNumerator:
      case SyncTransport::kDenominator: {
        int32_t index = 0;
        if (Parameter* p = module_->getParameter(id)) p->getValue(index);
        // Both meter parameters hold a choice index, so one branch serves them and only the knob
        // differs.
        CZ01Knob* knob = id == SyncTransport::kNumerator ? numerator_ : denominator_;
        knob->setValue(index);
        knob->invalid();
        break;
      }
      case SyncTransport::kLoopMode:
        buttons_[kLoop]->setValue(parameterBool(module_->getParameter(id)) ? 1 : 0);
        buttons_[kLoop]->invalid();
        break;
      case SyncTransport::kInPPQ:
      case SyncTransport::kOutPPQ:
        showPoints();
        break;
      default:
        break;
    }
  }
}

void SyncTransportGUI::refresh() {
  // Markers are polled here as well, besides the kInPPQ and kOutPPQ changes that parametersChanged
  // handles.
  if (module_->takeMarkersChanged()) showPoints();
  std::string position;
  module_->getPosition(position);
  // The label is set only when the text differs, so a standing transport causes no redraw at every
  // refresh.
  if (position != shownPosition_) {
    positionDisplay_->setText(position.c_str());
    shownPosition_ = position;
  }
  const double fraction = module_->getLoopFraction();
  // A fraction of -1 is no position and leaves the slider where it is. An unchanged value is
  // skipped to save the redraw.
  if (fraction != -1.0 && fraction != slider_->getValue()) {
    slider_->setValue(fraction);
    slider_->invalid();
  }
}

void SyncTransportGUI::idle(double elapsedMs) {
  ToolkitPanel::idle(elapsedMs);
  idleTime_ += elapsedMs;
  // With calls 20 ms apart the sum runs 20, 40, 60, and the third call refreshes. While the panel
  // is hidden the sum keeps growing, so the first call after it reappears refreshes, provided the
  // sum has passed the limit.
  if (!(idleTime_ > kRefreshMs) || !IsShownOnScreen()) return;
  // Starts again from 0 instead of carrying the excess over, so a long gap leads to one refresh
  // and not several.
  idleTime_ = 0;
  refresh();
}

namespace {
// The parent has to be a wxWindow, since the cast from void is unchecked.
ContainedGUI* newTransportPanel(SyncTransport* module, void* parent) {
  return new SyncTransportGUI(module, static_cast<wxWindow*>(parent));
}
}  // namespace

void installTransportPanels() { setSyncTransportEditorFactory(&newTransportPanel); }

// Sets the hook that installTransportPanels filled back to null.
void clearTransportPanels() { setSyncTransportEditorFactory(nullptr); }

}  // namespace korvane
