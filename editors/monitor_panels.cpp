/*
 * Holds three panels and the factories that create them: a text log with freeze, action and copy
 * buttons, a pair of load and save buttons for maps, and a window that passes keystrokes to its
 * module. The log panel serves two kinds of module and picks its layout by testing for
 * AudioMonitor. It works through parameter ids: 0 is the freeze switch, 1 the log text and 2 the
 * action. The map panel puts its buttons on the editor frame's toolbar, and the keystroke panel
 * listens on both itself and its parent window.
 */
#include "editors/monitor_panels.h"

#include <wx/colour.h>
#include <wx/sizer.h>

#include <vector>

#include "board/clipboard_text.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "controls/cz01_text_editor.h"
#include "model/parameter.h"
#include "model/zimble.h"
#include "modules/audio/audio_monitors.h"
#include "modules/audio/key_modules.h"
#include "modules/utility/maps.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "toolkit/frame.h"
#include "toolkit/scroll_view.h"
#include "toolkit/view_container.h"
#include "widgets/file_selector.h"
#include "widgets/k_buttons.h"
#include "widgets/static_text.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {

// Log lines and log area height of the two layouts.
struct MonitorLayout {
  // The log's full height in text lines, which may exceed the visible area.
  double lines;
  // Sets the button row at area + 16 and the panel height at area + 60: 186 and 230 for the audio
  // layout, 386 and 430 for the other.
  double area;
};
constexpr MonitorLayout kAudioLayout{12, 170};
constexpr MonitorLayout kLogLayout{65, 370};

// Works from the module alone because the constructor needs the height for its base class, before
// any member of the panel is set.
MonitorLayout layoutOf(const Zimble* module) {
  return dynamic_cast<const AudioMonitor*>(module) != nullptr ? kAudioLayout : kLogLayout;
}

std::string textOf(Zimble* module, int32_t id) { return parameterText(module->getParameter(id)); }

std::string nameOf(Zimble* module, int32_t id) {
  Parameter* p = module->getParameter(id);
  return p != nullptr ? p->getDisplayName() : std::string();
}

}  // namespace

// ---- MIDIMonitorGUI -------------------------------------------------------------------------

KORVANE_PANEL_SIZE_HANDLER(MIDIMonitorGUI)

MIDIMonitorGUI::MIDIMonitorGUI(Zimble* module, wxWindow* parent)
    : ToolkitPanel(parent, 340, layoutOf(module).area + 60),
      module_(module),
      audio_(dynamic_cast<AudioMonitor*>(module) != nullptr) {
  freezeId_ = nextControlId();
  editorId_ = nextControlId();
  actionId_ = nextControlId();
  copyId_ = nextControlId();
  const MonitorLayout layout = layoutOf(module);
  const UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();
  const double h1 = panelRect(1).getHeight();

  TextEditorDesc d;
  styles->fillTextEditorStyle(d, style, 1, 1.0);
  d.font = panelFont(4);
  // Without a font a size of 12 is assumed. Lines are then 14 units high, so the audio log is 12 *
  // 14 = 168 units tall and the other 65 * 14 = 910, which is why only the latter scrolls.
  const double f = d.font != nullptr ? d.font->getSize() : 12;
  lineHeight_ = f + 2;
  d.frameColor = kPanelClearWhite;
  d.frameColorHover = kPanelClearWhite;
  d.editOnClick = false;
  d.multiLine = true;
  d.writable = false;
  d.multiLineEdit = true;
  d.maxLength = 4096;
  d.noWrap = true;
  const double textHeight = layout.lines * (f + 2);
  // The audio log sits directly in the container, so its view rectangle carries the 10, 8 offset.
  // In the other layout the scroll view has that offset and the log starts at 0,0 inside it.
  if (audio_) {
    d.viewRect = CRect(10, 8, 320, textHeight + 8);
    d.textRect = CRect(0, 0, 310, textHeight);
  } else {
    d.viewRect = CRect(0, 0, 312, textHeight);
    d.textRect = d.viewRect;
  }
  d.editRect = d.textRect;
  log_ = new CTextEditor(d, editorId_);
  log_->setMouseEnabled(true);
  log_->setText(textOf(module_, 1));
  if (audio_) {
    getContainer()->addView(log_);
  } else {
    scroll_ = newPanelScrollView(CRect(10, 8, 320, 378), CRect(0, 0, 312, textHeight), getFrame());
    getContainer()->addView(scroll_);
    scroll_->addView(log_);
  }

  const double y = layout.area + 16;
  OnOffButtonDesc on;
  styles->fillOnOffButtonStyle(on, style, 1, 1.0);
  const std::string freezeTitle = nameOf(module_, 0);
  // The button is its title plus 5 units on either side. With a title 40 wide it runs from 10 to
  // 60, and the action button starts at 70.
  const double Q = panelTextWidth(on.font, freezeTitle);
  on.viewRect = CRect(10, y, Q + 20, y + h1);
  on.shapeRect = CRect(0, 0, Q + 10, h1);
  on.titleRect = CRect(5, 0, Q + 5, h1);
  on.title = freezeTitle;
  freeze_ = new CZ01OnOffButton(on, this, freezeId_);
  freeze_->setMin(0);
  freeze_->setMax(1);
  if (Parameter* p = module_->getParameter(0)) {
    double defaultValue = 0;
    KStringToDouble(p->getDefaultText(), defaultValue);
    freeze_->setDefaultValue(defaultValue);
    bool frozen = false;
    p->getValue(frozen);
    freeze_->setValue(frozen ? 1 : 0);
  }
  freeze_->setWantsFocus(true);
  getContainer()->addView(freeze_);

  ButtonStyle button;
  styles->fillTextButtonStyle(button, style, 1, 1.0);
  // Works on a copy of the shared style, so one button's title and rectangle do not carry over to
  // the next. The width follows the title, with 10 units added.
  auto makeButton = [&](const std::string& title, double left, int32_t tag) {
    ButtonStyle b = button;
    b.title = title;
    b.viewRect = CRect(left, y, left + panelTextWidth(b.font, title) + 10, y + h1);
    auto* made = new CZ01TextButton(b, this, tag);
    made->setWantsFocus(true);
    getContainer()->addView(made);
    return made;
  };
  action_ = makeButton(nameOf(module_, 2), Q + 30, actionId_);
  Parameter* actionParameter = module_->getParameter(2);
  // A missing or disabled parameter leaves the button in view but without mouse input.
  action_->setMouseEnabled(actionParameter != nullptr && actionParameter->isEnabled());
  // Placed from the action button's right edge, so that button must be made first: its width
  // depends on the parameter's name.
  copy_ = makeButton("Copy to clipboard", action_->getViewSize().right + 10, copyId_);
  // The cast to int drops any fraction, and the added 1 keeps the panel from ending up smaller
  // than its base size.
  setPanelSize(int(getBaseWidth()) + 1, int(getBaseHeight()) + 1);
}

// Only the freeze switch and the log text are followed here; other ids are ignored.
void MIDIMonitorGUI::parametersChanged(const std::set<int32_t>& ids) {
  if (ids.count(0) != 0) {
    bool frozen = false;
    if (Parameter* p = module_->getParameter(0)) p->getValue(frozen);
    freeze_->setValue(frozen ? 1 : 0);
    freeze_->invalid();
  }
  if (ids.count(1) != 0) {
    const std::string text = textOf(module_, 1);
    log_->setText(text);
    log_->invalid();
    // Scrolls to the strip one line below the last, so the newest text comes into view. With 100
    // lines of 14 units at zoom 1 that is 1400 to 1414. The audio layout has no scroll view and
    // skips this.
    if (scroll_ != nullptr) {
      std::vector<std::string> lines;
      splitLines(text, lines, true);
      const double n = double(lines.size());
      const double h = lineHeight_ * getFrame()->getZoom();
      scroll_->makeRectVisible(CRect(0, n * h, 50, (n + 1) * h));
      scroll_->invalid();
    }
  }
}

void MIDIMonitorGUI::valueChanged(CControl* control) {
  const int64_t tag = control->getTag();
  if (tag == freezeId_) {
    if (Parameter* p = module_->getParameter(0)) {
      p->setValue(control->getValue() != 0);
      notifyParameterEdited(module_, p);
    }
  } else if (tag == actionId_) {
    // The action is triggered by writing 1, whatever value the button holds.
    if (Parameter* p = module_->getParameter(2)) {
      p->setValue(int32_t(1));
      notifyParameterEdited(module_, p);
    }
  } else if (tag == copyId_) {
    // The text is read from the parameter, not from the editor on screen. Copying changes no
    // parameter, so nothing is notified.
    setClipboardText(textOf(module_, 1));
  }
}

// ---- MapGUI ---------------------------------------------------------------------------------

MapGUI::MapGUI(wxWindow* parent, BaseMap* map)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
              "panel"),
      map_(map) {
  EditorFrameServices* services = editorFrameServicesOf(parent);
  if (services != nullptr) {
    loadId_ = services->allocateControlIds();
    saveId_ = services->allocateControlIds();
  }
  applySkinWindowBackground(this);
  KToolBar* row = services != nullptr ? services->getToolBar() : nullptr;
  // Covers both a parent without frame services and a frame without a toolbar: the panel then
  // exists without buttons, and the ids are not used.
  if (row == nullptr) return;
  for (auto [id, label] : {std::pair<int32_t, const char*>{loadId_, "Load Map"},
                           std::pair<int32_t, const char*>{saveId_, "Save Map"}}) {
    auto* button = new KButton(row, id, label, false);
    row->addButton(button);
    button->Bind(wxEVT_MENU, &MapGUI::onButton, this, id);
  }
}

// Both buttons share this handler and are told apart by id, which also decides whether the file
// dialog opens for loading or saving. An empty path means no file was chosen, and the map is left
// alone.
void MapGUI::onButton(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id != loadId_ && id != saveId_) return;
  const bool load = id == loadId_;
  std::string path;
  selectFile(path, "Select a file", "", "", "", load, this);
  if (path.empty()) return;
  if (load)
    map_->loadFromFile(path);
  else
    map_->saveToFile(path);
}

// ---- KeyStrokeGUI ---------------------------------------------------------------------------

KeyStrokeGUI::KeyStrokeGUI(KeyStroke* module, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 200),
              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module_(module),
      frame_(parent) {
  SetBackgroundColour(wxColour("LIGHT GREY"));
  applySkinWindowBackground(this);
  int labelId = wxID_ANY;
  if (EditorFrameServices* services = editorFrameServicesOf(parent)) {
    // The panel takes the first id and the label the second. Without services the label keeps
    // wxID_ANY and wxWidgets picks an id.
    SetId(services->allocateControlIds());
    labelId = services->allocateControlIds();
  }
  auto* label =
      new StaticText(this, labelId, "This window must have focus for keystrokes to work properly");
  // The panel is at least 200 x 200 and as wide as its line.
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(label);
  sizer->SetMinSize(wxSize(200, 200));
  SetSizer(sizer);
  sizer->SetSizeHints(this);
  frame_->Bind(wxEVT_KEY_DOWN, &KeyStrokeGUI::onKey, this);
  frame_->Bind(wxEVT_KEY_UP, &KeyStrokeGUI::onKey, this);
  // A frame with child windows passes its keyboard focus on to one of them, and key events do
  // not travel up to the frame: the panel holds the focus while the frame is shown and takes
  // the keys itself.
  Bind(wxEVT_KEY_DOWN, &KeyStrokeGUI::onKey, this);
  Bind(wxEVT_KEY_UP, &KeyStrokeGUI::onKey, this);
  setFocusWindow(this);
}

// The handlers on the parent window point at this panel and must go with it. Unbind only matches
// when the event, method and handler are the same as in the Bind call.
KeyStrokeGUI::~KeyStrokeGUI() {
  frame_->Unbind(wxEVT_KEY_DOWN, &KeyStrokeGUI::onKey, this);
  frame_->Unbind(wxEVT_KEY_UP, &KeyStrokeGUI::onKey, this);
}

// One handler serves both directions, and the event type tells press from release. The module
// receives the mapped key and the raw wxWidgets code. The event is not skipped, so wxWidgets does
// no further processing of the key, such as sending a character event.
void KeyStrokeGUI::onKey(wxKeyEvent& event) {
  const int32_t code = event.GetKeyCode();
  module_->keyEvent(keyOf(code), event.GetEventType() == wxEVT_KEY_DOWN, code);
}

// ---- installation ---------------------------------------------------------------------------

namespace {

// The factories receive the parent as void*, so the caller must pass a pointer that was a
// wxWindow* when it was converted; a pointer to another base class would be misread by the cast.
ContainedGUI* newMonitorPanel(Zimble* module, void* parent) {
  return new MIDIMonitorGUI(module, static_cast<wxWindow*>(parent));
}
ContainedGUI* newMapPanel(BaseMap* map, void* parent) {
  return new MapGUI(static_cast<wxWindow*>(parent), map);
}
ContainedGUI* newKeyStrokePanel(KeyStroke* module, void* parent) {
  return new KeyStrokeGUI(module, static_cast<wxWindow*>(parent));
}

}  // namespace

// Each hook takes a factory for its own module type, so the three are independent and their order
// does not matter. clearMonitorPanels must reset the same three.
void installMonitorPanels() {
  setMonitorEditorFactory(&newMonitorPanel);
  setMapEditorFactory(&newMapPanel);
  setKeyStrokeEditorFactory(&newKeyStrokePanel);
}

void clearMonitorPanels() {
  setMonitorEditorFactory(nullptr);
  setMapEditorFactory(nullptr);
  setKeyStrokeEditorFactory(nullptr);
}

}  // namespace korvane
