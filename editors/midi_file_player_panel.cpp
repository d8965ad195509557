/*
 * Builds the panel's controls top to bottom, then keeps them and the module's parameters in step.
 * User edits reach valueChanged, which picks the action by control tag, writes a parameter or
 * seeks, and updates the display. Changes from the module come back through parametersChanged,
 * while the any-thread notices just set atomic flags. The GUI thread consumes those flags with
 * exchange, mostly in idle, so a notice is applied once and no control is touched off the GUI
 * thread. The constructor registers with the module and the media pool last, and the destructor
 * undoes both.
 */
#include "editors/midi_file_player_panel.h"

#include <algorithm>
#include <cstring>

#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "controls/cz03_knob.h"
#include "controls/cz03_slider.h"
#include "media/media_pool.h"
#include "model/parameter.h"
#include "runtime/text.h"
#include "toolkit/option_menu2.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/contained_gui.h"
#include "widgets/setup_text_label.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

namespace {

// Height in view units shared by the menu, "Add files", the slider, the transport buttons and the
// option rows.
constexpr double kRow = 20;

double textHeight(const std::string& text) { return panelTextHeight(panelFont(0), text); }

}  // namespace

KORVANE_PANEL_SIZE_HANDLER(MIDIFilePlayerGUI)

MIDIFilePlayerGUI::MIDIFilePlayerGUI(MIDIFilePlayer* module, wxWindow* parent)
    : ToolkitPanel(parent), module_(module) {
  // The ids are taken before any control is built because each control receives its id as its tag,
  // and valueChanged and getParameter recognise controls by it.
  homeId_ = nextControlId();
  stopId_ = nextControlId();
  playId_ = nextControlId();
  sliderId_ = nextControlId();
  menuId_ = nextControlId();
  addId_ = nextControlId();
  infoId_ = nextControlId();
  speedId_ = nextControlId();
  loopId_ = nextControlId();
  followId_ = nextControlId();
  resetId_ = nextControlId();
  buildFrame(kWidth, kHeight, this);

  const UIStyles& styles = panelStyles();
  const std::string_view style = styles.currentStyleName();
  CFontDesc* font = panelFont(0);
  const double W = kWidth;

  // File label and menu.
  Parameter* file = module_->getParameter(MIDIFilePlayer::kFile);
  const std::string fileName = file != nullptr ? file->getName() : std::string();
  const double th = textHeight(fileName);
  CTextLabel* label = addLabel(CRect(10, 8, 10 + panelLabelWidth(font, fileName), 8 + th), fileName);
  const double menuLeft = label->getViewSize().right + 10;
  // Centres the 20-unit menu on the label, whose top is 8. With a text height of 14 the menu spans
  // 5 to 25 and the label 8 to 22, both centred on 15.
  const double menuTop = (th - kRow) / 2 + 8;
  fileMenu_ = new COptionMenu2(CRect(menuLeft, menuTop, menuLeft + 180, menuTop + kRow), this,
                               menuId_, nullptr, nullptr, 0x10601);
  fileMenu_->setWantsFocus(true);
  fileMenu_->setCheckCurrent(true);
  fileMenu_->setRoundRectRatio(float(panelProperty(kStylePropertyOnOffRoundedRectRatio)));
  // Entries are added in the order of the parameter's choices, so a menu index can be used
  // directly as the parameter's value.
  if (file != nullptr)
    for (const std::string& choice : file->getChoices()) fileMenu_->addEntry(choice.c_str());
  fileMenu_->setFont(font);
  fileMenu_->setFontColor(panelColour(kStyleLabelFont, 1));
  fileMenu_->setHoverFontColor(panelColour(kStyleLabelFontHL, 1));
  fileMenu_->setBackColor(panelColour(kStyleValueOff, 0));
  fileMenu_->setHoverBackColor(panelColour(kStyleValueOffHL, 0));
  fileMenu_->setFrameColor(kPanelClearWhite);
  fileMenu_->setHoriAlign(1);
  // Stays 0, the first entry, when there is no file parameter.
  int32_t current = 0;
  if (file != nullptr) file->getValue(current);
  fileMenu_->setCurrent(current);
  getContainer()->addView(fileMenu_);

  // "Add files".
  ButtonStyle buttonStyle;
  styles.fillTextButtonStyle(buttonStyle, style, 1, 1.0);
  const std::string addTitle = "Add files";
  const double addHeight = textHeight(addTitle);
  // The menu is 180 wide, so this leaves a gap of 10 after it.
  const double addLeft = menuLeft + 190;
  const double addTop = (addHeight - kRow) / 2 + 8;
  buttonStyle.viewRect = CRect(addLeft, addTop, addLeft + panelTextWidth(font, addTitle) + 20,
                               addTop + kRow);
  buttonStyle.title = addTitle;
  add_ = new CZ01TextButton(buttonStyle, this, addId_);
  add_->setWantsFocus(true);
  getContainer()->addView(add_);

  // Info line.
  const double y0 = 8 + addHeight + 8;
  const std::string infoText = module_->getInfoText();
  const double infoHeight = textHeight(infoText);
  info_ = addLabel(CRect(10, y0, W - 10, y0 + infoHeight), infoText);
  info_->setTag(infoId_);

  // Position slider.
  const double y1 = y0 + infoHeight + 8;
  SliderDesc slider;
  slider.viewRect = CRect(0, 0, 100, kRow);
  slider.trackRect = CRect(0, 0, 100, kRow);
  slider.handleRect = CRect(0, 0, 10, kRow);
  styles.fillSliderStyle(slider, style, 1, 1.0);
  // Replaces the provisional rects that were in place while the style was filled in. The track is
  // relative to the view: the view starts at x = 10, its track at 0, and both are 310 wide for a
  // panel of 330.
  slider.viewRect = CRect(10, y1, W - 10, y1 + kRow);
  slider.trackRect = CRect(0, 0, W - 20, kRow);
  slider.isVertical = false;
  slider.minValue = 0;
  // The range 0 to 1 is a fraction of the file: refreshInfo receives it from getPositionFraction,
  // and valueChanged hands it unscaled to the module's seek.
  slider.maxValue = 1;
  slider.defaultValue = 0;
  slider_ = new CZ03Slider(slider, this, sliderId_);
  slider_->setValue(0);
  getContainer()->addView(slider_);

  // Transport.
  const double x0 = (W - 130) / 2, y2 = y1 + 28;
  TransportButtonDesc transport;
  styles.fillTransportButtonStyle(transport, style, 1);
  auto addTransport = [&](double left, int32_t kind, int32_t tag) {
    TransportButtonDesc d = transport;
    d.viewRect = CRect(left, y2, left + 20, y2 + kRow);
    d.kind = kind;
    auto* button = new CZ01TransportButton(d, this, tag);
    button->setWantsFocus(true);
    getContainer()->addView(button);
    return button;
  };
  home_ = addTransport(x0, kTransportToStart, homeId_);
  stop_ = addTransport(x0 + 30, kTransportStop, stopId_);
  play_ = addTransport(x0 + 60, kTransportPlay, playId_);
  loop_ = addTransport(x0 + 90, kTransportLoop, loopId_);
  loop_->setValue(parameterBool(module_->getParameter(MIDIFilePlayer::kLoopMode)) ? 1 : 0);

  // Speed knob.
  Parameter* speed = module_->getParameter(MIDIFilePlayer::kSpeed);
  KnobDesc knob;
  styles.fillCZ03KnobStyle(knob, style, 1, 1.0);
  knob.viewRect = CRect(x0 + 120, y2, x0 + 155, y2 + 45);
  knob.labelRect = CRect(0, 33, 35, 45);
  knob.knobRect = CRect(5, 4, 29, 28);
  knob.label = speed != nullptr ? speed->getDisplayName() : std::string();
  knob.labelFont = font;
  knob.valueFormat = "%g";
  knob.valueFont = font;
  knob.wheelStep = 0.04;
  knob.minValue = speed != nullptr ? speed->getMin() : 0.0;
  knob.maxValue = speed != nullptr ? speed->getMax() : 1.0;
  // The knob's default is read from the parameter's default text, and is 0 without a speed
  // parameter.
  double defaultSpeed = 0;
  if (speed != nullptr) KStringToDouble(speed->getDefaultText(), defaultSpeed);
  knob.defaultValue = defaultSpeed;
  speed_ = new CZ03Knob(knob, this, speedId_);
  speed_->setValue(parameterDouble(speed));
  speed_->setWantsFocus(true);
  getContainer()->addView(speed_);

  // The two options, centred, one row each.
  OnOffButtonDesc option;
  styles.fillOnOffButtonStyle(option, style, 1, 1.0);
  // Clears the 45-high knob by 8. With text heights of 14 the rows fall at y0 = 30, y1 = 52, y2 =
  // 80 and top = 133, so the second option ends at 181, inside the panel's 200.
  double top = y2 + 53;
  // Captures top by reference and moves it down 28 per call, so the order of the calls is the
  // order of the rows.
  auto addOption = [&](int32_t id, int32_t tag) {
    Parameter* p = module_->getParameter(id);
    OnOffButtonDesc d = option;
    d.title = p != nullptr ? p->getDisplayName() : std::string();
    const double width = panelTextWidth(d.font, d.title) + 20;
    const double left = (W - width) / 2;
    d.viewRect = CRect(left, top, left + width, top + kRow);
    d.shapeRect = CRect(0, 0, width, kRow);
    d.titleRect = CRect(10, 0, width - 10, kRow);
    d.initialValue = parameterBool(p) ? 1.0f : 0.0f;
    auto* button = new CZ01OnOffButton(d, this, tag);
    button->setValue(parameterBool(p) ? 1.0 : 0.0);
    getContainer()->addView(button);
    top += kRow + 8;
    return button;
  };
  follow_ = addOption(MIDIFilePlayer::kFollowTransport, followId_);
  resetAtEnd_ = addOption(MIDIFilePlayer::kResetAtEnd, resetId_);

  // Nothing to play yet: the next idle tick applies the module's state.
  fileState_.store(module_->hasFileInfo() ? 1 : 0);
  if (module_->hasFileInfo()) refreshInfo(0);
  // Registration waits until the controls exist, since the pool's notices edit the file menu
  // directly.
  module_->setPanel(this);
  MediaPool::instance()->addListener(this, kMediaMIDI);
}

// Unregisters from both sources of callbacks, so neither keeps a pointer to a destroyed panel.
MIDIFilePlayerGUI::~MIDIFilePlayerGUI() {
  module_->setPanel(nullptr);
  MediaPool::instance()->removeListener(this, kMediaMIDI);
}

// ---- module notices (any thread)

void MIDIFilePlayerGUI::fileLoaded(bool loaded) { fileState_.store(loaded ? 1 : 0); }

// Applied by the next idle or parametersChanged, whichever runs first; either one clears the flag.
void MIDIFilePlayerGUI::resetPositionDisplay() { positionDirty_.store(true); }

// The two flags are served at different speeds: the position at the next idle tick, the info line
// at the next slow refresh.
void MIDIFilePlayerGUI::refreshControls() {
  positionDirty_.store(true);
  infoDirty_.store(true);
}

// ---- display

void MIDIFilePlayerGUI::redraw(CView* view) {
  if (view != nullptr) view->invalid();
}

void MIDIFilePlayerGUI::refreshInfo(double position) {
  const std::string text = module_->getInfoText();
  const char* shown = info_->getText();
  // An unchanged text is not set again, which spares a redraw on the periodic refreshes.
  if (shown == nullptr || text != shown) {
    info_->setText(text.c_str());
    redraw(info_);
  }
  if (module_->hasFileInfo()) {
    // Must be silent: a notified change would arrive in valueChanged under the slider's tag and
    // seek the module to the position just displayed.
    slider_->setValueSilently(float(position));
    redraw(slider_);
  }
}

// Stop and play are complementary: while playing, stop is active and play is not, and the reverse
// when stopped.
void MIDIFilePlayerGUI::showPlaying(bool playing) {
  stop_->setActive(playing);
  play_->setActive(!playing);
  redraw(stop_);
  redraw(play_);
  showStatus(playing ? "Playing" : "Stopped");
}

// Writes the value before notifying, and does nothing when the module has no such parameter.
void MIDIFilePlayerGUI::setAndNotify(int32_t id, bool value) {
  if (Parameter* p = module_->getParameter(id)) {
    p->setValue(value);
    notifyParameterEdited(module_, p);
  }
}

// ---- edits

void MIDIFilePlayerGUI::valueChanged(CControl* control) {
  const int64_t tag = control->getTag();
  const double x = control->getValue();
  if (tag == playId_) {
    setAndNotify(MIDIFilePlayer::kPlay, true);
    showPlaying(true);
  } else if (tag == stopId_) {
    setAndNotify(MIDIFilePlayer::kPlay, false);
    showPlaying(false);
  } else if (tag == homeId_) {
    setAndNotify(MIDIFilePlayer::kHome, true);
    // Shows the start at once instead of waiting for the module's position to come back.
    refreshInfo(0);
  } else if (tag == loopId_) {
    setAndNotify(MIDIFilePlayer::kLoopMode, x == 1);
  } else if (tag == followId_) {
    setAndNotify(MIDIFilePlayer::kFollowTransport, x == 1);
  } else if (tag == resetId_) {
    setAndNotify(MIDIFilePlayer::kResetAtEnd, x == 1);
  } else if (tag == menuId_) {
    if (Parameter* p = module_->getParameter(MIDIFilePlayer::kFile)) {
      // The menu index is the parameter value. parametersChanged later finds the two equal and
      // leaves the display alone.
      p->setValue(int32_t(fileMenu_->getCurrentIndex()));
      notifyParameterEdited(module_, p);
    }
    refreshInfo(0);
    showStatus("Stopped");
  } else if (tag == addId_) {
    // The first chosen file that the pool holds as a MIDI file becomes the choice.
    MediaPool* pool = MediaPool::instance();
    for (const std::string& path : openMediaFiles(this, kMediaFilesMIDI)) {
      MediaFile* file = pool->findFile(path);
      if (file == nullptr || file->kind() != kMediaMIDI) continue;
      choosePoolFile(path);
      refreshInfo(0);
      showStatus("Stopped");
      break;
    }
  } else if (tag == speedId_) {
    if (Parameter* p = module_->getParameter(MIDIFilePlayer::kSpeed)) {
      p->setValue(x);
      notifyParameterEdited(module_, p);
    }
  } else if (tag == sliderId_) {
    module_->seek(x);
  }
}

// Maps just the loop button and the file menu to parameters; any other id yields null.
Parameter* MIDIFilePlayerGUI::getParameter(int controlId) {
  if (controlId == loopId_) return module_->getParameter(MIDIFilePlayer::kLoopMode);
  if (controlId == menuId_) return module_->getParameter(MIDIFilePlayer::kFile);
  return nullptr;
}

// ---- refresh

void MIDIFilePlayerGUI::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    Parameter* p = module_->getParameter(id);
    switch (id) {
      case MIDIFilePlayer::kPlay: {
        int32_t file = 0;
        if (Parameter* f = module_->getParameter(MIDIFilePlayer::kFile)) f->getValue(file);
        // With file choice 0 a play change is ignored, so the buttons and the status text stay as
        // they are.
        if (file == 0) break;
        const bool playing = parameterBool(p);
        stop_->setActive(playing);
        if (playing) {
          play_->setActive(false);
        } else if (module_->hasFileInfo()) {
          play_->setActive(true);
          // Stopped, by the user or at the end of the file: the slider and the info line show
          // where, not the position of the last slow refresh.
          positionDirty_.store(true);
        }
        redraw(stop_);
        redraw(play_);
        showStatus(playing ? "Playing" : "Stopped");
        break;
      }
      case MIDIFilePlayer::kSpeed:
        speed_->setValue(float(parameterDouble(p)));
        redraw(speed_);
        break;
      case MIDIFilePlayer::kLoopMode:
        // The loop button follows the parameter's enabled state as well as its value.
        loop_->setActive(p != nullptr && p->isEnabled());
        loop_->setValue(parameterBool(p) ? 1 : 0);
        redraw(loop_);
        break;
      case MIDIFilePlayer::kFile: {
        int32_t index = 0;
        if (p != nullptr) p->getValue(index);
        // Reacts only to a choice the menu does not show yet. If the user picked entry 3 here, the
        // menu already stands at 3 and nothing is reset; a change from elsewhere moves the menu
        // and returns the slider to 0.
        if (fileMenu_->getCurrentIndex() != index) {
          fileMenu_->setCurrent(index);
          redraw(fileMenu_);
          refreshInfo(0);
          // Has the slow refresh read the info text again later, which also brings the transport
          // buttons up to date.
          infoDirty_.store(true);
          showStatus("Stopped");
        }
        break;
      }
      case MIDIFilePlayer::kFollowTransport:
        follow_->setValue(parameterBool(p) ? 1 : 0);
        redraw(follow_);
        break;
      case MIDIFilePlayer::kResetAtEnd:
        resetAtEnd_->setValue(parameterBool(p) ? 1 : 0);
        redraw(resetAtEnd_);
        break;
      default:
        break;
    }
  }
  // Runs after the loop so that a stop handled above shows its position within this same call.
  if (positionDirty_.exchange(false)) refreshInfo(module_->getPositionFraction());
}

void MIDIFilePlayerGUI::idle(double elapsedMs) {
  ToolkitPanel::idle(elapsedMs);
  sinceRefresh_ += elapsedMs;
  // Takes the pending state and leaves -1, so the block below runs once per notice. Of several
  // notices between two ticks, the last one counts.
  const int state = fileState_.exchange(-1);
  if (state == 0 || state == 1) {
    const bool loaded = state == 1;
    for (CZ01TransportButton* b : {home_, play_, stop_}) {
      b->setActive(loaded);
      redraw(b);
    }
    if (loaded) {
      // A provisional state for a loaded file; the parameter check below sets stop and play to
      // match actual playback when file information is present.
      stop_->setActive(false);
    } else {
      slider_->setValueSilently(0);
    }
    slider_->setActive(loaded);
    redraw(slider_);
    // Overrides the states set above: for a file loaded while kPlay is on, home and stop end up
    // active and play inactive.
    if (module_->hasFileInfo()) {
      const bool playing = parameterBool(module_->getParameter(MIDIFilePlayer::kPlay));
      stop_->setActive(playing);
      play_->setActive(!playing);
      showStatus(playing ? "Playing" : "Stopped");
    }
  }
  if (positionDirty_.exchange(false)) refreshInfo(module_->getPositionFraction());
  // Elapsed time adds up over ticks. At 30 ms a tick, 31 ticks give 930 and nothing happens; the
  // 32nd gives 960 and refreshes. The remainder is dropped, not carried over.
  if (sinceRefresh_ > kSlowRefreshMs) {
    sinceRefresh_ = 0;
    // A pending info refresh takes precedence over the playing position for this round. Storing 1
    // makes the next tick run the loaded-file block above.
    if (infoDirty_.exchange(false)) {
      refreshInfo(0);
      if (module_->hasFileInfo()) fileState_.store(1);
    } else if (module_->isPlaying()) {
      refreshInfo(module_->getPositionFraction());
    }
  }
}

// ---- the media pool

void MIDIFilePlayerGUI::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaMIDI) return;
  // New files go to the end of the menu, so the indices of existing entries do not move.
  fileMenu_->addEntry(name.c_str());
  redraw(fileMenu_);
}

void MIDIFilePlayerGUI::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaMIDI) return;
  for (int32_t i = 0; i < fileMenu_->getNbEntries(); ++i) {
    CMenuItem* entry = fileMenu_->getEntry(i);
    // Entries are matched by title, not path, and the title is checked for null before strcmp
    // reads it.
    if (entry != nullptr && entry->getTitle() != nullptr &&
        std::strcmp(entry->getTitle(), name.c_str()) == 0) {
      fileMenu_->removeEntry(i);
      redraw(fileMenu_);
      // Returns at once because the removal shifts the later indices; one notice removes at most
      // one entry.
      return;
    }
  }
}

// ---- drops

void MIDIFilePlayerGUI::filesDropped(const std::set<std::string>& paths, int32_t, int32_t,
                                     int32_t) {
  MediaPool* pool = MediaPool::instance();
  // Only files this drop loaded, and only those the pool holds as MIDI files, are candidates:
  // an audio file whose name merely contains ".mid" loads as audio and chooses nothing.
  std::set<std::string> loaded;
  for (const std::string& path : paths) {
    // Any result other than kLoaded drops the path as a candidate and shows no message for it.
    if (pool->load(path) != MediaPool::kLoaded) continue;
    // A damaged file that was kept is told with what its damage cut.
    if (const std::string note = pool->lastRefusal(); !note.empty())
      showEditorMessage(nullptr, note, EditorMessageKind::Error, 5000);
    MediaFile* file = pool->findFile(path);
    if (file != nullptr && file->kind() == kMediaMIDI) loaded.insert(path);
  }
  // The set is sorted, so the choice does not depend on drop order: dropping b.mid and a.mid, both
  // newly loaded, chooses a.mid.
  if (!loaded.empty()) choosePoolFile(*loaded.begin());
}

void MIDIFilePlayerGUI::choosePoolFile(const std::string& path) {
  // With an empty menu there is no index to choose, so the parameter keeps its value.
  if (fileMenu_->getNbEntries() == 0) return;
  const std::string name = MediaPool::instance()->nameForPath(path);
  // The fallback is the last entry, where mediaAdded appends; the loop replaces it with the first
  // entry whose title matches.
  int32_t index = fileMenu_->getNbEntries() - 1;
  for (int32_t i = 0; i < fileMenu_->getNbEntries(); ++i) {
    CMenuItem* entry = fileMenu_->getEntry(i);
    if (entry != nullptr && entry->getTitle() != nullptr && name == entry->getTitle()) {
      index = i;
      break;
    }
  }
  fileMenu_->setCurrent(index);
  redraw(fileMenu_);
  if (Parameter* p = module_->getParameter(MIDIFilePlayer::kFile)) {
    p->setValue(index);
    module_->fireParameterUpdate(p, true);
  }
}

void MIDIFilePlayerGUI::urlDropped(const std::string&, int32_t, int32_t, int32_t) {}

void MIDIFilePlayerGUI::textDropped(const std::string&, int32_t, int32_t, int32_t) {}

// ---- installation

namespace {
// The factory interface passes the parent as an untyped pointer; it must point to a wxWindow, as
// the cast does not check.
ContainedGUI* newFilePlayerPanel(MIDIFilePlayer* module, void* parent) {
  return new MIDIFilePlayerGUI(module, static_cast<wxWindow*>(parent));
}
}  // namespace

void installMIDIFilePlayerPanels() { setMIDIFilePlayerEditorFactory(&newFilePlayerPanel); }

void clearMIDIFilePlayerPanels() { setMIDIFilePlayerEditorFactory(nullptr); }

}  // namespace korvane
