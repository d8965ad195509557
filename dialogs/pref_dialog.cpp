/*
 * Shows stored settings on three tabs and, on "Apply", writes back the changed ones and pushes
 * them to the running program. PageBuilder reads a key, creates the control and records both in
 * optionEntries together with the value first shown; the folder list goes into textEntries. Until
 * "Apply" the controls are the only place a change lives, so "Cancel" has nothing to undo. apply()
 * first walks both lists to store values and collect flags, then performs each needed action once.
 * Effects outside this dialog's reach go through the optional hooks of a shared PreferencesHost.
 */
#include "dialogs/pref_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "board/board_services.h"
#include "board/cable.h"
#include "board/patchbay.h"
#include "board/skin.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "controls/cz01_text_editor.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "registry/factory.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "toolkit/font.h"
#include "toolkit/option_menu2.h"
#include "toolkit/tab_pane.h"
#include "toolkit/tab_view.h"
#include "toolkit/text_label.h"
#include "widgets/file_selector.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

namespace {

// One host shared by all dialogs and created on first use, so setHost() does not depend on the
// order of static initialisation. Its hooks are empty until then, which is why they are tested
// before each call.
PreferencesHost& prefHost() {
  static PreferencesHost host;
  return host;
}

// A hook that was not set counts as "not in device mode".
bool prefDeviceMode() {
  const PreferencesHost& h = prefHost();
  return h.isReWireDeviceMode && h.isReWireDeviceMode();
}

// A control is 20 high and a row advances by 30, which leaves 10 units between rows.
constexpr double kPrefRowStep = 30;
constexpr double kPrefLabelColumn = 90;
constexpr double kPrefMenuWidth = 80;
constexpr double kPrefControlHeight = 20;
constexpr double kPrefGroupGap = 20;

// In the numeric lists the text is also the data: apply() converts the chosen title with atoi, and
// a stored number is found by its decimal text. Entries must stay plain integers without units or
// separators.
const std::vector<std::string> kPrefSampleRates = {
    "8000",  "9600",  "11025", "12000",  "16000",  "19200",  "22050",  "24000",  "32000",  "38400",
    "44100", "48000", "64000", "88200", "96000", "128000", "176400", "192000", "352800", "384000"};
const std::vector<std::string> kPrefBufferSizes = {"32",  "64",   "128",  "256",
                                                   "512", "1024", "2048", "4096"};
const std::vector<std::string> kPrefFFTSizes = {"32",   "64",   "128",  "256",  "512",
                                                "1024", "2048", "4096", "8192", "16384"};
const std::vector<std::string> kPrefOverlaps = {"1", "2", "4", "8", "16"};
// Unlike the lists above, this one is stored by position ("adaptive" is 1), so the order is part
// of the stored format.
const std::vector<std::string> kPrefWavexChoices = {"never", "adaptive", "always"};

// The variable starts as the fallback, so that is the result when the read leaves it untouched.
int prefStoredInt(const char* key, int fallback) {
  int value = fallback;
  readRegistryInt(settingsRoot, key, value);
  return value;
}

std::string prefStoredText(const char* key, const std::string& fallback) {
  std::string value = fallback;
  readRegistryString(settingsRoot, key, value, settingsRootCurrentUser);
  return value;
}

// The first entry whose text is text, else 0.
int prefChoiceIndex(const std::vector<std::string>& choices, const std::string& text) {
  // An empty list also gives 0, so a caller must check for emptiness before using the result as an
  // index.
  const auto it = std::find(choices.begin(), choices.end(), text);
  return it == choices.end() ? 0 : int(it - choices.begin());
}

// The board window of the instance, or null.
Patchbay* prefBoardOf(ZimbleInstance* instance) {
  // A window of another type ends up as null too, and apply() then skips the board updates.
  BoardEditor* editor = boardEditorOf(instance);
  return editor != nullptr ? dynamic_cast<Patchbay*>(editor->getWindow()) : nullptr;
}

}  // namespace

// Joins with '|' and avoids doubling it: "A" and "B" give "A|B", "A|" and "B" give the same, and
// an empty list gives just "B". Duplicates are not filtered.
std::string appendPluginFolder(const std::string& list, const std::string& folder) {
  std::string text = list;
  if (!text.empty() && text.back() != '|') text += '|';
  return text + folder;
}

// ---- layout of a tab ------------------------------------------------------------------------

// Places the groups of one page: a heading, then rows 30 units apart with the label at the
// group's left edge and the control in the label column; each control is bound to its key.
class PrefDialog::PageBuilder {
 public:
  // Style, fonts and label colour are looked up once, so that all rows of a page match.
  PageBuilder(PrefDialog& dialog, CViewContainer* page) : dialog_(dialog), page_(page) {
    UIStyles* styles = UIStyles::instance();
    style_ = std::string(styles->currentStyleName());
    labelFont_ = styles->getFont(style_, 0, 1.0);
    headingFont_ = styles->getFont(style_, 2, 1.0);
    labelColour_ = styles->getColour(style_, kStyleLabelFont, 1);
  }

  // Starts a new origin and forgets the extent of the previous group, so read bottom() and
  // rightEdge() before calling this again. The heading takes a full row: a group at 10 has its
  // first control at 40.
  void group(const std::string& heading, double left, double top) {
    left_ = left;
    y_ = top;
    widest_ = 0;
    addText(heading, left_, y_, headingFont_);
    y_ += kPrefRowStep;
  }
  double bottom() const { return y_; }
  double rightEdge() const { return left_ + widest_; }
  void skip(double units) { y_ += units; }

  // An option menu of numbers; selects the entry of the stored value, else the first.
  void numberMenu(const std::string& label, const char* key, int fallback,
                  const std::vector<std::string>& choices, bool engine) {
    // The real stored number is kept even when the menu cannot show it. With a stored buffer size
    // of 300 the menu shows "32", but apply() compares against the shown entry, so 300 survives
    // unless the user picks something else.
    const int value = prefStoredInt(key, fallback);
    const double x = labelled(label);
    COptionMenu2* menu = addMenu(x, choices, prefChoiceIndex(choices, std::to_string(value)));
    bind(menu, PrefEntry{key, {}, value, engine, menu->getValue()});
  }
  // The "DiskIO.wavex" menu: the stored index when 0, 1 or 2, else the first; the menu follows
  // the label at 10 units.
  void indexMenu(const std::string& label, const char* key, int fallback,
                 const std::vector<std::string>& choices) {
    const int value = prefStoredInt(key, fallback);
    const double x = left_ + addText(label, left_, y_, labelFont_) + 10;
    // An index outside the list, such as 7, only changes what is shown; the entry still remembers
    // 7.
    COptionMenu2* menu = addMenu(x, choices, value >= 0 && value < int(choices.size()) ? value : 0);
    bind(menu, PrefEntry{key, {}, value, false, menu->getValue()});
  }
  // A menu of names (skin, appearance): the stored name, else the first entry.
  void textMenu(const std::string& label, const char* key, const std::string& fallback,
                const std::vector<std::string>& choices) {
    const std::string value = prefStoredText(key, fallback);
    const double x = labelled(label);
    const int index = prefChoiceIndex(choices, value);
    COptionMenu2* menu = addMenu(x, choices, index);
    // INT_MAX marks an entry as text, and apply() then compares titles instead of numbers. The
    // remembered text is the entry shown, not the stored name, except when there are no choices to
    // index.
    bind(menu, PrefEntry{key, choices.empty() ? value : choices[size_t(index)], INT_MAX, false,
                         menu->getValue()});
  }
  // An on/off box carrying its label, at the label column or at the group's left edge.
  void box(const std::string& label, const char* key, int fallback, bool engine,
           bool atLabelColumn) {
    // For the cable key the entry holds the 0 or 1 of the box, not the stored resolution. A stored
    // 12 shows as on and stays 12 as long as the box ends where it started.
    int value = prefStoredInt(key, fallback);
    // Curved cables: on for any stored resolution above 1.
    if (std::string_view(key) == GL_cableSteps) value = value > 1 ? 1 : 0;
    const double x = atLabelColumn ? left_ + kPrefLabelColumn : left_;
    CZ01OnOffButton* button = addBox(x, label, value);
    bind(button, PrefEntry{key, {}, value, engine, button->getValue()});
  }

  // Adds the menu at the current row and then moves to the next one, so the label of the row must
  // be placed first. The control gets tag 0 because apply() and controlFor() find it through
  // optionEntries, not by tag.
  COptionMenu2* addMenu(double x, const std::vector<std::string>& choices, int current) {
    UIStyles* styles = UIStyles::instance();
    auto* menu = new COptionMenu2(CRect(x, y_, x + kPrefMenuWidth, y_ + kPrefControlHeight),
                                  &dialog_, 0);
    for (const std::string& choice : choices) menu->addEntry(choice.c_str());
    menu->setFont(labelFont_);
    menu->setFontColor(labelColour_);
    menu->setHoverFontColor(styles->getColour(style_, kStyleLabelFontHL, 1));
    menu->setBackColor(styles->getColour(style_, kStyleValueOff, 1));
    menu->setHoverBackColor(styles->getColour(style_, kStyleValueOffHL, 1));
    menu->setRoundRectRatio(
        float(styles->getProperty(style_, kStylePropertyOnOffRoundedRectRatio)));
    menu->setHoriAlign(1);
    // Shown as a user's pick leaves it: entry and value.
    menu->setCurrent(current);
    // The callers read getValue() right after this as the baseline for detecting a change, so
    // entry and value must agree by now.
    menu->setValueSilently(current);
    page_->addView(menu);
    endRow(x + kPrefMenuWidth);
    return menu;
  }

  CZ01OnOffButton* addBox(double x, const std::string& label, int value) {
    OnOffButtonDesc desc;
    UIStyles::instance()->fillOnOffButtonStyle(desc, style_, 1, 1.0);
    // The box is sized to its text plus 10 units, so long labels widen the group and push its
    // right-hand neighbour.
    const double w = textWidth(label) + 10;
    desc.viewRect = CRect(x, y_, x + w, y_ + kPrefControlHeight);
    desc.shapeRect = CRect(0, 0, w, kPrefControlHeight);
    desc.titleRect = CRect(0, 0, w, kPrefControlHeight);
    desc.title = label;
    desc.initialValue = float(value);
    auto* button = new CZ01OnOffButton(desc, &dialog_, 0);
    button->setValue(value);
    page_->addView(button);
    endRow(x + w);
    return button;
  }

  // The bare text width, rounded up; the 4 extra units that addText() gives a label are not
  // included.
  double textWidth(const std::string& text) const {
    double w = 0, h = 0;
    labelFont_->getTextExtent(text.c_str(), w, h);
    return std::ceil(w);
  }
  double y() const { return y_; }
  double left() const { return left_; }

 private:
  // The label of a row; the x of the control column.
  double labelled(const std::string& label) {
    addText(label, left_, y_, labelFont_);
    return left_ + kPrefLabelColumn;
  }
  // A label at (x, y); its width.
  double addText(const std::string& text, double x, double y, CFontDesc* font) {
    double w = 0, h = 0;
    font->getTextExtent(text.c_str(), w, h);
    w = std::ceil(w) + 4;
    auto* label = new CTextLabel(CRect(x, y, x + w, y + kPrefControlHeight), text.c_str(),
                                 nullptr, kNoFrame);
    label->setFont(font);
    label->setFontColor(labelColour_);
    label->setBackColor(colorTransparent);
    label->setFrameColor(colorTransparent);
    label->setHoriAlign(kLeftText);
    label->setTransparency(true);
    page_->addView(label);
    // Labels count towards the group's width too, since a long heading can reach further than the
    // controls. Unlike endRow(), this leaves y_ alone, so a control can follow on the same row.
    widest_ = std::max(widest_, x + w - left_);
    return w;
  }
  // The argument is an absolute x. A menu in the label column of a group at 10 ends at 10 + 90 +
  // 80 = 180, which makes the group 170 wide.
  void endRow(double right) {
    widest_ = std::max(widest_, right - left_);
    y_ += kPrefRowStep;
  }
  // Being in optionEntries is what makes a control count: apply() stores nothing for an option
  // control that was not bound.
  void bind(CControl* control, PrefEntry entry) {
    dialog_.optionEntries.emplace_back(control, std::move(entry));
  }

  PrefDialog& dialog_;
  CViewContainer* page_;
  std::string style_;
  CFontDesc* labelFont_ = nullptr;
  CFontDesc* headingFont_ = nullptr;
  CColor labelColour_;
  double left_ = 0;
  double y_ = 0;
  // Measured from left_, not from the page edge; rightEdge() adds left_ back.
  double widest_ = 0;
};

// ---- the folder list ------------------------------------------------------------------------

CZ01FolderAddPanel::CZ01FolderAddPanel(const CRect& rect, CFrame* frame,
                                       const std::string& initialText, int variant,
                                       PrefDialog* owner, double scale)
    : CViewContainer(rect, frame), dialog(owner) {
  UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();
  setBackgroundColor(styles->getColour(style, kStyleContainerBackground, variant));
  CFontDesc* font = styles->getFont(style, 0, scale);
  const double fontSize = font->getSize();
  const double w = rect.getWidth();

  // The editor fills the full width at the top, one text line high.
  TextEditorDesc editor;
  styles->fillTextEditorStyle(editor, style, variant, scale);
  editor.viewRect = CRect(0, 0, w, fontSize + 2);
  editor.textRect = CRect(0, 0, w, fontSize + 2);
  editor.editRect = CRect(0, 0, w, fontSize + 2);
  textEditor = new CTextEditor(editor, baseTag + 1);
  textEditor->setText(initialText);
  addView(textEditor);

  ButtonStyle button;
  styles->fillTextButtonStyle(button, style, variant, scale);
  const std::string title = "Add folder";
  double tw = 0, th = 0;
  font->getTextExtent(title.c_str(), tw, th);
  // The button is centred below the editor. At scale 1 with a font size of 12, the editor ends at
  // 14 and the button spans 20 to 36.
  const double bw = std::ceil(tw) + 10 * scale;
  const double top = 8 * scale + fontSize;
  button.viewRect = CRect((w - bw) / 2, top, (w + bw) / 2, top + 16 * scale);
  button.title = title;
  addButton = new CZ01TextButton(button, this, kAddButtonTag);
  addView(addButton);
}

// Only extends the text in the editor; the list is stored and the folders are scanned when the
// dialog is applied.
void CZ01FolderAddPanel::valueChanged(CControl* control) {
  if (control != addButton || control->getValue() == 0) return;
  std::string chosen;
  browseForFolder(chosen, "Select a folder", dialog, std::string());
  // Nothing was chosen, so the list stays as it is.
  if (chosen.empty()) return;
  // '|' separates the folders of the list, so a path containing it would be read as two folders.
  if (chosen.find('|') != std::string::npos) {
    const std::string text = "This folder cannot be scanned, its path contains '|':\n" + chosen;
    if (dialog != nullptr) dialog->showError(text);
    return;
  }
  // Starts from the editor's current text, which keeps edits typed by hand since the dialog
  // opened.
  textEditor->setText(appendPluginFolder(textEditor->getText(), chosen));
}

// ---- the dialog -----------------------------------------------------------------------------

void PrefDialog::setHost(PreferencesHost h) { prefHost() = std::move(h); }
const PreferencesHost& PrefDialog::host() { return prefHost(); }

PrefDialog::PrefDialog(wxWindow* parent, const std::string& title, DSPInfo* info,
                       ZimbleInstance* zimbleInstance)
    : ToolkitModalDialog(parent, title, kBaseWidth, kBaseHeight),
      instance(zimbleInstance),
      dspInfo(info) {
  // Not a table entry: the frame takes the keyboard focus whenever the dialog is activated.
  Bind(wxEVT_ACTIVATE, &PrefDialog::focusFrameOnActivate, this);
  UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();
  const CColor background = styles->getColour(style, kStyleContainerBackground, 1);

  tabs = new CTabView(CRect(10, 10, 590, 510), toolkitFrame(), CRect(0, 0, 60, 36), nullptr,
                      CTabView::kPositionTop);
  tabs->setBackgroundColor(background);
  CRect paneRect;  // below the tab buttons
  // The panes need this size before they are filled, because the Engine and Plugins tabs place
  // content relative to the page width.
  tabs->getTabViewSize(paneRect);
  const std::array<const char*, 3> titles = {"Engine", "Plugins", "UI"};
  for (size_t i = 0; i < titles.size(); ++i) {
    auto* pane = new TabPane(paneRect, toolkitFrame());
    pane->setBackgroundColor(background);
    if (i == 0) buildEngineTab(pane);
    if (i == 1) buildPluginsTab(pane);
    if (i == 2) buildUITab(pane);
    OnOffButtonDesc tab;
    styles->fillOnOffButtonStyle(tab, style, 1, 1.0);
    tab.viewRect = CRect(0, 0, 60, 18);
    tab.shapeRect = CRect(0, 0, 60, 18);
    tab.titleRect = CRect(0, 0, 60, 18);
    tab.title = titles[i];
    tabs->addTab(pane, new CZ01OnOffButton(tab, nullptr, 0));
  }
  tabs->selectTab(0);
  content()->addView(tabs);

  addTextButton(CRect(460, 510, 510, 530), "Cancel", this, kCancelTag);
  // Applying also closes the dialog: valueChanged() ends the run with wxID_OK.
  addTextButton(CRect(520, 510, 570, 530), "Apply", this, kApplyTag);
  finishConstruction();
}

void PrefDialog::buildEngineTab(CViewContainer* page) {
  PageBuilder b(*this, page);
  b.group("Audio", 10, 10);
  // In device mode the user cannot choose these two; apply() then takes them from the DSP info
  // instead.
  if (!prefDeviceMode()) {
    b.numberMenu("Sample rate", DSP_sampleRate, 44100, kPrefSampleRates, true);
    b.numberMenu("Buffer size", DSP_bufferSize, 256, kPrefBufferSizes, true);
  }
  // The first flag of a box and the last argument of a number menu mark engine settings; a change
  // to one of them makes apply() reset the engine.
  b.numberMenu("FFT size", DSP_FFTSize, 512, kPrefFFTSizes, true);
  b.numberMenu("FFT overlap", DSP_FFTOverlap, 2, kPrefOverlaps, true);
  b.box("Higher precision FFT", DSP_FFTHigherPrecision, 0, true, true);
  b.box("Never substitute audio/MIDI devices", MIDI_neverSubstituteDevice, 0, false, true);
  b.box("(ASIO) Bypass driver's current settings", DSP_bypassControlPanel, 0, false, true);
  b.box("(ASIO) Connected IOs only", DSP_enableConnectedIOOnly, 0, false, true);
  b.box("(WASAPI) Exclusive mode", AudioDevices_WASAPIExclusive, 0, false, true);
  b.box("Dither audio output", DSP_ditherAudioOutput, 0, false, true);
  // Read before the next group() resets the position. With all ten rows this is 10 + 30 + 10 * 30
  // = 340; in device mode two rows fewer give 280.
  const double audioBottom = b.bottom();
  const double right = b.rightEdge() + kPrefGroupGap;

  b.group("MIDI", right, 10);
  b.box("Round files to next bar", MIDI_roundMIDIFilesToNextBar, 0, false, true);
  // The lower groups start below the taller of the two columns, so neither can run into them.
  const double lower = std::max(audioBottom, b.bottom());

  b.group("Misc", 10, lower);
  b.box("Process at startup", Application_autoProcess, 1, false, true);
  b.box("Restart audio when coming back from sleep", Application_restartAudioOnResume, 0, false,
        true);
  b.box("Clear Mediapool when loading a layout", Application_clearMediapoolOnFileLoading, 0,
        false, true);
  const double miscRight = b.rightEdge() + kPrefGroupGap;

  // Right of "Misc", but kept inside the page: its one row lies beside the first row of "Misc".
  const std::string wavexLabel = "use WAVEFORMATEXTENSIBLE";
  // Repeats the arithmetic of indexMenu(): 4 units added to the label by addText(), a gap of 10,
  // then the menu. A change there must be made here as well.
  const double wavexWidth = b.textWidth(wavexLabel) + 4 + 10 + kPrefMenuWidth;
  const double pageRight = page->getViewSize().getWidth() - 10;
  // Wants to start right of the groups, but gives way to the left when the row would not fit. With
  // a page 580 wide and a row of 250, the group starts at 320 at the latest.
  b.group("Audio file output", std::min(std::max(right, miscRight), pageRight - wavexWidth), lower);
  b.indexMenu(wavexLabel, DiskIO_wavex, 1, kPrefWavexChoices);
}

void PrefDialog::buildPluginsTab(CViewContainer* page) {
  PageBuilder b(*this, page);
  b.group("VST2", 10, 10);
  b.box("Sort by company names", VST_sortCompanyNames, 1, false, false);
  b.box("Sort by internal names", VST_sortInternalNames, 1, false, false);
  b.skip(10);
  b.box("Allow manual resize of hosted plug-ins windows", UI_hostedPluginWindowManualResize, 0,
        false, false);

  std::string list;
  readRegistryString(settingsRoot, VST_path_x64, list, settingsRootCurrentUser);
  // The older key is only a fallback for reading. The entry below is bound to VST_path_x64, so an
  // edited list is written there and VST_path stays untouched.
  if (list.empty()) readRegistryString(settingsRoot, VST_path, list, settingsRootCurrentUser);
  const CRect rect(10, b.y(), page->getViewSize().getWidth() - 10, b.y() + 60);
  folders = new CZ01FolderAddPanel(rect, toolkitFrame(), list, 1, this, 1.0);
  page->addView(folders);
  // The list as loaded is the baseline, so opening the dialog on the fallback list and applying it
  // unedited does not copy it to the new key.
  textEntries.emplace_back(folders->getTextEditor(),
                           PrefEntry{VST_path_x64, list, INT_MAX, false, 0});
}

void PrefDialog::buildUITab(CViewContainer* page) {
  PageBuilder b(*this, page);
  std::vector<std::string> skins;
  Skin::instance()->getSkinNames(skins);
  std::vector<std::string> appearances;
  UIStyles::instance()->listStyleNames(appearances);

  b.group("Patchbay", 10, 10);
  b.textMenu("Skin", Application_skinName, "default", skins);
  // The fallback 30 is a resolution, not a switch; box() turns it into "on".
  b.box("Curved cables", GL_cableSteps, 30, false, true);
  b.box("Use mouse wheel as zoom", UI_mouseWheelAsZoom, 1, false, true);
  // Saved now because the "Controls" group resets the width.
  double right = b.rightEdge();
  // Leaves two empty rows: the three rows above end at 130, so the next heading lies at 190 and
  // its menu at 220.
  b.skip(2 * kPrefRowStep);
  b.group("Controls", 10, b.bottom());
  b.textMenu("Appearance", UI_appearanceName, "Default", appearances);
  // "Misc" stands to the right of the wider of the two groups on the left.
  right = std::max(right, b.rightEdge()) + kPrefGroupGap;

  b.group("Misc", right, 10);
  b.box("Floating frames", Application_floatOnparent, 1, false, false);
  b.box("Keep Auto-save setting on restart", Application_keepAutosaveSetting, 0, false, false);
  b.box("Regional options", Application_userLocale, 0, false, false);
  b.box("CC types dialog on learn", MIDICCSources_advancedCCTypes, 0, false, false);
}

// Null for a key without a control, such as the sample rate in device mode. The folder list is not
// searched here; folderEditor() gives access to it.
CControl* PrefDialog::controlFor(const std::string& key) const {
  for (const auto& [control, entry] : optionEntries) {
    if (entry.key == key) return control;
  }
  return nullptr;
}

CTextEditor* PrefDialog::folderEditor() const {
  return folders != nullptr ? folders->getTextEditor() : nullptr;
}

// The option controls report here as well but are ignored, since their values are read only by
// apply(). A button value of 0 does nothing.
void PrefDialog::valueChanged(CControl* control) {
  if (control == nullptr) return;
  if (control->getTag() == kApplyTag && control->getValue() != 0) {
    apply();
    finish(wxID_OK);
  } else if (control->getTag() == kCancelTag && control->getValue() != 0) {
    finish(wxID_CANCEL);
  }
}

void PrefDialog::confirm() {
  // Through the "Apply" control, as a click on it.
  CFrame* frame = toolkitFrame();
  auto* button = frame != nullptr ? dynamic_cast<CControl*>(frame->findViewByTag(kApplyTag, true))
                                  : nullptr;
  if (button == nullptr) return;
  const double old = button->getValue();
  // Set without a notification and then reported by hand, so that the settings are applied once.
  // The old value is put back afterwards to leave the button unpressed.
  button->setValueSilently(1.0);
  valueChanged(button);
  button->setValueSilently(old);
}

void PrefDialog::showError(const std::string& text) {
  // Without a board shell there is no one to show the message, so it goes to the log.
  if (BoardShell* shell = boardShellOf(instance)) {
    shell->showMessage(text);
  } else {
    logError(text);
  }
}

void PrefDialog::apply() {
  const bool deviceMode = prefDeviceMode();
  // Starting values for settings that were not changed: the current rate, 0 for the sizes, and -1
  // for the precision because 0 is a real choice there.
  int sampleRate = dspInfo != nullptr ? int(dspInfo->sampleRateInt) : 0;
  int bufferSize = 0, fftSize = 0, overlap = 0, higherPrecision = -1;
  bool engine = false, pluginList = false, folderChanged = false;
  bool resume = false, resize = false, wheel = false, cable = false;
  bool resumeOn = false, resizeOn = false, wheelOn = false;
  int cableSteps = 30;
  std::string newSkin, newStyle;

  for (const auto& [control, entry] : optionEntries) {
    // Only what the user moved from what was shown.
    if (control->getValue() == entry.shownValue) continue;
    int v = 0;
    if (auto* menu = dynamic_cast<COptionMenu2*>(control)) {
      CMenuItem* item = menu->getEntry(int32_t(menu->getValue()));
      if (item == nullptr) continue;
      const std::string title = item->getTitle() != nullptr ? item->getTitle() : "";
      // Text settings end in this branch. A new skin or style is only noted here and loaded after
      // the loop, when all settings have been stored.
      if (entry.initialValue == INT_MAX) {
        if (title == entry.initialText) continue;
        writeRegistryString(settingsRoot, entry.key, title);
        if (entry.key == Application_skinName) newSkin = title;
        if (entry.key == UI_appearanceName) newStyle = title;
        continue;
      }
      // The wavex menu stores its position, the other menus the number in the title: "44100"
      // becomes 44100.
      v = entry.key == DiskIO_wavex ? int(menu->getValue()) : std::atoi(title.c_str());
      if (v == entry.initialValue) continue;
      writeRegistryInt(settingsRoot, entry.key, v);
    } else {
      v = int(control->getValue());
      if (v == entry.initialValue) continue;
      if (entry.key == GL_cableSteps) {
        // Turns the box back into a resolution: on is 30, off is 1, which box() reads as off the
        // next time.
        v = v == 1 ? 30 : 1;
        cable = true;
        cableSteps = v;
      }
      writeRegistryInt(settingsRoot, entry.key, v);
      if (entry.key == Application_restartAudioOnResume) resume = true, resumeOn = v == 1;
      if (entry.key == UI_mouseWheelAsZoom) wheel = true, wheelOn = v == 1;
      if (entry.key == UI_hostedPluginWindowManualResize) resize = true, resizeOn = v == 1;
      // Either sort order affects the same lists, so one flag is enough and changing both rebuilds
      // them once.
      if (entry.key == VST_sortCompanyNames || entry.key == VST_sortInternalNames) {
        pluginList = true;
      }
    }
    // Engine values are gathered across the loop so that several changes lead to a single reset.
    if (!entry.isEngineSetting) continue;
    engine = true;
    if (entry.key == DSP_sampleRate) sampleRate = v;
    if (entry.key == DSP_bufferSize) bufferSize = v;
    if (entry.key == DSP_FFTSize) fftSize = v;
    if (entry.key == DSP_FFTOverlap) overlap = v;
    if (entry.key == DSP_FFTHigherPrecision) higherPrecision = v;
  }
  for (const auto& [editor, entry] : textEntries) {
    if (entry.key != VST_path_x64 || editor->getText() == entry.initialText) continue;
    writeRegistryString(settingsRoot, VST_path_x64, editor->getText());
    folderChanged = true;
  }

  const PreferencesHost& h = prefHost();
  Patchbay* board = prefBoardOf(instance);
  // Comes before rebuildVSTLists() below, so that lists rebuilt in the same run follow the new
  // scan.
  if (folderChanged) Factory::instance()->rescanVSTPlugins();
  if (resume && h.setRestartAudioOnResume) h.setRestartAudioOnResume(resumeOn);
  // Without an instance the engine settings are still stored, but nothing running is changed.
  if (engine && instance != nullptr) {
    if (deviceMode && dspInfo != nullptr) {
      sampleRate = int(dspInfo->sampleRateInt);
      bufferSize = int(dspInfo->bufferSize);
    }
    // If only the FFT size was changed, to 1024, outside device mode, this passes the current
    // rate, 0, 1024, 0 and -1.
    instance->resetStaticDSP(sampleRate, bufferSize, fftSize, overlap, higherPrecision, true);
  }
  if (pluginList) Factory::instance()->rebuildVSTLists();
  if (resize && h.setHostedPluginWindowManualResize) h.setHostedPluginWindowManualResize(resizeOn);
  if (!newSkin.empty()) {
    Skin::instance()->load(newSkin);
    // The skin is loaded even without a board; an open board must then take it over and redraw.
    if (board != nullptr) {
      board->reapplySkin();
      board->refresh();
    }
  }
  if (!newStyle.empty()) {
    // Selected before the editors are reopened, so that they are built while the new style is
    // current.
    UIStyles::instance()->selectStyle(newStyle);
    // The board's top group (the document's main group once a board is open).
    if (ZimbleGroup* top = instance != nullptr ? instance->getMainGroup() : nullptr) {
      top->reopenAllEditors();
    }
  }
  if (cable) {
    // The step count is shared by all cables, so it is set once and the board redrawn afterwards.
    Cable::setSteps(cableSteps);
    if (board != nullptr) board->refresh();
  }
  if (wheel && board != nullptr) board->setMouseWheelAsZoom(wheelOn);
  // Runs last and in every case, after all writes of this function.
  flushSettings(settingsRoot);
}

// clang-format off
wxBEGIN_EVENT_TABLE(PrefDialog, ModalDialog)
  EVT_MENU(wxID_OK, PrefDialog::OnOK)
  EVT_SIZE(PrefDialog::OnSize)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
